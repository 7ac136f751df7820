// Packed sheets: trimmed and turned frames come out at their original size and pixels;
// bad or missing sheets, files and frames give null and one log line.
#include <sstream>

#include "MediaFixture.h"

using namespace engine;
using namespace mediatest;

namespace {

// One packed picture as the tests describe it. plistOf turns these fields into the sheet's text,
// so a test states a frame once and can compare what the engine loads against the same numbers.
struct SheetFrame {
    std::string name;
    // A turned frame covers its size swapped: Rect(20, 0, 12, 20) with rotated set takes 20 x 12
    // pixels of the sheet, x 20 to 39 and y 0 to 11.
    Rect rect;  // in the sheet, unturned size
    bool rotated;
    // From the centre of the source frame to the centre of the trimmed picture, with y pointing
    // up, so -5 moves the picture down.
    Vec2 offset;
    Size source;
};

// Builds the plist by plain concatenation. Names and the texture name go in unescaped, so they
// must hold no & or < or the XML breaks.
std::string plistOf(const std::vector<SheetFrame>& frames, int format, const std::string& texture) {
    // Rect(20, 0, 12, 20) becomes {{20,0},{12,20}}.
    auto rectText = [](const Rect& r) {
        std::ostringstream o;
        o << "{{" << r.origin.x << "," << r.origin.y << "},{" << r.size.width << "," << r.size.height << "}}";
        return o.str();
    };
    auto pair = [](float a, float b) {
        std::ostringstream o;
        o << "{" << a << "," << b << "}";
        return o.str();
    };
    std::ostringstream o;
    o << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>frames</key><dict>";
    for (const auto& f : frames) {
        o << "<key>" << f.name << "</key><dict>";
        // Format 3 has key names of its own and repeats the trimmed size as spriteSize. Any other
        // number gets the frame, offset, rotated and sourceSize keys, while the metadata still
        // states the number passed in.
        if (format == 3) {
            o << "<key>aliases</key><array/><key>spriteOffset</key><string>" << pair(f.offset.x, f.offset.y)
              << "</string><key>spriteSize</key><string>" << pair(f.rect.size.width, f.rect.size.height)
              << "</string><key>spriteSourceSize</key><string>" << pair(f.source.width, f.source.height)
              << "</string><key>textureRect</key><string>" << rectText(f.rect)
              << "</string><key>textureRotated</key>" << (f.rotated ? "<true/>" : "<false/>");
        } else {
            o << "<key>frame</key><string>" << rectText(f.rect) << "</string><key>offset</key><string>"
              << pair(f.offset.x, f.offset.y) << "</string><key>rotated</key>" << (f.rotated ? "<true/>" : "<false/>")
              << "<key>sourceSize</key><string>" << pair(f.source.width, f.source.height) << "</string>";
        }
        o << "</dict>";
    }
    o << "</dict><key>metadata</key><dict><key>format</key><integer>" << format
      << "</integer><key>textureFileName</key><string>" << texture << "</string></dict></dict></plist>\n";
    return o.str();
}

// The sheet: an untrimmed 16x8 frame, a 12x20 frame stored turned, and a 10x6 picture
// trimmed out of a 30x30 frame whose centre it sits (4, -5) away from.
const std::vector<SheetFrame> kFrames = {
    {"plain.png", Rect(0, 0, 16, 8), false, Vec2(0, 0), Size(16, 8)},
    {"turned.png", Rect(20, 0, 12, 20), true, Vec2(0, 0), Size(12, 20)},
    {"trimmed.png", Rect(0, 30, 10, 6), false, Vec2(4, -5), Size(30, 30)},
};

// Shared steps for the sheet tests, in the order they depend on each other: writeSheet puts the
// files on disk, the test loads sheet.plist into the frame cache, place looks a frame up there,
// and expectQuadrants samples a shot taken afterwards.
class SheetFixture : public MediaFixture {
protected:
    // The paste positions and the turned flag must agree with kFrames, which is what the plist
    // tells the engine. Change one and the other has to follow.
    void writeSheet(int format) {
        Image sheet(64, 64, Color4B(90, 90, 90, 255));  // grey gaps: any bleed would show
        paste(sheet, quadrants(16, 8), 0, 0);
        paste(sheet, quadrants(12, 20), 20, 0, true);
        paste(sheet, quadrants(10, 6), 0, 30);
        writePng("sheet.png", sheet);
        writeText("sheet.plist", plistOf(kFrames, format, "sheet.png"));
    }

