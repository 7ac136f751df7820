/*
 * Talks to the app's server: it fetches the start-up configuration, downloads the pictures it
 * names and sends usage reports. startNetwork() posts the init request; the reply is parsed on the
 * HTTP worker, copied into Util and its pictures queued. The queue is then fetched one picture at
 * a time, each result starting the next, until finishChain() tidies the stored marks and reports
 * to the callback. inFlightImage_ tells whether a chain is running, and the reply* sets hold what
 * the last reply named, which the tidying depends on.
 */
#include "CommonRPC.h"

#include <algorithm>
#include <cstdint>

#include "Parameter.h"
#include "ServerAddress.h"
#include "Util.h"
#include "core/Json.h"
#include "core/Log.h"
#include "media/FileUtils.h"
#include "media/Image.h"
#include "media/Texture2D.h"
#include "services/HttpClient.h"
#include "services/UserDefault.h"

using engine::FileUtils;
using engine::HttpClient;
using engine::HttpRequest;
using engine::HttpResponse;
using engine::UserDefault;

CommonRPC* CommonRPC::_instance = nullptr;

namespace {

using Json = rapidjson::Value;

// A member of an unexpected type counts as missing.
const Json* member(const Json& object, const char* key) {
    if (!object.IsObject()) return nullptr;
    auto it = object.FindMember(key);
    if (it == object.MemberEnd() || it->value.IsNull()) return nullptr;
    return &it->value;
}

// Only a JSON integer that fits an int is taken: "5", 5.0 and 3000000000 all give 0, the same as a
// missing member.
int intOf(const Json& object, const char* key) {
    const Json* v = member(object, key);
    return v && v->IsInt() ? v->GetInt() : 0;
}

float floatOf(const Json& object, const char* key) {
    const Json* v = member(object, key);
    return v && v->IsNumber() ? static_cast<float>(v->GetDouble()) : 0.f;
}

std::string stringOf(const Json& object, const char* key, const std::string& fallback = std::string()) {
    const Json* v = member(object, key);
    return v && v->IsString() ? std::string(v->GetString(), v->GetStringLength()) : fallback;
}

// Tells an empty string from a missing one: an empty apple_id is kept, while a missing one falls
// back to the package.
bool hasString(const Json& object, const char* key) {
    const Json* v = member(object, key);
    return v && v->IsString();
}

EventInfo eventFrom(const Json& e) {
    EventInfo info;
    info.tbl_key = stringOf(e, "tbl_key");
    info.event_name = stringOf(e, "event_name");
    info.interval = floatOf(e, "interval");
    info.event_link = stringOf(e, "event_link");
    info.img_url = stringOf(e, "img_url");
    info.btn_text = stringOf(e, "btn_text");
    info.fix_date = floatOf(e, "fix_date");
    return info;
}

PopupInfo popupFrom(const Json& p) {
    PopupInfo info;
    info.view_order = intOf(p, "view_order");
    info.package = stringOf(p, "package");
    info.apple_id = hasString(p, "apple_id") ? stringOf(p, "apple_id") : info.package;
    info.img_text = stringOf(p, "img_text");
    info.img_url = stringOf(p, "img_url");
    info.img = stringOf(p, "img");
    info.fix_date = floatOf(p, "fix_date");
    return info;
}

// On the HTTP worker: a picture is decoded whole, within the decoder's limits, before it
// may be stored. The reason it cannot be shown; empty when it can.
std::shared_ptr<const void> checkPicture(const std::vector<char>& body) {
    auto why = std::make_shared<std::string>();
    engine::Image image;
    // A decoder that fails without a reason still gets a text here, since an empty reason means
    // the picture is good.
    if (!image.decode(reinterpret_cast<const uint8_t*>(body.data()), body.size(), why.get()) && why->empty())
        *why = "not a picture";
    return why;
}

std::shared_ptr<const void> readReplyOnWorker(const std::vector<char>& body) {
    return InitReplyFilter::read(body.data(), body.size());
}

// The reply line shows the body's start: only that is copied, however long the body.
std::string loggableBody(const std::vector<char>& body) {
    const size_t shown = 4096;
    // One byte past the limit is copied, so that a longer body can be told from one that just
    // fits: 10000 bytes are copied as 4097.
    return engine::loggable(std::string(body.begin(), body.begin() + std::min(body.size(), shown + 1)), shown);
}

// A name from the server is only ever one plain file in the writable folder.
bool isUsablePictureName(const std::string& name) {
    return FileUtils::isSafeFileName(name) && name.find("..") == std::string::npos;
}

}  // namespace

