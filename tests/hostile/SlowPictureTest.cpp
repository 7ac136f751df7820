// Server content whose header is honest but whose reading is not cheap: pictures that
// decode slowly or not at all, replies of megabytes, lists of tens of thousands. Decoding
// has a bound no content moves, a picture is checked whole before it is stored, a failed
// one is tried once a run, and a reply is read into only what the app uses, capped.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "AdAppPopup.h"
#include "EventAppPopup.h"
#include "HostileServer.h"
#include "InitReplyFilter.h"
#include "PictureBombs.h"
#include "media/Image.h"
#include "media/Sprite.h"
#include "media/Texture2D.h"

using engine::Color4B;
using engine::Image;

namespace {

// A PNG of any colour type and depth, from its raw (unfiltered) rows.
std::string rawPng(int w, int h, int colourType, int depth, const std::string& rows, const std::string& extra = "") {
    std::string header;
    bombs::putBig32(header, static_cast<uint32_t>(w));
    bombs::putBig32(header, static_cast<uint32_t>(h));
    header += static_cast<char>(depth);
    header += static_cast<char>(colourType);
    header += std::string(3, '\0');
    return std::string("\x89PNG\r\n\x1a\n", 8) + bombs::pngChunk("IHDR", header) + extra +
           bombs::pngChunk("IDAT", bombs::deflated(rows)) + bombs::pngChunk("IEND", "");
}

// A 4 x 4 CMYK JPEG of one colour, its inks as given (libjpeg marks it Adobe, whose
// convention is 255 for no ink).
std::string cmykJpeg(uint8_t c, uint8_t m, uint8_t y, uint8_t k) {
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = info.image_height = 4;
    info.input_components = 4;
    info.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row;
    for (int x = 0; x < 4; ++x) row.insert(row.end(), {c, m, y, k});
    while (info.next_scanline < info.image_height) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&info, &r, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::string out(reinterpret_cast<const char*>(buffer), size);
    free(buffer);
    return out;
}

std::vector<uint8_t> bytesOf(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

struct DecodeCase {
    const char* name;
    std::string data;
    bool ok;
    const char* why;  // words of the reason, when refused
    int x = 0, y = 0;  // a pixel to look at, when decoded
    Color4B colour = Color4B(0, 0, 0, 0);
    int tolerance = 0;
};

TEST(PictureDecodeLimits, WhatDecodesAndWhatIsRefusedWhateverTheFileMakesTheDecoderDo) {
    const int scans = Image::kMaxJpegScans;
    // The simple progression takes six scans; each repeat adds one.
    const DecodeCase cases[] = {
        {"progressive JPEG, six scans", bombs::progressiveJpeg(64, 48), true, "", 63, 47, Color4B(128, 128, 128, 255), 2},
        {"progressive JPEG at the scan limit", bombs::progressiveJpeg(32, 32, scans - 6), true, "", 5, 5,
         Color4B(128, 128, 128, 255), 2},
        {"progressive JPEG one scan past it", bombs::progressiveJpeg(32, 32, scans - 5), false, "more than 32 scans"},
        {"2048 x 2048 JPEG of 2,006 scans", bombs::progressiveJpeg(2048, 2048, 2000), false, "more than 32 scans"},
        {"JPEG cut short", bombs::progressiveJpeg(256, 256).substr(0, 400), false, "ends before its pixels"},
        {"1 x 1 PNG with 40 text chunks of 8 MB", bombs::textBombPng(), true, "", 0, 0, Color4B(0x33, 0x66, 0x99, 255),
         0},
        {"2048 x 2048 PNG cut short", bombs::cutPng(2048, 2048), false, "ends before its pixels"},
        {"grey PNG", rawPng(1, 1, 0, 8, std::string("\0\xc8", 2)), true, "", 0, 0, Color4B(200, 200, 200, 255), 0},
        {"palette PNG with transparency",
         rawPng(2, 1, 3, 8, std::string("\0\0\1", 3),
                bombs::pngChunk("PLTE", std::string("\xff\0\0\0\0\xff", 6)) + bombs::pngChunk("tRNS", "\xff\x80")),
         true, "", 1, 0, Color4B(0, 0, 255, 128), 0},
        {"CMYK JPEG, full cyan", cmykJpeg(0, 255, 255, 255), true, "", 3, 3, Color4B(0, 255, 255, 255), 3},
        {"CMYK JPEG, half black", cmykJpeg(255, 255, 255, 128), true, "", 0, 0, Color4B(128, 128, 128, 255), 3},
        {"16-bit RGB PNG", rawPng(1, 1, 2, 16, std::string("\0\x10\x00\x80\x00\xff\xff", 7)), true, "", 0, 0,
         Color4B(16, 128, 255, 255), 1},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        Image image;
        std::string why;
        ASSERT_EQ(image.decode(bytesOf(c.data), &why), c.ok) << why;
        if (!c.ok) {
            EXPECT_TRUE(image.empty());
            EXPECT_NE(why.find(c.why), std::string::npos) << why;
            continue;
        }
        Color4B p = image.pixel(c.x, c.y);
        EXPECT_LE(std::abs(p.r - c.colour.r), c.tolerance) << int(p.r);
        EXPECT_LE(std::abs(p.g - c.colour.g), c.tolerance) << int(p.g);
        EXPECT_LE(std::abs(p.b - c.colour.b), c.tolerance) << int(p.b);
        EXPECT_EQ(p.a, c.colour.a);
    }
}

class SlowPictures : public hostiletest::HostileServer {
protected:
    std::string eventReply(const std::vector<std::string>& names) {
        std::vector<std::string> addresses;
        for (const std::string& n : names) addresses.push_back("${base}/img/" + n);
        return R"({"time":10,"status_info":{"active":1},"event_info":)" + eventsNaming(addresses) + "}";
    }
    EventAppPopup* eventShown(MainScene* menu) { return dynamic_cast<EventAppPopup*>(menu->getChildByTag(106)); }
    // What a new start of the app begins with: a client that has refused nothing yet.
    void startAnew() {
        delete CommonRPC::_instance;
        CommonRPC::_instance = nullptr;
    }
};

TEST_F(SlowPictures, APictureThatStallsOrFailsTheDecoderIsNeverStoredAndTheRealOneComesAtTheNextStart) {
    // A hostile start: the server sends bombs under the real pictures' names.
    servePictures({{"scans.png", bombs::progressiveJpeg(2048, 2048, 2000)},
                   {"cut.png", bombs::cutPng(2048, 2048)},
                   {"text.png", bombs::textBombPng()}});
    setReply(eventReply({"scans.png", "cut.png", "text.png"}));
    {
        support::LogCapture log;
        MainScene* menu = openMenu();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->getChildByTag(190), nullptr) << "no network-error notice";
        EXPECT_FALSE(stored("scans.png"));
        EXPECT_FALSE(stored("cut.png"));
        EXPECT_NE(log.find({"skipping", "scans.png", "more than 32 scans"}), "");
        EXPECT_NE(log.find({"skipping", "cut.png", "ends before its pixels"}), "");
        EXPECT_EQ(linesNaming(log, "/img/scans.png"), 1u);
        // The text chunks cost nothing: the picture itself is a good one.
        EXPECT_TRUE(stored("text.png"));
        ASSERT_NE(eventShown(menu), nullptr);
        EXPECT_EQ(eventShown(menu)->getEventName(), "text.png");
    }
    settle();

    // The server turns honest. In the same run a refused picture is not fetched again.
    const std::string real = servertest::samplePicture();
    servePictures({{"scans.png", real}, {"cut.png", real}});
    ASSERT_NE(openMenu(), nullptr);
    settle();
    EXPECT_FALSE(stored("scans.png"));
    EXPECT_FALSE(stored("cut.png"));

    // The next start: its pictures are fetched and shown.
    startAnew();
    MainScene* menu = openMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(stored("scans.png"));
    EXPECT_TRUE(stored("cut.png"));
    ASSERT_NE(eventShown(menu), nullptr);
    EXPECT_EQ(eventShown(menu)->getEventName(), "scans.png");
    EXPECT_GT(eventShown(menu)->getPicture()->getContentSize().width, 0.f);
    settle();
}

TEST_F(SlowPictures, APictureThatCannotBeShownIsDecodedOnceARunHoweverManyEntriesNameIt) {
    // Stored by an earlier version, which did not check pictures before keeping them.
    servertest::writeFile(writable() + "cut.png", bombs::cutPng(512, 512));
    // As many as a reply may bring, all but the last naming it.
    std::vector<std::string> names(InitReplyFilter::kMaxEvents - 1, "cut.png");
    names.push_back("a.png");
    setReply(eventReply(names));
    {
        support::LogCapture log;
        MainScene* menu = openMenu();
        ASSERT_NE(menu, nullptr);
        ASSERT_NE(eventShown(menu), nullptr);
        EXPECT_EQ(eventShown(menu)->getEventName(), "a.png") << "the entries naming it were left out";
        EXPECT_EQ(Util::getInstance()->eventList.size(), 1u);
        EXPECT_EQ(linesNaming(log, "cannot be shown"), 1u);
        EXPECT_FALSE(stored("cut.png")) << "removed, to be fetched again";
    }
    settle();

    // The file comes back behind the app's back: in this run its failure stands, and it
    // is not read again.
    servertest::writeFile(writable() + "cut.png", servertest::samplePicture());
    MainScene* again = openMenu();
    ASSERT_NE(again, nullptr);
    ASSERT_NE(eventShown(again), nullptr);
    EXPECT_EQ(eventShown(again)->getEventName(), "a.png");
    settle();

    // A picture the download stores at that path is a new file: shown.
    ASSERT_FALSE(stored("cut.png"));
    servePictures({{"cut.png", servertest::samplePicture()}});
    MainScene* third = openMenu();
    ASSERT_NE(third, nullptr);
    ASSERT_NE(eventShown(third), nullptr);
    EXPECT_EQ(eventShown(third)->getEventName(), "cut.png");
    settle();
}

struct CapCase {
    const char* name;
    size_t events, promotions;
    bool usableNames;
};

TEST_F(SlowPictures, EventsAndPromotionsPastTheirCapsAreIgnoredWithOneLogLine) {
    const size_t eventCap = InitReplyFilter::kMaxEvents, promotionCap = InitReplyFilter::kMaxPromotions;
    const CapCase cases[] = {
        {"at the caps", eventCap, promotionCap, true},
        {"one past each", eventCap + 1, promotionCap + 1, true},
        {"80,000 events with unusable names", 80000, 0, false},
        {"10,000 events and promotions naming one picture", 10000, 10000, true},
    };
    for (const CapCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string events, promotions;
        for (size_t i = 0; i < c.events; ++i) {
            std::string name = c.usableNames ? "a.png" : "bad.." + std::to_string(i) + ".png";
            // The address itself, not the server's placeholder: its substitution is slow.
            events += std::string(i ? "," : "") + R"({"tbl_key":"k)" + std::to_string(i) + R"(","img_url":")" +
                      picture(name) + R"("})";
        }
        for (size_t i = 0; i < c.promotions; ++i)
            promotions += std::string(i ? "," : "") + R"({"package":"p)" + std::to_string(i) +
                          R"(","img_url":")" + base() + R"(/img/","img":"b.png"})";
        setReply(R"({"time":10,"status_info":{"active":1},"event_info":[)" + events + R"(],"popup_list":[)" +
                 promotions + "]}");
        support::LogCapture log;
        ASSERT_TRUE(initOk());
        Util* util = Util::getInstance();
        EXPECT_EQ(util->eventList.size(), std::min(c.events, eventCap));
        EXPECT_EQ(util->popupList.size(), std::min(c.promotions, promotionCap));
        if (!util->eventList.empty()) {
            EXPECT_EQ(util->eventList.back().tbl_key, "k" + std::to_string(std::min(c.events, eventCap) - 1));
        }
        EXPECT_EQ(log.count("events past the first"), c.events > eventCap ? 1u : 0u);
        EXPECT_EQ(log.count("promotions past the first"), c.promotions > promotionCap ? 1u : 0u);
        if (c.events > eventCap) {
            EXPECT_NE(log.find({std::to_string(c.events - eventCap), "events past the first 50"}), "");
        }
        // Unusable names: none for those past the cap, and of the entries read, repeats of
        // one kind in a frame are counted (three lines, then one that counts the rest).
        if (!c.usableNames) {
            EXPECT_EQ(linesNaming(log, "bad.."), 4u);
            EXPECT_NE(log.find({"bad..49.png", "(repeated 47 more times)"}), "");
        }
        EXPECT_TRUE(CommonRPC::getInstance()->imageQueue.empty());
    }
}

