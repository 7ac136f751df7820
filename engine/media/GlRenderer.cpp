#include "media/GlRenderer.h"

#include <GLES2/gl2.h>
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <ctime>

#include "core/Director.h"
#include "core/Log.h"
#include "core/Scene.h"
#include "media/Texture2D.h"
#include "media/TexturePage.h"

namespace engine {

// One draw call to be: a run of meshes of one texture and blend, its indices counted
// from its own first vertex.
struct GlRenderer::Batch {
    unsigned texture = 0;
    int blend = -1;
    // A blend its every mesh draws the same pixels with (opaque ones drawn unblended also
    // draw so with the plain alpha blend), or kNoAlternative.
    int alternative = -2;
    size_t firstVertex = 0;
    size_t vertexCount = 0;
    size_t firstIndex = 0;
    size_t indexCount = 0;
    double fill = 0;
    int meshes = 0;
    bool solidOnly = false;  // only solid colours: it may move to any texture with a white texel
    PixelRect bounds{0, 0, 0, 0};  // what its meshes may touch, in target pixels
    // Its meshes' bounds, the last ones sharing the last box once all are taken: the overlap
    // test of a later mesh is that exact for a batch of a few pictures.
    static constexpr int kBoxes = 8;
    PixelRect boxes[kBoxes];
    int boxCount = 0;
    void addBox(const PixelRect& box);
    bool mayMeet(const PixelRect& box) const;
};

namespace {
// Short indices are what every GLES2 device takes.
constexpr size_t kMostVerticesABatch = 65535;
constexpr int kNoBlend = -1;
constexpr int kNoAlternative = -2;
// This also limits how deep clips can nest in one target, because each level takes a bit of its
// own.
constexpr int kStencilBits = 8;

// Every renderer alive, so a texture going away can have its queued draws sent first.
std::vector<GlRenderer*>& liveRenderers() {
    // Allocated once and never freed, so a renderer destroyed while static objects are being torn
    // down still finds the list when it takes itself off.
    static auto* live = new std::vector<GlRenderer*>();
    return *live;
}

// The renderer whose window context was made current last.
GlRenderer* g_currentWindowContext = nullptr;

// Positions arrive already in target pixels, with scale and origin applied on the CPU. The shader
// needs one multiply and one add, and meshes placed differently can share a draw because no
// uniform changes between them.
const char* kVertexShader = R"(
attribute vec2 a_position;
attribute vec2 a_uv;
attribute vec4 a_color;
uniform vec4 u_toClip;
varying vec2 v_uv;
varying vec4 v_color;
void main() {
    gl_Position = vec4(a_position * u_toClip.xy + u_toClip.zw, 0.0, 1.0);
    v_uv = a_uv;
    v_color = a_color;
}
)";

// Texture times vertex colour serves plain colours too: they are drawn with the 1x1 white texture,
// so the product is the vertex colour itself and no second colour program is needed.
const char* kFragmentShader = R"(
#ifdef GL_ES
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
#endif
uniform sampler2D u_texture;
varying vec2 v_uv;
varying vec4 v_color;
void main() {
    gl_FragColor = texture2D(u_texture, v_uv) * v_color;
}
)";

// The stencil pass: only the texture's alpha decides which pixels count.
const char* kStencilShader = R"(
#ifdef GL_ES
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
#endif
uniform sampler2D u_texture;
uniform float u_threshold;
varying vec2 v_uv;
void main() {
    if (texture2D(u_texture, v_uv).a <= u_threshold) discard;
    gl_FragColor = vec4(1.0);
}
)";

// Gives a shader name that the caller must delete, or 0 after logging the compiler's message, in
// which case nothing is left to delete.
GLuint compile(GLenum kind, const char* source) {
    GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char text[512] = {};
        glGetShaderInfoLog(s, sizeof text, nullptr, text);
        log("GlRenderer: a shader does not compile: %s", text);
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// Builds a program from two sources and leaves it in use. On failure it returns 0 after deleting
// whatever part did compile, so the caller has nothing to clean up.
GLuint link(const char* vertex, const char* fragment) {
    GLuint vs = compile(GL_VERTEX_SHADER, vertex), fs = compile(GL_FRAGMENT_SHADER, fragment);
    if (!vs || !fs) {
        if (vs) glDeleteShader(vs);
        if (fs) glDeleteShader(fs);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    // Slots are fixed before linking, which is when GL reads them. Both programs then agree on
    // slots 0 to 2, and the arrays enabled once in setUpDevice and the pointers set in sendBatches
    // fit whichever program is in use.
    glBindAttribLocation(p, 0, "a_position");
    glBindAttribLocation(p, 1, "a_uv");
    glBindAttribLocation(p, 2, "a_color");
    glLinkProgram(p);
    // While attached, a shader is only marked for deletion; GL frees it together with the program.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char text[512] = {};
        glGetProgramInfoLog(p, sizeof text, nullptr, text);
        log("GlRenderer: the shaders do not link: %s", text);
        glDeleteProgram(p);
        return 0;
    }
    // glUniform1i writes to the program in use, so this one must be made current first. The
    // sampler value 0 matches the texture unit that setUpDevice selects.
    glUseProgram(p);
    glUniform1i(glGetUniformLocation(p, "u_texture"), 0);
    return p;
}

GLenum toGl(BlendFactor f) {
    switch (f) {
        case BlendFactor::ZERO: return GL_ZERO;
        case BlendFactor::ONE: return GL_ONE;
        case BlendFactor::SRC_COLOR: return GL_SRC_COLOR;
        case BlendFactor::ONE_MINUS_SRC_COLOR: return GL_ONE_MINUS_SRC_COLOR;
        case BlendFactor::SRC_ALPHA: return GL_SRC_ALPHA;
        case BlendFactor::ONE_MINUS_SRC_ALPHA: return GL_ONE_MINUS_SRC_ALPHA;
        case BlendFactor::DST_COLOR: return GL_DST_COLOR;
        case BlendFactor::ONE_MINUS_DST_COLOR: return GL_ONE_MINUS_DST_COLOR;
        case BlendFactor::DST_ALPHA: return GL_DST_ALPHA;
        case BlendFactor::ONE_MINUS_DST_ALPHA: return GL_ONE_MINUS_DST_ALPHA;
    }
    return GL_ONE;
}

// Texture coordinates over a picture turned into ones over the page it lies in.
void mapIntoPage(const Texture2D::Placement& p, GlRenderer::Vertex* v, int vertexCount) {
    for (int i = 0; i < vertexCount; ++i) {
        // Past its own edges lie the neighbours: clamped, as a texture of its own would be.
        const float u = std::clamp(v[i].u, 0.f, 1.f), w = std::clamp(v[i].v, 0.f, 1.f);
        // For example, with offsetU 0.25 and scaleU 0.5 the picture spans 0.25 to 0.75 of the
        // page. A u of 0.5 becomes 0.5, and a u of 1.2 is first clamped to 1 and becomes 0.75
        // instead of reaching into a neighbour at 0.85.
        v[i].u = p.offsetU + u * p.scaleU;
        v[i].v = p.offsetV + w * p.scaleV;
    }
}

void setColour(GlRenderer::Vertex& v, const Color4B& c) {
    v.r = c.r;
    v.g = c.g;
    v.b = c.b;
    v.a = c.a;
}
}  // namespace

// Creation

std::unique_ptr<GlRenderer> GlRenderer::createWithWindow(int width, int height, const std::string& title,
                                                         bool visible) {
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        log("GlRenderer: SDL video cannot start: %s", SDL_GetError());
        return nullptr;
    }
    // Hold the GL driver for the whole process: closing the last window would unload it,
    // and the Mesa driver leaks what it allocated each time it is unloaded.
    static bool glHeld = false;
    // SDL reads these attributes when it creates the window and the context, so all of them have
    // to be set before SDL_CreateWindow. Setting them later would have no effect on this window.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    // A failed load leaves the flag false, so the next window tries again. A successful one is
    // never undone here, which keeps SDL's count of users above zero.
    if (!glHeld) glHeld = SDL_GL_LoadLibrary(nullptr) == 0;
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, kStencilBits);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    Uint32 flags = SDL_WINDOW_OPENGL | (visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN);
    SDL_Window* window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width,
                                          height, flags);
    if (!window) {
        log("GlRenderer: cannot open a %dx%d window: %s", width, height, SDL_GetError());
        return nullptr;
    }
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) {
        log("GlRenderer: no GLES2 context: %s", SDL_GetError());
        SDL_DestroyWindow(window);
        return nullptr;
    }
    std::unique_ptr<GlRenderer> out(new GlRenderer());
    out->window_ = window;
    out->context_ = context;
    // SDL makes a new context current as it creates it, so this only records the fact and
    // makeCurrent has nothing to do for the calls that follow.
    g_currentWindowContext = out.get();
    // Swaps do not wait for the display's refresh; whatever paces the frames has to do so
    // elsewhere.
    SDL_GL_SetSwapInterval(0);
    // On failure the unique_ptr runs the destructor, which releases the window, the context and
    // whatever setUpDevice had made by then.
    if (!out->setUpDevice()) return nullptr;
    return out;
}

std::unique_ptr<GlRenderer> GlRenderer::createForCurrentContext(int widthPixels, int heightPixels) {
    // GL answers null here when no context is current, which is the one thing this way of creation
    // depends on.
    if (!glGetString(GL_VERSION)) {
        log("GlRenderer: no GL context is current; nothing will be drawn");
        return nullptr;
    }
    std::unique_ptr<GlRenderer> out(new GlRenderer());
    out->hostWidth_ = widthPixels;
    out->hostHeight_ = heightPixels;
    // The host's context is now the current one, so no window renderer may believe that its own
    // still is. The next makeCurrent of such a renderer will then really switch.
    g_currentWindowContext = nullptr;
    if (!out->setUpDevice()) return nullptr;
    return out;
}

namespace {
double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}
}  // namespace

bool GlRenderer::setUpDevice() {
    const double start = threadCpuMs();
    const bool ok = makeProgramsAndBuffers();
    setUpCpuMs_ = threadCpuMs() - start;
    return ok;
}

