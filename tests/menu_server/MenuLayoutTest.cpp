// Where the main menu's server flow puts things, read in design space: the loading
// layer, the header buttons, the badge and title, each popup's tag, z order and
// placement, the two message boxes, and the order in which back closes open popups.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "AdAppPopup.h"
#include "CommonPopup.h"
#include "EventAppPopup.h"
#include "LayoutRows.h"
#include "MainScene.h"
#include "MenuFixture.h"
#include "OptionPopup.h"
#include "ToastBox.h"
#include "media/Label.h"
#include "media/Sprite.h"
#include "media/SpriteFrameCache.h"

using namespace engine;
using layout::Row;

namespace {

// Size of the design space with y counted upward. Places near the top edge are written as H minus
// a distance, so a button hung at H - 19 has its upper edge at y = 595.
constexpr float W = 1024, H = 614;
const char* const kFont = "common/font/lanuki.ttf";
const Color4B kBrown(72, 42, 20, 255);

// Several tests here open one menu after another inside a single test body, so state that outlives
// a menu, above all the Util singleton, has to be dropped by hand between the cases.
class MenuLayout : public menutest::MenuServer {
protected:
    // The promotion icon exactly 112 wide (the edge of the enlarging rule), the video
    // picture far wider.
    void servePictures() {
        servertest::writeFile(pictures_.file("icon_more.png"), servertest::readFile(AppDriver::packFolder() + "/configserver/icon_more.png"));
        servertest::writeFile(pictures_.file("btn_video.png"), servertest::samplePicture());
    }
    // Each case as on a fresh start: no events or promotions left from the one before.
    void freshState() {
        // The pointer is cleared together with the object: a later look at s_player would
        // otherwise reach freed memory.
        delete Util::s_player;
        Util::s_player = nullptr;
    }
    // Read from a new layer instead of written as a number, so the expectation for popups that
    // keep their own anchor follows the engine's default.
    static Vec2 defaultLayerAnchor() { return Layer::create()->getAnchorPoint(); }
};

// While the server is slow the spinner turns: load_1, 2, 3, 2 and round again, a fifth of a
// second each (12 frames), counted over every frame of its first second.
TEST_F(MenuLayout, TheLoadingSpinnerTurnsFourPicturesAFifthOfASecondEach) {
    // Far longer than a slow machine takes for the frames below (the server's stop ends it).
    server_->setLatency(std::chrono::milliseconds(30000));
    setReply(servertest::readFile(TAVO_DEMO_REPLY));
    MainScene* menu = openMenu();
    ASSERT_NE(menu, nullptr);
    Node* loading = menu->getChildByTag(2);
    ASSERT_NE(loading, nullptr);
    Sprite* spinner = nullptr;
    for (Node* c : loading->getChildren())
        if (auto* sp = dynamic_cast<Sprite*>(c)) spinner = sp;
    ASSERT_NE(spinner, nullptr);
    // Gives the number of the picture on show, or 0 when it is none of the three. The spinner is
    // compared with the cached frames, so this does not depend on when the animation started.
    auto shown = [&] {
        for (int n = 1; n <= 3; ++n)
            if (spinner->isFrameDisplayed(SpriteFrameCache::getInstance()->getSpriteFrameByName(
                    "load_" + std::to_string(n) + ".png")))
                return n;
        return 0;
    };
    // Runs of the same picture: which, and for how many frames.
    std::vector<std::pair<int, int>> runs;
    // Sixty frames are just enough for the fifth run to begin. With one blank frame at the start,
    // the pictures take frames 1-12, 13-24, 25-36 and 37-48, and the fifth run has the remaining
    // 11.
    for (int f = 0; f < 60; ++f) {
        // Checked before the spinner is touched in each frame: it is a child of this layer, and
        // once the reply removes the layer the pointer may no longer be used.
        ASSERT_EQ(menu->getChildByTag(2), loading) << "the reply came early: the spinner went at frame " << f;
        const int n = shown();
        // A run is opened with a count of 0 and the next line counts the present frame, so a new
        // run and a continued one are handled alike.
        if (runs.empty() || runs.back().first != n) runs.push_back({n, 0});
        ++runs.back().second;
        app.step();
    }
    // The frame it was made in it shows no picture yet.
    if (!runs.empty() && runs.front().first == 0 && runs.front().second <= 1) runs.erase(runs.begin());
    // Must stop the test when it fails, as the loops below index the first five runs without
    // looking at the size.
    ASSERT_GE(runs.size(), 5u);
    const int order[4] = {1, 2, 3, 2};
    // The fifth run has index 4, and 4 % 4 = 0 asks for picture 1 again, which shows that the
    // cycle closes after the second showing of picture 2.
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(runs[i].first, order[i % 4]) << "picture " << i;
    // Only the runs between the first and the fifth are timed: the last one is cut off by the end
    // of the count, and the first depends on the frame in which the spinner was made. One frame of
    // slack allows for rounding in the summed frame times.
    for (size_t i = 1; i < 4; ++i) EXPECT_NEAR(runs[i].second, 12, 1) << "picture " << i << " frames";
    server_->setLatency(std::chrono::milliseconds(0));
}

TEST_F(MenuLayout, LoadingLayerThenHeaderBadgeAndTitleSitWhereTheyBelong) {
    servePictures();
    setReply(servertest::readFile(TAVO_DEMO_REPLY));
    MainScene* menu = openMenu();
    ASSERT_NE(menu, nullptr);
    Node* loading = menu->getChildByTag(2);
    // The loading layer has to be measured before waitForReply, which returns only once the child
    // with tag 2 is gone. After that call the loading pointer must not be used.
    layout::check({
        Row("loading layer", [&] { return loading; }).box(0, 0, W, H).anchor(0, 0).z(185).tag(2)
            .colour(Color4B(0, 0, 0, 100)).parent([&] { return menu; }),
        Row("loading spinner", [&]() -> Node* {
            for (Node* c : loading->getChildren())
                if (dynamic_cast<Sprite*>(c)) return c;
            return nullptr;
        }).at(W / 2, H / 2),
    });
    ASSERT_NE(loading, nullptr);
    // Counts menus that hold exactly one item whose world box starts at (0, 0) and fills W x H.
    // The spinner and menus of another shape are passed over.
    int blockers = 0;
    for (Node* c : loading->getChildren()) {
        auto* m = dynamic_cast<Menu*>(c);
        if (!m || m->getChildrenCount() != 1) continue;
        Rect b = layout::worldBox(m->getChildren().front());
        if (b.origin == Vec2(0, 0) && b.size == Size(W, H)) ++blockers;
    }
    EXPECT_EQ(blockers, 8) << "full-window blockers on the loading layer";

    ASSERT_TRUE(waitForReply(menu));
    Menu* header = menu->getHeaderMenu();
    std::string writable = app.writableFolder();
    // Expected sizes come from the image files themselves, so new art of another size does not
    // break the rows, while the places and scales stay fixed numbers.
    Size setup = layout::imageSize("image/main/button_setup.png");
    Size video = layout::imageSize(writable + "btn_video.png");
    // These two checks guard the premises of the rows below: the video picture must be wide enough
    // to be shrunk, and the icon must be exactly 112 wide to be shown at scale 1.
    ASSERT_GT(video.width, 112.f);
    ASSERT_EQ(layout::imageSize(writable + "icon_more.png").width, 112.f);
    // The video button is brought to a width of 105 and keeps its proportions: a picture 420 wide
    // would get a scale of 0.25, and its height would be multiplied by the same 0.25.
    float videoScale = 105.f / video.width;
    layout::check({
        Row("header menu", [&] { return header; }).origin(0, 0).z(3).parent([&] { return menu; }),
        Row("promotion button", [&] { return header->getChildByTag(0); })
            .at(102, H - 19).anchor(0.5f, 1).scale(1).size(112, 112).tag(0).image(writable + "icon_more.png"),
        Row("video button", [&] { return header->getChildByTag(1); })
            .at(216, H - 19).anchor(0.5f, 1).scale(videoScale).size(105, video.height * videoScale).tag(1)
            .image(writable + "btn_video.png"),
        Row("settings button", [&] { return header->getChildByTag(3); })
            .at(967, H - 9).anchor(0.5f, 1).scale(1).size(setup).tag(3).image("image/main/button_setup.png"),
        Row("no button 2", [&] { return header->getChildByTag(2); }).absent(),
        Row("promotion badge", [&] { return layout::childShowing(menu, "image/main/button_ad.png"); })
            .at(145, H - 69).anchor(0.5f, 0.5f).z(2).size(layout::imageSize("image/main/button_ad.png")),
        Row("title", [&] { return layout::childShowing(menu, "tavo_title.png"); })
            .at(602, H - 39).anchor(0.5f, 0.5f).z(0).size(layout::imageSize("tavo_title.png")),
        Row("decoration", [&] { return layout::childShowing(menu->getBgNode(), "tavo_b-2_re.png"); })
            .at(1029, H - 335).z(1),
        Row("picture", [&] { return menu->getBgNode(); }).origin(0, 0).anchor(0, 0),
    });
    // The rows find buttons by tag, so only the count would reveal an extra button with an
    // unexpected tag.
    EXPECT_EQ(header->getChildrenCount(), 3u);
    settle();
}

// Each popup the menu opens: its tag, z order and placement, and what opens it.
TEST_F(MenuLayout, EveryPopupOfTheMenuHasItsTagZOrderAndPlacement) {
    // Names no events, promotions or version, so the reply itself opens no popup and the settings
    // button or the back key is what brings one up.
    const std::string running = R"({"time": 5, "popup_period": 24, "status_info": {"active": 1}})";
    // The adjoining literals join into one reply. A period of 0 makes the promotion due at once,
    // and ${base} stands for the local server's address.
    const std::string promotionDue =
        R"({"time": 5, "popup_period": 0, "status_info": {"active": 1}, "popup_list": [{"package": "org.tavo.colors",)"
        R"( "img_text": "t", "img_url": "${base}/img/", "img": "popup_colors.png", "fix_date": 7}]})";
    // What the test does once the reply has been handled: nothing more, a tap on the settings
    // button, or a press of back.
    enum class Opens { ByReply, BySettingsButton, ByBack };
    struct Case {
        const char* what;
        std::string reply;
        // The version the host reports for the installed app. The update case sets 3 here against
        // a version_code of 4 in the reply.
        int hostVersion;
        bool serverFails;
        Opens opens;
        std::function<Node*(MainScene*)> find;
        int tag, z;
        bool atOrigin;  // anchor (0, 0) at (0, 0); otherwise the layer's own placement
    };
    // The tag is captured by value because the inner function is called long after the outer one
    // has returned.
    auto byTag = [](int tag) { return [tag](MainScene* m) { return m->getChildByTag(tag); }; };
    // The maintenance notice is looked up by its type because it carries no tag of its own; its
    // row expects the tag of a plain new node. The search covers the whole app, and the parent
    // check then proves that it hangs on this menu.
    auto ofType = [this](CommonPopup::E_POPUP type) { return [this, type](MainScene*) -> Node* { return noticeOf(type); }; };
    const Case cases[] = {
        {"event", servertest::readFile(TAVO_DEMO_REPLY), 1, false, Opens::ByReply, byTag(106), 106, 180, true},
        {"promotion", promotionDue, 1, false, Opens::ByReply, byTag(103), 103, 180, true},
        {"settings", running, 1, false, Opens::BySettingsButton, byTag(100), 100, 180, true},
        {"update notice", R"({"status_info": {"active": 1, "version_code": 4}})", 3, false, Opens::ByReply, byTag(102),
         102, 180, false},
        {"exit confirmation", running, 1, false, Opens::ByBack, byTag(105), 105, 100, false},
        {"network error", running, 1, true, Opens::ByReply, byTag(190), 190, 190, true},
        {"maintenance", R"({"status_info": {"active": 0}})", 1, false, Opens::ByReply,
         ofType(CommonPopup::MAINTENANCE), Node::create()->getTag(), 180, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Everything a case depends on (state, version, fault, reply) is set before openMenu,
        // because building the menu is what starts the init call.
        freshState();
        app.host().setVersionCode(c.hostVersion);
        // Set in every case, also to the empty fault, so the status 500 of the network-error case
        // does not carry over into the maintenance case after it.
        server_->setFault(c.serverFails ? configserver::Fault{configserver::Fault::Kind::Status, 500}
                                        : configserver::Fault{},
                          CommonRPC::kInitPath);
        setReply(c.reply);
        MainScene* menu = openMenu();
        // Holds for the failing server too: the loading layer has to go away whether the call
        // succeeds or not.
        ASSERT_TRUE(waitForReply(menu));
        if (c.opens == Opens::BySettingsButton) tapNode(menu->getHeaderMenu()->getChildByTag(3));
        if (c.opens == Opens::ByBack) {
            app.keyRelease(KeyCode::BACK);
            app.step();
        }
        Node* popup = c.find(menu);
        Vec2 anchor = c.atOrigin ? Vec2(0, 0) : defaultLayerAnchor();
        Row(c.what, [&] { return popup; }).origin(0, 0).anchor(anchor.x, anchor.y).z(c.z).tag(c.tag)
            .parent([&] { return menu; }).check();
        settle();
    }
}

// The message box as the menu builds it, from the panel's rule: width from the message
// and the number of buttons, height from the message, everything placed on the panel.
std::vector<Row> messageBoxRows(ToastBox* box, const std::string& message, const std::string& button0,
                                const std::string& button1) {
    // Measures the message with the font and size the box is expected to use, since the panel's
    // size follows from the text. If the font cannot be loaded the size counts as zero.
    Label* probe = Label::createWithTTF(message, kFont, 25, Size::ZERO, TextHAlignment::CENTER);
    Size m = probe ? probe->getContentSize() : Size();
    bool two = !button1.empty();
    // A message of 300 x 30 with one button gives max(450, 360) = 450 by 161. One 480 wide with
    // two buttons gives max(512, 540) = 540, so the text sets the width only when it needs more
    // than the minimum.
    float pw = std::max(two ? 512.f : 450.f, m.width + 60), ph = m.height + 131;
    // The panel's lower left corner, from which the message and buttons are placed. For a panel of
    // 450 x 161 it is (287, 226.5).
    Vec2 o(W / 2 - pw / 2, H / 2 - ph / 2);
    float b = layout::imageSize("image/toast/button.png").width;
    // A single button sits in the middle. Two stand half a button plus 50 to either side of it,
    // which leaves 100 between their edges. Both are centred 50 above the panel's lower edge.
    Vec2 at0 = o + Vec2(two ? pw / 2 - (b / 2 + 50) : pw / 2, 50);
    Vec2 at1 = o + Vec2(pw / 2 + b / 2 + 50, 50);
    // Captures copies of the index and text, as the rows are checked after this function has
    // returned. The caption is searched for inside the button's normal image, and a missing button
    // gives null instead of a crash.
    auto caption = [box](int index, const std::string& text) {
        return [box, index, text]() -> Node* {
            MenuItemSprite* button = box->getButton(index);
            return button ? layout::labelReading(button->getNormalImage(), text) : nullptr;
        };
    };
    // Each row holds a function that finds its node, not the node itself. The message's height is
    // cut to a whole number: for a text 31 high the panel is 162, and 162 - 15.5 - 30 = 116.5
    // becomes 116.
    std::vector<Row> rows = {
        Row("backdrop", [box]() -> Node* {
            for (Node* c : box->getChildren())
                if (dynamic_cast<LayerColor*>(c)) return c;
            return nullptr;
        }).box(0, 0, W, H).colour(Color4B(0, 0, 0, 100)),
        Row("panel", [box] { return box->getPanel(); }).at(W / 2, H / 2).size(pw, ph).scale(1),
        Row("message", [box, message] { return layout::labelReading(box, message); })
            .at(o + Vec2(pw / 2, std::trunc(ph - m.height / 2 - 30))).fontSize(25).font(kFont).colour(kBrown).z(2),
        Row("button menu", [box]() -> Node* { return box->getButton(0) ? box->getButton(0)->getParent() : nullptr; })
            .origin(o.x, o.y).z(3),
        Row("button 0", [box] { return box->getButton(0); }).at(at0).tag(0).size(layout::imageSize("image/toast/button.png")),
        Row("caption 0", caption(0, button0)).at(at0).fontSize(23).font(kFont).colour(kBrown),
    };
    if (two) {
        rows.push_back(Row("button 1", [box] { return box->getButton(1); }).at(at1).tag(1));
        rows.push_back(Row("caption 1", caption(1, button1)).at(at1).fontSize(23).font(kFont).colour(kBrown));
    } else {
        // Without this row a stray second button would go unnoticed, since the other rows look
        // only at button 0.
        rows.push_back(Row("no button 1", [box] { return box->getButton(1); }).absent());
    }
    return rows;
}

TEST_F(MenuLayout, UpdateNoticeAndExitConfirmationReadAndSitAsTheyShould) {
    struct Case {
        const char* what;
        // Value stored under kIsKorean: 1 for Korean, 0 for English. It changes the update notice
        // but not the exit confirmation.
        int korean;
        bool update;  // else the exit confirmation, opened by back
        int tag;
        std::string message, button0, button1;
    } cases[] = {
        {"update notice, Korean", 1, true, 102, "최신 버전으로 업데이트가 필요해요.", "확인", ""},
        {"update notice, English", 0, true, 102, "Update the app to the latest version.", "Ok", ""},
        {"exit confirmation, Korean", 1, false, 105, "앱을 종료할까요?", "아니요", "종료"},
        {"exit confirmation in English is still Korean", 0, false, 105, "앱을 종료할까요?", "아니요", "종료"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freshState();
        UserDefault::getInstance()->setIntegerForKey(SettingsKey::kIsKorean, c.korean);
        app.host().setVersionCode(3);
        // The exit cases name no version_code, so no update notice stands in the way when back is
        // pressed.
        setReply(c.update ? R"({"status_info": {"active": 1, "version_code": 4}})" : R"({"status_info": {"active": 1}})");
        MainScene* menu = openMenu();
        ASSERT_TRUE(waitForReply(menu));
        if (!c.update) {
            app.keyRelease(KeyCode::BACK);
            app.step();
        }
        // The panel's row expects a scale of 1, which a box still growing would not have.
        app.advance(0.5);  // past any pop-in
        auto* box = dynamic_cast<ToastBox*>(menu->getChildByTag(c.tag));
        ASSERT_NE(box, nullptr);
        layout::check(messageBoxRows(box, c.message, c.button0, c.button1));
        settle();
    }
}

// Every popup of the chain open at once: back closes the events one by one, then the
// promotion, settings, update notice and exit confirmation in that order, then opens
// the exit confirmation.
TEST_F(MenuLayout, BackClosesOpenPopupsInTheirOrderThenOpensTheExitConfirmation) {
    setReply(servertest::readFile(TAVO_DEMO_REPLY));
    MainScene* menu = openMenu();
    ASSERT_TRUE(waitForReply(menu));
    ASSERT_NE(menu->getChildByTag(106), nullptr);
    // Opened in the reverse of the closing order, so child order cannot stand in for it.
    menu->makeFinishPopup();
    // The update notice's own flag would block back; here only its place in the order counts.
    menu->addChild(new ToastBox([](ToastBox*, int) {}, "update", "Ok", "", false), 180, 102);
    // The sender is the real settings button, found by its tag 3, so the handler gets what a tap
    // would give it.
    menu->callbackHeaderButtons(menu->getHeaderMenu()->getChildByTag(3));
    menu->showAppAdPopUp();
    app.step();

    // Listed in the closing order, so after each press the open tags should be what is left at the
    // tail of this list.
    const int tags[] = {106, 103, 100, 102, 105};
    auto openTags = [&] {
        std::vector<int> out;
        for (int t : tags)
            if (menu->getChildByTag(t)) out.push_back(t);
        return out;
    };
    // An empty string means that no event popup is open, which lets the table below use "" once
    // the events are through.
    auto eventShown = [&]() -> std::string {
        auto* e = dynamic_cast<EventAppPopup*>(menu->getChildByTag(106));
        return e ? e->getEventName() : std::string();
    };
    ASSERT_EQ(openTags(), (std::vector<int>{106, 103, 100, 102, 105}));
    EXPECT_EQ(eventShown(), "spring_picnic");
    // The state expected after one press. The first press closes spring_picnic and stamp_book
    // takes its place under the same tag 106, so the tags stay the same and only the name and the
    // count show the step. The event on show still counts as left, hence 1 and then 0. The sixth
    // press closes the exit confirmation and the seventh opens a new one.
    struct Press {
        std::vector<int> open;
        std::string event;
        size_t eventsLeft;
    } presses[] = {
        {{106, 103, 100, 102, 105}, "stamp_book", 1},
        {{103, 100, 102, 105}, "", 0},
        {{100, 102, 105}, "", 0},
        {{102, 105}, "", 0},
        {{105}, "", 0},
        {{}, "", 0},
        {{105}, "", 0},
    };
    int n = 0;
    for (const Press& p : presses) {
        ++n;
        app.keyRelease(KeyCode::BACK);
        app.step();
        EXPECT_EQ(openTags(), p.open) << "after back press " << n;
        EXPECT_EQ(eventShown(), p.event) << "after back press " << n;
        EXPECT_EQ(Util::getInstance()->eventList.size(), p.eventsLeft) << "after back press " << n;
        // Counted over the whole app because a look-up by tag returns a single child and would
        // hide a second promotion under the same tag.
        EXPECT_LE(app.findAllOf<AdAppPopup>().size(), 1u) << "the promotion was shown already";
    }
    // The box left by the last press is checked for type and z order as well, since the table
    // compares tags alone.
    EXPECT_NE(dynamic_cast<ToastBox*>(menu->getChildByTag(105)), nullptr);
    EXPECT_EQ(menu->getChildByTag(105)->getLocalZOrder(), 100);
    // Seven presses of back have only opened and closed popups; none of them may have asked the
    // host to quit.
    EXPECT_TRUE(app.exitRequests().empty());
    settle();
}

}  // namespace
