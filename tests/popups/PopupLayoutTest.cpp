// The popups' insides where a person sees them, in design space: the dim layer, the
// background or picture in the window centre, and every button, icon and text placed on
// it, with their tags, z orders, anchors, scales and texts.
#include "AdAppPopup.h"
#include "CommonPopup.h"
#include "EventAppPopup.h"
#include "LayoutRows.h"
#include "OptionPopup.h"
#include "PopupFixture.h"
#include "media/Label.h"
#include "media/Sprite.h"

using namespace engine;
using layout::Row;
using popuptest::PopupTest;

namespace {

// Compares the settings, notice, promotion and event popups with tables of expected rows, one row
// for each part, on a window of 1024 by 614. A test sets the language or the list entry, creates
// the popup, shows it at the origin and hands its rows to layout::check. Rows hold lambdas that
// look their node up when called, so a table can be written before or after the popup is on the
// scene. Expected places are worked out from the sizes of the image files, as the panel's lower
// left corner plus an offset on the panel.
constexpr float W = 1024, H = 614;
const char* const kFont = "common/font/lanuki.ttf";
const Color4B kBrown(72, 42, 20, 255);
const Color4B kDim(0, 0, 0, 100);

// The helpers rely on one tree shape: the dim layer is the popup's child with tag 0, the panel is
// the dim layer's child with tag 1, and the button menu is a child of the panel. A popup built
// differently makes the lookups return null.
class PopupLayout : public PopupTest {
protected:
    // Placed as the main menu places its popups.
    void showAtOrigin(Node* popup, int tag) {
        // With anchor and position at zero the popup's own coordinates equal the window's, which
        // lets the rows state places in design space.
        popup->setAnchorPoint(Vec2(0, 0));
        popup->setPosition(Vec2(0, 0));
        show(popup, 180, tag);
    }
    // Measures a text by building a label of its own with the popups' font, unscaled and without a
    // width limit. If the label can't be made the size is empty, and the width checks that open
    // the picture tests then fail.
    static Size textSize(const std::string& text, float size) {
        Label* l = Label::createWithTTF(text, kFont, size, Size::ZERO, TextHAlignment::CENTER);
        return l ? l->getContentSize() : Size();
    }
    static float textWidth(const std::string& text, float size) { return textSize(text, size).width; }
    // The eight full-window blockers inside the dim layer.
    static int blockers(Node* dim) {
        int n = 0;
        if (!dim) return n;
        for (Node* c : dim->getChildren()) {
            auto* m = dynamic_cast<Menu*>(c);
            // The child count is tested before front() is called further down, since front() on an
            // empty list is undefined. The button menu does not count, as it sits on the panel and
            // not directly in the dim layer.
            if (!m || m->getChildrenCount() != 1 || m->getLocalZOrder() != 0) continue;
            Rect b = layout::worldBox(m->getChildren().front());
            if (b.origin == Vec2(0, 0) && b.size == Size(W, H)) ++n;
        }
        return n;
    }
    // Returns the first menu among the panel's children. The menu has no tag to search for, so a
    // second menu added to a panel ahead of it would be picked up instead.
    static Node* menuOn(Node* panel) {
        if (!panel) return nullptr;
        for (Node* c : panel->getChildren())
            if (dynamic_cast<Menu*>(c)) return c;
        return nullptr;
    }
    // A null parent gives null, so nested calls such as byTag(byTag(popup, 0), 1) can run on a
    // popup that built nothing.
    static Node* byTag(Node* parent, int tag) { return parent ? parent->getChildByTag(tag) : nullptr; }
    // The dim layer and the panel centred on it: every popup starts with these.
    static std::vector<Row> frameRows(Node* popup, const std::string& panelImage, const Size& panel, float scale) {
        // The panel's anchor is its middle, so scale changes its expected size but not its place:
        // an image 600 wide at scale 0.3 is expected 180 wide, still centred on 512.
        return {
            Row("dim layer", [=] { return byTag(popup, 0); }).box(0, 0, W, H).tag(0).colour(kDim),
            Row("panel", [=] { return byTag(byTag(popup, 0), 1); })
                .at(W / 2, H / 2).size(panel.width * scale, panel.height * scale).anchor(0.5f, 0.5f).scale(scale)
                .z(1).tag(1).image(panelImage),
        };
    }
};

TEST_F(PopupLayout, SettingsPopupPlacesItsButtonsOnTheBackground) {
    const std::string folder = "common/img/popup/option/";
    struct {
        int korean;
        const char* caption;
    } cases[] = {{1, "개인정보방침"}, {0, "Privacy Policy"}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.caption);
        // Must come before the popup is created; the fixture's set-up has left the setting on
        // Korean.
        UserDefault::getInstance()->setIntegerForKey(SettingsKey::kIsKorean, c.korean);
        auto* popup = new OptionPopup(OptionPopup::SETTINGS, [](int) {});
        showAtOrigin(popup, 100);
        Size bg = layout::imageSize(folder + "popup_back_4.png");
        // The panel's lower left corner in the window. For a panel 600 wide, o.x would be 512 -
        // 300 = 212, and a part at 351 on the panel would be expected at 563.
        Vec2 o(W / 2 - bg.width / 2, H / 2 - bg.height / 2);
        Node* back = byTag(byTag(popup, 0), 1);
        Node* menu = menuOn(back);
        std::vector<Row> rows = frameRows(popup, folder + "popup_back_4.png", bg, 1);
        // The menu covers exactly the panel, so a button's position in the menu is also its
        // position on the panel, and o can be added to either. The caption shares its button's
        // centre, (351, 99), because it is looked up inside the button and centred on it.
        rows.insert(rows.end(), {
            Row("button menu", [=] { return menu; }).box(o, bg).anchor(0, 0).z(4),
            Row("close button", [=] { return byTag(menu, 100); })
                .at(o + Vec2(bg.width - 14, bg.height - 14)).anchor(0.5f, 0.5f).tag(100)
                .size(layout::imageSize(folder + "button_close.png")).image(folder + "button_close.png"),
            Row("privacy icon", [=] { return layout::childShowing(back, folder + "icon_setup_privacy.png"); })
                .at(o + Vec2(351, 203)).anchor(0.5f, 0.5f).z(2).size(layout::imageSize(folder + "icon_setup_privacy.png")),
            Row("privacy button", [=] { return byTag(menu, 2); })
                .at(o + Vec2(351, 99)).anchor(0.5f, 0.5f).tag(2).size(layout::imageSize(folder + "button.png"))
                .image(folder + "button.png"),
            Row("privacy caption", [=] { return layout::labelReading(byTag(menu, 2), c.caption); })
                .at(o + Vec2(351, 99)).anchor(0.5f, 0.5f).fontSize(22).font(kFont).colour(kBrown),
        });
        layout::check(rows);
        EXPECT_EQ(blockers(byTag(popup, 0)), 8);
        EXPECT_EQ(menu ? menu->getChildrenCount() : 0u, 2u) << "the privacy button and close, nothing else";
        // Taken off the scene before the next language's popup is added under the same tag.
        popup->removeFromParent();
    }
}

