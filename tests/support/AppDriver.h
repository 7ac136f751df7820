#pragma once
// Boots the real app headless: offscreen renderer, virtual audio, virtual clock, the fake
// host, a temporary writable folder and the generated content pack. Tests then tap,
// drag, press back, step time, and read the scene, the audio log and the host's calls.
#include <memory>
#include <string>
#include <vector>

#include "FakeHostBridge.h"
#include "HeadlessDriver.h"
#include "services/VirtualAudioDevice.h"

namespace engine {
class GlRenderer;
}
namespace configserver {
class ConfigServer;
}

class AppDriver : public engine::HeadlessDriver {
public:
    struct Options {
        engine::Size frame{1024, 614};
        // Open a renderer: only for tests that read pixels or save screenshots; the rest
        // step the scene graph without rasterizing.
        bool render = false;
        // With a renderer, also draw every frame; otherwise only captures and screenshots
        // draw (render textures still draw when the game draws into them).
        bool drawEveryFrame = false;
        // Before each frame, wait until every request in flight has its reply: runs repeat
        // frame for frame however fast the loopback answers (seeded runs, digests).
        bool settleNetworkEachFrame = false;
        // Keep a session journal in the writable folder, as every host does.
        bool journal = true;
        // The writable folder, kept after the app (a later start's); empty: a temporary one.
        std::string writableFolder;
    };
    AppDriver();
    explicit AppDriver(const Options& options);
    ~AppDriver();

    // Loads the library and finishes launching: the splash scene runs.
    void boot();
    // The same without the first frame.
    void launch();
    // Boots and walks past the splash (and consent when `consented` is false) to the menu.
    // The menu's init call goes to a local configuration server on a free loopback port
    // answering `reply` (unless serveReply ran before), and is waited for.
    void bootToMainMenu(bool consented = true);
    // Starts (or re-points) the local configuration server with this init reply.
    void serveReply(const std::string& reply);
    // Frames until no HTTP request is in flight (real-time limit: the server is real).
    bool settleNetwork();
    static constexpr const char* kRunningReply = R"({"status_info": {"active": 1}})";

    FakeHostBridge& host() { return host_; }
    engine::VirtualAudioDevice& audio() { return *audio_; }
    const std::vector<engine::VirtualAudioDevice::Event>& audioEvents() const {
        static const std::vector<engine::VirtualAudioDevice::Event> none;
        return audio_ ? audio_->events() : none;
    }
    // A device path back to the asset name the app asked for.
    static std::string assetName(const std::string& path);
    // Asset names of every clip started so far, in order.
    std::vector<std::string> playedPaths() const;
    // How many times the clip of this asset name was started so far.
    size_t timesPlayed(const std::string& asset) const;
    const std::vector<int>& exitRequests() const { return exits_; }
    const std::string& writableFolder() const { return writable_; }
    // Saves the last drawn frame as PNG; false without a renderer.
    bool screenshot(const std::string& path);
    // Saves it under the build's test-output folder (TAVO_SCREENSHOTS overrides), kept
    // for a person to look at; returns the path, empty on failure.
    std::string saveTestScreenshot(const std::string& name);
    engine::GlRenderer* renderer() const { return renderer_.get(); }
    // The surface and its context are gone and made again, as a phone's back from the
    // background: the old renderer forgets its device objects, a new one takes over.
    void replaceContext();

    template <class T>
    T* runningLayer() const {
        return findFirstOf<T>();
    }

    // Where the generated content pack lies.
    static std::string packFolder();

private:
    void resetProcessState();

    FakeHostBridge host_;
    std::unique_ptr<configserver::ConfigServer> server_;
    engine::VirtualAudioDevice* audio_ = nullptr;
    std::unique_ptr<engine::GlRenderer> renderer_;
    std::vector<int> exits_;
    std::string writable_;
    bool journal_ = true;
    bool pinnedSeed_ = false;
};