bool GlRenderer::makeProgramsAndBuffers() {
    liveRenderers().push_back(this);
    GLint framebuffer = 0, stencil = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    glGetIntegerv(GL_STENCIL_BITS, &stencil);
    outputFramebuffer_ = static_cast<unsigned>(framebuffer);
    outputStencilBits_ = stencil;
    if (stencil < kStencilBits) log("GlRenderer: the output has %d stencil bits; deeper clipping draws unclipped", stencil);
    program_ = link(kVertexShader, kFragmentShader);
    stencilProgram_ = link(kVertexShader, kStencilShader);
    if (!program_ || !stencilProgram_) return false;
    toClip_ = glGetUniformLocation(program_, "u_toClip");
    stencilToClip_ = glGetUniformLocation(stencilProgram_, "u_toClip");
    threshold_ = glGetUniformLocation(stencilProgram_, "u_threshold");
    GLuint buffers[2] = {0, 0};
    glGenBuffers(2, buffers);
    vertexBuffer_ = buffers[0];
    indexBuffer_ = buffers[1];
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    const uint8_t white[4] = {255, 255, 255, 255};
    white_ = createTexture(1, 1, white);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glActiveTexture(GL_TEXTURE0);
    return true;
}

GlRenderer::~GlRenderer() {
    auto& live = liveRenderers();
    // Leaving the list first keeps textureGoing from reaching this renderer while its textures are
    // being dropped further down.
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    firstQueued_ = batches_.size();  // nothing more is sent by a renderer going away
    Director* d = Director::peekInstance();
    if (d && d->getRenderer() == this) d->setRenderer(nullptr);
    // GL names are only meaningful in their own context, so it must be current before the deletes
    // below. For a host renderer this does nothing, and the host's context has to be current
    // already.
    makeCurrent();
    Texture2D::dropDeviceTextures(this);
    // Names of a lost context went with it. Deleting them now could hit unrelated objects that
    // have the same numbers in a newer context.
    if (!contextLost_) {
        if (white_) glDeleteTextures(1, &white_);
        if (vertexBuffer_) glDeleteBuffers(1, &vertexBuffer_);
        if (indexBuffer_) glDeleteBuffers(1, &indexBuffer_);
        if (program_) glDeleteProgram(program_);
        if (stencilProgram_) glDeleteProgram(stencilProgram_);
    }
    if (g_currentWindowContext == this) g_currentWindowContext = nullptr;
    // The context goes before the window it was made for, and after the last GL call above.
    if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    if (window_) SDL_DestroyWindow(window_);
}

GlRenderer* GlRenderer::current() {
    // The cast gives null both when no renderer is set and when the one set is of another kind, so
    // callers need a single test.
    Director* d = Director::peekInstance();
    return d ? dynamic_cast<GlRenderer*>(d->getRenderer()) : nullptr;
}

void GlRenderer::makeCurrent() {
    // A renderer without a context of its own returns here: it draws in whatever context its host
    // has made current.
    if (!context_ || g_currentWindowContext == this) return;
    SDL_GL_MakeCurrent(window_, static_cast<SDL_GLContext>(context_));
    g_currentWindowContext = this;
    // What was bound belongs to another context.
    boundFramebuffer_ = ~0u;
    // No key equals -2, so the next applyBlend sets the state whatever it is asked for. The ~0u
    // above does the same for bindFramebuffer.
    boundBlend_ = -2;
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
}

int GlRenderer::outputWidth() const {
    if (!window_) return hostWidth_;
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    return w;
}

int GlRenderer::outputHeight() const {
    if (!window_) return hostHeight_;
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    return h;
}

void GlRenderer::setOutputSize(int widthPixels, int heightPixels) {
    // Sizes of zero or less are ignored and the last good one stays. A new size matters only
    // without a window, and takes effect when the output target is next built, normally at the
    // next beginFrame.
    if (widthPixels <= 0 || heightPixels <= 0) return;
    hostWidth_ = widthPixels;
    hostHeight_ = heightPixels;
}

// Textures

unsigned GlRenderer::createTexture(int width, int height, const uint8_t* rgba) {
    // Returns 0 for an unusable size or a GL failure. With null pixels the storage is allocated
    // but its contents are undefined, which is what createRenderTarget asks for before it clears.
    if (width <= 0 || height <= 0) return 0;
    makeCurrent();
    GLuint t = 0;
    glGenTextures(1, &t);
    if (!t) {
        log("GlRenderer: cannot create a %dx%d texture", width, height);
        return 0;
    }
    glBindTexture(GL_TEXTURE_2D, t);
    // Without mipmaps and with both axes clamped, GLES2 can sample textures whose sides are not
    // powers of two. A repeating wrap or a mipmap filter would make such sizes read as black.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Older errors are drained first, so that the check after glTexImage2D reports on this upload
    // alone.
    while (glGetError() != GL_NO_ERROR) {
    }
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    if (GLenum e = glGetError(); e != GL_NO_ERROR) {
        log("GlRenderer: cannot create a %dx%d texture (GL error 0x%x)", width, height, e);
        glDeleteTextures(1, &t);
        return 0;
    }
    ++uploads_.texturesMade;
    if (rgba) ++uploads_.uploads;
    return t;
}

void GlRenderer::updateTexture(unsigned texture, int x, int y, int width, int height, const uint8_t* rgba) {
    // Rows are read tightly packed, width * 4 bytes each, and the rectangle must lie within the
    // texture. Queued draws are not sent first, so one still waiting samples the pixels written
    // here.
    if (!texture || width <= 0 || height <= 0) return;
    makeCurrent();
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    ++uploads_.uploads;
}

void GlRenderer::deleteTexture(unsigned texture) {
    if (!texture) return;
    takeUncleared(texture);
    solidTexels_.erase(std::remove_if(solidTexels_.begin(), solidTexels_.end(),
                                      [&](const SolidTexel& s) { return s.texture == texture; }),
                       solidTexels_.end());
    if (contextLost_) return;
    textureGoing(texture);
    makeCurrent();
    GLuint t = texture;
    glDeleteTextures(1, &t);
}

void GlRenderer::textureGoing(unsigned texture) {
    if (!texture) return;
    // Renderers are matched by texture number alone. If two contexts happen to use the same
    // number, the cost is an early flush and nothing worse.
    for (GlRenderer* r : liveRenderers())
        if (r->holds(texture)) r->flush();
}

bool GlRenderer::holds(unsigned texture) const {
    for (size_t i = firstQueued_; i < batches_.size(); ++i)
        if (batches_[i].texture == texture) return true;
    return false;
}

Image GlRenderer::readTexture(unsigned texture, int width, int height) {
    if (!texture || width <= 0 || height <= 0) return Image();
    // Draws still queued may be aimed at this very texture, so they have to land before it is
    // read.
    flush();
    makeCurrent();
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    Image out;
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE)
        out = readCurrent(width, height, false, false);
    else
        log("GlRenderer: cannot read a %dx%d texture back", width, height);
    glDeleteFramebuffers(1, &fbo);
    // The framebuffer was bound directly, past bindFramebuffer, and deleting it changes the
    // binding again. Marking it unknown forces a real bind next time, and applyTarget then
    // restores the open target.
    boundFramebuffer_ = ~0u;
    if (!targets_.empty()) applyTarget(top());
    return out;
}

// Targets

GlRenderer::Target GlRenderer::outputTarget() const {
    Target t;
    t.allDirty();  // what a frame starts with is undefined
    t.framebuffer = outputFramebuffer_;
    t.width = outputWidth();
    t.height = outputHeight();
    Director* d = Director::peekInstance();
    if (!d || d->getFrameSize().width <= 0) {
        // Without a frame size, the vertical origin is the bottom edge of the output, so y still
        // grows upwards from there.
        t.originY = static_cast<float>(t.height);
        return t;
    }
    // The output may have more pixels than the frame size (high density screens).
    float k = static_cast<float>(t.width) / d->getFrameSize().width;
    Rect vp = d->getViewportRect();
    // If the frame is 800 wide and the output 1600, k is 2; with a viewport scale of 1.5, one
    // design unit covers 3 pixels.
    t.scale = d->getViewportScale() * k;
    t.originX = vp.origin.x * k;
    // Design y points up and pixel rows count down, so the origin sits at the bottom of the
    // viewport. With a viewport y of 0, a design height of 300 and a scale of 3 it is row 900:
    // design y 0 lands on row 900 and y 300 on row 0.
    t.originY = vp.origin.y * k + d->getDesignResolutionSize().height * t.scale;
    t.clipX = static_cast<int>(std::lround(vp.origin.x * k));
    t.clipY = static_cast<int>(std::lround(vp.origin.y * k));
    t.clipW = static_cast<int>(std::lround(vp.size.width * k));
    t.clipH = static_cast<int>(std::lround(vp.size.height * k));
    return t;
}

GlRenderer::Target& GlRenderer::top() {
    // Outside a frame the stack is empty, and the output target is made on demand. The reference
    // returned holds only until the stack is pushed, popped or cleared.
    if (targets_.empty()) targets_.push_back(outputTarget());
    return targets_.back();
}

Vec2 GlRenderer::designToWindowPixel(const Vec2& p) const {
    // The mapping of the last frame begun is preferred, so that points match the picture drawn
    // with it. With a scale of 3 and an origin of (0, 900), design point (10, 20) gives pixel (30,
    // 840).
    Target t = lastOutput_.width > 0 ? lastOutput_ : outputTarget();
    return Vec2(t.originX + p.x * t.scale, t.originY - p.y * t.scale);
}

GlRenderer::PixelRect GlRenderer::visibleArea(const Target& t) const {
    // On the output only the viewport counts, which keeps drawing out of the bars around it. A
    // texture target is visible as a whole.
    if (!t.texture && t.clipW > 0)
        return {float(t.clipX), float(t.clipY), float(t.clipX + t.clipW), float(t.clipY + t.clipH)};
    return {0.f, 0.f, float(t.width), float(t.height)};
}

void GlRenderer::bindFramebuffer(unsigned framebuffer) {
    if (framebuffer == boundFramebuffer_) return;
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    // A bind from the unknown state is not counted, so the statistic holds real changes from one
    // known framebuffer to another.
    if (boundFramebuffer_ != ~0u) ++stats_.targetSwitches;
    boundFramebuffer_ = framebuffer;
}

void GlRenderer::setScissor(const Target& t, const PixelRect* region) {
    PixelRect r = visibleArea(t);
    if (region) {
        r.x0 = std::max(r.x0, region->x0);
        r.y0 = std::max(r.y0, region->y0);
        r.x1 = std::min(r.x1, region->x1);
        r.y1 = std::min(r.y1, region->y1);
    }
    // Rounded outwards so that partly covered pixels stay in: 10.3 to 20.2 becomes 10 to 21.
    // Taking the maximum with the low edge turns an empty intersection into a box of size zero,
    // because glScissor rejects negative sizes.
    const int x0 = static_cast<int>(std::floor(r.x0)), y0 = static_cast<int>(std::floor(r.y0));
    const int x1 = std::max(x0, static_cast<int>(std::ceil(r.x1))), y1 = std::max(y0, static_cast<int>(std::ceil(r.y1)));
    if (!region && x0 <= 0 && y0 <= 0 && x1 >= t.width && y1 >= t.height) {
        glDisable(GL_SCISSOR_TEST);
        return;
    }
    glEnable(GL_SCISSOR_TEST);
    // The output's rows count from the bottom; a texture's rows are stored from the top.
    const int y = t.texture ? y0 : t.height - y1;
    // On an output 600 rows high, rows 100 to 150 from the top become y 450 with height 50,
    // counted from the bottom as GL does.
    glScissor(x0, y, x1 - x0, y1 - y0);
}