    // Places a sprite with its lower-left corner at (x, y), unscaled.
    Sprite* place(const std::string& frame, float x, float y) {
        Sprite* s = Sprite::createWithSpriteFrameName(frame);
        // The null is handed on so that a caller can assert on it; nothing has been added to the
        // scene by then.
        if (!s) return nullptr;
        // With the anchor at the corner, the position is the frame's lower left, which the pixel
        // checks count from.
        s->setAnchorPoint(Vec2(0, 0));
        s->setPosition(Vec2(x, y));
        scene->addChild(s);
        return s;
    }

    // Checks the quadrant picture of size (w, h) drawn with its lower left at (x, y).
    void expectQuadrants(const Image& shot, float x, float y, float w, float h) {
        // Samples the middle of each quarter, far from edges where neighbouring colours could mix.
        // Shot coordinates run upwards, so the top row is at 0.75 of the height: a 16 x 8 picture
        // at (100, 100) has its top left sample at (104, 106).
        EXPECT_TRUE(sameColour(at(shot, x + w * 0.25f, y + h * 0.75f), kRed)) << "top left";
        EXPECT_TRUE(sameColour(at(shot, x + w * 0.75f, y + h * 0.75f), kGreen)) << "top right";
        EXPECT_TRUE(sameColour(at(shot, x + w * 0.25f, y + h * 0.25f), kBlue)) << "bottom left";
        EXPECT_TRUE(sameColour(at(shot, x + w * 0.75f, y + h * 0.25f), kYellow)) << "bottom right";
    }
};

// The parameter is the plist format number handed to writeSheet; expected results are the same for
// each value.
class SpriteSheet : public SheetFixture, public ::testing::WithParamInterface<int> {};

TEST_P(SpriteSheet, FramesKeepTheirOriginalSizeAndPixels) {
    writeSheet(GetParam());
    ASSERT_TRUE(SpriteFrameCache::getInstance()->addSpriteFramesWithFile("sheet.plist"));
    Sprite* plain = place("plain.png", 100, 100);
    Sprite* turned = place("turned.png", 200, 100);
    Sprite* trimmed = place("trimmed.png", 300, 100);
    // Stops here if a lookup failed, since the lines below dereference all three.
    ASSERT_TRUE(plain && turned && trimmed);
    EXPECT_EQ(plain->getContentSize(), Size(16, 8));
    EXPECT_EQ(turned->getContentSize(), Size(12, 20));
    // The size is that of the untrimmed source, not the 10 x 6 pixels stored in the sheet, so
    // layout does not depend on trimming.
    EXPECT_EQ(trimmed->getContentSize(), Size(30, 30));
    EXPECT_TRUE(SpriteFrameCache::getInstance()->getSpriteFrameByName("turned.png")->isRotated());

    Image shot = shoot();
    expectQuadrants(shot, 100, 100, 16, 8);
    expectQuadrants(shot, 200, 100, 12, 20);
    // Every pixel of the turned frame, exactly.
    Image expected = quadrants(12, 20);
    // Picture rows count from the top and shot rows from the bottom, hence 19 - y; the half aims
    // at a pixel's centre. Picture pixel (0, 0) is looked up at (200.5, 119.5).
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 12; ++x)
            ASSERT_TRUE(sameColour(at(shot, 200 + x + 0.5f, 100 + (19 - y) + 0.5f), expected.pixel(x, y)))
                << "turned pixel " << x << "," << y;
    // The trimmed picture sits at (30 - 10) / 2 + 4 = 14, (30 - 6) / 2 - 5 = 7 in its frame;
    // the trimmed-away margins show the (black) window.
    expectQuadrants(shot, 314, 107, 10, 6);
    // The frame spans 300 to 330 by 100 to 130 and the picture in it 314 to 324 by 107 to 113. Two
    // points lie in opposite corners of the margin and two just left and right of the picture,
    // where grey from the sheet would appear if too much were drawn.
    EXPECT_TRUE(sameColour(at(shot, 305, 105), kBlack));
    EXPECT_TRUE(sameColour(at(shot, 327, 127), kBlack));
    EXPECT_TRUE(sameColour(at(shot, 312, 110), kBlack));
    EXPECT_TRUE(sameColour(at(shot, 325, 110), kBlack));
}

