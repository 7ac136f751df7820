// One frame of N moving sprites from one sheet through the engine (actions, scene visit,
// renderer, present) against the limit: the same N quads moved by hand, written into one
// vertex buffer and drawn with one GLES2 call a frame. Both on the SDL offscreen video
// driver, with the same linear filtering, the same bounded back-and-forth motion, and a
// frame that is only over once the rasterizer has finished it; timed as process CPU (the
// rasterizer's threads included) and real time. The engine's cost is the ratio of the two.
// Both run in one process with the allocator set once for both (main), so neither frame
// pays for the kernel faulting in pages the heap handed back the frame before: the page
// faults a frame are a counter of each, and the bytes each sends to the driver another.
#include <GLES2/gl2.h>
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <cstddef>
#include <cstdlib>
#include <ctime>
#include <algorithm>
#include <random>
#include <vector>

#include "HeadlessDriver.h"
#include "media/EngineMedia.h"

using namespace engine;

namespace {

constexpr int kFrameSize = 32;   // pixels of one sheet frame
constexpr int kSheetFrames = 16;  // 4 x 4
constexpr int kQuadsACall = 16383;  // as many as short indices reach

void useOffscreenDriver() { setenv("SDL_VIDEODRIVER", "offscreen", 0); }

long minorFaults() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
}

// Large blocks come from the heap and stay there: the driver's per-frame buffers would
// otherwise be mapped and unmapped each frame and cost a fault per page.
void keepHeapPages() {
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);  // glibc's upper bound for it on 64-bit
    mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
    mallopt(M_TOP_PAD, 64 * 1024 * 1024);
}

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

Image sheetImage() {
    Image img(kFrameSize * 4, kFrameSize * 4);
    for (int f = 0; f < kSheetFrames; ++f)
        for (int y = 2; y < kFrameSize - 2; ++y)
            for (int x = 2; x < kFrameSize - 2; ++x)
                img.setPixel((f % 4) * kFrameSize + x, (f / 4) * kFrameSize + y,
                             Color4B(static_cast<uint8_t>(f * 16), static_cast<uint8_t>(255 - f * 16), 128, 255));
    return img;
}

void BM_EngineSprites(benchmark::State& state) {
    useOffscreenDriver();
    const int n = static_cast<int>(state.range(0));
    HeadlessDriver driver;
    auto renderer = GlRenderer::createWithWindow(1024, 614);
    if (!renderer) {
        state.SkipWithError("no GL renderer");
        return;
    }
    renderer->setFinishEachFrame(true);
    Director::getInstance()->setRenderer(renderer.get());
    Texture2D* sheet = TextureCache::getInstance()->addImage(sheetImage(), "bench/sheet.png");
    for (int f = 0; f < kSheetFrames; ++f)
        SpriteFrameCache::getInstance()->addSpriteFrame(
            SpriteFrame::create(sheet, Rect(static_cast<float>((f % 4) * kFrameSize),
                                            static_cast<float>((f / 4) * kFrameSize), kFrameSize, kFrameSize)),
            "f" + std::to_string(f) + ".png");
    Scene* scene = Scene::create();
    Director::getInstance()->runWithScene(scene);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> x(0, 1024), y(0, 614), d(-40, 40);
    for (int i = 0; i < n; ++i) {
        Sprite* s = Sprite::createWithSpriteFrameName("f" + std::to_string(i % kSheetFrames) + ".png");
        // One draw per statement, in the bare SDL loop's order, so both draw the same scene.
        const float px = x(rng);
        const float py = y(rng);
        const float dx = d(rng);
        const float dy = d(rng);
        s->setPosition(Vec2(px, py));
        Vec2 step(dx, dy);
        s->runAction(RepeatForever::create(
            Sequence::create(MoveBy::create(0.5f, step), MoveBy::create(0.5f, Vec2(-step.x, -step.y)))));
        scene->addChild(s);
    }
    driver.step(2);
    const double main0 = threadCpuMs();
    const long faults0 = minorFaults();
    for (auto _ : state) driver.step();
    const double frames = static_cast<double>(state.iterations());
    state.counters["main_thread_ms"] = (threadCpuMs() - main0) / frames;
    state.counters["faults_a_frame"] = static_cast<double>(minorFaults() - faults0) / frames;
    state.counters["draw_calls"] = renderer->frameStats().drawCalls;
    state.counters["vertex_bytes"] = static_cast<double>(renderer->frameStats().verticesSent * sizeof(GlRenderer::Vertex));
    state.SetItemsProcessed(state.iterations() * n);
    Director::destroyInstance();
    AutoreleasePool::instance().clear();
    SpriteFrameCache::destroyInstance();
    TextureCache::destroyInstance();
}

GLuint compileShader(GLenum kind, const char* source) {
    GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    return s;
}

