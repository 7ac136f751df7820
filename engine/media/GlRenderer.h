#pragma once
// The renderer over OpenGL ES 2.0 (the subset desktop GL and Mesa's software driver run
// too). It draws into the GL context its host made current: an SDL window's context on
// the desktop and in tests, the view's surface on Android. Design space is mapped onto
// the output by the director's show-all viewport, with black bars around it.
//
// Every frame fills one vertex buffer: triangles are queued and sent as one draw call
// while the texture and blend stay the same. Opaque pictures draw without blending, and
// what a later opaque quad covers wholly is never sent (nor the frame's clear, when the
// quad covers the whole output): the queue of a target is held until the target changes
// or the frame ends. A translucent black quad over the whole output, while nothing of the
// frame is sent yet, darkens the queued colours instead of being drawn (blending is linear:
// black at alpha A over a picture is the picture scaled by 1 - A); a faded picture over
// black alone is drawn opaque, darkened; an opaque quad is cut back where a later opaque
// rectangle hides it across its height. Render textures are
// framebuffers; clipping nodes write the stencil buffer, one bit a nesting level.
#include <memory>
#include <string>
#include <vector>

#include "core/Renderer.h"
#include "media/Image.h"

struct SDL_Window;

namespace engine {

class GlRenderer : public Renderer {
public:
    // Opens a window (hidden unless `visible`) of the given pixel size with a GLES2 context
    // and a stencil buffer; null (and a log line) when SDL video or GL cannot start.
    static std::unique_ptr<GlRenderer> createWithWindow(int width, int height, const std::string& title = "Tavo",
                                                        bool visible = false);
    // Draws into the context current on this thread, which the caller made and keeps
    // current while this object lives (the host view); its framebuffer bound now is the
    // output, of the given pixel size. Null (and a log line) when no context is current.
    static std::unique_ptr<GlRenderer> createForCurrentContext(int widthPixels, int heightPixels);
    ~GlRenderer() override;
    GlRenderer(const GlRenderer&) = delete;
    GlRenderer& operator=(const GlRenderer&) = delete;

    // The director's renderer when it is one of these.
    static GlRenderer* current();
    SDL_Window* window() const { return window_; }
    // Output size in pixels.
    int outputWidth() const;
    int outputHeight() const;
    // The host's surface changed size (contexts not made here).
    void setOutputSize(int widthPixels, int heightPixels);
    // Makes this renderer's context current when it owns one.
    void makeCurrent();
    // The host's context is gone (a surface lost with its context): the device objects
    // made on it are forgotten, never deleted, since their names may be the new one's.
    void forgetLostContext() { contextLost_ = true; }
    bool contextLost() const { return contextLost_; }

    void afterUpdate() override;
    void beginFrame() override;
    void endFrame() override;
    void drawSolidRect(const AffineTransform& transform, const Rect& rect, const Color4B& color) override;
    void drawTriangles(Texture2D* texture, const TexturedVertex* vertices, int vertexCount, const int* indices,
                       int indexCount, BlendMode blend) override;
    void drawTrianglesBlended(Texture2D* texture, const TexturedVertex* vertices, int vertexCount, const int* indices,
                              int indexCount, const BlendFunc& blend) override;
    bool beginClip(float alphaThreshold, bool inverted) override;
    void beginClipContent() override;
    void endClip() override;
    // Sends what is queued.
    void flush();

    // Device textures (RGBA, linear filtering, clamped edges); 0 when one cannot be made.
    unsigned createTexture(int width, int height, const uint8_t* rgba);
    void updateTexture(unsigned texture, int x, int y, int width, int height, const uint8_t* rgba);
    // What is queued with it is sent first.
    void deleteTexture(unsigned texture);
    // The texture holds opaque white around (u, v) until deleted: solid colours may be drawn
    // from it, in one call with its pictures (texture pages keep such a block).
    void noteSolidTexel(unsigned texture, float u, float v);
    // Called before a device texture goes: every renderer sends what it queued with it.
    static void textureGoing(unsigned texture);
    // A texture's pixels as they are on the device, rows as uploaded.
    Image readTexture(unsigned texture, int width, int height);

