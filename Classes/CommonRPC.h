#pragma once
// The app's one client of the configuration server: the init call that fills Util's
// server configuration, the download of the pictures it names, and the action reports.
// Its state lives on the main thread; replies come through the engine's HTTP client, read
// (the init reply parsed, each picture decoded as a check) on its worker beforehand.
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "InitReplyFilter.h"

namespace engine {
class HttpClient;
class HttpResponse;
}  // namespace engine

class CommonRPC {
public:
    using ResultCallback = std::function<void(bool ok)>;

    static constexpr const char* kInitPath = "/rpc/mobile/other/main/init/v2";
    static constexpr const char* kShowPath = "/rpc/mobile/advertise/show";
    static constexpr const char* kClickPath = "/rpc/mobile/advertise/click";
    static constexpr const char* kEventPath = "/rpc/mobile/advertise/event";

    // The process-wide client; users create it when it is still null.
    static CommonRPC* _instance;
    // _instance, created on first use.
    static CommonRPC* getInstance();

    CommonRPC();
    // Replies still in flight are dropped.
    ~CommonRPC();

    // Picture addresses still to fetch, front first.
    std::vector<std::string> imageQueue;
    // Told the outcome of the init sequence; may be empty.
    ResultCallback resultCallback;

    // Replaces the callback and starts the init sequence; the callback is told true once
    // the reply is read and every queued picture is on disk, false on any failure.
    void startNetwork(ResultCallback callback);
    void setCallback(ResultCallback callback);
    void requestInitData();
    void onHttpInitResultData(engine::HttpClient* client, engine::HttpResponse* response);
    // Reads one init reply body into Util and the queue (no length check, no chain).
    void readInitReply(const std::string& body);
    // The same, from a body the filter has read already.
    void applyInitReply(const InitReplyFilter::Result& reply);

    // The picture chain: one download at a time, in queue order.
    void requestImageDownload();
    void resultImageDownload(engine::HttpClient* client, engine::HttpResponse* response);
    // Where a picture address is stored: the writable folder and its file name; empty when
    // the name could not be a plain file name there.
    static std::string localPathOf(const std::string& address);

    // Fire-and-forget reports. type "show" or "click"; any other type posts to the bare base.
    void setUserAction(const std::string& type, const std::string& package, const std::string& os,
                       const std::string& country, int home, int list, int banner, int popup,
                       const std::string& targetPackage);
    void setEventAction(const std::string& package, const std::string& os, const std::string& country,
                        const std::string& type, const std::string& eventName);

    bool isImageDownloadInFlight() const { return !inFlightImage_.empty(); }

private:
    void post(const std::string& path, const std::string& body, bool withHandler);
    void report(bool ok);
    void queuePicture(const std::string& address);
    // Ends the chain: the settings written once, pictures no reply names forgotten after
    // a success, then the callback.
    void finishChain(bool ok);
    // One log line, and the entry leaves the queue (a copy: it may name the queue's front).
    void skipPicture(std::string address, const char* why);
    static void logSkippedPicture(const std::string& address, const char* why);
    void forgetUnnamedPictures();
    // Hiding times of events the last reply's event list does not name.
    void forgetUnnamedEvents();

    // Expires with this object, so replies that arrive later are dropped.
    std::shared_ptr<int> alive_;
    std::string inFlightImage_;
    // File names of the pictures the last reply read named, and whether one was read.
    std::set<std::string> replyPictures_;
    bool replyRead_ = false;
    // The hiding-time keys of the events the last reply read named, when it had an event list.
    std::set<std::string> replyEventKeys_;
    bool replyEventKeysKnown_ = false;
    // Addresses whose picture failed its check in this run: not fetched again, however
    // many entries name them.
    std::set<std::string> refusedPictures_;
    // Picture marks set or settings forgotten since the settings were last written.
    bool marksToWrite_ = false;
};