CommonRPC* CommonRPC::getInstance() {
    if (!_instance) _instance = new CommonRPC();
    return _instance;
}

// Requests carry a weak reference to this token. It expires with the object, so the client can
// tell that the raw pointer captured by a callback is no longer valid.
CommonRPC::CommonRPC() : alive_(std::make_shared<int>(0)) {}

CommonRPC::~CommonRPC() {
    // Lets the next getInstance() make a new object instead of returning a destroyed one;
    // destroying some other instance leaves the shared one alone.
    if (_instance == this) _instance = nullptr;
}

// The callback is replaced first, so a picture chain still running from an earlier start reports
// to the new caller.
void CommonRPC::startNetwork(ResultCallback callback) {
    resultCallback = std::move(callback);
    requestInitData();
}

void CommonRPC::setCallback(ResultCallback callback) { resultCallback = std::move(callback); }

void CommonRPC::report(bool ok) {
    // A copy: the callback may replace itself (a new main menu starting the next sequence).
    ResultCallback callback = resultCallback;
    if (callback) callback(ok);
}

// Only the init request asks for a handler. The usage reports are sent without one, so nothing
// here reacts when they fail.
void CommonRPC::post(const std::string& path, const std::string& body, bool withHandler) {
    HttpRequest* request = HttpRequest::create();
    request->setRequestType(HttpRequest::Type::POST);
    request->setUrl(ServerAddress::base() + path);
    request->setRequestData(body);
    request->setOwner(std::weak_ptr<const void>(alive_));
    if (withHandler) {
        request->setPrepare(readReplyOnWorker);
        request->setResponseCallback(
            [this](HttpClient* client, HttpResponse* response) { onHttpInitResultData(client, response); });
    }
    HttpClient::getInstance()->send(request);
}

void CommonRPC::requestInitData() {
    Parameter params;
    params.putData("package_name", Util::getPackageID());
    params.putData("os", Util::getOS());
    post(kInitPath, params.makeParameters(), true);
}

// Every path ends in one report: a failed or tiny reply reports false here, otherwise the picture
// chain reports when it finishes. A reply that is not an object still goes on, with the earlier
// configuration.
void CommonRPC::onHttpInitResultData(HttpClient*, HttpResponse* response) {
    if (!response || !response->isSucceed()) {
        report(false);
        return;
    }
    const std::vector<char>& body = *response->getResponseData();
    engine::log(">>>>> %s , RPC_RESULT : %s", "onHttpInitResultData", loggableBody(body).c_str());
    // Two bytes hold at most an empty object or list, so "{}" counts as a failed start.
    if (body.size() <= 2) {
        report(false);
        return;
    }
    auto reply = std::static_pointer_cast<const InitReplyFilter::Result>(response->getPrepared());
    // Read on the worker, unless it ran out of memory there.
    if (!reply) reply = InitReplyFilter::read(body.data(), body.size());
    applyInitReply(*reply);
    Util* util = Util::getInstance();
    // After the reply is applied, because both switches come from it.
    if (util->useBanner != 0) util->initBanner();
    if (util->useInterstitial != 0) util->initInterstitial();
    requestImageDownload();
}