void GlRenderer::applyTarget(const Target& t) {
    makeCurrent();
    bindFramebuffer(t.framebuffer);
    glViewport(0, 0, t.width, t.height);
    // Target pixels (origin top left) to clip space; a texture keeps its top row first.
    const float sx = t.width > 0 ? 2.f / static_cast<float>(t.width) : 0.f;
    const float sy = t.height > 0 ? 2.f / static_cast<float>(t.height) : 0.f;
    // An 800x600 output gets (2/800, -2/600, -1, 1): pixel (0, 0) goes to (-1, 1), the top left,
    // and (800, 600) to (1, -1). For a texture the sign of y turns round, so row 0 goes to -1, the
    // row GL stores first.
    const float flip = t.texture ? 1.f : -1.f;
    // Uniforms belong to a program, so both need the new values. The colour program is left in use
    // last, because sendBatches switches only for a stencil pass.
    glUseProgram(stencilProgram_);
    glUniform4f(stencilToClip_, sx, flip * sy, -1.f, -flip);
    glUseProgram(program_);
    glUniform4f(toClip_, sx, flip * sy, -1.f, -flip);
    applyClipState();
}

void GlRenderer::pushTarget(const Target& t) {
    // What is queued belongs to the target that is open now. top then makes sure the output lies
    // at the bottom of the stack, so that popTarget has something to return to.
    flush();
    top();
    targets_.push_back(t);
    // Clips opened before this point belong to the outer target. Everything that asks for the
    // current clip compares with this count and so ignores them.
    targets_.back().clipBase = clips_.size();
    applyTarget(targets_.back());
}

void GlRenderer::popTarget() {
    clearOpenTargetIfUncleared();
    flush();
    if (targets_.size() > 1) {
        // Clips left open in it end with it.
        clips_.resize(std::min(clips_.size(), targets_.back().clipBase));
        targets_.pop_back();
    }
    applyTarget(top());
}

void GlRenderer::afterUpdate() { TexturePage::uploadDue(this); }

void GlRenderer::beginFrame() {
    flush();
    makeCurrent();
    targets_.clear();
    clips_.clear();
    inFrame_ = true;
    boundFramebuffer_ = ~0u;
    boundBlend_ = -2;
    vertices_.clear();
    indices_.clear();
    batches_.clear();
    firstQueued_ = 0;
    batchFloor_ = 0;
    uploadedVertices_ = uploadedIndices_ = 0;
    queuedScales_ = true;
    blackBeneath_ = true;  // the clear
    // A fresh store for the frame: the driver need not wait for the last one's draws.
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
    if (vertexCapacity_) glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertexCapacity_ * sizeof(Vertex)), nullptr, GL_STREAM_DRAW);
    if (indexCapacity_) glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indexCapacity_ * sizeof(uint16_t)), nullptr, GL_STREAM_DRAW);
    Target w = outputTarget();
    lastOutput_ = w;
    targets_.push_back(w);
    applyTarget(w);
    // Sent with the first draw, unless opaque quads over the whole output come first.
    clearPending_ = true;
    opaquePrefix_ = true;
    prefixRects_.clear();
}

void GlRenderer::clearOutputIfPending() {
    if (!clearPending_) return;
    clearPending_ = false;
    if (targets_.empty()) return;
    Target& w = targets_.front();
    bindFramebuffer(w.framebuffer);
    // A clear obeys the scissor box and the colour mask. Both may be left over from a clip or a
    // viewport with bars, and would keep parts of the output from being cleared.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0.f, 0.f, 0.f, 1.f);
    // The stencil in the same pass: clips then need no clear of their own.
    GLbitfield what = GL_COLOR_BUFFER_BIT;
    if (outputStencilBits_ > 0) {
        glStencilMask(0xFF);
        glClearStencil(0);
        what |= GL_STENCIL_BUFFER_BIT;
        // An empty dirty rectangle tells clearStencilBit that this bit is zero everywhere, so the
        // first clip on it costs no clear.
        for (PixelRect& d : w.dirty) d = PixelRect{0, 0, 0, 0};
    }
    glClear(what);
    ++stats_.drawCalls;
    ++stats_.clears;
    if (countFill_) stats_.pixelsFilled += double(w.width) * double(w.height);
    // The clear went to the bottom target. Drawing must go on in the innermost one, with its own
    // scissor and stencil settings.
    bindFramebuffer(targets_.back().framebuffer);
    applyClipState();
}

void GlRenderer::endFrame() {
    flush();
    while (targets_.size() > 1) {
        log("GlRenderer: a render target was left open at the end of the frame");
        popTarget();
    }
    if (!clips_.empty()) {
        log("GlRenderer: a clip was left open at the end of the frame");
        clips_.clear();
        applyClipState();
    }
    clearOutputIfPending();
    if (capture_) {
        bindFramebuffer(outputFramebuffer_);
        Target w = outputTarget();
        captured_ = readCurrent(w.width, w.height, true, false);
        // The output is opaque whatever its alpha channel holds.
        for (int y = 0; y < captured_.height(); ++y)
            for (int x = 0; x < captured_.width(); ++x) captured_.data()[(y * captured_.width() + x) * 4 + 3] = 255;
    }
    if (window_) SDL_GL_SwapWindow(window_);
    if (finishEachFrame_) waitForRasterizer();
    inFrame_ = false;
    // Counting goes on from here: render-target work before the next frame is its work.
    shown_ = stats_;
    stats_ = FrameStats();
    ++framesDrawn_;
    targets_.clear();
}


void GlRenderer::waitForRasterizer() { glFinish(); }

// Blending

int GlRenderer::blendKey(const BlendFunc& f) {
    if (f == BlendFunc::DISABLE) return kNoBlend;
    // Alpha adds up like coverage: a source weighed by its own alpha counts fully there.
    const BlendFactor srcA = f.src == BlendFactor::SRC_ALPHA ? BlendFactor::ONE : f.src;
    // Four bits each, from the lowest: colour source, colour target, alpha source, alpha target;
    // every factor must therefore be below 16. The alpha rule shows with alpha 0.5 drawn over 0.25
    // by the usual blend: a source factor of ONE gives 0.5 + 0.25 * 0.5 = 0.625, where SRC_ALPHA
    // would give 0.375.
    return static_cast<int>(f.src) | static_cast<int>(f.dst) << 4 | static_cast<int>(srcA) << 8 |
           static_cast<int>(f.dst) << 12;
}

void GlRenderer::applyBlend(int key) {
    if (key == boundBlend_) return;
    if (key == kNoBlend) {
        glDisable(GL_BLEND);
    } else {
        // Negative means that blending is off or its state unknown, so it has to be enabled. Going
        // from one key to another changes only the factors.
        if (boundBlend_ < 0) glEnable(GL_BLEND);
        auto factor = [&](int shift) { return toGl(static_cast<BlendFactor>((key >> shift) & 15)); };
        glBlendFuncSeparate(factor(0), factor(4), factor(8), factor(12));
    }
    boundBlend_ = key;
}

// Queueing

namespace {
// The smallest axis-aligned rectangle holding the vertices (at least one).
void boundsOf(const GlRenderer::Vertex* v, int vertexCount, float* x0, float* y0, float* x1, float* y1) {
    *x0 = *x1 = v[0].x;
    *y0 = *y1 = v[0].y;
    for (int i = 1; i < vertexCount; ++i) {
        *x0 = std::min(*x0, v[i].x);
        *x1 = std::max(*x1, v[i].x);
        *y0 = std::min(*y0, v[i].y);
        *y1 = std::max(*y1, v[i].y);
    }
}

struct Point {
    float x, y;
};

// Area of a triangle clipped to an axis-aligned rectangle (Sutherland-Hodgman, then shoelace).
double clippedTriangleArea(const Point& a, const Point& b, const Point& c, float rx0, float ry0, float rx1,
                           float ry1) {
    // Cutting a convex polygon along one line adds at most one corner, so three corners cut by
    // four edges come to at most seven, and nine places are enough.
    Point buf1[9] = {a, b, c}, buf2[9];
    Point* in = buf1;
    Point* out = buf2;
    int n = 3;
    for (int edge = 0; edge < 4 && n > 0; ++edge) {
        auto inside = [&](const Point& p) {
            switch (edge) {
                case 0: return p.x >= rx0;
                case 1: return p.x <= rx1;
                case 2: return p.y >= ry0;
                default: return p.y <= ry1;
            }
        };
        // Called only for an edge whose ends lie on different sides of the line, so the two
        // coordinates differ and the division cannot be by zero.
        auto cross = [&](const Point& p, const Point& q) {
            float t;
            switch (edge) {
                case 0: t = (rx0 - p.x) / (q.x - p.x); break;
                case 1: t = (rx1 - p.x) / (q.x - p.x); break;
                case 2: t = (ry0 - p.y) / (q.y - p.y); break;
                default: t = (ry1 - p.y) / (q.y - p.y); break;
            }
            return Point{p.x + t * (q.x - p.x), p.y + t * (q.y - p.y)};
        };
        int m = 0;
        for (int i = 0; i < n; ++i) {
            const Point& p = in[i];
            const Point& q = in[(i + 1) % n];
            bool pin = inside(p), qin = inside(q);
            if (pin) out[m++] = p;
            if (pin != qin) out[m++] = cross(p, q);
        }
        n = m;
        std::swap(in, out);
    }
    // The triangle (0,0), (10,0), (0,10) cut to the square from 0 to 5 leaves that whole square:
    // the sum is 50 and the area 25. The absolute value makes the winding direction irrelevant.
    double twice = 0;
    for (int i = 0; i < n; ++i) {
        const Point& p = in[i];
        const Point& q = in[(i + 1) % n];
        twice += double(p.x) * q.y - double(q.x) * p.y;
    }
    return std::abs(twice) / 2;
}
}  // namespace

