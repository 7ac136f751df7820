// Reading atlases and skeleton JSON: what each key gives, and that bad or cut-off text is
// refused with a reason instead of half a skeleton.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "SkeletonFixture.h"
#include "skeleton/AnimationState.h"
#include "skeleton/Skeleton.h"
#include "skeleton/SkeletonData.h"

using namespace skeleton;
using skeltest::readFixture;

namespace {

// EXPECT is used here because gtest's ASSERT macros only work in functions returning void. A
// failed parse is therefore recorded, but the atlas is still returned and the calling test carries
// on with it.
Atlas walkerAtlas() {
    Atlas atlas;
    std::string text = readFixture("walker.atlas");
    EXPECT_TRUE(atlas.parse(text.data(), text.size()));
    return atlas;
}

// Reads the walker against a fresh atlas; scale goes straight to the parser. The result can be
// null after a failed parse, so callers assert on it before use. The atlas is a local destroyed on
// return, so the tests use the data after its atlas is gone.
std::shared_ptr<SkeletonData> walkerData(float scale = 1.f) {
    Atlas atlas = walkerAtlas();
    std::string json = readFixture("walker.json");
    std::string error;
    auto data = SkeletonData::parse(json.data(), json.size(), atlas, scale, &error);
    EXPECT_NE(data, nullptr) << error;
    return data;
}

// The smallest skeleton the walker atlas can show; the malformed cases below break it.
const char* kMinimal =
    R"({"bones":[{"name":"root"}],"slots":[{"name":"s","bone":"root","attachment":"body"}],)"
    R"("skins":{"default":{"s":{"body":{"width":10,"height":10}}}}})";

}  // namespace

// Parses the fixture and a hand-written text describing the same flag and gem regions in the newer
// keys, then compares the two results field by field.
TEST(Atlas, ReadsOldAndNewKeyFormsAlike) {
    Atlas old = walkerAtlas();
    ASSERT_EQ(old.pages().size(), 1u);
    EXPECT_EQ(old.pages()[0].name, "walker.png");
    EXPECT_EQ(old.pages()[0].width, 64);
    EXPECT_EQ(old.pages()[0].height, 32);

    // Unindented, bounds/offsets, rotate in degrees, a second page without a size.
    const std::string modern =
        "walker.png\nsize: 64,32\nfilter: Linear,Linear\npma: false\n"
        "flag\nbounds: 32,0,8,16\nrotate: 90\n"
        "gem\nbounds: 48,0,8,8\noffsets: 4,2,16,16\n"
        "\nsecond.png\nfilter: Nearest,Nearest\n"
        "dot\nbounds: 1,2,3,4\n";
    Atlas now;
    std::string error;
    ASSERT_TRUE(now.parse(modern.data(), modern.size(), &error)) << error;
    ASSERT_EQ(now.pages().size(), 2u);
    EXPECT_EQ(now.pages()[1].name, "second.png");
    // A page with no size line is still accepted, and its width reads as 0.
    EXPECT_EQ(now.pages()[1].width, 0);

    // Only these two regions appear in both texts. The page is compared as an index, so both must
    // sit on page 0 even though the second text has two pages.
    for (const char* name : {"flag", "gem"}) {
        SCOPED_TRACE(name);
        const AtlasRegion* a = old.findRegion(name);
        const AtlasRegion* b = now.findRegion(name);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(a->page, b->page);
        EXPECT_EQ(a->x, b->x);
        EXPECT_EQ(a->y, b->y);
        EXPECT_EQ(a->width, b->width);
        EXPECT_EQ(a->height, b->height);
        EXPECT_EQ(a->rotated, b->rotated);
        EXPECT_EQ(a->offsetX, b->offsetX);
        EXPECT_EQ(a->offsetY, b->offsetY);
        EXPECT_EQ(a->originalWidth, b->originalWidth);
        EXPECT_EQ(a->originalHeight, b->originalHeight);
    }
    // Fixed values are needed as well: the comparison above would also pass if both key forms were
    // ignored in the same way.
    EXPECT_TRUE(old.findRegion("flag")->rotated);
    EXPECT_FALSE(old.findRegion("gem")->rotated);
    EXPECT_EQ(old.findRegion("gem")->originalWidth, 16);
    // No orig line: the original size is the packed size.
    const AtlasRegion* dot = now.findRegion("dot");
    ASSERT_NE(dot, nullptr);
    // Page 1 shows that the blank line and the new picture name ended the first page. With bounds
    // 1,2,3,4 the packed size is 3 x 4, which the original size falls back to.
    EXPECT_EQ(dot->page, 1);
    EXPECT_EQ(dot->originalWidth, 3);
    EXPECT_EQ(dot->originalHeight, 4);
    EXPECT_EQ(now.findRegion("nothing"), nullptr);
}