// Applies a reply from a string without the network; it queues pictures but starts neither banners
// nor downloads.
void CommonRPC::readInitReply(const std::string& body) { applyInitReply(*InitReplyFilter::read(body.data(), body.size())); }

// Sections and plain values differ when absent. A missing or mistyped section leaves what Util
// already holds, but a missing member is overwritten with 0 or its fallback: a reply without
// popup_period sets it to 0. The picture queue is added to, not cleared, so addresses left by a
// failed chain are still tried.
void CommonRPC::applyInitReply(const InitReplyFilter::Result& reply) {
    if (!reply.isObject) {
        engine::log("CommonRPC: the init reply is not a JSON object; keeping the previous configuration");
        return;
    }
    if (reply.eventsLeftOut > 0)
        engine::log("CommonRPC: the init reply lists %zu events past the first %zu; they are ignored",
                    reply.eventsLeftOut, InitReplyFilter::kMaxEvents);
    if (reply.promotionsLeftOut > 0)
        engine::log("CommonRPC: the init reply lists %zu promotions past the first %zu; they are ignored",
                    reply.promotionsLeftOut, InitReplyFilter::kMaxPromotions);
    const rapidjson::Document& doc = reply.doc;
    replyRead_ = true;
    replyPictures_.clear();
    Util* util = Util::getInstance();
    util->popupPeriod = intOf(doc, "popup_period");
    util->reviewPeriod = intOf(doc, "review_period");
    util->serverTime = floatOf(doc, "time");

    if (const Json* status = member(doc, "status_info"); status && status->IsObject()) {
        util->useBanner = intOf(*status, "use_banner");
        util->useInterstitial = intOf(*status, "use_interstitial");
        util->serverLanguage = stringOf(*status, "language", "korean");
        util->versionCode = intOf(*status, "version_code");
        util->active = intOf(*status, "active");
    }
    // An empty object counts as no section and keeps the earlier link and picture.
    if (const Json* video = member(doc, "youtube_info"); video && video->IsObject() && video->MemberCount() > 0) {
        util->youtubeLink = stringOf(*video, "link");
        util->youtubeImg = stringOf(*video, "img");
        if (!util->youtubeImg.empty()) queuePicture(util->youtubeImg);
    }
    if (const Json* more = member(doc, "more_info"); more && more->IsObject() && more->MemberCount() > 0) {
        util->moreViewOrder = intOf(*more, "view_order");
        util->morePackage = stringOf(*more, "package");
        util->moreIcon = stringOf(*more, "icon");
        util->moreAppleId = hasString(*more, "apple_id") ? stringOf(*more, "apple_id") : util->morePackage;
        if (!util->moreIcon.empty()) queuePicture(util->moreIcon);
    }
    // Becomes true only when the reply carries an event list. Without that, forgetUnnamedEvents()
    // would take a reply with no list for one naming no events and delete every hiding time.
    replyEventKeysKnown_ = false;
    if (const Json* events = member(doc, "event_info"); events && events->IsArray()) {
        util->eventList.clear();
        replyEventKeys_.clear();
        replyEventKeysKnown_ = true;
        UserDefault* store = UserDefault::getInstance();
        for (const Json& element : events->GetArray()) {
            if (!element.IsObject()) continue;
            EventInfo info = eventFrom(element);
            // The first non-zero date wins and later entries do not change it. It is read before
            // the picture check, so an event without a picture can supply it too.
            if (util->fixDate == 0.f) util->fixDate = info.fix_date;
            if (info.img_url.empty()) continue;
            if (info.tbl_key.size() > SettingsKey::kMaxEventKeyLength) {
                // Its key would go into the settings file at any length.
                engine::log("CommonRPC: leaving out the event %s: its key is %zu bytes, more than %zu",
                            engine::loggable(info.event_name, 80).c_str(), info.tbl_key.size(),
                            SettingsKey::kMaxEventKeyLength);
                continue;
            }
            // The picture is queued and the key recorded before the hiding check. A hidden event
            // is thus still named by the reply; otherwise its hiding time would be forgotten at
            // the end of the chain and the event would show again too early.
            queuePicture(info.img_url);
            std::string hideKey = Util::eventSettingsKey(info.tbl_key, info.fix_date);
            replyEventKeys_.insert(hideKey);
            // With a stored time of 500, the event is hidden at server time 400 and still at 500,
            // and listed again at 501. No stored time reads as 0, which lists it.
            float hiddenUntil = store->getFloatForKey(hideKey, 0.f);
            // Seen, and its hiding time has not passed yet.
            if (hiddenUntil > 0.f && !(util->serverTime > hiddenUntil)) continue;
            util->eventList.push_back(info);
        }
    }
    if (const Json* popups = member(doc, "popup_list"); popups && popups->IsArray()) {
        util->popupList.clear();
        for (const Json& element : popups->GetArray()) {
            if (!element.IsObject()) continue;
            PopupInfo info = popupFrom(element);
            if (util->fixDate == 0.f) util->fixDate = info.fix_date;
            // Both halves are needed, as they are joined into one address; AdAppPopup joins them
            // the same way to find the file again.
            if (info.img.empty() || info.img_url.empty()) continue;
            util->popupList.push_back(info);
            queuePicture(info.img_url + info.img);
        }
        // An empty list is not saved, so it does not replace what was saved before.
        if (!util->popupList.empty()) util->savePopupInfo();
    }
}