    // Render targets: a cleared (transparent) framebuffer texture of the given pixel size.
    // What is drawn into one is read back when its drawing ends (end of a begin/end, a clear
    // outside one), so a new renderer on a new context starts it from those pixels.
    Texture2D* createRenderTarget(int width, int height);
    // A framebuffer texture holding `pixels` (rows as on the device, premultiplied), or
    // transparent without them. False (and a log line) when the device cannot draw into it.
    bool makeRenderTarget(int width, int height, const uint8_t* pixels, unsigned* texture, unsigned* framebuffer);
    // Until the matching end, drawing lands in the target: design point (x, y) is target
    // pixel (x, height - y), one point a pixel.
    void beginRenderTarget(Texture2D* target);
    void endRenderTarget();
    void clearRenderTarget(Texture2D* target, const Color4B& color);
    // The target's pixels with straight alpha, rows from the top.
    Image readRenderTarget(Texture2D* target);

    // Draws the running scene once and reads the whole output back (bars included).
    Image captureFrame();
    bool saveScreenshot(const std::string& fullPath);
    // Design point to output pixel of the last frame (origin top left).
    Vec2 designToWindowPixel(const Vec2& designPoint) const;

    // Waits for the rasterizer at the end of each frame, so queued work cannot pile up
    // when frames are stepped faster than real time (tests).
    void setFinishEachFrame(bool finish) { finishEachFrame_ = finish; }

    struct FrameStats {
        int drawCalls = 0;  // every draw, clear and clip pass sent
        int blendedDraws = 0;  // of the draw calls, those that blend with what lies beneath
        int clears = 0;  // of the draw calls, the clears (colour or stencil)
        int clipPasses = 0;  // of the draw calls, those that write a clip's stencil
        int targetSwitches = 0;  // framebuffer changes
        int triangles = 0;
        int verticesSent = 0;  // vertices handed to the driver
        int culled = 0;  // meshes wholly outside the target, never sent
        int covered = 0;  // meshes wholly hidden by a later opaque quad over the target, never sent
        int folded = 0;  // translucent quads over the output folded into what lay beneath
        double pixelsFilled = 0;  // pixels written (colour or stencil), clears included (only while counting)
    };
    // Pixels are not filled twice where the result needs them once: translucent black covers
    // darken what is queued beneath them, faded pictures over black are drawn opaque, opaque
    // quads are cut back where a later opaque rectangle hides them. On unless turned off,
    // which draws every quad as it comes (as the renderer did before these steps).
    void setFoldOverdraw(bool fold) { foldOverdraw_ = fold; }
    // Counting the filled area costs a little per triangle, so it is off unless asked for.
    void setCountFill(bool count) { countFill_ = count; }
    // Counted over the last frame ended, with what was drawn into render targets between it
    // and the frame before (the frame that follows such work is the one that shows it);
    // during a frame, counted so far.
    const FrameStats& frameStats() const { return inFrame_ ? stats_ : shown_; }
    // Frames ended since the renderer was made.
    unsigned long framesDrawn() const { return framesDrawn_; }
    // Pixels sent to device textures over the renderer's life.
    struct UploadStats {
        int texturesMade = 0;  // device textures created (render targets and pages included)
        int uploads = 0;  // calls that sent pixels, whole textures or parts
    };
    const UploadStats& uploadStats() const { return uploads_; }
    // The main thread's CPU time making the shader programs and buffers for this renderer: the
    // engine's own part of a start, beside the host's making of the context.
    double setUpCpuMs() const { return setUpCpuMs_; }

    struct Vertex {
        float x, y;  // target pixels, origin top left
        float u, v;
        uint8_t r, g, b, a;
    };

private:
    struct PixelRect {
        float x0, y0, x1, y1;
        bool empty() const { return x0 >= x1 || y0 >= y1; }
    };
    struct Target {
        unsigned framebuffer = 0;
        Texture2D* texture = nullptr;  // null: the output
        int width = 0;
        int height = 0;
        float scale = 1.f;
        float originX = 0.f;  // pixel of design x = 0
        float originY = 0.f;  // pixel of design y = 0
        bool discard = false;  // a target that cannot be drawn to
        int clipX = 0, clipY = 0, clipW = 0, clipH = 0;  // the output's viewport
        size_t clipBase = 0;  // clips_ below this index belong to targets beneath
        bool uncleared = false;  // a new render target, its clear not sent yet
        // Per stencil bit, where it may be set (the rest of it is clear).
        PixelRect dirty[8] = {};
        void allDirty() {
            for (PixelRect& d : dirty) d = PixelRect{-1e30f, -1e30f, 1e30f, 1e30f};
        }
    };
    // One clipping node between beginClip and endClip.
    struct Clip {
        int bit = 0;  // -1: not clipped (no stencil to spare)
        bool inverted = false;
        float threshold = 1.f;
        bool writing = true;  // the stencil pass, before beginClipContent
        // The stencil's batches wait for the content's: only then is it known where the
        // stencil bit needs clearing (inverted, where the content lies).
        bool stencilPending = false;
        // An outermost clip leaves what was queued before it queued (it goes first, unclipped):
        // when the clip turns out to hide nothing, the frame is still all unsent.
        size_t firstBatch = 0;
        bool cleared = false;  // the bit is clear over the whole region
        size_t stencilEnd = 0;  // batches_ below this are the stencil's
        PixelRect stencilBounds{1e30f, 1e30f, -1e30f, -1e30f};
        PixelRect contentBounds{1e30f, 1e30f, -1e30f, -1e30f};
        PixelRect region{0, 0, 0, 0};  // where content may land, in target pixels
    };
    struct Batch;
    enum class Mode { COLOUR, STENCIL, SKIP };

