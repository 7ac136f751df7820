// Server texts of any length (an event's button text, a promotion's text): cut to what
// their box can ever show before layout, and no label texture ever larger than the
// largest picture the app holds, so a long text costs what a short one filling the box does.
#include "AdAppPopup.h"
#include "EventAppPopup.h"
#include "HostileServer.h"
#include "media/Image.h"
#include "media/Label.h"
#include "media/Texture2D.h"

using engine::Image;
using engine::Label;

namespace {

const char* const kFont = "common/font/lanuki.ttf";

std::string repeat(const std::string& unit, size_t n) {
    std::string out;
    out.reserve(unit.size() * n);
    for (size_t i = 0; i < n; ++i) out += unit;
    return out;
}

// Width and height of the label's texture; 0 x 0 without one.
std::pair<int, int> textureSize(const Label* l) {
    engine::Texture2D* t = l->getTexture();
    return t ? std::make_pair(t->getPixelsWide(), t->getPixelsHigh()) : std::make_pair(0, 0);
}

class LongTexts : public hostiletest::HostileServer {};

TEST_F(LongTexts, NoLabelTextureIsLargerThanTheLargestPictureWhateverItsText) {
    const int limit = Image::kMaxSide;
    struct Case {
        const char* name;
        std::string text;
        std::function<void(Label*)> setUp;
    };
    const Case cases[] = {
        {"a million letters on one line", repeat("W", 1000000), nullptr},
        {"a hundred thousand lines", repeat("x\n", 100000), nullptr},
        {"one word wrapped in a narrow box", repeat("가", 200000), [](Label* l) { l->setDimensions(300, 0); }},
        {"words wrapped at a maximum width", repeat("word ", 100000), [](Label* l) { l->setMaxLineWidth(500); }},
        {"a box far larger than the texture", "short", [](Label* l) { l->setDimensions(10000, 10000); }},
        {"outlined and shadowed", repeat("W", 100000),
         [](Label* l) {
             l->enableOutline(engine::Color4B::BLACK, 3);
             l->enableShadow(engine::Color4B(0, 0, 0, 128), engine::Size(4, -4), 2);
         }},
    };
    for (const Case& c : cases) {
        Label* l = Label::createWithTTF(c.text, kFont, 32);
        ASSERT_NE(l, nullptr);
        if (c.setUp) c.setUp(l);
        auto [w, h] = textureSize(l);
        EXPECT_GT(w, 0) << c.name;
        EXPECT_LE(w, limit) << c.name;
        EXPECT_LE(h, limit) << c.name;
        EXPECT_LE(l->getStringNumLines(), limit / static_cast<int>(l->getLineHeight()) + 1) << c.name;
        EXPECT_EQ(l->getString(), c.text) << "the label keeps its text; only what it draws is bounded";
    }
    // A short text is laid out as it always was.
    Label* go = Label::createWithTTF("Go", kFont, 32);
    EXPECT_EQ(textureSize(go).first, static_cast<int>(go->getContentSize().width));
    EXPECT_EQ(go->getStringNumLines(), 1);
}

TEST_F(LongTexts, AServerButtonTextOrPromotionTextIsCutToWhatItsBoxCanShow) {
    const std::string buttonText = repeat("가", 20000);
    const std::string promotionText = repeat("W", 1000000);
    setReply(R"({"time":10,"popup_period":0,"status_info":{"active":1},"event_info":)" +
             eventsNaming({"${base}/img/event_spring.png"}, buttonText) +
             R"(,"popup_list":[{"package":"org.p","img_url":"${base}/img/","img":"popup_colors.png","img_text":")" +
             promotionText + R"("}]})");
    MainScene* menu = openMenu();
    ASSERT_NE(menu, nullptr);
    auto* event = dynamic_cast<EventAppPopup*>(menu->getChildByTag(106));
    ASSERT_NE(event, nullptr);
    Label* caption = event->getCaption();
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->getString(), repeat("가", static_cast<size_t>(EventAppPopup::kCaptionMaxWidth)));
    EXPECT_NEAR(caption->getContentSize().width * caption->getScale(), EventAppPopup::kCaptionMaxWidth, 0.01);
    // No more than the same caption of a text that just fills the box.
    Label* filling = Label::createWithTTF(caption->getString(), kFont, 23);
    EXPECT_EQ(textureSize(caption), textureSize(filling));

    app.advance(0.5);
    app.tap(AppDriver::worldCentre(event->getMenu()->getChildByTag(EventAppPopup::kCloseTag)));
    app.step();
    auto* promotion = dynamic_cast<AdAppPopup*>(menu->getChildByTag(103));
    ASSERT_NE(promotion, nullptr);
    Label* text = promotion->getTextLabel();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->getString(), repeat("W", static_cast<size_t>(AdAppPopup::kTextMaxWidth)));
    auto [w, h] = textureSize(text);
    EXPECT_LE(w, Image::kMaxSide);
    EXPECT_LE(h, Image::kMaxSide);
    EXPECT_LE(text->getContentSize().width * text->getScale(), AdAppPopup::kTextMaxWidth + 0.01);
    settle();
}

}  // namespace