// The set holds file names rather than addresses, because the stored marks are compared by name. A
// repeated address is queued again, and passed over once its file exists.
void CommonRPC::queuePicture(const std::string& address) {
    imageQueue.push_back(address);
    replyPictures_.insert(Util::getImageName(address));
}

// An empty result means the address gives no usable file name; callers must test for it before
// using the path.
std::string CommonRPC::localPathOf(const std::string& address) {
    std::string name = Util::getImageName(address);
    if (!isUsablePictureName(name)) return std::string();
    return FileUtils::joinFileName(FileUtils::getInstance()->getWritablePath(), name);
}

// Starts the next download or, with nothing left to fetch, ends the chain as a success. Called
// after the init reply and again after each picture that did not fail the chain.
void CommonRPC::requestImageDownload() {
    // The chain already running carries on and reports to the current callback.
    if (!inFlightImage_.empty()) return;
    // Entries passed over leave the queue together, in one pass however many there are.
    size_t passed = 0;
    // Stops at the first picture that still has to be fetched. If the queue holds one already on
    // disk, one refused earlier and then a missing one, passed ends at 2 and the missing one moves
    // to the front.
    for (; passed < imageQueue.size(); ++passed) {
        const std::string& address = imageQueue[passed];
        std::string path = localPathOf(address);
        const char* unusable = path.empty()                           ? "its file name cannot be a plain file here"
                               : !HttpClient::isUsableAddress(address) ? "it is not an address the client can fetch"
                                                                       : nullptr;
        if (unusable) {
            logSkippedPicture(address, unusable);
            continue;
        }
        // Said once, when it was refused.
        if (refusedPictures_.count(address)) continue;
        if (!FileUtils::getInstance()->isFileExist(path)) break;
    }
    imageQueue.erase(imageQueue.begin(), imageQueue.begin() + static_cast<std::ptrdiff_t>(passed));
    if (!imageQueue.empty()) {
        const std::string& address = imageQueue.front();
        // The address is remembered but also stays in the queue until its result arrives, so a
        // network failure loses nothing.
        inFlightImage_ = address;
        HttpRequest* request = HttpRequest::create();
        request->setRequestType(HttpRequest::Type::GET);
        request->setUrl(address);
        request->setOwner(std::weak_ptr<const void>(alive_));
        request->setPrepare(checkPicture);
        request->setResponseCallback(
            [this](HttpClient* client, HttpResponse* response) { resultImageDownload(client, response); });
        HttpClient::getInstance()->send(request);
        return;
    }
    finishChain(true);
}

