/*
 * Draws solid rectangles and textured triangles through SDL, into a window, into textures and into
 * temporary layers for clipping. A draw call is mapped from design units (y up) to pixels (y down)
 * of the top entry of a target stack, dropped when it falls outside, and otherwise queued,
 * neighbours with the same texture and blend merging into one batch. The queue holds draws of the
 * current target only, so whatever switches target, clears, reads back or presents must flush
 * first. Clipping nests as beginClipContent, draws, beginClipStencil, draws, endClip, which masks
 * the first layer with the second and lays it over the target below. A frame runs from beginFrame
 * to endFrame, and captureFrame takes a copy just before the picture is presented.
 */
#include "media/SdlRenderer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "core/Director.h"
#include "core/Log.h"
#include "core/Scene.h"
#include "media/Texture2D.h"

namespace engine {

// One geometry call to be: a run of meshes of one texture and blend.
struct Batch {
    SDL_Texture* texture = nullptr;
    int blend = SDL_BLENDMODE_BLEND;
    std::vector<SDL_Vertex> vertices;
    std::vector<int> indices;
    // Pixels these meshes were counted to fill, kept so dropCovered can take them out of the
    // statistics again; stays 0 unless countFill_ is on.
    double fill = 0;
    int meshes = 0;
};

// The batches of the current target not sent yet; the first `used` are live (the rest
// keep their storage for the next frames).
struct SdlRenderer::Queue {
    std::vector<Batch> batches;
    size_t used = 0;
    // Looks at live batches only: entries past `used` may still name textures destroyed since, and
    // a match there would mean nothing.
    bool holds(SDL_Texture* texture) const {
        for (size_t i = 0; i < used; ++i)
            if (batches[i].texture == texture) return true;
        return false;
    }
};

namespace {
// Every renderer alive, so a texture going away can have its queued draws sent first.
std::vector<SdlRenderer*>& liveRenderers() {
    // Allocated and left alive on purpose of order: a renderer or texture destroyed during program
    // exit can still reach the list, whatever order the static objects go in.
    static auto* live = new std::vector<SdlRenderer*>();
    return *live;
}
}  // namespace

namespace {
SDL_BlendFactor toSdl(BlendFactor f) {
    switch (f) {
        case BlendFactor::ZERO: return SDL_BLENDFACTOR_ZERO;
        case BlendFactor::ONE: return SDL_BLENDFACTOR_ONE;
        case BlendFactor::SRC_COLOR: return SDL_BLENDFACTOR_SRC_COLOR;
        case BlendFactor::ONE_MINUS_SRC_COLOR: return SDL_BLENDFACTOR_ONE_MINUS_SRC_COLOR;
        case BlendFactor::SRC_ALPHA: return SDL_BLENDFACTOR_SRC_ALPHA;
        case BlendFactor::ONE_MINUS_SRC_ALPHA: return SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA;
        case BlendFactor::DST_COLOR: return SDL_BLENDFACTOR_DST_COLOR;
        case BlendFactor::ONE_MINUS_DST_COLOR: return SDL_BLENDFACTOR_ONE_MINUS_DST_COLOR;
        case BlendFactor::DST_ALPHA: return SDL_BLENDFACTOR_DST_ALPHA;
        case BlendFactor::ONE_MINUS_DST_ALPHA: return SDL_BLENDFACTOR_ONE_MINUS_DST_ALPHA;
    }
    // Reached only by a value that is none of the enumerators above.
    return SDL_BLENDFACTOR_ONE;
}

SDL_BlendMode compose(SDL_BlendFactor src, SDL_BlendFactor dst, SDL_BlendFactor srcA, SDL_BlendFactor dstA) {
    return SDL_ComposeCustomBlendMode(src, dst, SDL_BLENDOPERATION_ADD, srcA, dstA, SDL_BLENDOPERATION_ADD);
}

// For a source whose colour was already multiplied by its alpha: it is added as it stands, over a
// target scaled by one minus that alpha. The plain alpha blend would multiply a second time, so
// half-transparent white, stored as 0.5, would add only 0.25.
SDL_BlendMode premultipliedMode() {
    return compose(SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDFACTOR_ONE,
                   SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA);
}

SDL_Color toSdl(const Color4B& c) { return SDL_Color{c.r, c.g, c.b, c.a}; }

// Texture coordinates over a picture turned into ones over the page it lies in.
void mapIntoPage(const Texture2D::Placement& p, SDL_Vertex* v, int vertexCount) {
    // With offsetU 0.25 and scaleU 0.5 the picture spans 0.25 to 0.75 of the page: u = 1 gives
    // 0.75, and u = 1.2 is clamped first and gives 0.75 too.
    for (int i = 0; i < vertexCount; ++i) {
        // Past its own edges lie the neighbours: clamped, as a texture of its own would be.
        const float u = std::clamp(v[i].tex_coord.x, 0.f, 1.f), w = std::clamp(v[i].tex_coord.y, 0.f, 1.f);
        v[i].tex_coord = SDL_FPoint{p.offsetU + u * p.scaleU, p.offsetV + w * p.scaleV};
    }
}
}  // namespace

// Opens a window with a renderer that owns it. Each failure is logged and gives null, and a window
// already opened is closed again when no renderer can be made for it.
std::unique_ptr<SdlRenderer> SdlRenderer::createWithWindow(int width, int height, const std::string& title,
                                                           bool visible) {
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        log("SdlRenderer: SDL video cannot start: %s", SDL_GetError());
        return nullptr;
    }
    // SDL reads this hint while creating a renderer, so it has to be set before that.
    SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
    // Hold the GL driver for the whole process: closing the last window would unload it,
    // and the Mesa driver leaks what it allocated each time it is unloaded.
    static bool glHeld = false;
    if (!glHeld) glHeld = SDL_GL_LoadLibrary(nullptr) == 0;
    Uint32 flags = visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
    SDL_Window* window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width,
                                          height, flags);
    if (!window) {
        log("SdlRenderer: cannot open a %dx%d window: %s", width, height, SDL_GetError());
        return nullptr;
    }
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
    if (!renderer) {
        log("SdlRenderer: no accelerated renderer with render targets: %s", SDL_GetError());
        SDL_DestroyWindow(window);
        return nullptr;
    }
    auto out = std::make_unique<SdlRenderer>(window, renderer);
    // The constructor only borrows what it is given; this flag makes the destructor close both.
    out->ownsWindow_ = true;
    return out;
}

