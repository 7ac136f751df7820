#pragma once
// The app's shared state: the sound switch, the server configuration, the popup
// rotation, the host wrappers, and the one list of persisted settings keys.
#include <cstddef>
#include <string>
#include <vector>

#include "EventInfo.h"
#include "PopupInfo.h"

// Keys of the settings store. Per-event keys are made with kEventKeyFormat; each
// downloaded picture has a mark (true once written) under kPictureMarkPrefix and its file
// name, which a file name (no '/') can never turn into any other key.
namespace SettingsKey {
constexpr const char* kIsKorean = "is_korean";
constexpr const char* kIsCheckPrivacy = "isCheckPrivacy";
constexpr const char* kIsBackSound = "isBackSound";
constexpr const char* kPopupIndex = "popup_index";
constexpr const char* kIntervalPopupTime = "interval_popup_time";
constexpr const char* kPopupSettingTime = "popup_setting_time";
constexpr const char* kEventKeyFormat = "event_%s_%f";
constexpr const char* kEventKeyPrefix = "event_";
constexpr const char* kPictureMarkPrefix = "picture/";
// The longest event key ("tbl_key") a reply may bring, as long as a file name may be; an
// event with a longer one is left out.
constexpr size_t kMaxEventKeyLength = 255;
}  // namespace SettingsKey

class Util {
public:
    static Util* s_player;
    // The shared state, created on first use.
    static Util* getInstance();

    Util();
    void init();

    bool isBackSound = true;
    std::vector<PopupInfo> popupList;
    std::vector<EventInfo> eventList;
    int useBanner = 0;
    int useInterstitial = 0;
    int versionCode = 0;
    int active = 0;
    std::string youtubeLink;
    std::string youtubeImg;
    std::string morePackage;
    std::string moreIcon;
    int reviewPeriod = 0;
    std::string serverLanguage;
    int moreViewOrder = 0;
    std::string moreAppleId;
    int popupPeriod = 0;
    float serverTime = 0.f;
    float fixDate = 0.f;

    // Popup rotation.
    void savePopupInfo();
    bool isTimeToShowPopup();
    int getPopupIndex();
    void setPopupIndex(int index);

    // Host queries and commands.
    static std::string getOS();
    static std::string getLanguage();
    static std::string getPackageID();
    static int getVersionCode();
    static bool isWifiConnected();
    static bool isNetWorkConnected();
    // Links reach the host only through these, each checked by HostLinkFilter first; false
    // (and one log line) when refused. move_app is also false when the host could not take
    // the call.
    static bool openNativeWebView(const std::string& url);
    static bool moveEventWebView(const std::string& url);
    static bool moveYoutube(const std::string& link);
    static bool move_app(const std::string& package);
    void initBanner();
    void initInterstitial();
    // Starts the host's forced update, then ends the process with status 0.
    static void updateApp();

    // The file name of an image address: after the last "/" before the first ".png".
    static std::string getImageName(const std::string& url);
    // The settings key of an event, "event_<key>_<stamp with six decimals>".
    static std::string eventSettingsKey(const std::string& tblKey, float fixDate);
    // The settings key of a downloaded picture's mark.
    static std::string pictureMarkKey(const std::string& fileName);
    // Marks stored by earlier versions under the bare file name move to their own keys.
    static void migratePictureMarks();
};