bool GlRenderer::reachesTarget(const Target& t, const Vertex* v, int vertexCount, const int* indices,
                               int indexCount, double* fill, PixelRect* bounds) {
    *fill = 0;
    float x0, y0, x1, y1;
    boundsOf(v, vertexCount, &x0, &y0, &x1, &y1);
    *bounds = PixelRect{x0, y0, x1, y1};
    if (t.width <= 0 || t.height <= 0) return true;  // size unknown: draw
    PixelRect area = visibleArea(t);
    // Inside a clip only its region can change.
    if (clips_.size() > t.clipBase) {
        const PixelRect& r = clips_.back().region;
        if (!clips_.back().writing) {
            area.x0 = std::max(area.x0, r.x0);
            area.y0 = std::max(area.y0, r.y0);
            area.x1 = std::min(area.x1, r.x1);
            area.y1 = std::min(area.y1, r.y1);
        }
    }
    if (x1 <= area.x0 || x0 >= area.x1 || y1 <= area.y0 || y0 >= area.y1) {
        ++stats_.culled;
        return false;
    }
    if (clips_.size() > t.clipBase) {
        Clip& c = clips_.back();
        grow(c.writing ? c.stencilBounds : c.contentBounds,
             PixelRect{std::max(x0, area.x0), std::max(y0, area.y0), std::min(x1, area.x1), std::min(y1, area.y1)});
    }
    if (countFill_) {
        for (int i = 0; i + 2 < indexCount; i += 3) {
            const int a = indices[i], b = indices[i + 1], c = indices[i + 2];
            if (a < 0 || b < 0 || c < 0 || a >= vertexCount || b >= vertexCount || c >= vertexCount) continue;
            *fill += clippedTriangleArea(Point{v[a].x, v[a].y}, Point{v[b].x, v[b].y}, Point{v[c].x, v[c].y},
                                         area.x0, area.y0, area.x1, area.y1);
        }
    }
    return true;
}

void GlRenderer::queue(const Look& look, const Vertex* v, int vertexCount, const int* indices, int indexCount,
                       double fill, const PixelRect& bounds) {
    if (static_cast<size_t>(vertexCount) > kMostVerticesABatch) {
        log("GlRenderer: a mesh of %d vertices is more than one draw can take; not drawn", vertexCount);
        return;
    }
    size_t into = joinableBatch(look, vertexCount, bounds);
    if (into == batches_.size()) {
        Batch b;
        b.texture = look.texture;
        b.blend = look.blend;
        b.alternative = look.alternative;
        b.solidOnly = look.solid;
        b.firstVertex = vertices_.size();
        b.firstIndex = indices_.size();
        b.bounds = bounds;
        batches_.push_back(b);
        into = batches_.size() - 1;
    }
    Batch& b = batches_[into];
    takeBlend(b, look.blend, look.alternative);
    if (b.texture != look.texture && !look.solid) paintSolids(b, look.texture);
    b.solidOnly = b.solidOnly && look.solid;
    const size_t base = b.vertexCount;
    const size_t vertexAt = b.firstVertex + b.vertexCount, indexAt = b.firstIndex + b.indexCount;
    vertices_.insert(vertices_.begin() + static_cast<long>(vertexAt), v, v + vertexCount);
    if (b.texture != look.texture) paintSolid(b.texture, vertexAt, static_cast<size_t>(vertexCount));
    b.vertexCount += static_cast<size_t>(vertexCount);
    // Whole triangles only; a bad index draws nothing rather than reading past.
    auto whole = [&](int i) {
        const int a = indices[i], c = indices[i + 1], d = indices[i + 2];
        return a >= 0 && c >= 0 && d >= 0 && a < vertexCount && c < vertexCount && d < vertexCount;
    };
    size_t kept = 0;
    for (int i = 0; i + 2 < indexCount; i += 3)
        if (whole(i)) kept += 3;
    // The last batch grows at the end (nearly every mesh): its indices are written in place.
    if (indexAt == indices_.size()) indices_.resize(indexAt + kept);
    else indices_.insert(indices_.begin() + static_cast<long>(indexAt), kept, uint16_t(0));
    uint16_t* out = indices_.data() + indexAt;
    for (int i = 0; i + 2 < indexCount; i += 3) {
        if (!whole(i)) continue;
        for (int k = 0; k < 3; ++k) *out++ = static_cast<uint16_t>(base + static_cast<size_t>(indices[i + k]));
    }
    b.indexCount += kept;
    widen(b.bounds, bounds);
    b.addBox(bounds);
    b.fill += fill;
    ++b.meshes;
    // What comes after it moves along; its indices count from its own first vertex.
    for (size_t k = into + 1; k < batches_.size(); ++k) {
        batches_[k].firstVertex += static_cast<size_t>(vertexCount);
        batches_[k].firstIndex += kept;
    }
}

void GlRenderer::widen(PixelRect& r, const PixelRect& by) {
    r.x0 = std::min(r.x0, by.x0);
    r.y0 = std::min(r.y0, by.y0);
    r.x1 = std::max(r.x1, by.x1);
    r.y1 = std::max(r.y1, by.y1);
}

void GlRenderer::Batch::addBox(const PixelRect& box) {
    if (boxCount < kBoxes)
        boxes[boxCount++] = box;
    else
        widen(boxes[kBoxes - 1], box);
}

bool GlRenderer::Batch::mayMeet(const PixelRect& box) const {
    if (!mayShareAPixel(bounds, box)) return false;
    for (int i = 0; i < boxCount; ++i)
        if (mayShareAPixel(boxes[i], box)) return true;
    return false;
}

bool GlRenderer::mayShareAPixel(const PixelRect& a, const PixelRect& b) {
    // A pixel is written only where its centre lies in a triangle (one sample a pixel); a
    // device snaps vertices to at least a sixteenth of a pixel, which may move an edge over
    // a centre close by.
    constexpr float kSnap = 1.f / 16;
    auto holdsACentre = [](float lo, float hi) {
        return std::floor(hi + kSnap - 0.5f) >= std::ceil(lo - kSnap - 0.5f);
    };
    return holdsACentre(std::max(a.x0, b.x0), std::min(a.x1, b.x1)) &&
           holdsACentre(std::max(a.y0, b.y0), std::min(a.y1, b.y1));
}

const GlRenderer::SolidTexel* GlRenderer::solidTexelOf(unsigned texture) const {
    for (const SolidTexel& s : solidTexels_)
        if (s.texture == texture) return &s;
    return nullptr;
}

void GlRenderer::noteSolidTexel(unsigned texture, float u, float v) {
    if (!texture) return;
    solidTexels_.push_back(SolidTexel{texture, u, v});
}

bool GlRenderer::sharesTexture(const Batch& b, const Look& look) const {
    if (b.texture == look.texture) return true;
    // A solid colour draws the same from any opaque white texel.
    if (look.solid) return solidTexelOf(b.texture) != nullptr;
    return b.solidOnly && solidTexelOf(look.texture) != nullptr;
}

void GlRenderer::paintSolid(unsigned texture, size_t first, size_t count) {
    const SolidTexel* s = solidTexelOf(texture);
    if (!s) return;
    for (size_t i = first; i < first + count; ++i) {
        vertices_[i].u = s->u;
        vertices_[i].v = s->v;
    }
}

void GlRenderer::paintSolids(Batch& b, unsigned texture) {
    paintSolid(texture, b.firstVertex, b.vertexCount);
    b.texture = texture;
}

bool GlRenderer::takesBlend(const Batch& b, int blend, int alternative) {
    return b.blend == blend || b.blend == alternative || b.alternative == blend;
}

void GlRenderer::takeBlend(Batch& b, int blend, int alternative) {
    if (b.blend == blend) {
        if (b.alternative != alternative) b.alternative = kNoAlternative;
    } else if (b.alternative == blend) {
        // Its meshes draw the same with the mesh's blend.
        b.blend = blend;
        b.alternative = alternative == b.alternative ? alternative : kNoAlternative;
    }
    // Else the mesh takes the batch's blend, its alternative.
}

size_t GlRenderer::joinableBatch(const Look& look, int vertexCount, const PixelRect& m) const {
    const size_t n = batches_.size();
    const size_t floor = std::max(firstQueued_, batchFloor_);
    auto fits = [&](const Batch& b) {
        return sharesTexture(b, look) && takesBlend(b, look.blend, look.alternative) &&
               b.vertexCount + static_cast<size_t>(vertexCount) <= kMostVerticesABatch;
    };
    if (n <= floor) return n;
    if (fits(batches_[n - 1])) return n - 1;
    // An earlier batch of this texture and blend takes the mesh when nothing queued after
    // it reaches where the mesh does: no pixel then sees the order change (a vehicle and
    // its rider from another sheet, one after another, would each be a draw call).
    if (mode() != Mode::COLOUR) return n;
    // Joining moves every vertex queued after the batch; past a few, a call is the cheaper
    // (many small pictures of two textures in turn would copy the frame over and over).
    constexpr size_t kLookBack = 4, kMostMovedVertices = 1024;
    for (size_t k = n - 1; k > floor && n - k <= kLookBack; --k) {
        const Batch& later = batches_[k];
        if (later.mayMeet(m)) return n;
        if (vertices_.size() - later.firstVertex > kMostMovedVertices) return n;
        if (fits(batches_[k - 1])) return k - 1;
    }
    return n;
}

void GlRenderer::dropCovered() {
    if (firstQueued_ == batches_.size()) return;
    for (size_t i = firstQueued_; i < batches_.size(); ++i) {
        stats_.covered += batches_[i].meshes;
        stats_.pixelsFilled -= batches_[i].fill;
    }
    vertices_.resize(batches_[firstQueued_].firstVertex);
    indices_.resize(batches_[firstQueued_].firstIndex);
    batches_.resize(firstQueued_);
    if (firstQueued_ == 0) queuedScales_ = true;  // nothing of the frame is left beneath
}