TEST_F(PopupLayout, NoticesPlaceIconMessageAndButtonOnTheBackground) {
    // One notice in one language. iconY and messageY are heights above the panel's lower edge, and
    // an empty secondLine means that no second text is expected.
    struct Case {
        const char* what;
        CommonPopup::E_POPUP type;
        int korean;
        std::string folder, icon;
        float iconY;
        std::string message;
        float messageY;
        std::string secondLine;
        std::string caption;
    } cases[] = {
        {"network error, Korean", CommonPopup::NETWORK_ERROR, 1, "common/img/popup/network/", "icon_wifi.png", 285,
         "네트워크 연결이 불안정해요.\n앱을 재실행해 주세요.", 173, "", "확인"},
        {"network error, English", CommonPopup::NETWORK_ERROR, 0, "common/img/popup/network/", "icon_wifi.png", 285,
         "Something went wrong.\nPlease try again.", 173, "", "확인"},
        {"maintenance, Korean", CommonPopup::MAINTENANCE, 1, "common/img/popup/maintenance/", "icon_maintenance.png",
         291, "서비스 점검 중이에요.", 187, "(점검 일시 : 2021/02/03))", "확인"},
        {"maintenance, English", CommonPopup::MAINTENANCE, 0, "common/img/popup/maintenance/", "icon_maintenance.png",
         291, "The app is current under\nmaintenance.", 187, "(점검 일시 : 2021/02/03))", "OK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UserDefault::getInstance()->setIntegerForKey(SettingsKey::kIsKorean, c.korean);
        // No callback is passed, as this test looks at places only and doesn't tap the confirm
        // button.
        auto* popup = new CommonPopup(c.type, nullptr);
        showAtOrigin(popup, 190);
        Size bg = layout::imageSize(c.folder + "popup_back_3.png");
        Vec2 o(W / 2 - bg.width / 2, H / 2 - bg.height / 2);
        float cx = bg.width / 2;
        Node* back = byTag(byTag(popup, 0), 1);
        Node* menu = menuOn(back);
        // Close to kBrown but not equal to it: 73 and 21 here against 72 and 20 there. Using one
        // constant for both would make the colour checks fail.
        const Color4B text(73, 42, 21, 255);
        std::vector<Row> rows = frameRows(popup, c.folder + "popup_back_3.png", bg, 1);
        rows.insert(rows.end(), {
            Row("icon", [=] { return layout::childShowing(back, c.folder + c.icon); })
                .at(o + Vec2(cx, c.iconY)).anchor(0.5f, 0.5f).size(layout::imageSize(c.folder + c.icon)),
            Row("message", [=] { return layout::labelReading(back, c.message); })
                .at(o + Vec2(cx, c.messageY)).anchor(0.5f, 0.5f).fontSize(26).font(kFont).colour(text),
            Row("button menu", [=] { return menu; }).box(o, bg).anchor(0, 0).z(4),
            Row("confirm button", [=] { return byTag(menu, 100); })
                .at(o + Vec2(cx, 73)).anchor(0.5f, 0.5f).tag(100).size(layout::imageSize(c.folder + "button.png"))
                .image(c.folder + "button.png"),
            Row("caption", [=] { return layout::labelReading(byTag(menu, 100), c.caption); })
                .at(o + Vec2(cx, 73)).anchor(0.5f, 0.5f).fontSize(23).font(kFont).colour(Color4B::WHITE),
        });
        // Only the maintenance notices have this line. Its row is added separately, because a row
        // for an empty text would look for a label that isn't there.
        if (!c.secondLine.empty())
            rows.push_back(Row("second line", [=] { return layout::labelReading(back, c.secondLine); })
                               .at(o + Vec2(cx, 150)).anchor(0.5f, 0.5f).fontSize(22).font(kFont).colour(text));
        layout::check(rows);
        EXPECT_EQ(blockers(byTag(popup, 0)), 8);
        popup->removeFromParent();
    }
}

// Shared ground for the promotion and event popups, which have the same frame, close button and
// wide button and differ in picture, captions and the promotion's extra text.
class PicturePopupLayout : public PopupLayout {
protected:
    void SetUp() override {
        PopupLayout::SetUp();
        putPicture("ev.png");
        putPicture("promo.png");
        picture = layout::imageSize(app.writableFolder() + "promo.png");
        // An empty size would turn the expected places below into nonsense, so the test stops
        // here. Both files are copies of one picture, and the next check confirms that one stored
        // size can serve both popups.
        ASSERT_GT(picture.width, 0.f);
        ASSERT_EQ(layout::imageSize(app.writableFolder() + "ev.png"), picture);
    }
    // Built at 0.3 of its size, centred, the picture pops in to full size in 0.3 s, eased
    // back-out: past its size before it settles, seen on every frame of the pop.
    void showPoppingIn(Node* popup, int tag, const std::string& file) {
        // Checked before the popup is on the scene: the constructor alone must have put the
        // picture in place at 0.3 of its size.
        layout::check(frameRows(popup, app.writableFolder() + file, picture, 0.3f));
        showAtOrigin(popup, tag);
        Node* pic = byTag(byTag(popup, 0), 1);
        ASSERT_NE(pic, nullptr);
        float peak = 0;
        // Single frames are needed because the overshoot is gone by the end; looking only at the
        // settled scale would miss it. The 24 frames must outlast the pop, or the final check for
        // 1 fails.
        for (int frame = 0; frame < 24; ++frame) {
            app.step();
            peak = std::max(peak, pic->getScale());
        }
        // The usual back-out curve overshoots by about a tenth of the way travelled. From 0.3 to 1
        // that is 0.7, so the peak is near 1.07, between the two limits; an easing without
        // overshoot would peak at 1.
        EXPECT_GT(peak, 1.05f) << "no back-out pop";
        EXPECT_LT(peak, 1.1f);
        EXPECT_EQ(pic->getScale(), 1.f);
    }
    // The close button in the picture's top right corner, the wide button hanging below
    // its lower edge with its caption centred on it.
    std::vector<Row> buttonRows(Node* popup, const std::string& file, int wideTag, const std::string& caption,
                                float captionScale) {
        const std::string folder = "common/img/popup/adpopup/";
        Vec2 o(W / 2 - picture.width / 2, H / 2 - picture.height / 2);
        Node* pic = byTag(byTag(popup, 0), 1);
        Node* menu = menuOn(pic);
        Size button = layout::imageSize(folder + "button.png");
        // Measured at scale 1 and multiplied by captionScale in the caption row. Shrinking to fit
        // is even in both directions, so the expected height drops together with the width.
        Size captionSize = textSize(caption, 23);
        // Scale 1 is right only once the pop has ended, so showPoppingIn has to run before these
        // rows are checked.
        std::vector<Row> rows = frameRows(popup, app.writableFolder() + file, picture, 1);
        // The wide button's centre lies 5 below the picture's lower edge, so it reaches outside
        // the menu's box. The menu itself still has to match the picture's size.
        rows.insert(rows.end(), {
            Row("button menu", [=] { return menu; }).box(o, picture).anchor(0, 0).z(2),
            Row("close button", [=] { return byTag(menu, 100); })
                .at(o + Vec2(picture.width - 20, picture.height - 20)).anchor(0.5f, 0.5f).tag(100)
                .size(layout::imageSize(folder + "button_close.png")).image(folder + "button_close.png"),
            Row("wide button", [=] { return byTag(menu, wideTag); })
                .at(o + Vec2(picture.width * 0.5f, -5)).anchor(0.5f, 0.5f).tag(wideTag).size(button)
                .image(folder + "button.png"),
            Row("caption", [=] { return layout::labelReading(byTag(menu, wideTag), caption); })
                .at(o + Vec2(picture.width * 0.5f, -5)).anchor(0.5f, 0.5f).fontSize(23).font(kFont).colour(kBrown)
                .scale(captionScale).size(captionSize.width * captionScale, captionSize.height * captionScale),
        });
        return rows;
    }
    // The unscaled size of the picture file, set once in SetUp and read by both helpers and the
    // promotion test.
    Size picture;
};

TEST_F(PicturePopupLayout, PromotionPlacesItsButtonsAndTextOnThePicture) {
    const std::string longText = "A very long promotion text that runs far past the width of the picture it sits on";
    // Guards the test itself: if another font or text made this fit in 664, the shrinking would no
    // longer be exercised.
    ASSERT_GT(textWidth(longText, 32), 664.f);
    struct {
        int korean;
        std::string text, store;
    } cases[] = {{1, "짧은 글", "앱스토어 가기"}, {0, longText, "Go to Store"}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.store);
        UserDefault::getInstance()->setIntegerForKey(SettingsKey::kIsKorean, c.korean);
        PopupInfo entry;
        entry.package = "p";
        entry.img_text = c.text;
        entry.img_url = "http://127.0.0.1:1/img/";
        entry.img = "promo.png";
        // Replaces the list rather than adding to it. With a single entry the rotation comes back
        // to it, so the second pass shows its own text and not the one from the first.
        Util::getInstance()->popupList = {entry};
        auto* popup = new AdAppPopup();
        showPoppingIn(popup, 103, "promo.png");
        float w = textWidth(c.text, 32);
        // Shrinks only: a text 830 wide gets 664 / 830 = 0.8, while one 300 wide keeps 1.
        float scale = w > 664 ? 664 / w : 1;
        Vec2 o(W / 2 - picture.width / 2, H / 2 - picture.height / 2);
        Node* pic = byTag(byTag(popup, 0), 1);
        std::vector<Row> rows = buttonRows(popup, "promo.png", 10, c.store, 1);
        // The entry text is a child of the picture itself, not of the menu, so it is looked up
        // from pic.
        rows.push_back(Row("entry text", [=] { return layout::labelReading(pic, c.text); })
                           .at(o + Vec2(picture.width * 0.5f, 396)).anchor(0.5f, 0.5f).scale(scale)
                           .fontSize(32).font(kFont).colour(Color4B::WHITE));
        layout::check(rows);
        Label* text = layout::labelReading(pic, c.text);
        ASSERT_NE(text, nullptr);
        // The box in the window includes the scale of the picture above the label, so this also
        // fails if the picture has not settled at full size.
        EXPECT_NEAR(layout::worldBox(text).size.width, std::min(w, 664.f), 0.05);
        EXPECT_EQ(blockers(byTag(popup, 0)), 8);
        popup->removeFromParent();
        app.step();
    }
}

TEST_F(PicturePopupLayout, EventPlacesItsButtonsOnThePictureAndFitsItsCaption) {
    const std::string longCaption = "A caption far wider than the event button allows";
    // The long caption has to exceed the button's limit of 124, or both passes would test the same
    // unscaled case.
    ASSERT_GT(textWidth(longCaption, 23), 124.f);
    for (const std::string& caption : {std::string("Go"), longCaption}) {
        SCOPED_TRACE(caption);
        EventInfo e;
        e.tbl_key = "summer";
        e.event_name = "summer_fun";
        e.img_url = "http://127.0.0.1:1/img/ev.png";
        e.btn_text = caption;
        Util::getInstance()->eventList = {e};
        auto* popup = new EventAppPopup([] {});
        showPoppingIn(popup, 106, "ev.png");
        float w = textWidth(caption, 23);
        // A caption 310 wide would get 124 / 310 = 0.4. The wide button has tag 10 here as in the
        // promotion popup, which lets both share buttonRows.
        layout::check(buttonRows(popup, "ev.png", 10, caption, w > 124 ? 124 / w : 1));
        EXPECT_EQ(blockers(byTag(popup, 0)), 8);
        popup->removeFromParent();
        app.step();
    }
}

}  // namespace