TEST_P(SpriteSheet, FlippedTrimmedFrameMirrorsItsOffsetToo) {
    writeSheet(GetParam());
    ASSERT_TRUE(SpriteFrameCache::getInstance()->addSpriteFramesWithFile("sheet.plist"));
    Sprite* s = place("trimmed.png", 300, 100);
    ASSERT_NE(s, nullptr);
    s->setFlippedX(true);
    Image shot = shoot();
    // Mirrored in a 30-wide frame: x from 30 - 14 - 10 = 6, colours swapped left/right.
    EXPECT_TRUE(sameColour(at(shot, 308, 111), kGreen));
    // The mirrored picture spans x 306 to 316, with its halves meeting at 311. Height 111 is in
    // the upper half, so the top colours show: green now on the left, red on the right.
    EXPECT_TRUE(sameColour(at(shot, 314, 111), kRed));
    // Mirroring the pixels but not the offset would leave the picture at 314 to 324 and colour
    // this point.
    EXPECT_TRUE(sameColour(at(shot, 318, 110), kBlack));
}

// 2 and 3 take the two branches of plistOf.
INSTANTIATE_TEST_SUITE_P(PlistFormats, SpriteSheet, ::testing::Values(2, 3));

using SpriteSheetMissing = SheetFixture;

TEST_F(SpriteSheetMissing, MissingFileOrFrameGivesNullAndOneLogLineNamingIt) {
    writeSheet(2);
    ASSERT_TRUE(SpriteFrameCache::getInstance()->addSpriteFramesWithFile("sheet.plist"));
    // Emptied so that the size check counts just the lines of the next call. Size and name
    // together prove that one line was written and that it names the picture.
    logLines.clear();
    EXPECT_EQ(Sprite::create("no_such_picture.png"), nullptr);
    EXPECT_EQ(logLines.size(), 1u);
    EXPECT_EQ(logsMentioning("no_such_picture.png"), 1);

    logLines.clear();
    EXPECT_EQ(Sprite::createWithSpriteFrameName("no_such_frame.png"), nullptr);
    EXPECT_EQ(logLines.size(), 1u);
    EXPECT_EQ(logsMentioning("no_such_frame.png"), 1);

    // A sprite asked to change to a missing frame keeps what it shows.
    Sprite* s = Sprite::createWithSpriteFrameName("plain.png");
    ASSERT_NE(s, nullptr);
    logLines.clear();
    EXPECT_FALSE(s->setSpriteFrame("gone.png"));
    EXPECT_EQ(logsMentioning("gone.png"), 1);
    // Still the size of plain.png: the failed change left the sprite as it was.
    EXPECT_EQ(s->getContentSize(), Size(16, 8));
}

TEST_F(SpriteSheetMissing, CorruptImageIsNotASprite) {
    writeText("broken.png", "this is not a png");
    EXPECT_EQ(Sprite::create("broken.png"), nullptr);
    // The log is not emptied first, so this count relies on it being empty when the test body
    // starts.
    EXPECT_EQ(logLines.size(), 1u);
    EXPECT_EQ(logsMentioning("broken.png"), 1);
}

// One way for a sheet to be unusable. None of the plists used here names its texture; the picture
// written beside them shares the base name "bad".
struct BadSheet {
    const char* what;
    const char* plist;   // null: no plist file at all
    bool writePng;
};