// Each text breaks one rule of the format. A refusal must return false, give a reason and leave no
// regions behind.
TEST(Atlas, MalformedTextIsRefused) {
    const struct {
        const char* why;
        const char* text;
    } cases[] = {
        {"empty", ""},
        {"entry before a page", "size: 4,4\n"},
        {"page size with one number", "p.png\nsize: 64\n"},
        {"rotation that is not a quarter turn", "p.png\nr\n  rotate: sideways\n  xy: 0,0\n  size: 4,4\n"},
        {"a word for a number", "p.png\nr\n  xy: 1, two\n  size: 4,4\n"},
        {"negative size", "p.png\nr\n  xy: 0,0\n  size: -1, 4\n"},
        {"fractional pixel", "p.png\nr\n  xy: 0.5,0\n  size: 4,4\n"},
        {"region without a size", "p.png\nr\n  xy: 0,0\n"},
        {"region cut inside a number list", "p.png\nr\n  xy: 0,0\n  size: 4,"},
        {"duplicate region", "p.png\nr\n  size: 4,4\nr\n  size: 4,4\n"},
    };
    // A new atlas and error string for each row keep one case's leftovers from deciding the next.
    for (const auto& c : cases) {
        Atlas atlas;
        std::string error;
        EXPECT_FALSE(atlas.parse(c.text, std::string(c.text).size(), &error)) << c.why;
        EXPECT_FALSE(error.empty()) << c.why;
        // This matters most where the failure comes late: in the duplicate case the first "r" is
        // complete before the second one is refused, and it must not remain in the atlas.
        EXPECT_TRUE(atlas.regions().empty()) << c.why;
    }
}

// An animation's length is the time of its last key over all its timelines, whether they move
// bones or slots. Looping and completion times depend on it, so a missed timeline would end an
// animation early.
TEST(SkeletonData, AnimationLengthComesFromItsTimelines) {
    auto data = walkerData();
    ASSERT_NE(data, nullptr);
    const struct {
        const char* name;
        float length;
    } cases[] = {
        {"1", 1.0f},       // rotate keys
        {"2", 0.5f},       // translate and colour keys; attachment keys earlier
        {"3", 2.0f},       // scale keys
        {"curves", 3.0f},  // last key of a curved timeline
        {"late", 1.25f},   // a slot key after the last bone key
        {"upper", 0.0f},   // one key at time 0
    };
    for (const auto& c : cases) {
        const Animation* a = data->findAnimation(c.name);
        ASSERT_NE(a, nullptr) << c.name;
        EXPECT_FLOAT_EQ(a->duration, c.length) << c.name;
    }
    // An unknown name gives null, which callers have to check for.
    EXPECT_EQ(data->findAnimation("4"), nullptr);
}

// Loads the same JSON at scale 1 and 2, puts both skeletons in the same pose and compares them.
// Positions, bone lengths and bounds must double, while rotations and scale factors stay equal.
TEST(SkeletonData, LoadScaleScalesDistancesButNotAnglesOrScaleKeys) {
    auto one = walkerData(1.f);
    auto two = walkerData(2.f);
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    Skeleton a(one), b(two);
    // The three animations are laid over one another with no reset between them; they key
    // translation, rotation and scale, so each adds its part to the pose. World transforms are
    // updated once after the last of them, before the bounds are read below.
    for (auto* s : {&a, &b}) {
        // The walker's pose half way through "2" (translate) and "1" (rotate) and "3" (scale).
        applyAnimation(*s->data().findAnimation("2"), 0.25f, *s);
        applyAnimation(*s->data().findAnimation("1"), 0.5f, *s);
        applyAnimation(*s->data().findAnimation("3"), 1.0f, *s);
        s->updateWorldTransform();
    }
    EXPECT_FLOAT_EQ(b.findBone("body")->x, 2 * a.findBone("body")->x);
    // "2" moves the body 40 points in 0.5 s, so 0.25 s gives 20 at scale 1 and 40 at scale 2. The
    // fixed number also rules out both skeletons staying at 0, where the doubling check would
    // pass.
    EXPECT_FLOAT_EQ(a.findBone("body")->x, 20.f);
    EXPECT_FLOAT_EQ(b.findBone("arm")->x, 80.f);
    EXPECT_FLOAT_EQ(b.findBone("body")->rotation, a.findBone("body")->rotation);
    EXPECT_FLOAT_EQ(b.findBone("arm")->scaleX, a.findBone("arm")->scaleX);
    EXPECT_FLOAT_EQ(b.data().bones()[1].length, 60.f);
    // The whole figure is twice the size, about the same origin.
    engine::Rect ra = a.bounds(), rb = b.bounds();
    // The bounds come out of rotated and scaled corners, so float rounding calls for a tolerance
    // here.
    EXPECT_NEAR(rb.origin.x, 2 * ra.origin.x, 1e-3);
    EXPECT_NEAR(rb.origin.y, 2 * ra.origin.y, 1e-3);
    EXPECT_NEAR(rb.size.width, 2 * ra.size.width, 1e-3);
    EXPECT_NEAR(rb.size.height, 2 * ra.size.height, 1e-3);
}