SdlRenderer::SdlRenderer(SDL_Window* window, SDL_Renderer* renderer)
    : window_(window), renderer_(renderer), queue_(std::make_unique<Queue>()) {
    // Registered so that textureGoing can find this renderer's queue; the destructor must take it
    // out again.
    liveRenderers().push_back(this);
    SDL_RendererInfo info{};
    if (renderer_ && SDL_GetRendererInfo(renderer_, &info) == 0) {
        // A trial run: setting a composed mode fails when the driver cannot do it, so the lack is
        // logged at start rather than seen later as wrong clipping. The ordinary blend mode is put
        // back right after.
        SDL_BlendMode erase = compose(SDL_BLENDFACTOR_ZERO, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDFACTOR_ZERO,
                                      SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA);
        if (SDL_SetRenderDrawBlendMode(renderer_, erase) != 0)
            log("SdlRenderer: renderer %s lacks custom blending; erasing and clipping will be wrong", info.name);
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    }
}

// The order matters. The renderer leaves the live list and empties its queue, so no late flush can
// draw with it, and the Director lets go of it. Then its textures are released while the SDL
// renderer still exists, and only then are renderer and window destroyed, if they are owned.
SdlRenderer::~SdlRenderer() {
    auto& live = liveRenderers();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    queue_->used = 0;  // nothing more is sent to a renderer going away
    Director* d = Director::peekInstance();
    if (d && d->getRenderer() == this) d->setRenderer(nullptr);
    for (auto& s : scratch_) SDL_DestroyTexture(s.texture);
    scratch_.clear();
    Texture2D::dropDeviceTextures(renderer_);
    if (ownsWindow_) {
        SDL_DestroyRenderer(renderer_);
        SDL_DestroyWindow(window_);
    }
}

// Null when there is no Director, when it has no renderer, or when its renderer is of another
// kind.
SdlRenderer* SdlRenderer::current() {
    Director* d = Director::peekInstance();
    return d ? dynamic_cast<SdlRenderer*>(d->getRenderer()) : nullptr;
}

int SdlRenderer::outputWidth() const {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    return w;
}

int SdlRenderer::outputHeight() const {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    return h;
}

// Works out how design units land on window pixels: a point goes to originX + x * scale, originY -
// y * scale. Say the frame is 800x600 on 1600x1200 pixels, so k = 2, with a 400x200 design shown
// at scale 2 in a viewport 800x400 at (0, 100). Then scale is 4, originY is 200 + 200 * 4 = 1000,
// and the clip is 1600x800 starting at y = 200. Design y = 0 thus lies on the viewport's bottom
// edge, pixel row 1000.
SdlRenderer::Target SdlRenderer::windowTarget() const {
    Target t;
    SDL_GetRendererOutputSize(renderer_, &t.width, &t.height);
    Director* d = Director::peekInstance();
    if (!d || d->getFrameSize().width <= 0) {
        // Without a frame size there is nothing to scale by; the origin is just put at the bottom
        // left so that y still grows upwards.
        t.originY = static_cast<float>(t.height);
        return t;
    }
    // The window may have more pixels than the frame size (high density screens).
    float k = static_cast<float>(t.width) / d->getFrameSize().width;
    Rect vp = d->getViewportRect();
    t.scale = d->getViewportScale() * k;
    t.originX = vp.origin.x * k;
    t.originY = vp.origin.y * k + d->getDesignResolutionSize().height * t.scale;
    t.clipX = static_cast<int>(std::lround(vp.origin.x * k));
    t.clipY = static_cast<int>(std::lround(vp.origin.y * k));
    t.clipW = static_cast<int>(std::lround(vp.size.width * k));
    t.clipH = static_cast<int>(std::lround(vp.size.height * k));
    return t;
}

// The bottom entry is made on demand, so drawing outside a frame goes to the window. The reference
// points into the vector and is good only until the next push or pop.
SdlRenderer::Target& SdlRenderer::top() {
    if (targets_.empty()) targets_.push_back(windowTarget());
    return targets_.back();
}

// Uses the mapping of the last frame begun, whatever render target is open at the moment; before
// the first frame it is worked out afresh.
Vec2 SdlRenderer::designToWindowPixel(const Vec2& p) const {
    Target t = lastWindow_.width > 0 ? lastWindow_ : windowTarget();
    return Vec2(t.originX + p.x * t.scale, t.originY - p.y * t.scale);
}

