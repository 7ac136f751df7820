// Labels are as big as their text in the real font: they grow with it, wrap at their
// maximum width, keep fixed dimensions, and draw outline and shadow where expected.
#include "MediaFixture.h"

using namespace engine;
using namespace mediatest;

namespace {

// Measures labels set in a real font and inspects the pixels they produce. Most tests compare
// content sizes before and after a change of text, width limit, spacing or effect; inkOf then
// finds where the glyphs lie in the label's own texture, whose rows count down from the top. Where
// the final look matters, the label is added to the scene and read back from a rendered frame, in
// design coordinates whose y runs up.
class LabelLayout : public MediaFixture {
protected:
    // EXPECT is used because gtest's ASSERT macros only work in functions returning void. A null
    // label is therefore reported but still returned.
    Label* label(const std::string& text, float size = 24) {
        Label* l = Label::createWithTTF(text, kFont, size);
        EXPECT_NE(l, nullptr);
        return l;
    }
    // Columns and rows of the label's texture that hold any ink.
    struct Ink {
        // The start values are out of reach on purpose: the first inked pixel replaces all four,
        // and a maxX still at -1 means that no ink was found.
        int minX = 1 << 30, maxX = -1, minY = 1 << 30, maxY = -1;
    };
    // The default threshold of 128 ignores the faint rim of smoothed glyphs; callers pass 255 to
    // count solid ink only.
    static Ink inkOf(const Label* l, uint8_t minAlpha = 128) {
        Ink ink;
        const Image* img = l->getTexture()->getImage();
        for (int y = 0; y < img->height(); ++y)
            for (int x = 0; x < img->width(); ++x)
                if (img->pixel(x, y).a >= minAlpha) {
                    ink.minX = std::min(ink.minX, x);
                    ink.maxX = std::max(ink.maxX, x);
                    ink.minY = std::min(ink.minY, y);
                    ink.maxY = std::max(ink.maxY, y);
                }
        return ink;
    }
};

TEST_F(LabelLayout, GrowsWithItsTextByTheFontsOwnWidths) {
    float w1 = label("m")->getContentSize().width;
    float w4 = label("mmmm")->getContentSize().width;
    float w8 = label("mmmmmmmm")->getContentSize().width;
    EXPECT_GT(w1, 5.f);
    EXPECT_NEAR(w4, 4 * w1, 2.f);
    EXPECT_NEAR(w8, 8 * w1, 2.f);
    // Proportional glyphs: as many letters, very different widths.
    EXPECT_LT(label("iiiiiiii")->getContentSize().width * 2, label("WWWWWWWW")->getContentSize().width);
    // Bigger type, bigger label.
    EXPECT_GT(label("mmmm", 48)->getContentSize().width, 1.8f * w4);
    Label* l = label("m");
    l->setString("mmmm");
    // setString must measure again, ending at the same width as a label created with that text.
    EXPECT_FLOAT_EQ(l->getContentSize().width, w4);
    // The ink fills the measured box.
    Ink ink = inkOf(l);
    EXPECT_LE(ink.maxX, static_cast<int>(w4));
    // The 6 pixels leave room for the blank margins at both sides of the outer letters.
    EXPECT_GE(ink.maxX - ink.minX, static_cast<int>(w4) - 6);
}

// A font file is megabytes: every size open from it reads the same copy of its bytes.
TEST_F(LabelLayout, SizesOfOneFontShareOneCopyOfItsFile) {
    // The cache is shared between labels, so it is emptied first to make the byte counts below
    // start from zero.
    Label::purgeFontCache();
    EXPECT_EQ(Label::fontBytesHeld(), 0u);
    std::vector<uint8_t> file;
    ASSERT_TRUE(FileUtils::getInstance()->readFile(FileUtils::getInstance()->fullPathForFilename(kFont), file));
    float previous = 0;
    for (float size : {12.f, 20.f, 24.f, 38.f, 48.f}) {
        SCOPED_TRACE(size);
        const float height = label("m", size)->getContentSize().height;
        EXPECT_GT(height, previous);
        previous = height;
        // The total must stay at one file's size as sizes are added; a copy per size would already
        // double it on the second pass.
        EXPECT_EQ(Label::fontBytesHeld(), file.size());
    }
    Label::purgeFontCache();
    EXPECT_EQ(Label::fontBytesHeld(), 0u);
    // After the purge the font must load again on demand.
    EXPECT_GT(label("m", 20)->getContentSize().width, 5.f);
}

TEST_F(LabelLayout, WrapsAtTheMaximumLineWidth) {
    std::string text;
    Label* l = label("");
    // Grows the text until it measures at least 900, whatever the font's widths. It stops less
    // than one "word " beyond that, so a limit of 600 yields two lines.
    while (l->getContentSize().width < 900) {
        text += "word ";
        l->setString(text + "end");
    }
    const float oneLineHeight = l->getContentSize().height;
    EXPECT_EQ(l->getStringNumLines(), 1);
    EXPECT_GE(l->getContentSize().width, 900.f);

    l->setMaxLineWidth(600);
    EXPECT_EQ(l->getStringNumLines(), 2);
    EXPECT_LE(l->getContentSize().width, 600.f);
    // Lines are filled as far as words fit, so the longest falls short of 600 by no more than
    // about a word.
    EXPECT_GT(l->getContentSize().width, 500.f);
    // A second line adds one line height, not another full label height.
    EXPECT_NEAR(l->getContentSize().height, oneLineHeight + l->getLineHeight(), 1.f);
    // Ink on both lines.
    Ink ink = inkOf(l);
    EXPECT_LT(ink.minY, static_cast<int>(l->getLineHeight()));
    EXPECT_GT(ink.maxY, static_cast<int>(l->getLineHeight()));

    // A single word longer than the limit breaks between letters rather than overflowing.
    Label* word = label(std::string(60, 'm'));
    word->setMaxLineWidth(300);
    EXPECT_LE(word->getContentSize().width, 300.f);
    EXPECT_GE(word->getStringNumLines(), 2);
}

TEST_F(LabelLayout, LineBreaksStartNewLines) {
    Label* one = label("top");
    Label* two = label("top\nbottom");
    Label* three = label("a\n\nb");
    EXPECT_EQ(two->getStringNumLines(), 2);
    // The empty line between the two breaks counts too.
    EXPECT_EQ(three->getStringNumLines(), 3);
    EXPECT_NEAR(two->getContentSize().height, one->getContentSize().height + two->getLineHeight(), 1.f);
    // The widest line sets the label's width.
    EXPECT_FLOAT_EQ(two->getContentSize().width, label("bottom")->getContentSize().width);
}

TEST_F(LabelLayout, FixedDimensionsHoldAlignedText) {
    struct Case {
        TextHAlignment h;
        TextVAlignment v;
        bool inkLeft, inkTop;  // which half the ink lies in
    };
    for (const Case& c : {Case{TextHAlignment::LEFT, TextVAlignment::TOP, true, true},
                          Case{TextHAlignment::RIGHT, TextVAlignment::BOTTOM, false, false},
                          Case{TextHAlignment::RIGHT, TextVAlignment::TOP, false, true}}) {
        Label* l = Label::createWithTTF("Hi", kFont, 20, Size(300, 120), c.h, c.v);
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->getContentSize(), Size(300, 120));
        Ink ink = inkOf(l);
        // This check and the next work as a pair, with 150 as the middle of the 300 wide box. For
        // left alignment even the rightmost ink must be below 150; for right alignment even the
        // leftmost must not be. Ink across the middle fails one of them.
        EXPECT_EQ(ink.maxX < 150, c.inkLeft) << int(c.h);
        EXPECT_EQ(ink.minX < 150, c.inkLeft) << int(c.h);
        EXPECT_EQ(ink.maxY < 60, c.inkTop) << int(c.v);
    }
    Label* centred = Label::createWithTTF("Hi", kFont, 20, Size(300, 120), TextHAlignment::CENTER,
                                          TextVAlignment::CENTER);
    Ink ink = inkOf(centred);
    // The middle of the ink is compared with the box's centre at (150, 60), with some slack
    // because glyph shapes are not symmetrical.
    EXPECT_NEAR((ink.minX + ink.maxX) / 2.0, 150, 4);
    EXPECT_NEAR((ink.minY + ink.maxY) / 2.0, 60, 6);
}