bool GlRenderer::isRectangle(const Vertex* v, int vertexCount, const int* indices, int indexCount,
                             PixelRect* bounds) {
    if (vertexCount != 4 || indexCount != 6) return false;
    float x0, y0, x1, y1;
    boundsOf(v, vertexCount, &x0, &y0, &x1, &y1);
    constexpr float kSlack = 0.01f;
    // An axis-aligned rectangle: each corner is one of the four, and each is there once.
    int corner[4];
    int seen = 0;
    for (int i = 0; i < 4; ++i) {
        // Turned by a multiple of 90 degrees, corners are off by rounding only.
        const bool left = v[i].x - x0 < kSlack, right = x1 - v[i].x < kSlack;
        const bool low = v[i].y - y0 < kSlack, high = y1 - v[i].y < kSlack;
        // Neither side means the corner lies off the box's edges, as in a turned quad. Both sides
        // mean that the box is thinner than the slack and its corners cannot be told apart.
        if (left == right || low == high) return false;
        // Bit 0 says right and bit 1 says high, so the corners are numbered 0 to 3 and opposite
        // ones differ in both bits.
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
    // With corners numbered 0, 1, 3, 2 and indices 0, 1, 2, 0, 2, 3, the first triangle leaves out
    // corner 2 and the second corner 1. 2 ^ 1 is 3, so they are opposite and the triangles meet
    // along a diagonal. Any other result means that they overlap and leave a gap.
    if ((left_out[0] ^ left_out[1]) != 3) return false;
    *bounds = PixelRect{x0, y0, x1, y1};
    return true;
}

bool GlRenderer::coversTarget(const Target& t, const Vertex* v, int vertexCount, const int* indices,
                              int indexCount) const {
    // An unknown size answers no here but yes in reachesTarget: in doubt the mesh is drawn and
    // nothing beneath it is dropped.
    if (t.width <= 0 || t.height <= 0) return false;
    if (clips_.size() > t.clipBase) return false;  // a clip shows part of it only
    PixelRect box;
    if (!isRectangle(v, vertexCount, indices, indexCount, &box)) return false;
    const PixelRect area = visibleArea(t);
    constexpr float kSlack = 0.01f;
    return box.x0 <= area.x0 + kSlack && box.x1 >= area.x1 - kSlack && box.y0 <= area.y0 + kSlack &&
           box.y1 >= area.y1 - kSlack;
}

bool GlRenderer::unionCovers(const std::vector<PixelRect>& rects, const PixelRect& area) {
    // Cut the area at every rectangle's edges; each cell must lie in one of them.
    std::vector<float> xs{area.x0, area.x1}, ys{area.y0, area.y1};
    for (const PixelRect& r : rects) {
        for (float x : {r.x0, r.x1})
            if (x > area.x0 && x < area.x1) xs.push_back(x);
        for (float y : {r.y0, r.y1})
            if (y > area.y0 && y < area.y1) ys.push_back(y);
    }
    // Take an area 100 wide with rectangles from 0 to 60 and from 50 to 100, both full height. The
    // cuts are 0, 50, 60, 100 and the centres 25, 55 and 80 each lie in a rectangle. If the second
    // began at 61, the centre 60.5 would lie in neither and the answer would be no.
    std::sort(xs.begin(), xs.end());
    std::sort(ys.begin(), ys.end());
    constexpr float kSlack = 0.01f;
    for (size_t i = 0; i + 1 < xs.size(); ++i)
        for (size_t j = 0; j + 1 < ys.size(); ++j) {
            // Strips no wider than the slack come from rounding between neighbouring edges and do
            // not count as gaps.
            if (xs[i + 1] - xs[i] <= kSlack || ys[j + 1] - ys[j] <= kSlack) continue;
            const float cx = (xs[i] + xs[i + 1]) / 2, cy = (ys[j] + ys[j + 1]) / 2;
            bool inside = false;
            for (const PixelRect& r : rects)
                if (cx >= r.x0 - kSlack && cx <= r.x1 + kSlack && cy >= r.y0 - kSlack && cy <= r.y1 + kSlack) {
                    inside = true;
                    break;
                }
            if (!inside) return false;
        }
    return true;
}

void GlRenderer::stencilZeroedByCover() {
    // Drawn outside clips, what covers the whole output zeroes all of its stencil.
    if (targets_.empty() || outputStencilBits_ <= 0) return;
    // No GL call is made here. The marks can be emptied because applyClipState makes draws outside
    // clips replace the stencil with zero.
    for (PixelRect& d : targets_.front().dirty) d = PixelRect{0, 0, 0, 0};
}

void GlRenderer::noteOpaquePrefix(const Target& t, int blend, const Vertex* v, int vertexCount,
                                  const int* indices, int indexCount) {
    if (!clearPending_ || !opaquePrefix_ || targets_.size() != 1 || clips_.size() > t.clipBase) return;
    // What blends shows the clear only where no opaque rectangle is drawn after it either: a
    // pixel ends as what was drawn after the last one over it.
    if (blend != kNoBlend) return;
    PixelRect box;
    if (!isRectangle(v, vertexCount, indices, indexCount, &box)) return;  // drawn over the clear or not, it hides
    constexpr size_t kMostRectangles = 16;
    if (prefixRects_.size() >= kMostRectangles) {
        opaquePrefix_ = false;
        return;
    }
    prefixRects_.push_back(box);
    // Bars around the viewport are black by the clear alone.
    const PixelRect whole{0.f, 0.f, float(t.width), float(t.height)};
    if (unionCovers(prefixRects_, whole)) {
        clearPending_ = false;
        opaquePrefix_ = false;
        stencilZeroedByCover();
    }
}

void GlRenderer::queueVisible(Target& t, const Look& asked, const Vertex* v, int vertexCount, const int* indices,
                              int indexCount) {
    Look look = asked;
    double fill = 0;
    PixelRect bounds{};
    if (!reachesTarget(t, v, vertexCount, indices, indexCount, &fill, &bounds)) return;
    foldClearInto(t, look, v, vertexCount, indices, indexCount);
    const int blend = look.blend;
    if (countFill_) stats_.pixelsFilled += fill;
    if (mode() == Mode::COLOUR) noteOpaquePrefix(t, blend, v, vertexCount, indices, indexCount);
    // What this replaces wholly need not be drawn at all.
    const bool replaces =
        blend == kNoBlend && mode() == Mode::COLOUR && coversTarget(t, v, vertexCount, indices, indexCount);
    if (replaces) {
        dropCovered();
        // The output's clear too, when nothing of it shows around the quad.
        if (coversOutput(t)) {
            clearPending_ = false;
            stencilZeroedByCover();
        }
    } else if (foldOverdraw_ && blend == kNoBlend && mode() == Mode::COLOUR && clips_.size() <= t.clipBase) {
        trimBeneath(t, v, vertexCount, indices, indexCount);
    }
    queue(look, v, vertexCount, indices, indexCount, fill, bounds);
    if (mode() == Mode::COLOUR) blackBeneath_ = replaces && coversOutput(t) && isBlack(v, vertexCount);
}

void GlRenderer::trimBeneath(const Target& t, const Vertex* v, int vertexCount, const int* indices, int indexCount) {
    PixelRect over;
    if (!isRectangle(v, vertexCount, indices, indexCount, &over)) return;
    const PixelRect area = visibleArea(t);
    // Only a stage's worth of picture hides enough to be worth the look back, and only
    // batches of a quad or two (a scrolling background of two) are cut: many small opaque
    // pictures cost no look at all.
    constexpr double kLeastShare = 1.0 / 8;
    constexpr size_t kMostQuads = 2;
    if (double(over.x1 - over.x0) * double(over.y1 - over.y0) <
        kLeastShare * double(area.x1 - area.x0) * double(area.y1 - area.y0))
        return;
    for (size_t i = std::max(firstQueued_, batchFloor_); i < batches_.size(); ++i) {
        Batch& b = batches_[i];
        // Opaque quads, each of its own four corners.
        const size_t quads = static_cast<size_t>(b.meshes);
        if (b.blend != kNoBlend || quads > kMostQuads || b.vertexCount != 4 * quads || b.indexCount != 6 * quads)
            continue;
        bool trimmed = false;
        for (size_t j = 0; j < quads; ++j) trimmed |= trimQuad(b, j, over, area);
        if (!trimmed) continue;
        uploadedVertices_ = std::min(uploadedVertices_, b.firstVertex);
        // Its boxes shrink with it: one a quad, as it holds at most a few.
        PixelRect& u = b.bounds;
        boundsOf(&vertices_[b.firstVertex], static_cast<int>(b.vertexCount), &u.x0, &u.y0, &u.x1, &u.y1);
        b.boxCount = 0;
        for (size_t j = 0; j < quads; ++j) {
            PixelRect box;
            boundsOf(&vertices_[b.firstVertex + 4 * j], 4, &box.x0, &box.y0, &box.x1, &box.y1);
            b.addBox(box);
        }
    }
}

double GlRenderer::shownArea(float x0, float x1, float top, float bottom, const PixelRect& area) {
    return double(std::max(0.f, std::min(x1, area.x1) - std::max(x0, area.x0))) * std::max(0.f, bottom - top);
}

bool GlRenderer::trimQuad(Batch& b, size_t quad, const PixelRect& over, const PixelRect& area) {
    constexpr float kSlack = 0.01f;
    Vertex* q = &vertices_[b.firstVertex + 4 * quad];
    int idx[6];
    for (int k = 0; k < 6; ++k) idx[k] = int(indices_[b.firstIndex + 6 * quad + static_cast<size_t>(k)]) - int(4 * quad);
    PixelRect box;
    if (!isRectangle(q, 4, idx, 6, &box)) return false;
    for (int k = 1; k < 4; ++k)
        if (q[k].r != q[0].r || q[k].g != q[0].g || q[k].b != q[0].b || q[k].a != q[0].a) return false;
    // The later quad must reach over all of its height that shows, and past one side.
    const float top = std::max(box.y0, area.y0), bottom = std::min(box.y1, area.y1);
    if (over.y0 > top + kSlack || over.y1 < bottom - kSlack) return false;
    float cut;
    bool right;
    if (over.x0 <= box.x0 + kSlack && over.x1 >= box.x1 - kSlack) {
        // Hidden whole: it shrinks to nothing.
        for (int k = 0; k < 4; ++k) q[k].x = box.x0;
        if (countFill_) {
            stats_.pixelsFilled -= shownArea(box.x0, box.x1, top, bottom, area);
            b.fill -= shownArea(box.x0, box.x1, top, bottom, area);
        }
        return true;
    }
    if (over.x0 <= box.x0 + kSlack && over.x1 > box.x0 && over.x1 < box.x1) {
        cut = over.x1, right = false;
    } else if (over.x1 >= box.x1 - kSlack && over.x0 > box.x0 && over.x0 < box.x1) {
        cut = over.x0, right = true;
    } else {
        return false;
    }
    // Each corner on the hidden side moves to the cut along its edge, its texture
    // coordinate with it.
    int partner[4];
    for (int k = 0; k < 4; ++k) {
        partner[k] = -1;
        for (int m = 0; m < 4; ++m)
            if (m != k && std::abs(q[m].y - q[k].y) < kSlack) partner[k] = m;
        if (partner[k] < 0) return false;
    }
    for (int k = 0; k < 4; ++k) {
        if ((box.x1 - q[k].x < kSlack) != right) continue;
        const Vertex& p = q[partner[k]];
        const float f = (cut - p.x) / (q[k].x - p.x);
        q[k].u = p.u + f * (q[k].u - p.u);
        q[k].v = p.v + f * (q[k].v - p.v);
        q[k].x = cut;
    }
    if (countFill_) {
        const double before = shownArea(box.x0, box.x1, top, bottom, area);
        const double after = right ? shownArea(box.x0, cut, top, bottom, area) : shownArea(cut, box.x1, top, bottom, area);
        stats_.pixelsFilled += after - before;
        b.fill += after - before;
    }
    return true;
}

bool GlRenderer::coversOutput(const Target& t) const {
    const PixelRect area = visibleArea(t);
    return !t.texture && targets_.size() == 1 && area.x0 <= 0 && area.y0 <= 0 && area.x1 >= float(t.width) &&
           area.y1 >= float(t.height);
}

bool GlRenderer::isBlack(const Vertex* v, int vertexCount) {
    for (int i = 0; i < vertexCount; ++i)
        if (v[i].r || v[i].g || v[i].b) return false;
    return true;
}

bool GlRenderer::darkenOverBlack(const Target& t, const Texture2D* texture, int blend, Vertex* v, int vertexCount,
                                 const int* indices, int indexCount) const {
    // Black beneath hides whatever was sent before it too.
    if (!foldOverdraw_ || !blackBeneath_) return false;
    if (blend != blendKey(BlendFunc::ALPHA_NON_PREMULTIPLIED)) return false;
    if (texture && (!texture->isOpaque() || texture->hasPremultipliedAlpha())) return false;
    // One colour over the whole picture: its alpha is the same at every pixel.
    for (int i = 1; i < vertexCount; ++i)
        if (v[i].r != v[0].r || v[i].g != v[0].g || v[i].b != v[0].b || v[i].a != v[0].a) return false;
    if (!coversOutput(t) || !coversTarget(t, v, vertexCount, indices, indexCount)) return false;
    const int a = v[0].a;
    for (int i = 0; i < vertexCount; ++i) {
        scaleColour(v[i], a);
        v[i].a = 255;
    }
    return true;
}

GlRenderer::Mode GlRenderer::mode() const {
    if (targets_.empty()) return Mode::COLOUR;
    const Target& t = targets_.back();
    // A target without a framebuffer swallows all drawing, and a clip level without a bit swallows
    // its stencil shapes. Callers test for this before they do any work on vertices.
    if (t.discard) return Mode::SKIP;
    if (clips_.size() <= t.clipBase) return Mode::COLOUR;
    const Clip& c = clips_.back();
    if (c.writing) return c.bit < 0 ? Mode::SKIP : Mode::STENCIL;
    return Mode::COLOUR;
}

void GlRenderer::drawSolidRect(const AffineTransform& transform, const Rect& rect, const Color4B& color) {
    Target& t = top();
    const Mode m = mode();
    if (m == Mode::SKIP) return;
    const Vec2 corners[4] = {{rect.getMinX(), rect.getMinY()}, {rect.getMaxX(), rect.getMinY()},
                             {rect.getMaxX(), rect.getMaxY()}, {rect.getMinX(), rect.getMaxY()}};
    Vertex v[4];
    for (int i = 0; i < 4; ++i) {
        Vec2 p = transform.apply(corners[i]);
        v[i] = Vertex{t.originX + p.x * t.scale, t.originY - p.y * t.scale, 0.5f, 0.5f, 0, 0, 0, 0};
        setColour(v[i], color);
    }
    static const int idx[6] = {0, 1, 2, 0, 2, 3};
    const int alpha = blendKey(BlendFunc::ALPHA_NON_PREMULTIPLIED);
    if (m == Mode::STENCIL) {
        queueVisible(t, Look{white_, kNoBlend, kNoAlternative, true}, v, 4, idx, 6);
        return;
    }
    const bool opaque = color.a == 255;
    if (!opaque && m == Mode::COLOUR && foldCover(t, v, color)) return;
    queueVisible(t, Look{white_, opaque ? kNoBlend : alpha, opaque ? alpha : kNoAlternative, true}, v, 4, idx, 6);
}

void GlRenderer::scaleColour(Vertex& v, int by) {
    v.r = static_cast<uint8_t>((v.r * by + 127) / 255);
    v.g = static_cast<uint8_t>((v.g * by + 127) / 255);
    v.b = static_cast<uint8_t>((v.b * by + 127) / 255);
}

bool GlRenderer::blendsLinearly(const Texture2D* texture, int blend, const Vertex* v, int vertexCount) {
    // Replacing, or weighing source against destination by the source's alpha: the result
    // is a mix of colours no brighter than they are.
    if (blend == kNoBlend || blend == blendKey(BlendFunc::ALPHA_NON_PREMULTIPLIED)) return true;
    // Adding the source to the rest stays below 1 only where it is truly premultiplied.
    if (blend != blendKey(BlendFunc::ALPHA_PREMULTIPLIED)) return false;
    if (texture && !texture->hasPremultipliedAlpha()) return false;
    for (int i = 0; i < vertexCount; ++i)
        if (v[i].r > v[i].a || v[i].g > v[i].a || v[i].b > v[i].a) return false;
    return true;
}

bool GlRenderer::foldCover(const Target& t, const Vertex* v, const Color4B& color) {
    if (!foldOverdraw_ || color.r || color.g || color.b || color.a == 0 || color.a == 255) return false;
    // What was sent cannot be darkened, nor can a target's alpha, which the cover would raise.
    if (t.texture || firstQueued_ != 0 || !queuedScales_) return false;
    static const int idx[6] = {0, 1, 2, 0, 2, 3};
    if (!coversTarget(t, v, 4, idx, 6)) return false;  // within a clip it never does
    // The clear, when still to come, is black and stays so.
    const int keep = 255 - color.a;
    for (Vertex& q : vertices_) scaleColour(q, keep);
    ++stats_.folded;
    return true;
}

bool GlRenderer::drawsOpaque(const Texture2D* texture, const BlendFunc& blend, const Vertex* v, int vertexCount) {
    // Blending an opaque source with the normal alpha blend gives the source itself.
    if (blend != BlendFunc::ALPHA_NON_PREMULTIPLIED) return false;
    if (texture && (!texture->isOpaque() || texture->hasPremultipliedAlpha())) return false;
    for (int i = 0; i < vertexCount; ++i)
        if (v[i].a != 255) return false;
    return true;
}

void GlRenderer::drawTriangles(Texture2D* texture, const TexturedVertex* vertices, int vertexCount,
                               const int* indices, int indexCount, BlendMode blend) {
    drawTrianglesBlended(texture, vertices, vertexCount, indices, indexCount, BlendFunc::fromMode(blend));
}

void GlRenderer::drawTrianglesBlended(Texture2D* texture, const TexturedVertex* vertices, int vertexCount,
                                      const int* indices, int indexCount, const BlendFunc& blend) {
    if (!vertices || !indices || vertexCount <= 0 || indexCount <= 0) return;
    Target& t = top();
    const Mode m = mode();
    if (m == Mode::SKIP) return;
    unsigned device = white_;
    if (texture) {
        device = texture->deviceTexture(this);
        if (!device) return;
        // A target drawn from: its pixels must be there.
        if (texture->isRenderTarget() && clearIfUncleared(texture)) device = texture->deviceTexture(this);
    }
    // Small meshes go through a stack buffer; big ones (skeletons) through the heap.
    Vertex local[64];
    std::vector<Vertex> heap;
    Vertex* v = local;
    if (vertexCount > 64) {
        heap.resize(static_cast<size_t>(vertexCount));
        v = heap.data();
    }
    for (int i = 0; i < vertexCount; ++i) {
        const TexturedVertex& in = vertices[i];
        v[i] = Vertex{t.originX + in.position.x * t.scale, t.originY - in.position.y * t.scale, in.uv.x, in.uv.y, 0,
                      0, 0, 0};
        setColour(v[i], in.color);
    }
    // A picture in a page lies in part of it.
    if (texture && texture->page()) mapIntoPage(texture->placement(), v, vertexCount);
    int key = blendKey(blend), alternative = kNoAlternative;
    if (m == Mode::STENCIL) {
        key = kNoBlend;
    } else if (drawsOpaque(texture, blend, v, vertexCount)) {
        // Blending is spared; it would give the same pixels, so the mesh may join a blended batch.
        alternative = key;
        key = kNoBlend;
    }
    // Over black alone, a faded picture is the picture darkened, drawn opaque (its texture
    // is opaque and its alpha now 255, so blending it would give the same pixels).
    if (m == Mode::COLOUR && key != kNoBlend && darkenOverBlack(t, texture, key, v, vertexCount, indices, indexCount)) {
        alternative = key;
        key = kNoBlend;
        ++stats_.folded;
    }
    if (m == Mode::COLOUR && queuedScales_ && !blendsLinearly(texture, key, v, vertexCount)) queuedScales_ = false;
    queueVisible(t, Look{device, key, alternative, false}, v, vertexCount, indices, indexCount);
}

// Sending

void GlRenderer::uploadVertices() {
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
    if (vertices_.size() > vertexCapacity_) {
        // A larger store; what was sent from the old one is already drawn.
        vertexCapacity_ = std::max(vertices_.size(), vertexCapacity_ * 2);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertexCapacity_ * sizeof(Vertex)), nullptr, GL_STREAM_DRAW);
        uploadedVertices_ = 0;
    }
    if (indices_.size() > indexCapacity_) {
        indexCapacity_ = std::max(indices_.size(), indexCapacity_ * 2);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indexCapacity_ * sizeof(uint16_t)), nullptr,
                     GL_STREAM_DRAW);
        uploadedIndices_ = 0;
    }
    stats_.verticesSent += static_cast<int>(vertices_.size() - std::min(uploadedVertices_, vertices_.size()));
    if (vertices_.size() > uploadedVertices_)
        glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(uploadedVertices_ * sizeof(Vertex)),
                        static_cast<GLsizeiptr>((vertices_.size() - uploadedVertices_) * sizeof(Vertex)),
                        vertices_.data() + uploadedVertices_);
    if (indices_.size() > uploadedIndices_)
        glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLintptr>(uploadedIndices_ * sizeof(uint16_t)),
                        static_cast<GLsizeiptr>((indices_.size() - uploadedIndices_) * sizeof(uint16_t)),
                        indices_.data() + uploadedIndices_);
    uploadedVertices_ = vertices_.size();
    uploadedIndices_ = indices_.size();
}