void SdlRenderer::applyTarget(const Target& t) {
    SDL_SetRenderTarget(renderer_, t.texture);
    if (!t.texture && inFrame_ && t.clipW > 0) {
        // The bars of the show-all policy stay black: nothing draws outside the viewport.
        SDL_Rect clip{t.clipX, t.clipY, t.clipW, t.clipH};
        SDL_RenderSetClipRect(renderer_, &clip);
    } else {
        SDL_RenderSetClipRect(renderer_, nullptr);
    }
}

// Queued draws belong to the old target and must reach it before the switch. Calling top() makes
// sure a window entry lies underneath for popTarget to return to.
void SdlRenderer::pushTarget(const Target& t) {
    flush();
    top();
    targets_.push_back(t);
    applyTarget(t);
}

void SdlRenderer::popTarget() {
    flush();
    // The window entry at the bottom stays, so one pop too many does no more than apply it again.
    if (targets_.size() > 1) targets_.pop_back();
    applyTarget(top());
}

// Draws queued outside a frame are sent first, then the stack starts over with a freshly measured
// window, so a resize takes effect here. The whole output is cleared to black before applyTarget
// narrows the clip to the viewport; that is what blackens the bars.
void SdlRenderer::beginFrame() {
    flush();
    targets_.clear();
    inFrame_ = true;
    stats_ = FrameStats();
    Target w = windowTarget();
    lastWindow_ = w;
    targets_.push_back(w);
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    applyTarget(w);
}

void SdlRenderer::endFrame() {
    flush();
    // Targets left open are closed here, since otherwise the rest of the stack would not lead back
    // to the window.
    while (targets_.size() > 1) {
        log("SdlRenderer: a render target was left open at the end of the frame");
        popTarget();
    }
    // The picture has to be read before it is presented: SDL leaves the back buffer's contents
    // undefined afterwards.
    if (capture_) {
        SDL_SetRenderTarget(renderer_, nullptr);
        SDL_RenderSetClipRect(renderer_, nullptr);
        Target w = windowTarget();
        captured_ = readCurrent(w.width, w.height, false);
        // The window is opaque whatever its alpha channel holds.
        for (int y = 0; y < captured_.height(); ++y)
            for (int x = 0; x < captured_.width(); ++x) captured_.data()[(y * captured_.width() + x) * 4 + 3] = 255;
    }
    SDL_RenderPresent(renderer_);
    if (finishEachFrame_) waitForRasterizer();
    inFrame_ = false;
    targets_.clear();
    SDL_RenderSetClipRect(renderer_, nullptr);
}

void SdlRenderer::waitForRasterizer() {
    // Reading a pixel back cannot return before every queued draw has been rasterized.
    Uint32 pixel = 0;
    SDL_Rect one{0, 0, 1, 1};
    SDL_RenderReadPixels(renderer_, &one, SDL_PIXELFORMAT_ABGR8888, &pixel, 4);
}

int SdlRenderer::blendModeFor(const BlendFunc& f) {
    if (f == BlendFunc::ALPHA_NON_PREMULTIPLIED) return SDL_BLENDMODE_BLEND;
    if (f == BlendFunc::DISABLE) return SDL_BLENDMODE_NONE;
    auto key = std::make_pair(static_cast<int>(f.src), static_cast<int>(f.dst));
    auto it = blendModes_.find(key);
    if (it != blendModes_.end()) return it->second;
    // Alpha adds up like coverage: a source weighed by its own alpha counts fully there.
    SDL_BlendFactor srcA = f.src == BlendFactor::SRC_ALPHA ? SDL_BLENDFACTOR_ONE : toSdl(f.src);
    int mode = compose(toSdl(f.src), toSdl(f.dst), srcA, toSdl(f.dst));
    blendModes_[key] = mode;
    return mode;
}