void CommonRPC::logSkippedPicture(const std::string& address, const char* why) {
    engine::log("CommonRPC: skipping the picture %s: %s", engine::loggable(address, 200).c_str(), why);
}

void CommonRPC::skipPicture(std::string address, const char* why) {
    logSkippedPicture(address, why);
    if (!imageQueue.empty() && imageQueue.front() == address) imageQueue.erase(imageQueue.begin());
}

// The order matters: forgetting entries may set marksToWrite_, so it precedes the flush, and the
// report comes last because the callback may start a new sequence. After a failure nothing is
// forgotten, but marks of pictures already stored are still written.
void CommonRPC::finishChain(bool ok) {
    if (ok && replyRead_) forgetUnnamedPictures();
    if (ok && replyEventKeysKnown_) forgetUnnamedEvents();
    if (marksToWrite_) {
        marksToWrite_ = false;
        UserDefault::getInstance()->flush();
    }
    report(ok);
}

void CommonRPC::forgetUnnamedPictures() {
    // Starts from the reply's own names because these include pictures of hidden events, which are
    // not in eventList.
    std::set<std::string> named = replyPictures_;
    Util* util = Util::getInstance();
    // What the lists still hold counts as named (a reply without a list keeps the old one).
    for (const std::string* address : {&util->youtubeImg, &util->moreIcon}) named.insert(Util::getImageName(*address));
    for (const EventInfo& e : util->eventList) named.insert(Util::getImageName(e.img_url));
    for (const PopupInfo& p : util->popupList) named.insert(Util::getImageName(p.img_url + p.img));
    UserDefault* store = UserDefault::getInstance();
    const std::string prefix = SettingsKey::kPictureMarkPrefix;
    std::vector<std::string> marks;
    // Keys are collected first and deleted afterwards, so the store does not change while it is
    // being walked.
    store->forEachValue([&](const std::string& key, const std::string&) {
        if (key.compare(0, prefix.size(), prefix) == 0 && !named.count(key.substr(prefix.size()))) marks.push_back(key);
    });
    size_t forgotten = 0;
    for (const std::string& key : marks) {
        store->deleteValueForKey(key);
        std::string name = key.substr(prefix.size());
        // The name comes from a settings key and becomes a path to delete, so it passes the same
        // test as a server name. A mark with an unusable name is dropped without touching a file.
        if (isUsablePictureName(name))
            FileUtils::getInstance()->removeFile(FileUtils::getInstance()->getWritablePath() + name);
        ++forgotten;
    }
    if (forgotten == 0) return;
    // finishChain() flushes once for both clean-ups.
    marksToWrite_ = true;
    engine::log("CommonRPC: forgot %zu pictures that no reply names any more", forgotten);
}

void CommonRPC::forgetUnnamedEvents() {
    UserDefault* store = UserDefault::getInstance();
    const std::string prefix = SettingsKey::kEventKeyPrefix;
    std::vector<std::string> unnamed;
    store->forEachValue([&](const std::string& key, const std::string&) {
        // replyEventKeys_ holds full settings keys, prefix included, so the whole key is looked
        // up, unlike the picture marks, whose prefix is cut off.
        if (key.compare(0, prefix.size(), prefix) == 0 && !replyEventKeys_.count(key)) unnamed.push_back(key);
    });
    if (unnamed.empty()) return;
    for (const std::string& key : unnamed) store->deleteValueForKey(key);
    marksToWrite_ = true;
    engine::log("CommonRPC: forgot %zu event hiding times that no reply names any more", unnamed.size());
}