void GlRenderer::grow(PixelRect& r, const PixelRect& by) {
    if (by.empty()) return;
    if (r.empty()) r = by;
    else widen(r, by);
}

void GlRenderer::sendBatches(size_t from, size_t to, bool stencil, float threshold) {
    if (from >= to) return;
    if (stencil) {
        glUseProgram(stencilProgram_);
        // The shader discards alpha up to and including the threshold: at 0.5 an alpha of 0.5 goes
        // and 0.6 stays. From 1 upwards that would discard everything, so -1 is sent, which no
        // alpha falls below, and the whole shape counts.
        glUniform1f(threshold_, threshold >= 1.f ? -1.f : threshold);
    }
    for (size_t i = from; i < to; ++i) {
        const Batch& b = batches_[i];
        // Empty batches come from dropStencilPass, or from meshes whose indices were all out of
        // range.
        if (b.indexCount == 0) continue;
        glBindTexture(GL_TEXTURE_2D, b.texture);
        applyBlend(b.blend);
        // GLES2 has no draw call with a base vertex, so the attribute pointers carry the offset.
        // They refer to the array buffer bound at this moment, which uploadVertices has seen to.
        const size_t at = b.firstVertex * sizeof(Vertex);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                              reinterpret_cast<const void*>(at + offsetof(Vertex, x)));
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                              reinterpret_cast<const void*>(at + offsetof(Vertex, u)));
        glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                              reinterpret_cast<const void*>(at + offsetof(Vertex, r)));
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(b.indexCount), GL_UNSIGNED_SHORT,
                       reinterpret_cast<const void*>(b.firstIndex * sizeof(uint16_t)));
        ++stats_.drawCalls;
        if (stencil) ++stats_.clipPasses;
        else if (b.blend != kNoBlend) ++stats_.blendedDraws;
        stats_.triangles += static_cast<int>(b.indexCount / 3);
    }
    if (stencil) glUseProgram(program_);
}