TEST_F(LabelLayout, OutlineWidensAndShadowFallsOutside) {
    Label* plain = label("Hello", 30);
    Label* outlined = label("Hello", 30);
    outlined->setTextColor(Color4B(255, 255, 255, 255));
    outlined->enableOutline(Color4B(255, 0, 0, 255), 3);
    // An outline of 3 is added on both sides, so each dimension grows by 2 * 3 = 6.
    EXPECT_NEAR(outlined->getContentSize().width, plain->getContentSize().width + 6, 1.f);
    EXPECT_NEAR(outlined->getContentSize().height, plain->getContentSize().height + 6, 1.f);
    // Red around white.
    const Image* img = outlined->getTexture()->getImage();
    int red = 0, white = 0;
    for (int y = 0; y < img->height(); ++y)
        for (int x = 0; x < img->width(); ++x) {
            Color4B p = img->pixel(x, y);
            // The tight limits count only pure outline and pure fill, leaving out the blended
            // pixels where they meet.
            if (p.a > 250 && p.r > 250 && p.g < 5) ++red;
            if (p.a > 250 && p.r > 250 && p.g > 250) ++white;
        }
    EXPECT_GT(red, 100);
    EXPECT_GT(white, 100);

    Label* shadowed = label("Hello", 30);
    Size before = shadowed->getContentSize();
    shadowed->enableShadow(Color4B(0, 0, 255, 255), Size(0, -6), 1);
    // The shadow may fall outside the label's box but must not change it, or enabling it would
    // shift the layout.
    EXPECT_EQ(shadowed->getContentSize(), before);
    // On screen over black: the blue shadow shows below the white text (where the text
    // does not cover it).
    shadowed->setAnchorPoint(Vec2(0, 0));
    shadowed->setPosition(Vec2(100, 300));
    scene->addChild(shadowed);
    Image shot = shoot();
    double whiteY = 0, blueY = 0;
    int whites = 0, blues = 0;
    // The scan reaches past the box on all sides, with 20 below, to take in the shadow. Adding 0.5
    // samples the middle of each pixel, as the window here has one pixel per design point.
    for (float x = 90; x < 110 + before.width; x += 1)
        for (float y = 280; y < 310 + before.height; y += 1) {
            Color4B p = at(shot, x + 0.5f, y + 0.5f);
            // White is tested first, so text lying over its shadow counts as text and only the
            // uncovered shadow adds to the blue average.
            if (p.r > 200 && p.g > 200) {
                whiteY += y;
                ++whites;
            } else if (p.b > 100 && p.r < 60 && p.g < 60) {
                blueY += y;
                ++blues;
            }
        }
    ASSERT_GT(whites, 100);
    ASSERT_GT(blues, 30);
    // y runs up here, so a higher average for white means that the shadow lies lower. The offset
    // is 6, but 3 is asked for because the text hides part of the shadow.
    EXPECT_GT(whiteY / whites - blueY / blues, 3.0);
}

