// The one-button notices and the settings popup: texts by language, layout, the confirm
// and close buttons, sounds, and touches that never reach the scene below.
#include "CommonPopup.h"
#include "OptionPopup.h"
#include "PopupFixture.h"
#include "media/Label.h"
#include "media/Sprite.h"

using namespace engine;
using popuptest::PopupTest;

namespace {

// Gathers the labels in the order enumerateDescendants visits them. The layout test indexes the
// result and textsOf compares it as a list, so that visiting order is part of what these tests
// check.
std::vector<Label*> labelsOf(Node* root) {
    std::vector<Label*> out;
    root->enumerateDescendants([&](Node* n) {
        if (auto* l = dynamic_cast<Label*>(n)) out.push_back(l);
    });
    return out;
}

std::vector<std::string> textsOf(Node* root) {
    std::vector<std::string> out;
    for (Label* l : labelsOf(root)) out.push_back(l->getString());
    return out;
}

class CommonPopupNotice : public PopupTest {};

// Each row builds one notice under one language and compares its whole list of texts. A missing,
// extra or reordered label therefore fails just as a wrong wording does.
TEST_F(CommonPopupNotice, TextsFollowTheLanguageWithTheNetworkErrorCaptionAlwaysKorean) {
    struct {
        CommonPopup::E_POPUP type;
        int korean;
        // A type without a second line lists two strings, so the caption is then the second entry
        // and not the third.
        std::vector<std::string> texts;  // message, second line, caption
    } rows[] = {
        {CommonPopup::NETWORK_ERROR, 1, {"네트워크 연결이 불안정해요.\n앱을 재실행해 주세요.", "확인"}},
        {CommonPopup::NETWORK_ERROR, 0, {"Something went wrong.\nPlease try again.", "확인"}},
        {CommonPopup::MAINTENANCE, 1, {"서비스 점검 중이에요.", "(점검 일시 : 2021/02/03))", "확인"}},
        {CommonPopup::MAINTENANCE, 0, {"The app is current under\nmaintenance.", "(점검 일시 : 2021/02/03))", "OK"}},
        {CommonPopup::RPC_EXCEPTION, 0, {"Something went wrong.\nPlease try again.", "OK"}},
        {CommonPopup::RPC_EXCEPTION, 1, {"에러가 발생했어요.\n앱을 재실행해 주세요.", "확인"}},
    };
    for (auto& row : rows) {
        // The language is stored before the popup is constructed, so each notice is built under
        // its own row's setting and not the Korean default of SetUp.
        UserDefault::getInstance()->setIntegerForKey(SettingsKey::kIsKorean, row.korean);
        auto* popup = new CommonPopup(row.type, nullptr);
        show(popup);
        EXPECT_EQ(textsOf(popup), row.texts) << row.type << " korean " << row.korean;
        // The notice leaves the scene before the next row, since show() gives them the same tag
        // 50.
        popup->removeFromParent();
    }
}

TEST_F(CommonPopupNotice, LayoutPlacesIconMessageAndButtonOnTheBackground) {
    auto* popup = new CommonPopup(CommonPopup::MAINTENANCE, nullptr);
    show(popup, 180);
    Sprite* bg = popup->getBackground();
    ASSERT_NE(bg, nullptr);
    EXPECT_EQ(bg->getTag(), 1);
    // The centre of the 1024 by 614 window.
    EXPECT_EQ(bg->getPosition(), Vec2(512, 307));
    EXPECT_EQ(popup->getChildByTag(0), bg->getParent()) << "the dim layer holds the background";
    // Labels and button are placed in the background's own space, so half its width is the
    // horizontal middle for them wherever the background stands in the window.
    float cx = bg->getContentSize().width / 2;
    std::vector<Label*> labels = labelsOf(popup);
    // Stops the test here on a wrong count, because the lines below index the list up to 2.
    ASSERT_EQ(labels.size(), 3u);
    EXPECT_EQ(labels[0]->getPosition(), Vec2(cx, 187));
    EXPECT_EQ(labels[0]->getFontSize(), 26.f);
    EXPECT_EQ(labels[0]->getTextColor(), Color4B(73, 42, 21, 255));
    EXPECT_EQ(labels[1]->getPosition(), Vec2(cx, 150));
    EXPECT_EQ(labels[1]->getFontSize(), 22.f);
    EXPECT_EQ(labels[2]->getFontSize(), 23.f);
    EXPECT_EQ(labels[2]->getTextColor(), Color4B::WHITE);
    Node* button = popup->getMenu()->getChildByTag(CommonPopup::kConfirmTag);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->getPosition(), Vec2(cx, 73));
}