namespace {
struct PixelRect {
    float x0, y0, x1, y1;
};

// The pixels that drawing can change: the viewport for a window that has one, since the clip
// rectangle hides the rest, and otherwise the full target.
PixelRect visibleArea(int width, int height, int clipX, int clipY, int clipW, int clipH, bool window) {
    if (window && clipW > 0) return {float(clipX), float(clipY), float(clipX + clipW), float(clipY + clipH)};
    return {0.f, 0.f, float(width), float(height)};
}

// The smallest axis-aligned rectangle holding the vertices (at least one).
PixelRect boundsOf(const SDL_Vertex* v, int vertexCount) {
    PixelRect r{v[0].position.x, v[0].position.y, v[0].position.x, v[0].position.y};
    for (int i = 1; i < vertexCount; ++i) {
        r.x0 = std::min(r.x0, v[i].position.x);
        r.x1 = std::max(r.x1, v[i].position.x);
        r.y0 = std::min(r.y0, v[i].position.y);
        r.y1 = std::max(r.y1, v[i].position.y);
    }
    return r;
}

// Area of a triangle clipped to an axis-aligned rectangle (Sutherland-Hodgman, then shoelace).
double clippedTriangleArea(const SDL_FPoint& a, const SDL_FPoint& b, const SDL_FPoint& c, const PixelRect& r) {
    // Cuts the polygon by one side of the rectangle after another, swapping the two buffers each
    // time. The triangle (0,0), (4,0), (0,4) against a 2x2 rectangle at the origin becomes (0,0),
    // (2,0), (2,2), (0,4) at x = 2, then (0,0), (2,0), (2,2), (2,2), (0,2) at y = 2. The repeated
    // point adds nothing, and the area is 4. A cut adds at most one corner to a convex shape, so
    // nine places are enough.
    SDL_FPoint buf1[9] = {a, b, c}, buf2[9];
    SDL_FPoint* in = buf1;
    SDL_FPoint* out = buf2;
    int n = 3;
    for (int edge = 0; edge < 4 && n > 0; ++edge) {
        auto inside = [&](const SDL_FPoint& p) {
            switch (edge) {
                case 0: return p.x >= r.x0;
                case 1: return p.x <= r.x1;
                case 2: return p.y >= r.y0;
                default: return p.y <= r.y1;
            }
        };
        // Called only for points on opposite sides of the edge, so the coordinates differ and the
        // division is not by zero.
        auto cross = [&](const SDL_FPoint& p, const SDL_FPoint& q) {
            float t;
            switch (edge) {
                case 0: t = (r.x0 - p.x) / (q.x - p.x); break;
                case 1: t = (r.x1 - p.x) / (q.x - p.x); break;
                case 2: t = (r.y0 - p.y) / (q.y - p.y); break;
                default: t = (r.y1 - p.y) / (q.y - p.y); break;
            }
            return SDL_FPoint{p.x + t * (q.x - p.x), p.y + t * (q.y - p.y)};
        };
        int m = 0;
        for (int i = 0; i < n; ++i) {
            const SDL_FPoint& p = in[i];
            const SDL_FPoint& q = in[(i + 1) % n];
            bool pin = inside(p), qin = inside(q);
            if (pin) out[m++] = p;
            if (pin != qin) out[m++] = cross(p, q);
        }
        n = m;
        std::swap(in, out);
    }
    // The sum is positive or negative depending on which way round the triangle was given, so its
    // absolute value is taken.
    double twice = 0;
    for (int i = 0; i < n; ++i) {
        const SDL_FPoint& p = in[i];
        const SDL_FPoint& q = in[(i + 1) % n];
        twice += double(p.x) * q.y - double(q.x) * p.y;
    }
    return std::abs(twice) / 2;
}
}  // namespace

// Tells whether the mesh can touch the visible area, judging by its bounding box; one that merely
// shares an edge with the area counts as outside. A mesh that passes also widens the target's
// drawn bounds, which clipping relies on to know what to mask, copy and clear. It changes the
// statistics too, so call it once per mesh.
bool SdlRenderer::reachesTarget(Target& t, const SDL_Vertex* v, int vertexCount, const int* indices,
                                int indexCount) {
    if (t.width <= 0 || t.height <= 0) return true;  // size unknown: draw
    const PixelRect area = visibleArea(t.width, t.height, t.clipX, t.clipY, t.clipW, t.clipH, t.texture == nullptr);
    const PixelRect box = boundsOf(v, vertexCount);
    const float x0 = box.x0, x1 = box.x1, y0 = box.y0, y1 = box.y1;
    if (x1 <= area.x0 || x0 >= area.x1 || y1 <= area.y0 || y0 >= area.y1) {
        ++stats_.culled;
        return false;
    }
    t.drawnX0 = std::min(t.drawnX0, std::max(x0, area.x0));
    t.drawnY0 = std::min(t.drawnY0, std::max(y0, area.y0));
    t.drawnX1 = std::max(t.drawnX1, std::min(x1, area.x1));
    t.drawnY1 = std::max(t.drawnY1, std::min(y1, area.y1));
    if (countFill_) {
        for (int i = 0; i + 2 < indexCount; i += 3) {
            const int a = indices[i], b = indices[i + 1], c = indices[i + 2];
            // The same indices are passed over in queue, and here they would read beyond the
            // vertices.
            if (a < 0 || b < 0 || c < 0 || a >= vertexCount || b >= vertexCount || c >= vertexCount) continue;
            stats_.pixelsFilled += clippedTriangleArea(v[a].position, v[b].position, v[c].position, area);
        }
    }
    return true;
}

// Appends to the last batch if texture and blend match, otherwise opens a new one. Only the last
// is considered, because joining an earlier batch would change the painting order. Indices are
// shifted by the vertices already there: a second quad after a first has base 4, so 0, 1, 2, 0, 2,
// 3 become 4, 5, 6, 4, 6, 7.
void SdlRenderer::queue(SDL_Texture* texture, int blendMode, const SDL_Vertex* vertices, int vertexCount,
                        const int* indices, int indexCount, double fill) {
    Queue& q = *queue_;
    if (q.used == 0 || q.batches[q.used - 1].texture != texture || q.batches[q.used - 1].blend != blendMode) {
        if (q.used == q.batches.size()) q.batches.emplace_back();
        Batch& fresh = q.batches[q.used++];
        fresh.texture = texture;
        fresh.blend = blendMode;
        // A reused slot still holds an earlier batch; clearing drops the contents but keeps the
        // storage.
        fresh.vertices.clear();
        fresh.indices.clear();
        fresh.fill = 0;
        fresh.meshes = 0;
    }
    Batch& b = q.batches[q.used - 1];
    int base = static_cast<int>(b.vertices.size());
    b.vertices.insert(b.vertices.end(), vertices, vertices + vertexCount);
    for (int i = 0; i < indexCount; ++i) {
        int idx = indices[i];
        if (idx < 0 || idx >= vertexCount) continue;  // a bad index draws nothing rather than reading past
        b.indices.push_back(base + idx);
    }
    // Keep whole triangles only.
    size_t whole = b.indices.size() - (b.indices.size() % 3);
    // Each batch thus ends on a full triple, and the next mesh merged into it starts on a triangle
    // boundary.
    b.indices.resize(whole);
    b.fill += fill;
    ++b.meshes;
}