TEST(SkeletonData, TrimmedRegionSitsWhereItsOffsetPutsIt) {
    auto data = walkerData();
    ASSERT_NE(data, nullptr);
    // gem: 8 x 8 pixels cut from a 16 x 16 picture at offset (4, 2), shown 16 x 16 at (100, 50).
    const RegionAttachment* gem = data->defaultSkin()->find(data->findSlot("gem"), "gem");
    ASSERT_NE(gem, nullptr);
    // The untrimmed 16 x 16 picture centred on (100, 50) spans 92 to 108 in x and 42 to 58 in y.
    // The offset (4, 2) moves the low corner to (96, 44), and the 8 x 8 cut ends at (104, 52).
    // Corners run from low x, low y to high x, low y, then high x, high y and low x, high y.
    const float expected[8] = {96, 44, 104, 44, 104, 52, 96, 52};
    for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(gem->corners[i], expected[i]) << i;
}

// The two texts differ only in how skins are written: an object keyed by skin name, or a list
// whose items carry a name and an attachments object. One set of checks runs over both.
TEST(SkeletonData, SkinsAsObjectOrListReadTheSame) {
    Atlas atlas = walkerAtlas();
    const std::string asObject =
        R"({"bones":[{"name":"root"}],"slots":[{"name":"s","bone":"root","attachment":"a"}],)"
        R"("skins":{"default":{"s":{"a":{"path":"body","x":3,"width":10,"height":20}}},)"
        R"("red":{"s":{"a":{"name":"shadow","width":5,"height":5}}}}})";
    const std::string asList =
        R"({"bones":[{"name":"root"}],"slots":[{"name":"s","bone":"root","attachment":"a"}],)"
        R"("skins":[{"name":"default","attachments":{"s":{"a":{"path":"body","x":3,"width":10,"height":20}}}},)"
        R"({"name":"red","attachments":{"s":{"a":{"name":"shadow","width":5,"height":5}}}}]})";
    std::vector<std::shared_ptr<SkeletonData>> both;
    for (const std::string* json : {&asObject, &asList}) {
        std::string error;
        both.push_back(SkeletonData::parse(json->data(), json->size(), atlas, 1.f, &error));
        ASSERT_NE(both.back(), nullptr) << error;
    }
    for (auto& data : both) {
        Skeleton sk(data);
        const Slot* s = sk.findSlot("s");
        ASSERT_NE(s->attachment, nullptr);
        // The slot asks for attachment "a", but the region comes from its "path"; in the red skin
        // "name" does the same job.
        EXPECT_EQ(s->attachment->path, "body");
        // The region is centred on x 3 and is 10 wide and 20 high, so its first corner is at 3 - 5
        // = -2 and 0 - 10 = -10.
        EXPECT_FLOAT_EQ(s->attachment->corners[0], -2.f);
        EXPECT_FLOAT_EQ(s->attachment->corners[1], -10.f);
        ASSERT_TRUE(sk.setSkin("red"));
        // Changing the skin swaps the picture at once: the slot keeps the key "a" and now shows
        // red's attachment of that key, with no call to restore the set-up pose.
        EXPECT_EQ(sk.findSlot("s")->attachment->path, "shadow");
        EXPECT_FALSE(sk.setSkin("blue"));
    }
}