class SpriteSheetBadInput : public SheetFixture, public ::testing::WithParamInterface<BadSheet> {};

TEST_P(SpriteSheetBadInput, IsRefusedWithALogLine) {
    const BadSheet& c = GetParam();
    if (c.writePng) writePng("bad.png", quadrants(8, 8));
    if (c.plist) writeText("bad.plist", c.plist);
    EXPECT_FALSE(SpriteFrameCache::getInstance()->addSpriteFramesWithFile("bad.plist"));
    // The prefix matches both bad.plist and bad.png, so a case passes whichever of the two files
    // the log names.
    EXPECT_GE(logsMentioning("bad."), 1);
    // A refused sheet must leave no frames behind in the cache.
    EXPECT_EQ(SpriteFrameCache::getInstance()->getSpriteFrameCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpriteSheetBadInput,
    ::testing::Values(BadSheet{"no plist", nullptr, true}, BadSheet{"not xml", "<<<garbage", true},
                      BadSheet{"no frames", "<plist><dict><key>metadata</key><dict/></dict></plist>", true},
                      BadSheet{"no png", "<plist><dict><key>frames</key><dict/></dict></plist>", false}),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores in these names, so "not xml"
        // becomes not_xml. A new case whose text has other punctuation needs more than the space
        // replaced.
        std::string n = info.param.what;
        for (auto& ch : n) if (ch == ' ') ch = '_';
        return n;
    });

TEST_F(SpriteSheetMissing, FramesOutsideTheTextureOrUnreadableAreSkipped) {
    writePng("part.png", quadrants(16, 16));
    // The texture is 16 x 16. outside.png ends at 10 + 8 = 18. turned_outside.png would fit
    // unturned, ending at 14, but turned it is 4 wide and 8 high and ends at 18, so the bounds
    // check must use the swapped size.
    writeText("part.plist", plistOf({{"ok.png", Rect(0, 0, 8, 8), false, Vec2(), Size(8, 8)},
                                     {"outside.png", Rect(10, 10, 8, 8), false, Vec2(), Size(8, 8)},
                                     {"turned_outside.png", Rect(0, 10, 8, 4), true, Vec2(), Size(8, 4)}},
                                    2, "part.png") );
    // Loading still succeeds: a bad frame costs that frame, not the sheet.
    ASSERT_TRUE(SpriteFrameCache::getInstance()->addSpriteFramesWithFile("part.plist"));
    EXPECT_NE(SpriteFrameCache::getInstance()->getSpriteFrameByName("ok.png"), nullptr);
    EXPECT_EQ(SpriteFrameCache::getInstance()->getSpriteFrameByName("outside.png"), nullptr);
    EXPECT_EQ(SpriteFrameCache::getInstance()->getSpriteFrameByName("turned_outside.png"), nullptr);
    // "outside.png" is also part of "turned_outside.png", so two means one line for each skipped
    // frame.
    EXPECT_EQ(logsMentioning("outside.png"), 2);
}