void GlRenderer::discardFrom(size_t from) {
    // Batches already sent cannot be taken back, so the cut starts at the first unsent one at the
    // earliest.
    from = std::max(from, firstQueued_);
    if (from >= batches_.size()) return;
    for (size_t i = from; i < batches_.size(); ++i) {
        stats_.covered += batches_[i].meshes;
        stats_.pixelsFilled -= batches_[i].fill;
    }
    vertices_.resize(batches_[from].firstVertex);
    indices_.resize(batches_[from].firstIndex);
    batches_.resize(from);
    uploadedVertices_ = std::min(uploadedVertices_, vertices_.size());
    uploadedIndices_ = std::min(uploadedIndices_, indices_.size());
}

void GlRenderer::flush() {
    if (firstQueued_ == batches_.size()) return;
    makeCurrent();
    if (targets_.size() == 1) clearOutputIfPending();
    Target& t = top();
    bindFramebuffer(t.framebuffer);
    uploadVertices();
    size_t from = firstQueued_;
    const size_t to = batches_.size();
    firstQueued_ = to;
    Clip* c = clips_.size() > t.clipBase && !t.discard ? &clips_.back() : nullptr;
    if (c && c->firstBatch > from) {
        // What was queued before the clip goes first, as outside it.
        const Clip open = clips_.back();
        clips_.pop_back();
        applyClipState();
        sendBatches(from, std::min(open.firstBatch, to), false, 1.f);
        clips_.push_back(open);
        c = &clips_.back();
        applyClipState();
        from = std::min(open.firstBatch, to);
    }
    if (!c || c->bit < 0 || (!c->writing && !c->stencilPending)) {
        sendBatches(from, to, false, 1.f);
    } else if (c->writing) {
        // Sent before the content is known: the bit is cleared over all the content may reach.
        if (!c->cleared) clearStencilBit(t, c->bit, c->region);
        c->cleared = true;
        applyClipState();
        sendBatches(from, to, true, c->threshold);
        grow(t.dirty[c->bit], c->stencilBounds);
    } else {
        // Inside: the content shows only over the stencil; outside: the stencil matters
        // only under the content.
        PixelRect area = c->region;
        if (c->inverted) {
            const PixelRect& b = c->contentBounds;
            area = PixelRect{std::max(area.x0, std::floor(b.x0)), std::max(area.y0, std::floor(b.y0)),
                             std::min(area.x1, std::ceil(b.x1)), std::min(area.y1, std::ceil(b.y1))};
        }
        if (!c->cleared) clearStencilBit(t, c->bit, area);
        c->writing = true;
        applyClipState();
        sendBatches(from, c->stencilEnd, true, c->threshold);
        grow(t.dirty[c->bit], c->stencilBounds);
        c->writing = false;
        c->stencilPending = false;
        applyClipState();
        sendBatches(c->stencilEnd, to, false, 1.f);
    }
    if (!inFrame_) {
        // Drawing between frames (render textures): nothing of it is needed again.
        vertices_.clear();
        indices_.clear();
        batches_.clear();
        firstQueued_ = 0;
        batchFloor_ = 0;
        uploadedVertices_ = uploadedIndices_ = 0;
    }
}

// Render targets

bool GlRenderer::makeRenderTarget(int width, int height, const uint8_t* pixels, unsigned* texture,
                                  unsigned* framebuffer) {
    if (width <= 0 || height <= 0) return false;
    unsigned made = createTexture(width, height, pixels);
    if (!made) return false;
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, made, 0);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    boundFramebuffer_ = ~0u;
    if (!targets_.empty()) applyTarget(top());
    if (!complete) {
        log("GlRenderer: cannot draw into a %dx%d texture", width, height);
        glDeleteFramebuffers(1, &fbo);
        deleteTexture(made);
        return false;
    }
    *texture = made;
    *framebuffer = fbo;
    return true;
}

Texture2D* GlRenderer::createRenderTarget(int width, int height) {
    unsigned texture = 0, fbo = 0;
    if (!makeRenderTarget(width, height, nullptr, &texture, &fbo)) return nullptr;
    Texture2D* tex = Texture2D::createRenderTarget(this, texture, fbo, width, height);
    // Transparent, as a target without kept pixels starts on a new context too; cleared when
    // first used, unless what is drawn into it first covers it whole.
    uncleared_.push_back(texture);
    return tex;
}

bool GlRenderer::takeUncleared(unsigned texture) {
    auto at = std::find(uncleared_.begin(), uncleared_.end(), texture);
    if (at == uncleared_.end()) return false;
    uncleared_.erase(at);
    return true;
}

bool GlRenderer::clearIfUncleared(Texture2D* target) {
    if (!target || !takeUncleared(target->deviceTexture(this))) return false;
    clearTarget(target, Color4B(0, 0, 0, 0));
    return true;
}

void GlRenderer::clearOpenTargetIfUncleared() {
    if (targets_.size() < 2 || !top().uncleared) return;
    top().uncleared = false;
    clearTarget(top().texture, Color4B(0, 0, 0, 0));
}

void GlRenderer::foldClearInto(Target& t, Look& look, const Vertex* v, int vertexCount, const int* indices,
                               int indexCount) {
    if (!t.uncleared) return;
    // Over transparent black the plain alpha blend writes the source times its alpha, and
    // its alpha: what (source alpha, zero) writes, so a first quad over the whole target
    // makes its clear needless. Anything else is drawn over the clear.
    const int alpha = blendKey(BlendFunc::ALPHA_NON_PREMULTIPLIED);
    const bool covers = mode() == Mode::COLOUR && clips_.size() <= t.clipBase &&
                        (look.blend == kNoBlend || look.blend == alpha) &&
                        coversTarget(t, v, vertexCount, indices, indexCount);
    if (!covers) {
        clearOpenTargetIfUncleared();
        return;
    }
    t.uncleared = false;
    if (look.blend == alpha) {
        look.blend = blendKey(BlendFunc{BlendFactor::SRC_ALPHA, BlendFactor::ZERO});
        look.alternative = kNoAlternative;
    }
}

void GlRenderer::keepTargetPixels(Texture2D* target) {
    const unsigned fbo = target ? target->framebuffer(this) : 0;
    if (!fbo) return;
    clearIfUncleared(target);
    flush();
    makeCurrent();
    bindFramebuffer(fbo);
    // Rows and alpha as on the device: uploaded again as they are.
    target->keepTargetPixels(readCurrent(target->getPixelsWide(), target->getPixelsHigh(), false, false));
    if (!targets_.empty()) applyTarget(top());
}

bool GlRenderer::isOpenTarget(const Texture2D* target) const {
    for (const Target& t : targets_)
        if (t.texture == target) return true;
    return false;
}

void GlRenderer::beginRenderTarget(Texture2D* target) {
    Target t;
    t.texture = target;
    t.framebuffer = target ? target->framebuffer(this) : 0;
    t.discard = !t.framebuffer;
    if (target) {
        t.width = target->getPixelsWide();
        t.height = target->getPixelsHigh();
    }
    t.originY = static_cast<float>(t.height);
    t.allDirty();
    if (!t.discard) t.uncleared = takeUncleared(target->deviceTexture(this));
    if (t.discard) {
        flush();
        top();
        targets_.push_back(t);
        targets_.back().clipBase = clips_.size();
        return;
    }
    pushTarget(t);
}

void GlRenderer::endRenderTarget() {
    clearOpenTargetIfUncleared();
    Texture2D* ended = targets_.size() > 1 && !top().discard ? top().texture : nullptr;
    popTarget();
    if (ended && !isOpenTarget(ended)) keepTargetPixels(ended);
}

void GlRenderer::clearRenderTarget(Texture2D* target, const Color4B& color) {
    if (!clearTarget(target, color)) return;
    // Inside its begin/end, its end keeps the pixels.
    if (!isOpenTarget(target)) keepTargetPixels(target);
}

bool GlRenderer::clearTarget(Texture2D* target, const Color4B& color) {
    const unsigned fbo = target ? target->framebuffer(this) : 0;
    if (!fbo) return false;
    // Cleared whole: the first clear is this one.
    takeUncleared(target->deviceTexture(this));
    for (Target& t : targets_)
        if (t.texture == target) t.uncleared = false;
    flush();
    makeCurrent();
    bindFramebuffer(fbo);
    glDisable(GL_SCISSOR_TEST);
    // Stored premultiplied, as everything drawn into a target is.
    const float a = color.a / 255.f;
    glClearColor(color.r / 255.f * a, color.g / 255.f * a, color.b / 255.f * a, a);
    glClear(GL_COLOR_BUFFER_BIT);
    ++stats_.drawCalls;
    ++stats_.clears;
    if (countFill_) stats_.pixelsFilled += double(target->getPixelsWide()) * double(target->getPixelsHigh());
    if (!targets_.empty()) applyTarget(top());
    return true;
}

