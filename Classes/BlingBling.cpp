/*
 * Fills a node with star sprites that animate and then remove themselves. The factory sizes and
 * initialises the node, and the kind picks one of two builders, which share a pattern: schedule an
 * optional sound on the node, work out a star count from the area, then give each star random
 * values and one action sequence. The builders also put the stars in blingSprites, which the
 * colour and pause calls walk later.
 */
#include "BlingBling.h"

#include "RandomGenerator.h"
#include "RandomSeed.h"
#include "Util.h"
#include "core/EngineCore.h"
#include "media/Sprite.h"
#include "services/EffectAudioEngine.h"

using namespace engine;

namespace {
constexpr float kFieldStep = 50.f;
constexpr float kBurstStep = 70.f;
constexpr float kBurstSpeed = 200.f;  // points per second
constexpr float kHalfRoot = 0.7071f;
}  // namespace

BlingBling* BlingBling::create(const Size& size, int kind, float scale, float delay, bool sound) {
    auto* node = new BlingBling();
    node->setContentSize(size);
    if (!node->initWithBling(size, kind, scale, delay, sound)) {
        // Not autoreleased yet at this point, so a failed node is deleted directly.
        delete node;
        return nullptr;
    }
    node->autorelease();
    return node;
}

BlingBling::~BlingBling() { blingSprites.clear(); }

bool BlingBling::initWithBling(const Size& size, int kind, float scale, float delay, bool sound) {
    if (!Node::init()) return false;
    RandomSeed::reseed();
    if (kind == kTwinkle)
        makeTwinkles(size, scale, delay, sound);
    else if (kind == kBurst)
        makeBurst(size, delay, sound);
    return true;
}

void BlingBling::makeTwinkles(const Size& size, float f, float d, bool sound) {
    if (sound)
        runAction(Sequence::create(DelayTime::create(d), CallFunc::create([this] { playSnd("sound/twinkle.mp3"); })));
    const int w = static_cast<int>(size.width);
    const int h = static_cast<int>(size.height);
    // One star per started 50-point cell: an 800 by 480 area gives (16 + 1) * (9 + 1) = 170.
    const int n = (static_cast<int>(size.width / kFieldStep) + 1) * (static_cast<int>(size.height / kFieldStep) + 1);
    // Stars sit on a grid of 5% steps cut to whole points: in an 800-wide area the step is 40, so
    // a draw of 10 lands at x = 400. A side under 20 points gives step 0, which puts every star at
    // 0 on that axis.
    const int stepX = static_cast<int>(static_cast<float>(w) * 0.05f);
    const int stepY = static_cast<int>(static_cast<float>(h) * 0.05f);
    for (int i = 0; i < n; ++i) {
        const int r1 = RandomGenerator::belowInt(21);
        const int r2 = RandomGenerator::belowInt(21);
        const int r3 = RandomGenerator::belowInt(5);
        Sprite* star = Sprite::create("twinkle.png");
        if (!star) return;  // the file is missing: one log line from the sprite is enough
        star->setPosition(Vec2(static_cast<float>(r1 * stepX), static_cast<float>(r2 * stepY)));
        // f stretches only the random part: with f = 1.5 and r3 = 4 the scale is 0.3 + 0.6 = 0.9.
        star->setScale(0.3f + 0.1f * static_cast<float>(r3) * f);
        star->setOpacity(0);
        addChild(star);
        // The fade-in lengthens with the index, which staggers the peaks: star 0 appears at once,
        // star 40 takes a full second.
        star->runAction(Sequence::create(DelayTime::create(d), FadeIn::create(0.025f * static_cast<float>(i)),
                                         FadeOut::create(0.3f), RemoveSelf::create()));
        blingSprites.pushBack(star);
    }
}

void BlingBling::makeBurst(const Size& size, float d, bool sound) {
    if (sound)
        runAction(Sequence::create(DelayTime::create(d), CallFunc::create([this] { playSnd("sound/ui_base_4.mp3"); })));
    Vec2 directions[8] = {{-1, 0},
                          {1, 0},
                          {0, 1},
                          {0, -1},
                          {kHalfRoot, kHalfRoot},
                          {kHalfRoot, -kHalfRoot},
                          {-kHalfRoot, kHalfRoot},
                          {-kHalfRoot, -kHalfRoot}};
    // The directions are dealt out in turn, so the shuffle decides which ones get the extra stars,
    // or which are used at all when a small area makes only four.
    RandomGenerator::shuffle(directions, 8);

    const float w = size.width;
    const float h = size.height;
    const int n = (static_cast<int>(w / kBurstStep) + 2) * (static_cast<int>(h / kBurstStep) + 2);
    for (int i = 0; i < n; ++i) {
        const int r1 = RandomGenerator::belowInt(3);
        const int r2 = RandomGenerator::belowInt(3);
        const int r3 = RandomGenerator::belowInt(3);
        const Vec2 dir = directions[i % 8];
        // Measured from the centre by the full width and height, with up to 10% jitter, so stars
        // fly past the area's edge.
        const Vec2 offset((dir.x + static_cast<float>(r2 - 1) / 10.f) * w,
                          (dir.y + static_cast<float>(r3 - 1) / 10.f) * h);
        Sprite* star = Sprite::create("blingbling.png");
        if (!star) return;
        star->setPosition(Vec2(w / 2, h / 2));
        star->setScale(0.5f + static_cast<float>(r1 - 1) / 10.f);
        addChild(star);
        // Dividing by the speed makes near and far stars fly equally fast: 400 points take 2
        // seconds.
        const float t = offset.length() / kBurstSpeed;
        const float spin = RandomGenerator::below(2) == 0 ? 180.f : -180.f;
        const int r5 = RandomGenerator::belowInt(3);
        star->runAction(Sequence::create(DelayTime::create(d), DelayTime::create(static_cast<float>(r5) / 10.f),
                                         Spawn::create(MoveBy::create(t, offset), RotateBy::create(t, spin)),
                                         FadeOut::create(0), RemoveSelf::create()));
        blingSprites.pushBack(star);
    }
}

void BlingBling::playSnd(const std::string& path) {
    // The switch is read when the delayed call fires, not when it was scheduled.
    if (Util::getInstance()->isBackSound) EffectAudioEngine::getInstance()->play(path, false, 1.0f);
}

void BlingBling::setBlingColor(const Color3B& color) {
    // Stars that have finished stay in the list until the node is destroyed, so they are coloured
    // too.
    for (Sprite* s : blingSprites) s->setColor(color);
}

void BlingBling::pauseBlingAction() {
    // The delayed sound is an action of this node, not of a star, so it is not paused here.
    for (Sprite* s : blingSprites) s->pause();
}