TEST_F(SpriteSheetMissing, FramesWithNumbersNoSpriteCanBeLaidOutWithAreSkipped) {
    writePng("odd.png", quadrants(16, 16));
    // Writes a format 0 frame, which has a key per number. The values are taken as text so that
    // "nan", "inf" and numbers beyond a float can be put in the file.
    auto frame0 = [](const char* name, const char* x, const char* width, const char* offsetX, const char* original) {
        return std::string("<key>") + name + "</key><dict><key>x</key><real>" + x +
               "</real><key>y</key><real>0</real><key>width</key><real>" + width +
               "</real><key>height</key><real>4</real><key>offsetX</key><real>" + offsetX +
               "</real><key>originalWidth</key><real>" + original + "</real><key>originalHeight</key><real>4</real></dict>";
    };
    // Each bad frame spoils one field and keeps the rest valid, so a skip can be traced to that
    // field. 1e39 is finite as a double but exceeds the largest float, about 3.4e38.
    writeText("odd.plist", "<plist><dict><key>frames</key><dict>" + frame0("ok.png", "0", "4", "0", "4") +
                               frame0("nan_x.png", "nan", "4", "0", "4") + frame0("nan_width.png", "0", "nan", "0", "4") +
                               frame0("inf_offset.png", "0", "4", "inf", "4") +
                               frame0("nan_original.png", "0", "4", "0", "nan") +
                               frame0("huge_width.png", "0", "1e39", "0", "4") + "</dict><key>metadata</key><dict><key>format</key><integer>0</integer></dict></dict></plist>");
    ASSERT_TRUE(SpriteFrameCache::getInstance()->addSpriteFramesWithFile("odd.plist"));
    EXPECT_NE(SpriteFrameCache::getInstance()->getSpriteFrameByName("ok.png"), nullptr);
    for (const char* name : {"nan_x.png", "nan_width.png", "inf_offset.png", "nan_original.png", "huge_width.png"}) {
        EXPECT_EQ(SpriteFrameCache::getInstance()->getSpriteFrameByName(name), nullptr) << name;
        EXPECT_EQ(logsMentioning(name), 1) << name;
    }
}

TEST_F(SpriteSheetMissing, PurgedCachesLeaveShownSpritesIntact) {
    writeSheet(2);
    ASSERT_TRUE(SpriteFrameCache::getInstance()->addSpriteFramesWithFile("sheet.plist"));
    place("plain.png", 100, 100);
    SpriteFrameCache::getInstance()->removeSpriteFrames();
    // Both caches are emptied, as either could otherwise keep the texture alive. From here the
    // sprite on screen has to hold what it draws.
    TextureCache::getInstance()->removeAllTextures();
    EXPECT_EQ(SpriteFrameCache::getInstance()->getSpriteFrameByName("plain.png"), nullptr);
    EXPECT_EQ(TextureCache::getInstance()->getTextureCount(), 0u);
    // A step passes between the purge and the check, so the picture must outlast the frame in
    // which the caches were emptied.
    driver->step();
    expectQuadrants(shoot(), 100, 100, 16, 8);
    // The sheet can be read again after a purge.
    EXPECT_TRUE(SpriteFrameCache::getInstance()->addSpriteFramesWithFile("sheet.plist"));
    EXPECT_NE(SpriteFrameCache::getInstance()->getSpriteFrameByName("plain.png"), nullptr);
}

TEST_F(SpriteSheetMissing, CachedAnimationPlaysItsFramesOnASprite) {
    writeSheet(2);
    ASSERT_TRUE(SpriteFrameCache::getInstance()->addSpriteFramesWithFile("sheet.plist"));
    // The missing name is dropped with a log line and the others close up, leaving two frames of
    // 0.5 seconds: plain.png up to 0.5, turned.png up to 1.0.
    Animation* a = AnimationCache::getInstance()->addAnimationWithFrameNames(
        "walk", {"plain.png", "missing.png", "turned.png"}, 0.5f);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->getFrameCount(), 2u);
    EXPECT_EQ(logsMentioning("missing.png"), 1);
    // Starts on a frame that is not in the animation, so seeing plain.png later proves the action
    // set it.
    Sprite* s = place("trimmed.png", 100, 100);
    s->runAction(Animate::create(AnimationCache::getInstance()->getAnimation("walk")));
    driver->advance(0.1);
    EXPECT_TRUE(s->isFrameDisplayed(SpriteFrameCache::getInstance()->getSpriteFrameByName("plain.png")));
    // 0.6 seconds in total, well inside the second frame.
    driver->advance(0.5);
    EXPECT_TRUE(s->isFrameDisplayed(SpriteFrameCache::getInstance()->getSpriteFrameByName("turned.png")));
    // The content size follows the frame shown, from trimmed.png's 30 x 30 to turned.png's
    // unturned size.
    EXPECT_EQ(s->getContentSize(), Size(12, 20));
    AnimationCache::getInstance()->removeAnimation("walk");
    EXPECT_EQ(AnimationCache::getInstance()->getAnimation("walk"), nullptr);
}

}  // namespace