TEST_F(LabelLayout, LetterSpacingAddsBetweenLetters) {
    Label* l = label("mmmmm");
    float w = l->getContentSize().width;
    l->setAdditionalKerning(4);
    // Five letters have four gaps: 4 * 4 = 16 more. The later -2 replaces the 4 instead of adding
    // to it, giving 4 * -2 = -8 from the original width.
    EXPECT_NEAR(l->getContentSize().width, w + 16, 2.f);
    l->setAdditionalKerning(-2);
    EXPECT_NEAR(l->getContentSize().width, w - 8, 2.f);
}

TEST_F(LabelLayout, EmptyTextIsAnEmptyLabel) {
    Label* l = label("");
    EXPECT_EQ(l->getContentSize(), Size(0, 0));
    EXPECT_EQ(l->getTexture(), nullptr);
    scene->addChild(l);
    // A label without a texture must get through a frame in the scene.
    driver->step();
}

TEST_F(LabelLayout, MissingFontGivesNullAndALogLine) {
    EXPECT_EQ(Label::createWithTTF("x", "no_such_font.ttf", 20), nullptr);
    EXPECT_GE(logsMentioning("no_such_font.ttf"), 1);
    // The second way to fail: this file is found but cannot be parsed as a font, and it too must
    // end in null and a log line.
    writeText("broken.ttf", "not a font");
    EXPECT_EQ(Label::createWithTTF("x", "broken.ttf", 20), nullptr);
    EXPECT_GE(logsMentioning("broken.ttf"), 1);
}

TEST_F(LabelLayout, LabelColourTintsAndOpacityFades) {
    Label* l = Label::createWithTTF("MMMM", kFont, 60);
    l->setAnchorPoint(Vec2(0, 0));
    l->setPosition(Vec2(100, 100));
    l->setColor(Color3B(0, 255, 0));
    scene->addChild(l);
    Ink ink = inkOf(l, 255);
    ASSERT_GE(ink.maxX, 0);
    // A fully inked texel of the texture, found on screen.
    const Image* img = l->getTexture()->getImage();
    // fx doubles as the "not found yet" mark. Once it is set, the inner break leaves the row and
    // the outer condition ends the search. The four neighbours must be solid as well, so that
    // filtering on screen cannot mix in a paler texel.
    int fx = -1, fy = -1;
    for (int y = 0; y < img->height() && fx < 0; ++y)
        for (int x = 0; x < img->width(); ++x)
            if (img->pixel(x, y).a == 255 && img->pixel(x + 1, y).a == 255 && img->pixel(x - 1, y).a == 255 &&
                img->pixel(x, y + 1).a == 255 && img->pixel(x, y - 1).a == 255) {
                fx = x;
                fy = y;
                break;
            }
    ASSERT_GE(fx, 0);
    // Turns a texel into a design point. Columns run the same way, but rows count down from the
    // label's top: with a height of 70, row 20 lies at 100 + (70 - 20) - 0.5 = 149.5.
    float dx = 100 + fx + 0.5f, dy = 100 + (l->getContentSize().height - fy) - 0.5f;
    EXPECT_TRUE(sameColour(at(shoot(), dx, dy), kGreen));
    l->setOpacity(0);
    // At opacity 0 the same point shows the black background.
    EXPECT_TRUE(sameColour(at(shoot(), dx, dy), kBlack));
}

}  // namespace
