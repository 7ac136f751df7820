// Every asset of the manifest, loaded from the generated pack through the engine the app
// runs on: sheets and frames, pictures, skeletons with each animation, sounds, fonts and
// story texts.
#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <rapidjson/document.h>

#include <cmath>

#include "HeadlessDriver.h"
#include "PackFixture.h"
#include "media/FileUtils.h"
#include "media/Label.h"
#include "media/Sprite.h"
#include "media/SpriteFrameCache.h"
#include "media/Texture2D.h"
#include "services/AudioFile.h"
#include "skeleton/SkeletonNode.h"

using namespace contenttest;

namespace {

// Gives each test its own driver and a file lookup that points at the generated pack. The caches
// and FileUtils are shared singletons, so they are torn down after each test to keep one test's
// textures and paths out of the next.
class PackThroughEngine : public ::testing::Test {
protected:
    void SetUp() override {
        driver_ = std::make_unique<engine::HeadlessDriver>();
        engine::FileUtils::getInstance()->setSearchPaths({packDir()});
    }
    // Undoes SetUp in reverse: frames go before the textures they refer to, and the driver goes
    // last.
    void TearDown() override {
        engine::SpriteFrameCache::destroyInstance();
        engine::TextureCache::destroyInstance();
        engine::FileUtils::destroyInstance();
        driver_.reset();
    }
    std::unique_ptr<engine::HeadlessDriver> driver_;
};

// Cuts after the last slash and keeps it, giving the full folder of a path. The root gives an
// empty string, which is the key of the shared sheets below.
std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

TEST_F(PackThroughEngine, EverySheetLoadsWithEveryFrameAtItsSize) {
    auto* cache = engine::SpriteFrameCache::getInstance();
    // A game runs with the shared sheets and its own; frames are purged between games.
    std::map<std::string, std::vector<const assetgen::SheetEntry*>> byFolder;
    // The pointers stay valid because manifest() returns a static object that is not changed after
    // loading.
    for (const auto& s : manifest().sheets) byFolder[folderOf(s.stem)].push_back(&s);
    for (const auto& group : byFolder) {
        // Without this, a frame left over from the previous game could stand in for one missing
        // from this game's sheets.
        cache->removeSpriteFrames();
        // Indexing may insert the root key during the loop, which is harmless because inserting
        // into a std::map keeps iterators valid. For the root group the same sheets are added
        // twice, and the second add must succeed too.
        for (const auto* s : byFolder[""]) ASSERT_TRUE(cache->addSpriteFramesWithFile(s->plistPath()));
        for (const auto* s : group.second) {
            ASSERT_TRUE(cache->addSpriteFramesWithFile(s->plistPath())) << s->plistPath();
            for (const auto& f : s->frames) {
                engine::Sprite* sprite = engine::Sprite::createWithSpriteFrameName(f.name);
                ASSERT_NE(sprite, nullptr) << s->plistPath() << " " << f.name;
                EXPECT_EQ(sprite->getContentSize(), engine::Size(f.width, f.height)) << f.name;
                EXPECT_EQ(cache->getSpriteFrameByName(f.name)->getTexture()->getPixelsWide() > 0, true);
            }
        }
        driver_->step();
    }
}

TEST_F(PackThroughEngine, EveryPictureLoadsAtItsSize) {
    for (const auto& img : manifest().images) {
        engine::Sprite* sprite = engine::Sprite::create(img.path);
        ASSERT_NE(sprite, nullptr) << img.path;
        EXPECT_EQ(sprite->getContentSize(), engine::Size(img.width, img.height)) << img.path;
    }
    driver_->step();
}

TEST_F(PackThroughEngine, EverySkeletonPlaysEachListedAnimationForItsLength) {
    for (const auto& sk : manifest().skeletons) {
        SCOPED_TRACE(sk.jsonPath());
        skeleton::SkeletonNode* node = skeleton::SkeletonNode::createWithFile(sk.jsonPath(), sk.atlasPath(), 1.f);
        ASSERT_NE(node, nullptr);
        for (const auto& slot : sk.extraSlots) EXPECT_NE(node->findSlot(slot), nullptr) << "slot " << slot;
        for (const auto& a : sk.animations) {
            const skeleton::Animation* anim = node->getSkeleton().data().findAnimation(a.name);
            ASSERT_NE(anim, nullptr) << a.name;
            EXPECT_NEAR(anim->duration, a.seconds, 1e-3) << a.name;

            // Goes back to the set-up pose and drops the last animation first. Otherwise the box
            // taken as `rest` would be that of the previous animation's pose.
            node->setToSetupPose();
            node->clearTracks();
            engine::Rect rest = node->getBoundingBox();
            ASSERT_TRUE(node->setAnimation(0, a.name, a.loop)) << a.name;
            // A quarter in, the pose must differ from the set-up pose: the animation moves.
            node->update(static_cast<float>(a.seconds * 0.25));
            engine::Rect moved = node->getBoundingBox();
            // Only bounding boxes are compared, so an animation must change the outline of the
            // whole figure to count as moving. For a two-second animation the second box is taken
            // at 0.5 s.
            EXPECT_FALSE(moved == rest) << a.name << " does not move";
        }
    }
    driver_->step();
}

TEST_F(PackThroughEngine, EverySoundLastsItsLength) {
    for (const auto& s : manifest().sounds) {
        std::string full = engine::FileUtils::getInstance()->fullPathForFilename(s.path);
        // An empty path means that the file was not found, which is reported apart from a file
        // that exists but cannot be decoded.
        ASSERT_FALSE(full.empty()) << s.path;
        engine::AudioFileInfo info = engine::probeAudioFile(full);
        ASSERT_TRUE(info.ok) << s.path << ": " << info.error;
        EXPECT_EQ(info.format, "mp3") << s.path;
        // The tolerance is 5 % of the listed length, the same as the checker's: a sound listed at
        // 2.5 s may last from 2.375 to 2.625 s.
        EXPECT_NEAR(info.seconds, s.seconds, 0.05 * s.seconds) << s.path;
    }
}

TEST_F(PackThroughEngine, EveryFontDrawsKoreanLabels) {
    for (const auto& f : manifest().fonts) {
        engine::Label* label = engine::Label::createWithTTF("타보와 친구들", f.path, 24);
        ASSERT_NE(label, nullptr) << f.path;
        // Seven characters at size 24 must come out wider than 24, which an empty label would not.
        EXPECT_GT(label->getContentSize().width, 24.f) << f.path;
    }
    driver_->step();
}

TEST_F(PackThroughEngine, EveryStoryTextReadsAsTheGameSceneReadsIt) {
    auto* files = engine::FileUtils::getInstance();
    for (const auto& t : manifest().texts) {
        SCOPED_TRACE(t.folder);
        std::string xml = files->getStringFromFile(t.xmlPath());
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_buffer(xml.data(), xml.size()));
        std::map<std::string, std::string> dict;
        // Each key is followed by its value, so two steps lead to the next key. pugixml drops
        // blank text between elements by default, so the line breaks in the file do not upset the
        // count. Past the last pair next_sibling gives a null node, which ends the loop.
        for (pugi::xml_node k = doc.child("dict").child("key"); k; k = k.next_sibling().next_sibling())
            dict[k.text().get()] = k.next_sibling().text().get();
        for (const auto& e : t.entries) EXPECT_EQ(dict[e.first], e.second) << e.first;

        std::string json = files->getStringFromFile(t.jsonPath());
        rapidjson::Document d;
        d.Parse(json.c_str());
        // The order matters: HasMember and indexing are only allowed on an object, so IsObject has
        // to come first. It also stops the test if the text did not parse to an object.
        ASSERT_TRUE(d.IsObject() && d.HasMember("edText") && d["edText"].IsString());
        const std::string edText = d["edText"].GetString();
        // The pack breaks the ending text into lines and the manifest holds it in one, so breaks
        // are turned back into blanks before comparing.
        EXPECT_EQ(oneLine(edText), t.edText);
        // The ending label as the game scene makes it fits the screen with room to spare.
        engine::Label* label = engine::Label::createWithTTF(edText, "myfont.ttf", 38, engine::Size::ZERO,
                                                            engine::TextHAlignment::CENTER);
        ASSERT_NE(label, nullptr);
        label->enableOutline(engine::Color4B(0, 0, 0, 255), 5);
        // Measured after the outline is set, so any width the outline adds is counted. The bound
        // lies a little above the 860 that the checker allows for the bare text.
        EXPECT_LE(label->getContentSize().width, 900.f) << edText;
        EXPECT_GE(label->getContentSize().width, 500.f) << "set in more lines than it needs: " << edText;
    }
}

}  // namespace
