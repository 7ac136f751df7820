/*
 * Keeps animations by name in one shared instance and holds a reference for each stored entry.
 * Entries go in through addAnimation(), which retains, and go out with a release(), so the map and
 * the reference counts stay in step. Pointers handed out are borrowed: a caller that needs one
 * beyond its removal must retain it.
 */
#include "media/AnimationCache.h"

#include "core/Animation.h"
#include "core/Log.h"
#include "media/SpriteFrameCache.h"

namespace engine {

namespace {
AnimationCache* g_animations = nullptr;
}

AnimationCache* AnimationCache::getInstance() {
    if (!g_animations) g_animations = new AnimationCache();
    return g_animations;
}

void AnimationCache::destroyInstance() {
    delete g_animations;
    g_animations = nullptr;
}

AnimationCache::~AnimationCache() { removeAllAnimations(); }

void AnimationCache::addAnimation(Animation* animation, const std::string& name) {
    if (!animation) return;
    // Retained before the old entry goes: when the same animation is already under this name, the
    // cache may hold its last reference.
    animation->retain();
    removeAnimation(name);
    animations_[name] = animation;
}

Animation* AnimationCache::addAnimationWithFrameNames(const std::string& name,
                                                      const std::vector<std::string>& frameNames,
                                                      float delayPerFrame, unsigned loops) {
    Animation* animation = Animation::create();
    for (const auto& frameName : frameNames) {
        SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(frameName);
        if (!frame) {
            log("AnimationCache: frame not found: %s (animation %s)", frameName.c_str(), name.c_str());
            continue;
        }
        animation->addFrame(frame);
    }
    // With no usable frame the method stops before addAnimation(), so an animation already stored
    // under this name stays.
    if (animation->getFrameCount() == 0) return nullptr;
    animation->setDelayPerUnit(delayPerFrame);
    animation->setLoops(loops);
    addAnimation(animation, name);
    return animation;
}

Animation* AnimationCache::getAnimation(const std::string& name) const {
    auto it = animations_.find(name);
    return it == animations_.end() ? nullptr : it->second;
}

void AnimationCache::removeAnimation(const std::string& name) {
    auto it = animations_.find(name);
    if (it == animations_.end()) return;
    Animation* a = it->second;
    animations_.erase(it);
    a->release();
}

void AnimationCache::removeAllAnimations() {
    // Moved to a local first, so code run by a release() finds the cache already empty.
    auto old = std::move(animations_);
    animations_.clear();
    for (auto& entry : old) entry.second->release();
}

}  // namespace engine