// Decides how the chain goes on. A 4xx answer or a picture that fails its check drops that entry
// and continues, any other failure ends the chain, and a good picture is stored before the next is
// requested.
void CommonRPC::resultImageDownload(HttpClient*, HttpResponse* response) {
    std::string address = inFlightImage_;
    // Cleared before anything else: requestImageDownload() returns at once while an address is in
    // flight, so the chain would stop here.
    inFlightImage_.clear();
    // A missing response gives 0, which skips the 4xx case and ends the chain as a failure below.
    const long status = response ? response->getResponseCode() : 0;
    if (status >= 400 && status < 500) {
        // The server answered that this picture is not there: a bad entry, not a network
        // failure; failing the chain would show the error notice (which ends the app) at
        // every start for as long as the reply names it.
        skipPicture(address, ("the server answered " + std::to_string(status)).c_str());
        requestImageDownload();
        return;
    }
    if (!response || !response->isSucceed()) {
        // The address stays at the front; the next init sequence starts with it.
        finishChain(false);
        return;
    }
    std::string path = localPathOf(address);
    const std::vector<char>* data = response->getResponseData();
    // Only a picture that decoded whole within the decoder's limits is kept: nothing that
    // fails or stalls a decoder lies on disk for this or a later start.
    auto why = std::static_pointer_cast<const std::string>(response->getPrepared());
    // A null result means the check left no verdict and an empty text means it passed, so only the
    // second lets the picture be stored.
    if (!why || !why->empty()) {
        // Remembered so that a later reply naming the same address does not fetch it again; a
        // picture skipped for a 4xx answer is not added and may be retried.
        refusedPictures_.insert(address);
        skipPicture(address, why ? why->c_str() : "it could not be checked");
        requestImageDownload();
        return;
    }
    // Written under a temporary name and renamed, so a cut download never looks present.
    if (FileUtils::getInstance()->writeDataToFile(data->data(), data->size(), path)) {
        // Written with the settings once the chain ends, not once per picture.
        UserDefault::getInstance()->setBoolForKey(Util::pictureMarkKey(Util::getImageName(address)), true);
        marksToWrite_ = true;
        // A picture that failed at this path earlier in the run is a new file now.
        engine::TextureCache::getInstance()->forgetFailure(path);
    } else {
        engine::log("CommonRPC: cannot store the picture %s; going on without it",
                    engine::loggable(address, 200).c_str());
    }
    // Leaves the queue even when storing failed. Otherwise the file would still be missing and the
    // same picture would be fetched over and over.
    if (!imageQueue.empty() && imageQueue.front() == address) imageQueue.erase(imageQueue.begin());
    requestImageDownload();
}

// The type selects both the path and the name under which the target package is sent:
// popup_package for "show", click_package for "click". The four numbers are passed on as given;
// AdAppPopup sends popup as 1 and the others as 0.
void CommonRPC::setUserAction(const std::string& type, const std::string& package, const std::string& os,
                              const std::string& country, int home, int list, int banner, int popup,
                              const std::string& targetPackage) {
    Parameter params;
    params.putData("package", package);
    params.putData("os", os);
    params.putData("country", country);
    params.putData("home", home);
    params.putData("list", list);
    params.putData("banner", banner);
    params.putData("popup", popup);
    std::string path;
    if (type == "show") {
        params.putData("popup_package", targetPackage);
        path = kShowPath;
    } else if (type == "click") {
        params.putData("click_package", targetPackage);
        path = kClickPath;
    }
    post(path, params.makeParameters(), false);
}

// Reports an action on an event. Here the type is sent as data on one fixed path, whereas
// setUserAction() uses it to choose the path.
void CommonRPC::setEventAction(const std::string& package, const std::string& os, const std::string& country,
                               const std::string& type, const std::string& eventName) {
    Parameter params;
    params.putData("package", package);
    params.putData("os", os);
    params.putData("country", country);
    params.putData("type", type);
    params.putData("event_name", eventName);
    post(kEventPath, params.makeParameters(), false);
}