// Sends the batches in the order they were queued, one geometry call each, to the target SDL has
// set at that moment. Call it before changing the target or the clip.
void SdlRenderer::flush() {
    Queue& q = *queue_;
    const size_t n = q.used;
    q.used = 0;
    for (size_t i = 0; i < n; ++i) {
        Batch& b = q.batches[i];
        if (b.vertices.empty() || b.indices.empty()) continue;
        // The blend mode is a setting of the texture itself, and two batches may use one texture
        // with different modes, so it is set before each call. Without a texture SDL takes the
        // renderer's draw blend mode instead.
        if (b.texture) SDL_SetTextureBlendMode(b.texture, static_cast<SDL_BlendMode>(b.blend));
        else SDL_SetRenderDrawBlendMode(renderer_, static_cast<SDL_BlendMode>(b.blend));
        SDL_RenderGeometry(renderer_, b.texture, b.vertices.data(), static_cast<int>(b.vertices.size()),
                           b.indices.data(), static_cast<int>(b.indices.size()));
        ++stats_.drawCalls;
        if (b.blend != SDL_BLENDMODE_NONE) ++stats_.blendedDraws;
        stats_.triangles += static_cast<int>(b.indices.size() / 3);
    }
}

// To be called while the texture still exists: queued batches hold only its pointer, so they have
// to be drawn before it is destroyed.
void SdlRenderer::textureGoing(SDL_Texture* texture) {
    if (!texture) return;
    for (SdlRenderer* r : liveRenderers())
        if (r->queue_->holds(texture)) r->flush();
}

// Forgets the queued draws and takes their pixels back out of the count. This is right only when
// the next draw replaces the whole target; what was flushed earlier is not affected.
void SdlRenderer::dropCovered() {
    Queue& q = *queue_;
    for (size_t i = 0; i < q.used; ++i) {
        stats_.covered += q.batches[i].meshes;
        stats_.pixelsFilled -= q.batches[i].fill;
    }
    q.used = 0;
}

// True only if the mesh is certain to replace every visible pixel; a wrong yes would lose draws,
// while a wrong no merely costs time. It accepts just four vertices and six indices forming an
// upright rectangle over the visible area, with 0.01 pixel of slack for rounding.
bool SdlRenderer::coversTarget(const Target& t, const SDL_Vertex* v, int vertexCount, const int* indices,
                               int indexCount) const {
    if (vertexCount != 4 || indexCount != 6 || t.width <= 0 || t.height <= 0) return false;
    const PixelRect area = visibleArea(t.width, t.height, t.clipX, t.clipY, t.clipW, t.clipH, t.texture == nullptr);
    const PixelRect box = boundsOf(v, vertexCount);
    const float x0 = box.x0, x1 = box.x1, y0 = box.y0, y1 = box.y1;
    constexpr float kSlack = 0.01f;
    if (x0 > area.x0 + kSlack || x1 < area.x1 - kSlack || y0 > area.y0 + kSlack || y1 < area.y1 - kSlack) return false;
    // An axis-aligned rectangle: each corner is one of the four, and each is there once.
    int corner[4];
    int seen = 0;
    for (int i = 0; i < 4; ++i) {
        // Turned by a multiple of 90 degrees, corners are off by rounding only.
        const bool left = v[i].position.x - x0 < kSlack, right = x1 - v[i].position.x < kSlack;
        const bool low = v[i].position.y - y0 < kSlack, high = y1 - v[i].position.y < kSlack;
        // Neither side means the vertex is not at a corner; both sides mean the rectangle has
        // almost no width or height.
        if (left == right || low == high) return false;
        // Bit 0 stands for right and bit 1 for the larger y, so the corners are 0 to 3 and
        // opposite ones differ in both bits. The set of all four is 15.
        corner[i] = (right ? 1 : 0) | (high ? 2 : 0);
        seen |= 1 << corner[i];
    }
    if (seen != 15) return false;
    // Two triangles of its corners that leave out opposite corners tile it.
    int left_out[2];
    for (int k = 0; k < 2; ++k) {
        int in = 0;
        for (int j = 0; j < 3; ++j) {
            const int idx = indices[k * 3 + j];
            if (idx < 0 || idx >= 4) return false;
            in |= 1 << corner[idx];
        }
        if (in == 15 || __builtin_popcount(static_cast<unsigned>(in)) != 3) return false;
        left_out[k] = __builtin_ctz(static_cast<unsigned>(15 & ~in));
    }
    // Opposite corners give 3 here. For drawSolidRect with an upright transform the vertices are
    // corners 2, 3, 1, 0: triangle 0, 1, 2 leaves out corner 0, triangle 0, 2, 3 leaves out corner
    // 3, and 0 ^ 3 = 3. Two triangles leaving out neighbouring corners would overlap and leave a
    // gap.
    return (left_out[0] ^ left_out[1]) == 3;
}