TEST_F(SlowPictures, AReplyOfMegabytesCostsOnlyWhatTheAppReadsFromIt) {
    const std::string pad(7u << 20, 'x');
    std::string numbers = "[";
    for (int i = 0; i < 50000; ++i) numbers += std::string(i ? "," : "") + "[0,{}]";
    numbers += "]";
    const std::string reply = R"({"pad":")" + pad + R"(","time":10,"status_info":{"active":1,"extra":)" + numbers +
                              R"(},"more_info":{"package":"org.more","icon":"${base}/img/icon_more.png"},)" +
                              R"("event_info":[{"tbl_key":"k","event_name":"e","img_url":"${base}/img/a.png","x":")" +
                              std::string(1000, 'y') + R"("}],"tail":)" + numbers + "}";
    ASSERT_LT(reply.size(), engine::HttpClient::getInstance()->getSettings().maxBodyBytes);
    setReply(reply);
    ASSERT_TRUE(initOk());
    Util* util = Util::getInstance();
    EXPECT_EQ(util->active, 1);
    EXPECT_EQ(util->morePackage, "org.more");
    ASSERT_EQ(util->eventList.size(), 1u);
    EXPECT_EQ(util->eventList[0].event_name, "e");
    EXPECT_TRUE(stored("a.png"));

    // What the read keeps of it: the few members the app uses, not the megabytes.
    auto kept = InitReplyFilter::read(reply.data(), reply.size());
    ASSERT_TRUE(kept->isObject);
    EXPECT_LT(const_cast<rapidjson::Document&>(kept->doc).GetAllocator().Size(), 64u * 1024) << "bytes the reply's document holds";
}

