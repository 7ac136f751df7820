// The message box: panel sizes from the message and the buttons, placement inside the
// panel, shrinking captions, the pop-in, and one press reported then closed.
#include <cmath>

#include "PopupFixture.h"
#include "ToastBox.h"
#include "ToastBoxDelegate.h"
#include "media/Label.h"

using namespace engine;
using popuptest::PopupTest;

namespace {

// The helpers measure text through Label with the box's own font, so the widths expected below
// follow the font's real metrics.
class ToastBoxLayout : public PopupTest {
protected:
    static float textWidth(const std::string& text, float size) {
        Label* l = Label::createWithTTF(text, ToastBox::kFont, size);
        return l ? l->getContentSize().width : 0.f;
    }
    // A message about `points` wide at the box's message size.
    static std::string messageOf(float points) {
        // Grows by whole words, so the result passes `points` by about one " and friends" at most
        // and has spaces where a line can break.
        std::string text = "Tavo";
        while (textWidth(text, 25) < points) text += " and friends";
        return text;
    }
};

TEST_F(ToastBoxLayout, PanelWidthFollowsButtonsAndMessageAndLongMessagesWrapAt600) {
    struct {
        const char* name;
        std::string message, button1;
        float width;
    } rows[] = {
        {"short, one button", "Hi", "", 450},
        {"short, two buttons", "Hi", "No", 512},
        {"900 points wide", messageOf(900), "", 660},
        {"900 points, two buttons", messageOf(900), "No", 660},
    };
    // The 660 rows show the cap: 600 for the wrapped message and 60 more for the panel, the same
    // with one button or two. In the short rows the button count decides, 450 for one and 512 for
    // two.
    for (auto& row : rows) {
        auto* box = new ToastBox(row.message, "OK", row.button1, false);
        show(box);
        Label* message = box->getMessageLabel();
        ASSERT_NE(message, nullptr) << row.name;
        EXPECT_EQ(box->getPanel()->getContentSize().width, row.width) << row.name;
        // The panel adds 131 to an untitled message whatever its line count: a message 30 high
        // gives a panel 161 high.
        EXPECT_EQ(box->getPanel()->getContentSize().height, message->getContentSize().height + 131) << row.name;
        EXPECT_LE(message->getContentSize().width, 600.f) << row.name;
        if (row.width == 660) {
            EXPECT_GT(message->getStringNumLines(), 1) << row.name;
        }
        box->removeFromParent();
    }
}

TEST_F(ToastBoxLayout, MessageTitleAndButtonsSitWhereThePanelSizeSays) {
    auto* plain = new ToastBox("Update the app to the latest version.", "Ok", "", false);
    show(plain);
    Size p = plain->getPanel()->getContentSize();
    Label* m = plain->getMessageLabel();
    EXPECT_EQ(m->getHorizontalAlignment(), TextHAlignment::CENTER);
    // The y loses its fraction: a message 29 high makes a panel 160 high, and 160 - 14.5 - 30 =
    // 115.5 becomes 115.
    EXPECT_EQ(m->getPosition(), Vec2(p.width / 2, std::trunc(p.height - m->getContentSize().height / 2 - 30)));
    EXPECT_EQ(plain->getButton(0)->getPosition(), Vec2(p.width / 2, 50));
    EXPECT_EQ(plain->getButton(1), nullptr);
    EXPECT_EQ(plain->getPanel()->getPosition(), Vec2(512, 307));

    auto* titled = new ToastBox([](ToastBox*, int) {}, "Title", "Two\nlines", "아니요", "종료", false);
    show(titled);
    Size q = titled->getPanel()->getContentSize();
    Label* t = titled->getTitleLabel();
    Label* n = titled->getMessageLabel();
    ASSERT_NE(t, nullptr);
    float th = t->getContentSize().height, mh = n->getContentSize().height;
    // A title adds a fixed 50 to the 131 of the untitled panel, whatever the title's own height.
    EXPECT_EQ(q.height, mh + 181);
    EXPECT_EQ(n->getHorizontalAlignment(), TextHAlignment::LEFT);
    EXPECT_EQ(t->getPosition(), Vec2(q.width / 2, q.height - th - 40));
    // The title pushes the message down by one and a half title heights: with mh 60 and th 30 the
    // panel is 241 high and the message sits at 241 - 30 - 30 - 45 = 136.
    EXPECT_EQ(n->getPosition().y, std::trunc(q.height - mh / 2 - 30 - 1.5f * th));
    float b = titled->getButton(0)->getContentSize().width;
    // Both centres lie half a button plus 50 from the middle, which leaves 100 between the
    // buttons: at a width of 200 the centres are 150 to either side.
    EXPECT_EQ(titled->getButton(0)->getPosition(), Vec2(q.width / 2 - (b / 2 + 50), 50));
    EXPECT_EQ(titled->getButton(1)->getPosition(), Vec2(q.width / 2 + b / 2 + 50, 50));
    EXPECT_EQ(titled->getButton(1)->getTag(), 1);
}

TEST_F(ToastBoxLayout, ALongButtonTextShrinksToTheButtonAShortOneKeeps23) {
    auto* box = new ToastBox("Message", "Ok", "A caption much wider than any button", false);
    show(box);
    Label* shortOne = box->getButtonLabel(0);
    Label* longOne = box->getButtonLabel(1);
    ASSERT_NE(shortOne, nullptr);
    ASSERT_NE(longOne, nullptr);
    EXPECT_EQ(shortOne->getFontSize(), 23.f);
    float room = box->getButton(1)->getContentSize().width - 20;
    float wide = textWidth("A caption much wider than any button", 23);
    // Guards the case itself: a caption that fits would keep size 23 and the shrinking below would
    // go unchecked.
    ASSERT_GT(wide, room);
    // The size shrinks in proportion and is rounded down: room 180 for a text 400 wide gives 23 *
    // 180 / 400 = 10.35, so 10.
    EXPECT_EQ(longOne->getFontSize(), std::floor(23 * room / wide));
    // Two points of slack, as glyph widths need not shrink exactly in step with the font size.
    EXPECT_LE(longOne->getContentSize().width, room + 2);
    EXPECT_EQ(longOne->getPosition(), Vec2(box->getButton(1)->getContentSize().width / 2,
                                           box->getButton(1)->getContentSize().height / 2));
}

TEST_F(ToastBoxLayout, PressedImagesAreFivePercentLargerTheFirstAroundItsCentre) {
    auto* box = new ToastBox("Message", "Yes", "No", false);
    show(box);
    Size s = box->getButton(0)->getContentSize();
    Node* pressed0 = box->getButton(0)->getSelectedImage();
    Node* pressed1 = box->getButton(1)->getSelectedImage();
    EXPECT_FLOAT_EQ(pressed0->getScale(), 1.05f);
    EXPECT_FLOAT_EQ(pressed1->getScale(), 1.05f);
    // Half of the five percent growth goes to either side: an image 200 wide becomes 210 wide and
    // starts at -5.
    EXPECT_FLOAT_EQ(pressed0->getPositionX(), -0.025f * s.width);
    EXPECT_FLOAT_EQ(pressed0->getPositionY(), -0.025f * s.height);
    EXPECT_EQ(pressed1->getPosition(), Vec2(0, 0));
}

TEST_F(ToastBoxLayout, APressReportsItsIndexOnceWithTheClickSoundAndCloses) {
    std::vector<int> pressed;
    auto* box = new ToastBox([&](ToastBox* b, int index) {
        EXPECT_NE(b, nullptr);
        pressed.push_back(index);
    }, "앱을 종료할까요?", "아니요", "종료", false);
    show(box, 100, 105);
    tapNode(box->getButton(1));
    app.step();
    // Comparing the whole list checks the index and the count together; a second report would make
    // it {1, 1}.
    EXPECT_EQ(pressed, std::vector<int>{1});
    EXPECT_EQ(plays("sound/ui_base_2.mp3"), 1u);
    EXPECT_EQ(app.findByTag(105), nullptr);
    EXPECT_EQ(tapsBelow, 0);
}

TEST_F(ToastBoxLayout, TapsOnTheBackdropReachNothingBelow) {
    int presses = 0;
    auto* box = new ToastBox([&](ToastBox*, int) { ++presses; }, "Message", "Ok", "", false);
    show(box);
    // Both points lie near opposite corners, outside even the widest panel, which spans x 182 to
    // 842 when centred at 512.
    app.tap(Vec2(30, 30));
    app.tap(Vec2(1000, 600));
    EXPECT_EQ(tapsBelow, 0);
    EXPECT_EQ(presses, 0);
    EXPECT_NE(box->getParent(), nullptr);
    EXPECT_EQ(plays("sound/ui_base_2.mp3"), 0u);
}

TEST_F(ToastBoxLayout, WithoutACallbackTheDelegateIsToldAndSoundOffKeepsQuiet) {
    struct Recorder : ToastBoxDelegate {
        // Starts at -1 so that a reported index 0 differs from no report at all.
        int index = -1;
        void clickedButtonAtIndex(ToastBox*, int i) override { index = i; }
    } recorder;
    soundOff();
    auto* box = new ToastBox("Message", "Ok", "", false);
    box->setDelegate(&recorder);
    show(box);
    tapNode(box->getButton(0));
    app.step();
    EXPECT_EQ(recorder.index, 0);
    EXPECT_EQ(plays("sound/ui_base_2.mp3"), 0u);
}

TEST_F(ToastBoxLayout, ThePanelPopsInAndTellsTheShownCallbackOnlyWhenAnimated) {
    std::vector<bool> told;
    auto* animated = new ToastBox([&](bool shown) { told.push_back(shown); }, "Message", "Ok", "", true);
    show(animated);
    EXPECT_LT(animated->getPanel()->getScale(), 1.f);
    // Eased back-out from 0.7: about a tenth of the way past its size, told only at its end.
    float peak = 0;
    for (int frame = 0; frame < 12; ++frame) {
        app.step();
        peak = std::max(peak, animated->getPanel()->getScale());
    }
    // The overshoot is a tenth of the 0.3 still to grow, so the peak should be near 1.03, inside
    // these two bounds.
    EXPECT_GT(peak, 1.02f) << "no back-out pop";
    EXPECT_LT(peak, 1.04f);
    EXPECT_TRUE(told.empty());
    app.advance(0.2);
    EXPECT_EQ(told, std::vector<bool>{true});
    EXPECT_EQ(animated->getPanel()->getScale(), 1.f);

    told.clear();
    auto* still = new ToastBox([&](bool shown) { told.push_back(shown); }, "Message", "Ok", "", false);
    show(still);
    EXPECT_FLOAT_EQ(still->getPanel()->getScale(), 1.f);
    // A full second, well beyond the time the animated box took to report, so a late call would
    // show up.
    app.advance(1.0);
    EXPECT_TRUE(told.empty());
}

}  // namespace