void SdlRenderer::drawSolidRect(const AffineTransform& transform, const Rect& rect, const Color4B& color) {
    Target& t = top();
    if (t.discard) return;
    // In a stencil only the shape counts, so the rectangle is solid white whatever its own colour
    // and alpha.
    Color4B c = t.mask ? Color4B(255, 255, 255, 255) : color;
    const Vec2 corners[4] = {{rect.getMinX(), rect.getMinY()}, {rect.getMaxX(), rect.getMinY()},
                             {rect.getMaxX(), rect.getMaxY()}, {rect.getMinX(), rect.getMaxY()}};
    SDL_Vertex v[4];
    for (int i = 0; i < 4; ++i) {
        Vec2 p = transform.apply(corners[i]);
        v[i].position = SDL_FPoint{t.originX + p.x * t.scale, t.originY - p.y * t.scale};
        v[i].color = toSdl(c);
        v[i].tex_coord = SDL_FPoint{0, 0};
    }
    static const int idx[6] = {0, 1, 2, 0, 2, 3};
    // An opaque colour needs no blending, and the plain copy mode is also what lets queueVisible
    // drop everything beneath a full-screen rectangle.
    const int mode = !t.mask && c.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND;
    queueVisible(t, nullptr, mode, v, 4, idx, 6);
}

// The common way into the queue for both kinds of draw. The fill of this mesh is the growth of the
// counter during reachesTarget. Dropping what it covers must come before queueing it, or the mesh
// would be dropped as well; this can only hit draws of the same target, because changing targets
// flushes.
void SdlRenderer::queueVisible(Target& t, SDL_Texture* texture, int blendMode, const SDL_Vertex* v,
                               int vertexCount, const int* indices, int indexCount) {
    const double filledBefore = stats_.pixelsFilled;
    if (!reachesTarget(t, v, vertexCount, indices, indexCount)) return;
    const double fill = stats_.pixelsFilled - filledBefore;
    // What this replaces wholly need not be drawn at all.
    if (blendMode == SDL_BLENDMODE_NONE && coversTarget(t, v, vertexCount, indices, indexCount)) dropCovered();
    queue(texture, blendMode, v, vertexCount, indices, indexCount, fill);
}

// Finds draws that can use the plain copy mode without changing the picture. All vertices must
// have alpha 255, and a texture, if there is one, must be opaque; a mesh without a texture depends
// on its vertices alone.
bool SdlRenderer::drawsOpaque(const Texture2D* texture, const BlendFunc& blend, const SDL_Vertex* v,
                              int vertexCount) {
    // Blending an opaque source with the normal alpha blend gives the source itself.
    if (blend != BlendFunc::ALPHA_NON_PREMULTIPLIED) return false;
    if (texture && (!texture->isOpaque() || texture->hasPremultipliedAlpha())) return false;
    for (int i = 0; i < vertexCount; ++i)
        if (v[i].color.a != 255) return false;
    return true;
}

void SdlRenderer::drawTriangles(Texture2D* texture, const TexturedVertex* vertices, int vertexCount,
                                const int* indices, int indexCount, BlendMode blend) {
    drawTrianglesBlended(texture, vertices, vertexCount, indices, indexCount, BlendFunc::fromMode(blend));
}

void SdlRenderer::drawTrianglesBlended(Texture2D* texture, const TexturedVertex* vertices, int vertexCount,
                                       const int* indices, int indexCount, const BlendFunc& blend) {
    if (!vertices || !indices || vertexCount <= 0 || indexCount <= 0) return;
    Target& t = top();
    if (t.discard) return;
    SDL_Texture* device = nullptr;
    if (texture) {
        // In a stencil the texture is replaced by its mask for the target's threshold, and with
        // white vertices the colours of the draw play no part.
        device = t.mask ? texture->maskTexture(renderer_, t.threshold) : texture->deviceTexture(renderer_);
        if (!device) return;
    }
    int mode = t.mask ? SDL_BLENDMODE_BLEND : blendModeFor(blend);
    // Small meshes go through a stack buffer; big ones (skeletons) through the heap.
    SDL_Vertex local[64];
    std::vector<SDL_Vertex> heap;
    SDL_Vertex* v = local;
    if (vertexCount > 64) {
        heap.resize(static_cast<size_t>(vertexCount));
        v = heap.data();
    }
    for (int i = 0; i < vertexCount; ++i) {
        const TexturedVertex& in = vertices[i];
        v[i].position = SDL_FPoint{t.originX + in.position.x * t.scale, t.originY - in.position.y * t.scale};
        v[i].color = t.mask ? SDL_Color{255, 255, 255, 255} : toSdl(in.color);
        v[i].tex_coord = SDL_FPoint{in.uv.x, in.uv.y};
    }
    // Masks are textures of their own; a picture in a page lies in part of it.
    if (texture && !t.mask && texture->page()) mapIntoPage(texture->placement(), v, vertexCount);
    if (!t.mask && drawsOpaque(texture, blend, v, vertexCount)) mode = SDL_BLENDMODE_NONE;
    queueVisible(t, device, mode, v, vertexCount, indices, indexCount);
}

// Render targets

Texture2D* SdlRenderer::createRenderTarget(int width, int height) {
    if (width <= 0 || height <= 0) return nullptr;
    SDL_Texture* t = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET, width, height);
    if (!t) {
        log("SdlRenderer: cannot create a %dx%d render target: %s", width, height, SDL_GetError());
        return nullptr;
    }
    SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
    Texture2D* tex = Texture2D::createRenderTarget(renderer_, t, width, height);
    // The contents of a new SDL target texture are undefined, so it starts out transparent.
    clearRenderTarget(tex, Color4B(0, 0, 0, 0));
    return tex;
}