// Covers both ways to confirm: with a callback, which gets a single 0, and with a null one. The
// notice has to go in both cases.
TEST_F(CommonPopupNotice, ConfirmTellsZeroOnceWithTheClickAndRemovesTheNotice) {
    std::vector<int> told;
    auto* popup = new CommonPopup(CommonPopup::NETWORK_ERROR, [&](int v) { told.push_back(v); });
    show(popup, 190, 190);
    // A point near the window's corner, clear of the notice. The full-window button underneath
    // would count the tap if it got through.
    app.tap(Vec2(40, 40));
    EXPECT_EQ(tapsBelow, 0) << "touches outside the notice are swallowed";
    EXPECT_TRUE(told.empty());
    tapNode(popup->getMenu()->getChildByTag(CommonPopup::kConfirmTag));
    app.step();
    // Comparing the whole vector catches a second call as well as a wrong value.
    EXPECT_EQ(told, std::vector<int>{0});
    EXPECT_EQ(app.findByTag(190), nullptr);
    EXPECT_EQ(plays("sound/ui_base_2.mp3"), 1u);

    auto* silent = new CommonPopup(CommonPopup::MAINTENANCE, nullptr);
    show(silent, 180, 60);
    tapNode(silent->getMenu()->getChildByTag(CommonPopup::kConfirmTag));
    app.step();
    EXPECT_EQ(app.findByTag(60), nullptr) << "without a callback it only closes";
}

TEST_F(CommonPopupNotice, AnUnknownTypeBuildsNothing) {
    // The value 7 matches none of the types tested above. The popup is still added to the scene,
    // so an empty one must also get through a frame.
    auto* popup = new CommonPopup(static_cast<CommonPopup::E_POPUP>(7), nullptr);
    show(popup);
    EXPECT_EQ(popup->getChildrenCount(), 0u);
}

class OptionPopupButtons : public PopupTest {};

// The callback receives the tag of the pressed button, here 2, and the popup stays open for
// further use. Closing is left to the other button.
TEST_F(OptionPopupButtons, OneCaptionedPrivacyButtonThatReportsTwoAndKeepsThePopup) {
    std::vector<int> told;
    auto* popup = new OptionPopup(OptionPopup::SETTINGS, [&](int tag) { told.push_back(tag); });
    show(popup, 180, 100);
    Menu* menu = popup->getMenu();
    ASSERT_EQ(menu->getChildrenCount(), 2u);
    Node* privacy = menu->getChildByTag(OptionPopup::kPrivacyTag);
    Node* close = menu->getChildByTag(OptionPopup::kCloseTag);
    ASSERT_NE(privacy, nullptr);
    ASSERT_NE(close, nullptr);
    Size bg = popup->getBackground()->getContentSize();
    EXPECT_EQ(privacy->getPosition(), Vec2(351, 99));
    EXPECT_EQ(close->getPosition(), Vec2(bg.width - 14, bg.height - 14));
    // The whole popup holds this single text, so a caption for another button would show up here.
    EXPECT_EQ(textsOf(popup), std::vector<std::string>{"개인정보방침"});

    tapNode(privacy);
    EXPECT_EQ(told, std::vector<int>{2});
    EXPECT_NE(app.findByTag(100), nullptr) << "the popup stays";
    EXPECT_EQ(plays("sound/ui_base_2.mp3"), 1u);
    app.tap(Vec2(20, 20));
    EXPECT_EQ(tapsBelow, 0);
}

// Closing is not reported: the callback hears about the privacy button alone. The popup is built
// in English here, which also covers the other caption.
TEST_F(OptionPopupButtons, CloseWithSoundOffRemovesSilentlyWithoutAReport) {
    UserDefault::getInstance()->setIntegerForKey(SettingsKey::kIsKorean, 0);
    soundOff();
    int told = 0;
    auto* popup = new OptionPopup(OptionPopup::SETTINGS, [&](int) { ++told; });
    show(popup, 180, 100);
    EXPECT_EQ(textsOf(popup), std::vector<std::string>{"Privacy Policy"});
    tapNode(popup->getMenu()->getChildByTag(OptionPopup::kCloseTag));
    app.step();
    EXPECT_EQ(app.findByTag(100), nullptr);
    // The counter is read after the frame that follows the tap, so a late report would be caught
    // too.
    EXPECT_EQ(told, 0);
    EXPECT_EQ(plays("sound/ui_base_2.mp3"), 0u);
}

// A null callback must be tolerated when the button is pressed, and the press must not close the
// popup either.
TEST_F(OptionPopupButtons, NoCallbackMeansThePrivacyButtonDoesNothing) {
    auto* popup = new OptionPopup(OptionPopup::SETTINGS, nullptr);
    show(popup, 180, 100);
    tapNode(popup->getMenu()->getChildByTag(OptionPopup::kPrivacyTag));
    app.step();
    EXPECT_NE(app.findByTag(100), nullptr);
}

}  // namespace

namespace {
// A real callback is passed, so the popup stays empty because of the category and not for want of
// a listener.
TEST_F(OptionPopupButtons, AnUnknownCategoryBuildsNothing) {
    auto* popup = new OptionPopup(static_cast<OptionPopup::E_CATEGORY>(3), [](int) {});
    show(popup);
    EXPECT_EQ(popup->getChildrenCount(), 0u);
}
}  // namespace
