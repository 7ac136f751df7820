// The main menu handling hostile server content, on real time: the real HTTP client, a
// local configuration server on loopback, the real renderer on the offscreen driver.
// Each case builds a main menu on a crafted reply and reports its longest frame from the
// one after the menu's own (reply, pictures, popups), the whole run and the process's
// peak memory. Run one case per process for the memory
// figure: bench_hostile --benchmark_filter=<case>.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "AppDriver.h"
#include "PictureBombs.h"
#include "CommonRPC.h"
#include "ConfigServer.h"
#include "MainScene.h"
#include "ServerAddress.h"
#include "TempFolder.h"
#include "Util.h"
#include "core/EngineCore.h"
#include "media/Image.h"
#include "media/Texture2D.h"
#include "services/HttpClient.h"
#include "services/UserDefault.h"

using namespace engine;
using Clock = std::chrono::steady_clock;

namespace {

// Repeats a unit of any byte length, reserving the full size first so that building megabytes
// takes one allocation. A count of zero gives an empty string.
std::string repeat(const std::string& unit, size_t n) {
    std::string out;
    out.reserve(unit.size() * n);
    for (size_t i = 0; i < n; ++i) out += unit;
    return out;
}

// Takes ints so that values above 127, such as 255, can be listed without a narrowing error; each
// becomes one byte of the string, zeros included.
std::string bytesOf(std::initializer_list<int> list) {
    std::string out;
    for (int b : list) out += static_cast<char>(b);
    return out;
}

// The picture goes through a scratch file because savePNG writes to a path. The casts keep the low
// eight bits of x and y, so the colours repeat every 256 pixels: x = 300 gives a red of 44.
std::string pngOf(int w, int h) {
    support::TempFolder scratch;
    Image image(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, Color4B(static_cast<uint8_t>(x), static_cast<uint8_t>(y), 90, 255));
    image.savePNG(scratch.file("p.png"));
    return support::readFile(scratch.file("p.png"));
}

using Pictures = std::vector<std::pair<std::string, std::string>>;  // name, body

// An aggregate that the cases fill by position, pictures first and then reply, so the order of
// these two members matters. The defaults describe the plain case: one start, nothing swapped and
// nothing on disk.
struct Case {
    Pictures pictures = {};  // served: name, body
    std::string reply = {};  // "${base}" is the server
    int starts = 1;     // main menus built one after another
    // Served instead from the second start on (a hostile start, then the honest server).
    Pictures laterPictures = {};
    // Already in the writable folder when the app starts (stored by an earlier version).
    Pictures onDisk = {};
    // Each start after the first begins as a new run would: no picture in memory, a
    // client that has refused nothing yet.
    bool freshRuns = false;
};

// Each name serves as key, event name and last part of the picture address: p.png gives
// ${base}/img/p.png. Names and button text go into the JSON unescaped, so they must hold no quotes
// or backslashes. A repeated name gives a separate event on the same picture, and an empty list
// gives [].
std::string eventsNaming(const std::vector<std::string>& names, const std::string& buttonText = "Go") {
    std::string out;
    for (const std::string& name : names) {
        if (!out.empty()) out += ",";
        out += R"({"tbl_key":")" + name + R"(","event_name":")" + name + R"(","img_url":"${base}/img/)" + name +
               R"(","btn_text":")" + buttonText + R"("})";
    }
    return "[" + out + "]";
}

// The result begins with its opening brace and has at least one member after it; the reply/ cases
// rely on that when they insert a member at position 1.
std::string eventReply(const std::vector<std::string>& names, const std::string& buttonText = "Go") {
    return R"({"time":10,"status_info":{"active":1},"event_info":)" + eventsNaming(names, buttonText) + "}";
}