void SdlRenderer::beginRenderTarget(Texture2D* target) {
    Target t;
    t.texture = target ? target->deviceTexture(renderer_) : nullptr;
    // A target without a device texture still gets a stack entry, one that swallows draws, so the
    // matching endRenderTarget removes that entry and not the one below.
    t.discard = !t.texture;
    if (target) {
        t.width = target->getPixelsWide();
        t.height = target->getPixelsHigh();
    }
    t.originY = static_cast<float>(t.height);
    if (t.discard) {
        flush();
        top();
        targets_.push_back(t);
        return;
    }
    pushTarget(t);
}

void SdlRenderer::endRenderTarget() { popTarget(); }

// Can be called with any target open, since the current one is applied again at the end. The
// colour is multiplied first: red 200 at alpha 128 is stored as 200 * 128 / 255 = 100.
void SdlRenderer::clearRenderTarget(Texture2D* target, const Color4B& color) {
    SDL_Texture* device = target ? target->deviceTexture(renderer_) : nullptr;
    if (!device) return;
    flush();
    SDL_SetRenderTarget(renderer_, device);
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    // Stored premultiplied, as everything drawn into a target is.
    SDL_SetRenderDrawColor(renderer_, static_cast<Uint8>(color.r * color.a / 255),
                           static_cast<Uint8>(color.g * color.a / 255), static_cast<Uint8>(color.b * color.a / 255),
                           color.a);
    SDL_RenderClear(renderer_);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    applyTarget(top());
}

// Reads whatever target SDL has set, so the caller has to flush, set the target and lift the clip
// beforehand. An empty image means a failure.
Image SdlRenderer::readCurrent(int width, int height, bool unpremultiply) {
    Image out(width, height);
    if (out.empty()) return out;
    if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, out.data(), out.pitch()) != 0) {
        log("SdlRenderer: cannot read pixels back: %s", SDL_GetError());
        return Image();
    }
    if (unpremultiply) {
        uint8_t* p = out.data();
        for (size_t i = 0; i < static_cast<size_t>(width) * static_cast<size_t>(height); ++i, p += 4) {
            // Alpha 0 has no colour to recover and would divide by zero; alpha 255 changes
            // nothing. Otherwise 64 at alpha 128 becomes 64 * 255 / 128 = 127, and the cap at 255
            // catches a colour larger than its alpha.
            if (p[3] == 0 || p[3] == 255) continue;
            for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(std::min(255, p[c] * 255 / p[3]));
        }
    }
    return out;
}

Image SdlRenderer::readRenderTarget(Texture2D* target) {
    SDL_Texture* device = target ? target->deviceTexture(renderer_) : nullptr;
    if (!device) return Image();
    flush();
    SDL_SetRenderTarget(renderer_, device);
    SDL_RenderSetClipRect(renderer_, nullptr);
    Image out = readCurrent(target->getPixelsWide(), target->getPixelsHigh(), true);
    applyTarget(top());
    return out;
}

// Clipping

SDL_Texture* SdlRenderer::acquireScratch(int width, int height) {
    for (auto& s : scratch_)
        if (!s.inUse && s.width == width && s.height == height) {
            s.inUse = true;
            return s.texture;
        }
    SDL_Texture* t = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET, width, height);
    if (!t) {
        log("SdlRenderer: cannot create a %dx%d clipping layer: %s", width, height, SDL_GetError());
        return nullptr;
    }
    SDL_SetTextureScaleMode(t, SDL_ScaleModeNearest);
    scratch_.push_back(Scratch{t, width, height, true, 0, 0, width, height});  // new: uncleared
    return t;
}

void SdlRenderer::releaseScratch(SDL_Texture* texture, const Target& used) {
    for (auto& s : scratch_)
        if (s.texture == texture) {
            // The texture is free for the next clip from here on, but not yet cleared;
            // pushClipTarget does that when it is taken again.
            s.inUse = false;
            // Nothing was drawn if the bounds are still the huge starting values, which would not
            // fit in an int below.
            if (used.drawnX0 > used.drawnX1) continue;
            // Rounded outwards, so pixels covered only in part are cleared too: a right edge at
            // 20.2 gives 21.
            s.dirtyX0 = std::min(s.dirtyX0, static_cast<int>(std::floor(used.drawnX0)));
            s.dirtyY0 = std::min(s.dirtyY0, static_cast<int>(std::floor(used.drawnY0)));
            s.dirtyX1 = std::max(s.dirtyX1, static_cast<int>(std::ceil(used.drawnX1)));
            s.dirtyY1 = std::max(s.dirtyY1, static_cast<int>(std::ceil(used.drawnY1)));
        }
}

void SdlRenderer::beginClipContent() {
    // A copy of the current target, so the layer has the same size, origin and scale and content
    // lands on the very pixels it would have had below.
    Target t = top();
    t.mask = false;
    pushClipTarget(t);
}

void SdlRenderer::beginClipStencil(float alphaThreshold) {
    // Copies the content layer's entry, if called in the proper order, so mask and content match
    // pixel for pixel; a content layer that discards makes its stencil discard as well.
    Target t = top();
    t.mask = true;
    t.threshold = alphaThreshold;
    pushClipTarget(t);
}