Image GlRenderer::readCurrent(int width, int height, bool bottomUp, bool unpremultiply) {
    Image out(width, height);
    if (out.empty()) return out;
    glDisable(GL_SCISSOR_TEST);
    while (glGetError() != GL_NO_ERROR) {
    }
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    if (GLenum e = glGetError(); e != GL_NO_ERROR) {
        log("GlRenderer: cannot read pixels back (GL error 0x%x)", e);
        return Image();
    }
    if (bottomUp) {
        // The output's rows come bottom first.
        std::vector<uint8_t> row(static_cast<size_t>(out.pitch()));
        // Each row in the upper half is swapped with its mirror image: for a height of 5, rows 0
        // and 4, then 1 and 3. The middle row stays where it is.
        for (int y = 0; y < height / 2; ++y) {
            uint8_t* a = out.data() + static_cast<size_t>(y) * out.pitch();
            uint8_t* b = out.data() + static_cast<size_t>(height - 1 - y) * out.pitch();
            std::copy(a, a + out.pitch(), row.begin());
            std::copy(b, b + out.pitch(), a);
            std::copy(row.begin(), row.end(), b);
        }
    }
    if (unpremultiply) {
        uint8_t* p = out.data();
        for (size_t i = 0; i < static_cast<size_t>(width) * static_cast<size_t>(height); ++i, p += 4) {
            // With alpha 0 there is no colour to recover and the division would be by zero; with
            // 255 the values are already right.
            if (p[3] == 0 || p[3] == 255) continue;
            // A stored 64 with alpha 128 becomes 64 * 255 / 128 = 127. Rounding can leave a stored
            // colour slightly above its alpha, and the minimum keeps that from wrapping round.
            for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(std::min(255, p[c] * 255 / p[3]));
        }
    }
    return out;
}

Image GlRenderer::readRenderTarget(Texture2D* target) {
    const unsigned fbo = target ? target->framebuffer(this) : 0;
    if (!fbo) return Image();
    clearIfUncleared(target);
    flush();
    makeCurrent();
    bindFramebuffer(fbo);
    Image out = readCurrent(target->getPixelsWide(), target->getPixelsHigh(), false, true);
    if (!targets_.empty()) applyTarget(top());
    return out;
}

// Clipping

bool GlRenderer::ensureStencil(Target& t) {
    // The output's stencil is fixed when the window or host context is made, while a texture gets
    // one only when the first clip needs it.
    if (!t.texture) return outputStencilBits_ > 0;
    return t.texture->attachStencil(this);
}

void GlRenderer::clearStencilBit(Target& t, int bit, const PixelRect& wanted) {
    // Only what may be set needs clearing.
    PixelRect& dirty = t.dirty[bit];
    const PixelRect area{std::max(wanted.x0, dirty.x0), std::max(wanted.y0, dirty.y0), std::min(wanted.x1, dirty.x1),
                         std::min(wanted.y1, dirty.y1)};
    if (area.empty()) return;
    // The mark is emptied only when the clear covers all of it. What a partial clear leaves is in
    // general no rectangle, so the old mark stays whole and at worst a later clear does too much.
    if (area.x0 <= dirty.x0 && area.y0 <= dirty.y0 && area.x1 >= dirty.x1 && area.y1 >= dirty.y1)
        dirty = PixelRect{0, 0, 0, 0};
    setScissor(t, &area);
    // A clear obeys the stencil mask, so the bits of the enclosing clips survive it. The mask and
    // scissor stay changed on return, and callers follow with applyClipState.
    glStencilMask(1u << bit);
    glClearStencil(0);
    glClear(GL_STENCIL_BUFFER_BIT);
    ++stats_.drawCalls;
    ++stats_.clears;
    if (countFill_) {
        const PixelRect v = visibleArea(t);
        const double w = std::max(0.f, std::min(area.x1, v.x1) - std::max(area.x0, v.x0));
        const double h = std::max(0.f, std::min(area.y1, v.y1) - std::max(area.y0, v.y0));
        stats_.pixelsFilled += std::ceil(w) * std::ceil(h);
    }
}

void GlRenderer::applyClipState() {
    if (targets_.empty()) return;
    const Target& t = targets_.back();
    if (clips_.size() <= t.clipBase) {
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        setScissor(t, nullptr);
        if (t.texture || outputStencilBits_ <= 0) {
            glDisable(GL_STENCIL_TEST);
            return;
        }
        // Outside clips every draw zeroes the stencil under it, for free: opaque pictures
        // over the whole output clear it as the skipped clear would have.
        glEnable(GL_STENCIL_TEST);
        // Drawing here must reset all levels' bits, so the mask is wide open and each pixel drawn
        // gets the reference value 0.
        glStencilMask(0xFF);
        glStencilFunc(GL_ALWAYS, 0, 0xFF);
        glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
        return;
    }
    // Each level's bit must say inside (or, inverted, outside) for a pixel to show.
    GLuint mask = 0, ref = 0;
    // With level 0 normal on bit 0 and level 1 inverted on bit 1, the mask is 3 and the reference
    // 1: a pixel shows where bit 0 is set and bit 1 is not. The level being written is left out,
    // since its bit is not finished.
    for (size_t i = t.clipBase; i < clips_.size(); ++i) {
        const Clip& c = clips_[i];
        if (c.bit < 0 || (c.writing && i + 1 == clips_.size())) continue;
        mask |= 1u << c.bit;
        if (!c.inverted) ref |= 1u << c.bit;
    }
    const Clip& c = clips_.back();
    if (c.writing) {
        glEnable(GL_STENCIL_TEST);
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        glStencilMask(c.bit >= 0 ? 1u << c.bit : 0u);
        // The reference has all bits set, but the mask above lets only this level's bit through.
        // The enclosing bits are not tested here, because the content is tested against every
        // level later.
        glStencilFunc(GL_ALWAYS, 0xFF, 0xFF);
        glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
        // The stencil pass may write anywhere its parent shows.
        setScissor(t, clips_.size() - 1 > t.clipBase ? &clips_[clips_.size() - 2].region : nullptr);
        return;
    }
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // Content must leave the bits alone, or it would alter the clip for whatever is drawn after
    // it.
    glStencilMask(0);
    if (mask) {
        glEnable(GL_STENCIL_TEST);
        glStencilFunc(GL_EQUAL, static_cast<GLint>(ref), mask);
        glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    } else {
        glDisable(GL_STENCIL_TEST);
    }
    setScissor(t, &c.region);
}

bool GlRenderer::beginClip(float alphaThreshold, bool inverted) {
    clearOpenTargetIfUncleared();
    Target& t = top();
    const size_t depth = clips_.size() - t.clipBase;
    if (depth > 0) flush();
    // The stencil's clears go after the output's own.
    if (targets_.size() == 1) clearOutputIfPending();
    Clip c;
    c.inverted = inverted;
    c.threshold = alphaThreshold;
    c.firstBatch = batches_.size();
    const int bits = t.texture ? kStencilBits : std::min(outputStencilBits_, kStencilBits);
    c.region = depth > 0 ? clips_.back().region : visibleArea(t);
    if (t.discard || static_cast<int>(depth) >= bits || !ensureStencil(t)) {
        if (!t.discard) log("GlRenderer: no stencil bit left for a clip %d deep; its content is not clipped", int(depth) + 1);
        c.bit = -1;
    } else {
        c.bit = static_cast<int>(depth);
    }
    clips_.push_back(c);
    batchFloor_ = batches_.size();
    if (!t.discard) applyClipState();
    return true;
}

void GlRenderer::beginClipContent() {
    Target& t = top();
    if (clips_.size() <= t.clipBase || !clips_.back().writing) {
        log("GlRenderer: beginClipContent without a matching beginClip");
        return;
    }
    Clip& c = clips_.back();
    c.writing = false;
    c.stencilEnd = batches_.size();
    c.stencilPending = c.stencilEnd > std::max(firstQueued_, c.firstBatch);
    batchFloor_ = batches_.size();
    // Inside: the content shows at most where the stencil drew.
    if (!c.inverted) {
        const PixelRect& b = c.stencilBounds;
        const PixelRect& r = c.region;
        c.region = b.empty() ? PixelRect{0, 0, 0, 0}
                             : PixelRect{std::max(r.x0, std::floor(b.x0)), std::max(r.y0, std::floor(b.y0)),
                                         std::min(r.x1, std::ceil(b.x1)), std::min(r.y1, std::ceil(b.y1))};
    }
    if (!t.discard) applyClipState();
}

bool GlRenderer::meet(const PixelRect& a, const PixelRect& b) {
    // Rectangles that merely share an edge do not meet, as they have no pixel area in common.
    return !a.empty() && !b.empty() && a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

void GlRenderer::dropStencilPass(Clip& c) {
    for (size_t i = std::max(firstQueued_, c.firstBatch); i < std::min(c.stencilEnd, batches_.size()); ++i) {
        stats_.pixelsFilled -= batches_[i].fill;
        batches_[i].fill = 0;
        batches_[i].indexCount = 0;
    }
    c.stencilPending = false;
    // Its bit was neither cleared nor drawn: the content must not test it.
    c.bit = -1;
}

void GlRenderer::endClip() {
    Target& t = top();
    if (clips_.size() <= t.clipBase) {
        log("GlRenderer: endClip without a matching beginClip");
        return;
    }
    Clip& c = clips_.back();
    // Nothing of the content reached the target: its stencil need not be drawn either.
    if (c.stencilPending && batches_.size() == c.stencilEnd) {
        discardFrom(std::max(firstQueued_, c.firstBatch));
        c.stencilPending = false;
    } else if (c.stencilPending && c.inverted && !meet(c.stencilBounds, c.contentBounds)) {
        // An inverted clip whose stencil lies wholly beside its content hides nothing of it:
        // the content goes as it is, without the stencil pass or its clear.
        dropStencilPass(c);
        applyClipState();
    }
    // Nothing of it left to send, or content that tests no stencil and is cut to no less
    // than the whole target: it stays queued, as if drawn outside any clip.
    const PixelRect whole = visibleArea(t);
    const bool outermost = clips_.size() - 1 == t.clipBase;
    const bool plain = c.bit < 0 && c.region.x0 <= whole.x0 && c.region.y0 <= whole.y0 && c.region.x1 >= whole.x1 &&
                       c.region.y1 >= whole.y1;
    if (!outermost || !(batches_.size() <= std::max(firstQueued_, c.firstBatch) || plain)) flush();
    clips_.pop_back();
    batchFloor_ = batches_.size();
    if (!t.discard) applyClipState();
}

// Screenshots

Image GlRenderer::captureFrame() {
    Director* d = Director::peekInstance();
    if (!d) return Image();
    Renderer* previous = d->getRenderer();
    d->setRenderer(this);
    capture_ = true;
    // Emptied first, so that a scene that does not reach endFrame of this renderer gives an empty
    // image and not an older capture. The picture is taken there, while capture_ is set.
    captured_ = Image();
    d->drawScene();
    capture_ = false;
    // Screenshots may be asked of a renderer other than the one in use, so the director gets its
    // own back as soon as the extra frame is drawn.
    d->setRenderer(previous);
    return std::move(captured_);
}

bool GlRenderer::saveScreenshot(const std::string& fullPath) {
    Image shot = captureFrame();
    if (shot.empty()) {
        log("GlRenderer: no frame to save to %s", fullPath.c_str());
        return false;
    }
    return shot.savePNG(fullPath);
}

}  // namespace engine