TEST(SkeletonData, MalformedSkeletonsAreRefused) {
    Atlas atlas = walkerAtlas();
    std::string good(kMinimal);
    std::string error;
    // The unbroken text has to load first; otherwise the refusals below could come from the base
    // text and not from the one change each row makes.
    ASSERT_NE(SkeletonData::parse(good.data(), good.size(), atlas, 1.f, &error), nullptr) << error;

    // Replaces the first match in the minimal skeleton. The check on the match catches a pattern
    // that no longer fits after kMinimal is edited, which would leave that row testing unbroken
    // text.
    auto with = [&](const std::string& from, const std::string& to) {
        std::string s = good;
        size_t at = s.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? s : s.replace(at, from.size(), to);
    };
    // Starts with a comma and ends with the brace that closes the whole document, so it can follow
    // the minimal skeleton once that has lost its own last brace.
    const std::string anim = R"(,"animations":{"a":{"bones":{"root":{"rotate":[{"time":0,"angle":1}]}}}}})";
    // Edits the animation part first, then joins it on. A pattern that is not found makes
    // std::string::replace throw std::out_of_range, which fails the test.
    auto animWith = [&](const std::string& from, const std::string& to) {
        std::string a = anim;
        a.replace(a.find(from), from.size(), to);
        return good.substr(0, good.size() - 1) + a;
    };
    // Most rows are valid JSON with a wrong meaning, so they test the reader's own checks and not
    // only the syntax. For example, 1e39 fits a double but exceeds the largest float, about
    // 3.4e38.
    const struct {
        const char* why;
        std::string json;
    } cases[] = {
        {"not JSON", "skeleton"},
        {"not an object", "[1,2,3]"},
        {"trailing garbage", good + "}"},
        {"no bones", with(R"("bones":[{"name":"root"}],)", "")},
        {"bone without a name", with(R"({"name":"root"})", R"({"x":1})")},
        {"bone number as text", with(R"({"name":"root"})", R"({"name":"root","x":"1"})")},
        {"parent after the child", with(R"([{"name":"root"}])", R"([{"name":"a","parent":"b"},{"name":"b"}])")},
        {"duplicate bone", with(R"([{"name":"root"}])", R"([{"name":"root"},{"name":"root"}])")},
        {"slot on an unknown bone", with(R"("bone":"root")", R"("bone":"hip")")},
        {"bad slot colour", with(R"("bone":"root")", R"("bone":"root","color":"fffff")")},
        {"unknown blend", with(R"("bone":"root")", R"("bone":"root","blend":"glow")")},
        {"region the atlas lacks", with(R"({"body":{)", R"({"hat":{)")},
        {"skin for an unknown slot", with(R"("default":{"s")", R"("default":{"t")")},
        {"skins as a number", with(R"("skins":{"default":{"s":{"body":{"width":10,"height":10}}}})", R"("skins":3)")},
        {"number too big for a float", with(R"("width":10)", R"("width":1e39)")},
        {"timeline for an unknown bone", animWith(R"("root":{"rotate")", R"("hip":{"rotate")")},
        {"negative key time", animWith(R"("time":0)", R"("time":-1)")},
        {"unknown curve", animWith(R"("angle":1)", R"("angle":1,"curve":"wobbly")")},
        {"short Bezier", animWith(R"("angle":1)", R"("angle":1,"curve":[0.1,0.2])")},
        {"timeline not a list", animWith(R"([{"time":0,"angle":1}])", R"({"time":0})")},
    };
    for (const auto& c : cases) {
        // Cleared for each row, so that an earlier row's message cannot pass for this one's
        // reason.
        error.clear();
        EXPECT_EQ(SkeletonData::parse(c.json.data(), c.json.size(), atlas, 1.f, &error), nullptr) << c.why;
        EXPECT_FALSE(error.empty()) << c.why;
    }
    // The error argument may be left out. A null buffer of length 0 and a load scale of 0 are both
    // refused.
    EXPECT_EQ(SkeletonData::parse(nullptr, 0, atlas), nullptr);
    EXPECT_EQ(SkeletonData::parse(good.data(), good.size(), atlas, 0.f), nullptr);
}

TEST(SkeletonData, EveryTruncationIsRefused) {
    Atlas atlas = walkerAtlas();
    // Trailing blanks are stripped because a cut that removed only those would leave a complete
    // document, which rightly loads.
    std::string json = readFixture("walker.json");
    while (!json.empty() && (json.back() == '\n' || json.back() == ' ')) json.pop_back();
    ASSERT_NE(SkeletonData::parse(json.data(), json.size(), atlas), nullptr);
    // Covers each shorter length from 0 up to one byte less than the full text, so the last cut
    // lacks only the final closing brace.
    for (size_t n = 0; n < json.size(); ++n) {
        // A buffer of exactly n bytes, no NUL after it: reading past the end would show.
        std::vector<char> cut(json.begin(), json.begin() + static_cast<long>(n));
        ASSERT_EQ(SkeletonData::parse(cut.data(), cut.size(), atlas), nullptr) << "length " << n;
    }
}

