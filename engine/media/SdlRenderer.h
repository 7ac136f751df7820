#pragma once
// The renderer over SDL_Renderer (GL or GLES2). Design space is mapped onto the window
// by the director's show-all viewport, with black bars around it. Triangles are queued
// and sent as one SDL_RenderGeometry call while the texture and blend stay the same.
// Opaque pictures draw without blending, and what a later opaque quad covers wholly is
// never sent: the queue of a target is held until the target changes or the frame ends.
// Render textures and clipping nodes draw through a stack of render targets.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/Renderer.h"
#include "media/Image.h"

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Window;
struct SDL_Vertex;

namespace engine {

class SdlRenderer : public Renderer {
public:
    // Opens a window (hidden unless `visible`) of the given pixel size and a renderer on
    // it; null (and a log line) when SDL video or the renderer cannot start.
    static std::unique_ptr<SdlRenderer> createWithWindow(int width, int height, const std::string& title = "Tavo",
                                                         bool visible = false);
    // Draws into a window and renderer that the caller owns and outlive this object.
    SdlRenderer(SDL_Window* window, SDL_Renderer* renderer);
    ~SdlRenderer() override;
    SdlRenderer(const SdlRenderer&) = delete;
    SdlRenderer& operator=(const SdlRenderer&) = delete;

    // The director's renderer when it is one of these.
    static SdlRenderer* current();
    SDL_Renderer* sdlRenderer() const { return renderer_; }
    SDL_Window* window() const { return window_; }
    // Window size in pixels.
    int outputWidth() const;
    int outputHeight() const;

    void beginFrame() override;
    void endFrame() override;
    void drawSolidRect(const AffineTransform& transform, const Rect& rect, const Color4B& color) override;
    void drawTriangles(Texture2D* texture, const TexturedVertex* vertices, int vertexCount, const int* indices,
                       int indexCount, BlendMode blend) override;
    void drawTrianglesBlended(Texture2D* texture, const TexturedVertex* vertices, int vertexCount, const int* indices,
                              int indexCount, const BlendFunc& blend) override;
    // Sends what is queued.
    void flush();
    // Called before a device texture is destroyed: what is queued with it is sent first.
    static void textureGoing(SDL_Texture* texture);

    // Render targets: a cleared (transparent) texture of the given pixel size.
    Texture2D* createRenderTarget(int width, int height);
    // Until the matching end, drawing lands in the target: design point (x, y) is target
    // pixel (x, height - y), one point a pixel.
    void beginRenderTarget(Texture2D* target);
    void endRenderTarget();
    void clearRenderTarget(Texture2D* target, const Color4B& color);
    // The target's pixels with straight alpha, rows from the top.
    Image readRenderTarget(Texture2D* target);

    // Clipping: content drawn after beginClipContent, then the stencil drawn after
    // beginClipStencil (its pixels with alpha above the threshold count; all of its
    // geometry when the threshold is 1), then endClip keeps the content inside the stencil,
    // or outside it when inverted.
    void beginClipContent();
    void beginClipStencil(float alphaThreshold);
    void endClip(bool inverted);

    // Draws the running scene once and reads the whole window back (bars included).
    Image captureFrame();
    bool saveScreenshot(const std::string& fullPath);
    // Design point to window pixel of the last frame (origin top left).
    Vec2 designToWindowPixel(const Vec2& designPoint) const;

    // Waits for the rasterizer at the end of each frame, so queued work cannot pile up
    // when frames are stepped faster than real time (tests).
    void setFinishEachFrame(bool finish) { finishEachFrame_ = finish; }

    struct FrameStats {
        int drawCalls = 0;
        int blendedDraws = 0;  // of the draw calls, those that blend with what lies beneath
        int triangles = 0;
        int culled = 0;  // meshes wholly outside the target, never sent
        int covered = 0;  // meshes wholly hidden by a later opaque quad over the target, never sent
        double pixelsFilled = 0;  // area drawn, clipped to the target, clipping layers' composites included
                                  // (only while counting)
    };
    // Counting the filled area costs a little per triangle, so it is off unless asked for.
    void setCountFill(bool count) { countFill_ = count; }
    // Counted since the last beginFrame.
    const FrameStats& frameStats() const { return stats_; }

private:
    struct Target {
        SDL_Texture* texture = nullptr;  // null: the window
        int width = 0;
        int height = 0;
        float scale = 1.f;
        float originX = 0.f;  // pixel of design x = 0
        float originY = 0.f;  // pixel of design y = 0
        bool mask = false;
        float threshold = 1.f;
        bool discard = false;  // a target that cannot be drawn to
        int clipX = 0, clipY = 0, clipW = 0, clipH = 0;  // the window's viewport
        // The pixels drawn to so far, in target pixels (empty while x0 > x1).
        float drawnX0 = 1e30f, drawnY0 = 1e30f, drawnX1 = -1e30f, drawnY1 = -1e30f;
    };
    struct Scratch {
        SDL_Texture* texture = nullptr;
        int width = 0;
        int height = 0;
        bool inUse = false;
        // What its last use drew on; the rest of it is clear.
        int dirtyX0 = 0, dirtyY0 = 0, dirtyX1 = 0, dirtyY1 = 0;
    };

    Target windowTarget() const;
    Target& top();
    void applyTarget(const Target& t);
    void pushTarget(const Target& t);
    void popTarget();
    // `t` drawn into a scratch texture of its size cleared to transparent (none: discarded).
    void pushClipTarget(Target t);
    SDL_Texture* acquireScratch(int width, int height);
    // Hands a scratch texture back; `used` tells what was drawn on it.
    void releaseScratch(SDL_Texture* texture, const Target& used);
    int blendModeFor(const BlendFunc& f);
    // False when the vertices (target pixels) lie wholly outside what the target shows;
    // adds their clipped area to the frame's fill when counting.
    bool reachesTarget(Target& t, const SDL_Vertex* v, int vertexCount, const int* indices, int indexCount);
    void waitForRasterizer();
    static bool drawsOpaque(const Texture2D* texture, const BlendFunc& blend, const SDL_Vertex* v, int vertexCount);
    // Queues a mesh unless it misses the target; a mesh that replaces the whole target
    // first drops what is queued beneath it.
    void queueVisible(Target& t, SDL_Texture* texture, int blendMode, const SDL_Vertex* v, int vertexCount,
                      const int* indices, int indexCount);
    // True when the mesh is a quad over the whole of what the target shows.
    bool coversTarget(const Target& t, const SDL_Vertex* v, int vertexCount, const int* indices, int indexCount) const;
    // Forgets what is queued for the current target: an opaque quad hides all of it.
    void dropCovered();
    void queue(SDL_Texture* texture, int blendMode, const SDL_Vertex* vertices, int vertexCount, const int* indices,
               int indexCount, double fill);
    Image readCurrent(int width, int height, bool unpremultiply);

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    bool ownsWindow_ = false;
    bool finishEachFrame_ = false;
    bool countFill_ = false;
    std::vector<Target> targets_;
    std::vector<Scratch> scratch_;
    std::map<std::pair<int, int>, int> blendModes_;
    bool inFrame_ = false;
    struct Queue;
    std::unique_ptr<Queue> queue_;
    FrameStats stats_;
    bool capture_ = false;
    Image captured_;
    Target lastWindow_;
};

}  // namespace engine