void SdlRenderer::pushClipTarget(Target t) {
    if (!t.discard) {
        t.texture = acquireScratch(t.width, t.height);
        t.discard = !t.texture;
    }
    // Inverted bounds stand for nothing drawn; the first mesh replaces them through min and max.
    t.drawnX0 = t.drawnY0 = 1e30f;
    t.drawnX1 = t.drawnY1 = -1e30f;
    pushTarget(t);
    if (!t.texture) return;
    // Only what its last use drew on needs clearing.
    for (auto& s : scratch_) {
        if (s.texture != t.texture || s.dirtyX0 >= s.dirtyX1 || s.dirtyY0 >= s.dirtyY1) continue;
        const SDL_Rect dirty{s.dirtyX0, s.dirtyY0, s.dirtyX1 - s.dirtyX0, s.dirtyY1 - s.dirtyY0};
        // Comes after pushTarget because the fill goes to the current target. Blending is off so
        // that transparent black replaces the old pixels rather than leaving them as they are.
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0);
        SDL_RenderFillRect(renderer_, &dirty);
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
        s.dirtyX0 = s.dirtyY0 = s.dirtyX1 = s.dirtyY1 = 0;
    }
}

void SdlRenderer::endClip(bool inverted) {
    flush();
    // Needs at least the base, the content and the mask, with the mask on top.
    if (targets_.size() < 3 || !targets_.back().mask) {
        log("SdlRenderer: endClip without a matching beginClipContent/beginClipStencil");
        return;
    }
    Target mask = targets_.back();
    targets_.pop_back();
    Target content = targets_.back();
    targets_.pop_back();
    // Only the part the content was drawn on can show: the rest of the layer is clear.
    SDL_Rect drawn{0, 0, 0, 0};
    if (content.drawnX0 < content.drawnX1 && content.drawnY0 < content.drawnY1) {
        const int x0 = std::max(0, static_cast<int>(std::floor(content.drawnX0)));
        const int y0 = std::max(0, static_cast<int>(std::floor(content.drawnY0)));
        const int x1 = std::min(content.width, static_cast<int>(std::ceil(content.drawnX1)));
        const int y1 = std::min(content.height, static_cast<int>(std::ceil(content.drawnY1)));
        if (x1 > x0 && y1 > y0) drawn = SDL_Rect{x0, y0, x1 - x0, y1 - y0};
    }
    const bool shows = drawn.w > 0 && drawn.h > 0;
    const double area = double(drawn.w) * double(drawn.h);
    if (shows && mask.texture && content.texture) {
        // Keep the content where the mask is (or is not): both colour and alpha scale.
        SDL_SetRenderTarget(renderer_, content.texture);
        SDL_RenderSetClipRect(renderer_, nullptr);
        // Colour and alpha of the content are both multiplied by the mask's alpha, or by one minus
        // it when inverted. Under a mask alpha of 0.5, a premultiplied 0.8 with alpha 1 becomes
        // 0.4 with alpha 0.5.
        SDL_BlendFactor keep = inverted ? SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA : SDL_BLENDFACTOR_SRC_ALPHA;
        SDL_SetTextureBlendMode(mask.texture, compose(SDL_BLENDFACTOR_ZERO, keep, SDL_BLENDFACTOR_ZERO, keep));
        SDL_RenderCopy(renderer_, mask.texture, &drawn, &drawn);
        ++stats_.drawCalls;
        ++stats_.blendedDraws;
        if (countFill_) stats_.pixelsFilled += area;
    }
    // The copy below must go to the target under both layers. It bypasses the queue, yet the order
    // holds: earlier draws for that target were flushed when the content layer was pushed.
    applyTarget(top());
    if (shows && content.texture && !top().discard) {
        // The layer holds premultiplied colours; it lies pixel for pixel over the target below.
        SDL_SetTextureBlendMode(content.texture, premultipliedMode());
        SDL_RenderCopy(renderer_, content.texture, &drawn, &drawn);
        ++stats_.drawCalls;
        ++stats_.blendedDraws;
        if (countFill_) stats_.pixelsFilled += area;
        // The target below may itself be a clip layer, and its own endClip has to know that this
        // region was drawn on.
        Target& under = top();
        under.drawnX0 = std::min(under.drawnX0, static_cast<float>(drawn.x));
        under.drawnY0 = std::min(under.drawnY0, static_cast<float>(drawn.y));
        under.drawnX1 = std::max(under.drawnX1, static_cast<float>(drawn.x + drawn.w));
        under.drawnY1 = std::max(under.drawnY1, static_cast<float>(drawn.y + drawn.h));
    }
    // Given back only after the copies, along with the drawn bounds that say what to clear next
    // time.
    if (mask.texture) releaseScratch(mask.texture, mask);
    if (content.texture) releaseScratch(content.texture, content);
}

// Screenshots

Image SdlRenderer::captureFrame() {
    Director* d = Director::peekInstance();
    if (!d) return Image();
    Renderer* previous = d->getRenderer();
    d->setRenderer(this);
    capture_ = true;
    captured_ = Image();
    d->drawScene();
    capture_ = false;
    d->setRenderer(previous);
    return std::move(captured_);
}

bool SdlRenderer::saveScreenshot(const std::string& fullPath) {
    Image shot = captureFrame();
    if (shot.empty()) {
        log("SdlRenderer: no frame to save to %s", fullPath.c_str());
        return false;
    }
    return shot.savePNG(fullPath);
}

}  // namespace engine
