// The init reply as a server may send it, read into the shared state, then what the menu
// does with it: the pictures' local paths, the popup rotation, the events' settings keys.
#include "CommonRPC.h"
#include "FuzzSupport.h"
#include "Util.h"
#include "media/FileUtils.h"
#include "services/UserDefault.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::quiet();
    fuzz::FramePool pool;
    const std::string& writable = fuzz::writableFolder();
    // Each reply meets a freshly started app (settings in memory only).
    delete CommonRPC::_instance;
    CommonRPC::_instance = nullptr;
    delete Util::s_player;
    Util::s_player = nullptr;
    engine::UserDefault::destroyInstance();

    CommonRPC* rpc = CommonRPC::getInstance();
    rpc->readInitReply(fuzz::text(data, size));
    Util* util = Util::getInstance();
    for (const std::string& address : rpc->imageQueue) {
        const std::string path = CommonRPC::localPathOf(address);
        if (path.empty()) continue;
        // A stored picture lies in the writable folder itself, under a plain name.
        FUZZ_CHECK(path.compare(0, writable.size(), writable) == 0);
        const std::string name = path.substr(writable.size());
        FUZZ_CHECK(engine::FileUtils::isSafeFileName(name));
        FUZZ_CHECK(name.find('/') == std::string::npos && name.find("..") == std::string::npos);
    }
    for (const EventInfo& e : util->eventList) (void)Util::eventSettingsKey(e.tbl_key, e.fix_date);
    (void)util->isTimeToShowPopup();
    util->setPopupIndex(util->getPopupIndex() + 1);
    const int index = util->getPopupIndex();
    FUZZ_CHECK(index == 0 || (index > 0 && static_cast<size_t>(index) < util->popupList.size()));
    (void)Util::getImageName(util->moreIcon);
    (void)Util::getImageName(util->youtubeImg);
    return 0;
}