TEST(SkeletonCurves, KeysShapeTheWayToTheNextKey) {
    Atlas atlas = walkerAtlas();
    // The walker's "curves" timeline again with the split-number curve written as a list.
    std::string json = readFixture("walker.json");
    // Must match the fixture's spacing exactly; the assertion below stops the test if walker.json
    // is reformatted.
    const std::string split = R"("curve": 0.6, "c2": 0, "c3": 1, "c4": 0.4)";
    size_t at = json.find(split);
    ASSERT_NE(at, std::string::npos);
    std::string listed = json;
    listed.replace(at, split.size(), R"("curve": [0.6, 0, 1, 0.4])");
    auto data = SkeletonData::parse(json.data(), json.size(), atlas);
    auto dataListed = SkeletonData::parse(listed.data(), listed.size(), atlas);
    ASSERT_NE(data, nullptr);
    ASSERT_NE(dataListed, nullptr);
    Skeleton sk(data), skListed(dataListed);
    // Poses the skeleton straight at time t and reads the bone's local x, so no world transform
    // update is needed.
    auto xAt = [](Skeleton& s, float t) {
        applyAnimation(*s.data().findAnimation("curves"), t, s);
        return s.findBone("body")->x;
    };
    // Stepped: holds 0 until the next key.
    EXPECT_FLOAT_EQ(xAt(sk, 0.f), 0.f);
    // Just before the key at 1 s the value is still 0, where a straight line would already give
    // 99.
    EXPECT_FLOAT_EQ(xAt(sk, 0.99f), 0.f);
    EXPECT_FLOAT_EQ(xAt(sk, 1.f), 100.f);
    // Symmetric ease in-out: slow at the ends, exactly half way at the middle.
    EXPECT_NEAR(xAt(sk, 1.5f), 150.f, 0.01f);
    // A straight line from 100 to 200 would give 125 here and 175 at 1.75 s; the margin of 5 makes
    // sure the easing is really applied.
    EXPECT_LT(xAt(sk, 1.25f), 125.f - 5.f);
    EXPECT_GT(xAt(sk, 1.75f), 175.f + 5.f);
    EXPECT_NEAR(xAt(sk, 2.f), 200.f, 0.01f);
    // The split-number form and the list form are the same curve, and not a straight line.
    for (float t : {2.1f, 2.3f, 2.5f, 2.8f}) {
        // Both spellings go through the same curve, so this would also hold if both were read as
        // straight lines; the check against 230 at 2.3 s rules that out.
        EXPECT_FLOAT_EQ(xAt(sk, t), xAt(skListed, t)) << t;
    }
    EXPECT_LT(xAt(sk, 2.3f), 230.f - 3.f);
    EXPECT_FLOAT_EQ(xAt(sk, 3.f), 300.f);
    // Past the last key at 3 s the final value holds.
    EXPECT_FLOAT_EQ(xAt(sk, 9.f), 300.f);
}

// A loop whose last key lies at 1e-30 s finishes billions of times in a long step: the listener
// hears a few of them, and the state keeps no list of the rest (it ran out of memory).
TEST(AnimationState, ALoopFarShorterThanTheStepIsToldAFewTimesNotBillions) {
    Atlas atlas = walkerAtlas();
    const std::string json =
        R"({"bones":[{"name":"root"}],"slots":[{"name":"s","bone":"root","attachment":"body"}],)"
        R"("skins":{"default":{"s":{"body":{"width":10,"height":10}}}},)"
        R"("animations":{"blink":{"bones":{"root":{"rotate":[{"time":0,"angle":0},{"time":1e-30,"angle":5}]}}}}})";
    std::string error;
    auto data = SkeletonData::parse(json.data(), json.size(), atlas, 1.f, &error);
    ASSERT_NE(data, nullptr) << error;
    AnimationState state(data);
    int told = 0;
    state.setCompletionListener([&told](int) { ++told; });
    ASSERT_TRUE(state.setAnimation(0, "blink", true));
    // One 10 s step over a loop of 1e-30 s spans about 1e31 loops, so neither the work nor the
    // stored events may grow with the loop count.
    state.update(10.f);
    EXPECT_GT(told, 0);
    // The lower bound above keeps a fix-all silence from passing; this upper bound limits how many
    // completions one update may report.
    EXPECT_LE(told, 16);
    told = 0;
    // Counting starts again from 0 for an ordinary frame. If the first step had left a backlog, it
    // would be delivered here and break the bound.
    state.update(1.f / 60);
    EXPECT_LE(told, 16) << "the loops not told are not told later either";
}