// Plays one case from start to finish. The content is made and the server started before the clock
// runs, but the iteration time is read after the inner block closes, so shutting down the server
// and the app counts towards it.
void runCase(benchmark::State& state, const std::function<Case()>& make) {
    for (auto _ : state) {
        Clock::time_point begin = Clock::now();
        double worst = 0, lastStart = 0;
        {
            AppDriver::Options o;
            o.render = true;
            AppDriver app(o);
            support::TempFolder folder, pictures;
            Case c = make();
            for (const auto& p : c.pictures) support::writeFile(pictures.file(p.first), p.second);
            support::writeFile(folder.file("reply.json"), c.reply);
            configserver::Options so;
            so.port = 0;
            so.replyFile = folder.file("reply.json");
            so.pictureFolder = pictures.path();
            so.echo = false;
            configserver::ConfigServer server(so);
            std::string error;
            if (!server.start(&error)) {
                state.SkipWithError(error.c_str());
                return;
            }
            // The server's own substitution is quadratic in a long reply: done here, once.
            std::string reply;
            const std::string placeholder = "${base}";
            // Copies the reply once, piece by piece, so the work grows linearly with its length.
            // For "a${base}b" the first pass appends "a" and the address and moves on to position
            // 8; the second finds no placeholder, appends "b" and leaves.
            for (size_t at = 0;;) {
                size_t next = c.reply.find(placeholder, at);
                reply.append(c.reply, at, next == std::string::npos ? std::string::npos : next - at);
                if (next == std::string::npos) break;
                reply += server.baseAddress();
                at = next + placeholder.size();
            }
            // The address is known only once the server runs, so the reply file is written a
            // second time here, before any menu can ask for it.
            support::writeFile(folder.file("reply.json"), reply);
            ServerAddress::set(server.baseAddress());
            setLogQuiet(true);
            UserDefault::getInstance()->setBoolForKey("isCheckPrivacy", true);
            // The name is joined straight onto the folder, which must therefore end in a
            // separator. These files have to be in place before the first menu is built.
            for (const auto& p : c.onDisk) support::writeFile(app.writableFolder() + p.first, p.second);
            // An empty scene runs for one frame first, so that the menu has a running scene to
            // replace and this first frame stays out of the timing.
            Director::getInstance()->runWithScene(Scene::create());
            app.step();
            begin = Clock::now();
            // Only frames stepped through here can become the longest frame, and the maximum runs
            // over all starts of the case.
            auto timedStep = [&] {
                Clock::time_point t = Clock::now();
                app.step();
                worst = std::max(worst, std::chrono::duration<double, std::milli>(Clock::now() - t).count());
            };
            for (int start = 0; start < c.starts; ++start) {
                // Writing once is enough for all later starts, as the files stay in the served
                // folder. A picture with the same name as an earlier one replaces it, so the reply
                // need not change.
                if (start == 1)
                    for (const auto& p : c.laterPictures) support::writeFile(pictures.file(p.first), p.second);
                // The pointer is cleared right after the delete, so that nothing reaches the
                // deleted client through it.
                if (start > 0 && c.freshRuns) {
                    TextureCache::destroyInstance();
                    delete CommonRPC::_instance;
                    CommonRPC::_instance = nullptr;
                }
                // Taken before the menu is built, so the start's total includes the building frame
                // that the longest frame leaves out.
                Clock::time_point startBegin = Clock::now();
                // The frame that builds the menu itself is not the content's doing.
                Director::getInstance()->replaceScene(MainScene::createScene());
                app.step();
                MainScene* menu = app.runningLayer<MainScene>();
                // Both waiting loops below share this limit, so a start that never settles is
                // given up after about five minutes. It is checked between frames and does not
                // interrupt one.
                Clock::time_point deadline = Clock::now() + std::chrono::seconds(300);
                // Runs until the menu no longer has its child with tag 2; a null menu skips the
                // loop. The wait for a reply lies outside timedStep, so idle time adds to the run
                // but not to the longest frame.
                while (menu && menu->getChildByTag(2) && Clock::now() < deadline) {
                    HttpClient::getInstance()->waitForReply(std::chrono::milliseconds(20));
                    timedStep();
                }
                for (int i = 0; i < 30; ++i) timedStep();  // popups pop in and are drawn
                // Requests may still be pending after the thirty frames; each answer is handled in
                // a timed frame, so its cost is not lost.
                while (HttpClient::getInstance()->getPendingCount() > 0 && Clock::now() < deadline) {
                    HttpClient::getInstance()->waitForReply(std::chrono::milliseconds(20));
                    timedStep();
                }
                lastStart = std::chrono::duration<double, std::milli>(Clock::now() - startBegin).count();
            }
            setLogQuiet(false);
            server.stop();
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - begin).count());
        state.counters["worst_frame_ms"] = worst;
        // From building the last menu to its popups drawn and every request answered.
        state.counters["last_start_ms"] = lastStart;
    }
    // The peak covers the whole life of the process and never falls, and it includes the memory
    // used to make the case's own content. Linux reports it in kilobytes, hence the division.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