    GlRenderer() = default;
    bool setUpDevice();
    bool makeProgramsAndBuffers();
    Target outputTarget() const;
    Target& top();
    void applyTarget(const Target& t);
    void bindFramebuffer(unsigned framebuffer);
    void pushTarget(const Target& t);
    void popTarget();
    PixelRect visibleArea(const Target& t) const;
    Mode mode() const;
    // The stencil state for the clips open on the current target.
    void applyClipState();
    void setScissor(const Target& t, const PixelRect* region);
    bool ensureStencil(Target& t);
    void clearStencilBit(Target& t, int bit, const PixelRect& area);
    static int blendKey(const BlendFunc& f);
    void applyBlend(int key);
    // Also gives the mesh's bounds, in target pixels.
    bool reachesTarget(const Target& t, const Vertex* v, int vertexCount, const int* indices, int indexCount,
                       double* fill, PixelRect* bounds);
    static bool drawsOpaque(const Texture2D* texture, const BlendFunc& blend, const Vertex* v, int vertexCount);
    // The mesh's bounds when it is an axis-aligned rectangle (two triangles tiling it).
    static bool isRectangle(const Vertex* v, int vertexCount, const int* indices, int indexCount, PixelRect* bounds);
    bool coversTarget(const Target& t, const Vertex* v, int vertexCount, const int* indices, int indexCount) const;
    // Until the frame's first draw is sent: once its opaque rectangles together cover the
    // output, its clear is needless.
    void noteOpaquePrefix(const Target& t, int blend, const Vertex* v, int vertexCount, const int* indices,
                          int indexCount);
    void stencilZeroedByCover();
    static bool unionCovers(const std::vector<PixelRect>& rects, const PixelRect& area);
    // What a mesh is drawn with.
    struct Look {
        unsigned texture;
        int blend;
        int alternative;  // another blend it draws the same pixels with, or none (-2)
        bool solid;  // a solid colour from the white texture
    };
    // Whether a mesh's colours, scaled, give its blended result scaled: its blend is linear
    // in the colours and cannot pass 1.
    // Its colour times by / 255, rounded (its alpha left).
    static void scaleColour(Vertex& v, int by);
    static bool blendsLinearly(const Texture2D* texture, int blend, const Vertex* v, int vertexCount);
    // A translucent black quad over the whole output darkens everything queued beneath it;
    // false when it must be drawn (something of the frame sent, a clip or render target
    // open, a blend beneath that does not scale).
    bool foldCover(const Target& t, const Vertex* v, const Color4B& color);
    // Over nothing but black (the frame's clear, a black layer), a faded opaque picture over
    // the whole output is that picture darkened by its alpha and drawn opaque: its colours
    // are made so, and what lies beneath is then dropped. False when that does not hold.
    bool darkenOverBlack(const Target& t, const Texture2D* texture, int blend, Vertex* v, int vertexCount,
                         const int* indices, int indexCount) const;
    // An opaque rectangle hides part of opaque quads queued before it, across their whole
    // height: they are cut back to its edge, so the hidden part is never filled.
    void trimBeneath(const Target& t, const Vertex* v, int vertexCount, const int* indices, int indexCount);
    bool trimQuad(Batch& b, size_t quad, const PixelRect& over, const PixelRect& area);
    // Pixels of a rectangle within the area.
    static double shownArea(float x0, float x1, float top, float bottom, const PixelRect& area);
    // The visible area is the whole output (no bars beside it).
    bool coversOutput(const Target& t) const;
    static bool isBlack(const Vertex* v, int vertexCount);
    void queueVisible(Target& t, const Look& look, const Vertex* v, int vertexCount, const int* indices,
                      int indexCount);
    void dropCovered();
    // Whether two boxes may hold the centre of one pixel (a pixel both may write).
    static bool mayShareAPixel(const PixelRect& a, const PixelRect& b);
    // Whether a mesh of `blend` (or its alternative) draws in a batch as its own pixels.
    static bool takesBlend(const Batch& b, int blend, int alternative);
    // The batch's blend and alternative once the mesh joins it.
    static void takeBlend(Batch& b, int blend, int alternative);
    // Whether the mesh may be drawn with the batch's texture, or the batch with the mesh's.
    bool sharesTexture(const Batch& b, const Look& look) const;
    struct SolidTexel {
        unsigned texture;
        float u, v;
    };
    const SolidTexel* solidTexelOf(unsigned texture) const;
    // Solid colours' vertices [first, first + count) drawn from the texture's white texel.
    void paintSolid(unsigned texture, size_t first, size_t count);
    // A batch of solid colours moves to the texture.
    void paintSolids(Batch& b, unsigned texture);
    // The batch a mesh joins: the last one, an earlier one nothing after it overlaps, or
    // batches_.size() for a new one.
    size_t joinableBatch(const Look& look, int vertexCount, const PixelRect& bounds) const;
    void queue(const Look& look, const Vertex* v, int vertexCount, const int* indices, int indexCount, double fill,
               const PixelRect& bounds);
    bool holds(unsigned texture) const;
    void sendBatches(size_t from, size_t to, bool stencil, float threshold);
    // Queued batches from `from` on are dropped unsent (their fill uncounted).
    void discardFrom(size_t from);
    static void grow(PixelRect& r, const PixelRect& by);
    // The same for every mesh queued, without testing for empty boxes (a degenerate one only
    // widens the union).
    static void widen(PixelRect& r, const PixelRect& by);
    static bool meet(const PixelRect& a, const PixelRect& b);
    // The clip's stencil batches, queued and not sent, are dropped; its content is not clipped.
    void dropStencilPass(Clip& c);
    void clearOutputIfPending();
    void uploadVertices();
    void waitForRasterizer();
    Image readCurrent(int width, int height, bool bottomUp, bool unpremultiply);
    bool clearTarget(Texture2D* target, const Color4B& color);
    // The target's pixels as they are now, kept by it for a new context.
    void keepTargetPixels(Texture2D* target);
    bool isOpenTarget(const Texture2D* target) const;
    // Whether the render target (its device texture) was waiting for its first clear; it
    // waits no more.
    bool takeUncleared(unsigned texture);
    // Clears it if it waits for its first clear; true when it did.
    bool clearIfUncleared(Texture2D* target);
    void clearOpenTargetIfUncleared();
    // The open target's first mesh: drawn so that the target's clear is needless when it
    // covers the target, else after the clear, sent now.
    void foldClearInto(Target& t, Look& look, const Vertex* v, int vertexCount, const int* indices,
                       int indexCount);

    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;  // SDL_GLContext when this object made it
    int hostWidth_ = 0, hostHeight_ = 0;
    double setUpCpuMs_ = 0;
    unsigned outputFramebuffer_ = 0;
    int outputStencilBits_ = 0;
    unsigned program_ = 0, stencilProgram_ = 0;
    int toClip_ = -1, stencilToClip_ = -1, threshold_ = -1;
    unsigned vertexBuffer_ = 0, indexBuffer_ = 0;
    size_t vertexCapacity_ = 0, indexCapacity_ = 0;
    unsigned white_ = 0;
    unsigned boundFramebuffer_ = ~0u;
    int boundBlend_ = -2;
    bool finishEachFrame_ = false;
    bool contextLost_ = false;
    bool countFill_ = false;
    bool foldOverdraw_ = true;
    bool queuedScales_ = true;  // every mesh queued in this frame blends linearly
    bool blackBeneath_ = true;  // all the frame shows so far is black
    bool inFrame_ = false;
    bool clearPending_ = false;
    bool opaquePrefix_ = false;
    std::vector<PixelRect> prefixRects_;
    std::vector<Target> targets_;
    std::vector<Clip> clips_;
    std::vector<Vertex> vertices_;
    std::vector<uint16_t> indices_;
    size_t uploadedVertices_ = 0, uploadedIndices_ = 0;
    std::vector<Batch> batches_;
    std::vector<SolidTexel> solidTexels_;
    std::vector<unsigned> uncleared_;  // render targets made and not cleared yet
    size_t firstQueued_ = 0;  // batches_ from here are not sent yet
    size_t batchFloor_ = 0;  // a mesh joins no batch below this
    FrameStats stats_;
    unsigned long framesDrawn_ = 0;
    FrameStats shown_;  // the last frame ended
    UploadStats uploads_;
    bool capture_ = false;
    Image captured_;
    Target lastOutput_;
};

}  // namespace engine