// The limit on this stack: the same N quads moved by hand, written into one vertex buffer
// and drawn with one call a frame by the simplest shader, with the same texture, linear
// filtering, alpha blend, clear and finished frame as the engine's (past 16k quads, one call
// per 16k: as far as short indices reach).
void BM_OneBufferLimit(benchmark::State& state) {
    useOffscreenDriver();
    const int n = static_cast<int>(state.range(0));
    auto renderer = GlRenderer::createWithWindow(1024, 614);
    if (!renderer) {
        state.SkipWithError("no GL renderer");
        return;
    }
    renderer->makeCurrent();
    Image img = sheetImage();
    GLuint tex = renderer->createTexture(img.width(), img.height(), img.data());
    const char* vs =
        "attribute vec2 p; attribute vec2 t; attribute vec4 c; varying vec2 vt; varying vec4 vc;"
        "void main() { gl_Position = vec4(p.x / 512.0 - 1.0, 1.0 - p.y / 307.0, 0.0, 1.0); vt = t; vc = c; }";
    const char* fs =
        "precision mediump float; uniform sampler2D s; varying vec2 vt; varying vec4 vc;"
        "void main() { gl_FragColor = texture2D(s, vt) * vc; }";
    GLuint program = glCreateProgram();
    glAttachShader(program, compileShader(GL_VERTEX_SHADER, vs));
    glAttachShader(program, compileShader(GL_FRAGMENT_SHADER, fs));
    glBindAttribLocation(program, 0, "p");
    glBindAttribLocation(program, 1, "t");
    glBindAttribLocation(program, 2, "c");
    glLinkProgram(program);
    glUseProgram(program);
    struct V {
        float x, y, u, v;
        uint8_t c[4];
    };
    // As the engine's sprites: out by up to 40 points over 30 frames, then back.
    constexpr int kLeg = 30;
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> x(0, 1024), y(0, 614), d(-40.f / kLeg, 40.f / kLeg);
    std::vector<V> v(static_cast<size_t>(n) * 4);
    std::vector<uint16_t> idx(static_cast<size_t>(n) * 6);
    std::vector<float> pos(static_cast<size_t>(n) * 2), vel(static_cast<size_t>(n) * 2);
    for (int i = 0; i < n; ++i) {
        const size_t k = static_cast<size_t>(i);
        pos[2 * k] = x(rng);
        pos[2 * k + 1] = y(rng);
        vel[2 * k] = d(rng);
        vel[2 * k + 1] = d(rng);
        float u = static_cast<float>((i % kSheetFrames) % 4) * 0.25f, w = static_cast<float>((i % kSheetFrames) / 4) * 0.25f;
        const float uv[4][2] = {{u, w + 0.25f}, {u + 0.25f, w + 0.25f}, {u + 0.25f, w}, {u, w}};
        for (int c = 0; c < 4; ++c) v[k * 4 + static_cast<size_t>(c)] = V{0, 0, uv[c][0], uv[c][1], {255, 255, 255, 255}};
        const int q[6] = {0, 1, 2, 0, 2, 3};
        // Short indices, counted from the first quad of each call.
        for (int c = 0; c < 6; ++c)
            idx[k * 6 + static_cast<size_t>(c)] = static_cast<uint16_t>((i % kQuadsACall) * 4 + q[c]);
    }
    GLuint buffers[2];
    glGenBuffers(2, buffers);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * 2), idx.data(), GL_STATIC_DRAW);
    for (GLuint a = 0; a < 3; ++a) glEnableVertexAttribArray(a);
    glBindTexture(GL_TEXTURE_2D, tex);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    const float h = kFrameSize / 2.f;
    int frame = 0;
    const double main0 = threadCpuMs();
    const long faults0 = minorFaults();
    for (auto _ : state) {
        const float way = (frame++ / kLeg) % 2 == 0 ? 1.f : -1.f;
        for (size_t i = 0; i < static_cast<size_t>(n); ++i) {
            float& px = pos[2 * i];
            float& py = pos[2 * i + 1];
            px += way * vel[2 * i];
            py += way * vel[2 * i + 1];
            V* q = &v[i * 4];
            q[0].x = px - h, q[0].y = py + h;
            q[1].x = px + h, q[1].y = py + h;
            q[2].x = px + h, q[2].y = py - h;
            q[3].x = px - h, q[3].y = py - h;
        }
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(V)), v.data(), GL_STREAM_DRAW);
        for (int first = 0; first < n; first += kQuadsACall) {
            const size_t at = static_cast<size_t>(first) * 4 * sizeof(V);
            glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(V), reinterpret_cast<const void*>(at + offsetof(V, x)));
            glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(V), reinterpret_cast<const void*>(at + offsetof(V, u)));
            glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(V), reinterpret_cast<const void*>(at + offsetof(V, c)));
            const int quads = std::min(kQuadsACall, n - first);
            glDrawElements(GL_TRIANGLES, quads * 6, GL_UNSIGNED_SHORT,
                           reinterpret_cast<const void*>(static_cast<size_t>(first) * 6 * sizeof(uint16_t)));
        }
        SDL_GL_SwapWindow(renderer->window());
        glFinish();  // the frame is finished
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["main_thread_ms"] = (threadCpuMs() - main0) / frames;
    state.counters["faults_a_frame"] = static_cast<double>(minorFaults() - faults0) / frames;
    state.counters["draw_calls"] = (n + kQuadsACall - 1) / kQuadsACall;
    state.counters["vertex_bytes"] = static_cast<double>(v.size() * sizeof(V));
    state.SetItemsProcessed(state.iterations() * n);
    glDeleteBuffers(2, buffers);
    glDeleteProgram(program);
    renderer->deleteTexture(tex);
}

}  // namespace

// Side by side: each size runs the engine and then the limit.
int main(int argc, char** argv) {
    keepHeapPages();
    for (int n : {1000, 10000, 50000, 100000}) {
        for (auto* b : {benchmark::RegisterBenchmark("BM_EngineSprites", BM_EngineSprites),
                        benchmark::RegisterBenchmark("BM_OneBufferLimit", BM_OneBufferLimit)})
            b->Arg(n)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