struct ReadCase {
    const char* name;
    std::string reply;
    std::function<void(Util*)> check;
};

TEST_F(SlowPictures, TheReadReplyMeansWhatTheWholeReplyMeans) {
    const ReadCase cases[] = {
        {"the first of two members of one name counts",
         R"({"time":5,"time":6,"status_info":{"active":1,"active":0},"status_info":{"active":7}})",
         [](Util* u) {
             EXPECT_EQ(u->serverTime, 5.f);
             EXPECT_EQ(u->active, 1);
         }},
        {"a video object of unknown members is still read, and empties the link",
         R"({"youtube_info":{"unknown":{"deep":[1,2]}}})", [](Util* u) { EXPECT_EQ(u->youtubeLink, ""); }},
        {"an empty video object is not read", R"({"youtube_info":{}})",
         [](Util* u) { EXPECT_EQ(u->youtubeLink, "old"); }},
        {"members of the wrong kind count as missing",
         R"({"popup_period":[3],"status_info":{"active":{"a":1},"language":[],"version_code":"9"},
             "more_info":{"package":{"p":1},"apple_id":"x"}})",
         [](Util* u) {
             EXPECT_EQ(u->popupPeriod, 0);
             EXPECT_EQ(u->active, 0);
             EXPECT_EQ(u->serverLanguage, "korean");
             EXPECT_EQ(u->versionCode, 0);
             EXPECT_EQ(u->morePackage, "");
             EXPECT_EQ(u->moreAppleId, "x");
         }},
        {"numbers keep their kind", R"({"popup_period":3000000000,"review_period":-4,"time":1.5})",
         [](Util* u) {
             EXPECT_EQ(u->popupPeriod, 0) << "past a 32-bit int";
             EXPECT_EQ(u->reviewPeriod, -4);
             EXPECT_EQ(u->serverTime, 1.5f);
         }},
        {"entries that are not objects are passed over, nested parts too",
         R"({"popup_list":[1,[2],null,{"package":"p","img_url":"u/","img":"i.png","img_text":{"t":1}}]})",
         [](Util* u) {
             ASSERT_EQ(u->popupList.size(), 1u);
             EXPECT_EQ(u->popupList[0].package, "p");
             EXPECT_EQ(u->popupList[0].img_text, "");
         }},
        {"a reply that is an array changes nothing", R"([{"status_info":{"active":0}}])",
         [](Util* u) { EXPECT_EQ(u->active, 1); }},
        {"a reply cut short changes nothing", R"({"status_info":{"active":0},"time":)",
         [](Util* u) { EXPECT_EQ(u->active, 1); }},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        Util* util = Util::getInstance();
        util->active = 1;
        util->youtubeLink = "old";
        util->popupList.clear();
        CommonRPC::getInstance()->readInitReply(c.reply);
        c.check(util);
        CommonRPC::getInstance()->imageQueue.clear();
    }
}

}  // namespace