std::string samplePicture() {
    return support::readFile(AppDriver::packFolder() + "/common/img/popup/option/popup_back_4.png");
}

void registerCases() {
    auto add = [](const char* name, std::function<Case()> make) {
        // The factory is copied into the registered function, since it runs long after add has
        // returned. A single iteration is fixed, and manual time makes the library use what
        // runCase sets.
        benchmark::RegisterBenchmark(name, [make](benchmark::State& s) { runCase(s, make); })
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    };
    // The inner lambda keeps its own copy of the body, which would otherwise be gone when the case
    // runs. Bodies passed here are built at registration even if the filter skips the case, so
    // they should stay small; large ones are made inside the factory.
    auto onePicture = [](const std::string& body) {
        return [body] { return Case{{{"p.png", body}}, eventReply({"p.png"})}; };
    };
    add("plain/picture_and_short_texts", [] { return Case{{{"p.png", samplePicture()}}, eventReply({"p.png"})}; });
    add("picture/oversized_10000", [] {
        std::string fixture = support::readFile(std::string(HOSTILE_FIXTURES) + "oversized_10000.png");
        return Case{{{"p.png", fixture}}, eventReply({"p.png"})};
    });
    add("picture/at_limit_2048", [] { return Case{{{"p.png", pngOf(2048, 2048)}}, eventReply({"p.png"})}; });
    // The header claims 65535 by 2147483647 pixels while the data holds a single row of four. Like
    // the next three bodies it is served under a .png name without being a PNG.
    add("picture/xpm", onePicture("/* XPM */\nstatic char *x[] = {\n\"65535 2147483647 1 1\",\n\"a\",\n\"aaaa\"};\n"));
    add("picture/svg", onePicture("<svg xmlns='http://www.w3.org/2000/svg' width='8' height='8'/>"));
    add("picture/bmp", onePicture(bytesOf({'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 1, 0, 0, 0, 1,
                                           0, 0, 0, 1, 0, 32, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                           0, 0, 0, 0, 0, 0, 0, 0, 255, 255})));
    // The explicit length of 14 keeps the zero byte that ends the signature; without it the string
    // would stop at 13 characters.
    add("picture/xcf_zero_wide", onePicture(std::string("gimp xcf file\0", 14) + bytesOf({0, 0, 0, 0, 0, 0, 0, 1}) +
                                            std::string(42, '\0')));
    add("text/button_20000",
        [] { return Case{{{"p.png", samplePicture()}}, eventReply({"p.png"}, repeat("가", 20000))}; });
    add("text/promotion_1000000", [] {
        return Case{{{"p.png", samplePicture()}},
                    R"({"time":10,"popup_period":0,"status_info":{"active":1},"popup_list":[{"package":"org.p",
                       "img_url":"${base}/img/","img":"p.png","img_text":")" + repeat("W", 1000000) + R"("}]})"};
    });
    // Every event has a picture file of its own, though all hold the same bytes. freshRuns stays
    // false, so the second start keeps the texture cache and client of the first.
    add("events/2000_two_starts", [] {
        Case c;
        std::vector<std::string> names;
        std::string png = samplePicture();
        for (int i = 0; i < 2000; ++i) {
            names.push_back("ev" + std::to_string(i) + ".png");
            c.pictures.push_back({names.back(), png});
        }
        c.reply = eventReply(names);
        c.starts = 2;
        return c;
    });

    // Pictures whose header is honest and whose decoding is not cheap.
    add("picture/jpeg_2048_2000_scans", [] {
        return Case{{{"p.png", bombs::progressiveJpeg(2048, 2048, 2000)}}, eventReply({"p.png"})};
    });
    add("picture/png_1x1_40_texts_of_8MB", [] { return Case{{{"p.png", bombs::textBombPng()}}, eventReply({"p.png"})}; });
    add("picture/png_2048_cut_named_by_100_events", [] {
        return Case{{{"p.png", bombs::cutPng(2048, 2048)}}, eventReply(std::vector<std::string>(100, "p.png"))};
    });
    // The server has no p.png to offer here, so the copy in the writable folder is the only one.
    add("picture/png_2048_cut_on_disk_named_by_100_events", [] {
        Case c{{}, eventReply(std::vector<std::string>(100, "p.png"))};
        c.onDisk = {{"p.png", bombs::cutPng(2048, 2048)}};
        return c;
    });
    // A hostile start, then the honest server: the second start's time against plain's.
    add("second_start/after_jpeg_bomb", [] {
        Case c{{{"p.png", bombs::progressiveJpeg(2048, 2048, 2000)}}, eventReply({"p.png"})};
        c.starts = 2;
        c.freshRuns = true;
        c.laterPictures = {{"p.png", samplePicture()}};
        return c;
    });
    add("second_start/after_png_text_bomb", [] {
        Case c{{{"p.png", bombs::textBombPng()}}, eventReply({"p.png"})};
        c.starts = 2;
        c.freshRuns = true;
        c.laterPictures = {{"p.png", samplePicture()}};
        return c;
    });
    // The baseline for the second_start cases: its second start is equally fresh, so last_start_ms
    // differs only by what the first start left behind.
    add("plain/two_starts", [] {
        Case c{{{"p.png", samplePicture()}}, eventReply({"p.png"})};
        c.starts = 2;
        c.freshRuns = true;
        return c;
    });

    // Long lists.
    add("events/80000_unusable_names", [] {
        std::string events;
        for (int i = 0; i < 80000; ++i)
            events += std::string(i ? "," : "") + R"({"tbl_key":"k)" + std::to_string(i) +
                      R"(","img_url":"${base}/img/bad..)" + std::to_string(i) + R"(.png"})";
        return Case{{}, R"({"time":10,"status_info":{"active":1},"event_info":[)" + events + "]}"};
    });
    add("events/10000_naming_one_picture", [] {
        return Case{{{"p.png", samplePicture()}}, eventReply(std::vector<std::string>(10000, "p.png"))};
    });

    // A reply of megabytes, nearly all of it a member the app ignores.
    add("reply/8MB_ignored_string", [] {
        std::string reply = eventReply({"p.png"});
        // Position 1 is just after the opening brace, so the padding becomes the first member and
        // its trailing comma joins it to "time".
        reply.insert(1, R"("pad":")" + std::string(8300000, 'x') + R"(",)");
        return Case{{{"p.png", samplePicture()}}, reply};
    });
    add("reply/8MB_ignored_array", [] {
        std::string reply = eventReply({"p.png"});
        // Two bytes per unit give 8.3 million bytes; the closing 0 has no comma after it, which
        // keeps the array valid JSON with 4150001 elements.
        reply.insert(1, R"("pad":[)" + repeat("0,", 4150000) + R"(0],)");
        return Case{{{"p.png", samplePicture()}}, reply};
    });
}

}  // namespace

// The final 0 in setenv leaves a driver chosen by the caller in place. The cases exist only once
// registerCases has run, so it must come before the benchmarks are run.
int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    registerCases();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
