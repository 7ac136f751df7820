#pragma once
// Named frame animations, kept until removed.
#include <map>
#include <string>
#include <vector>

namespace engine {

class Animation;

class AnimationCache {
public:
    static AnimationCache* getInstance();
    static void destroyInstance();

    void addAnimation(Animation* animation, const std::string& name);
    // Builds an animation from frame names of loaded sheets; frames missing from the
    // frame cache are skipped with a log line. Null when none is found.
    Animation* addAnimationWithFrameNames(const std::string& name, const std::vector<std::string>& frameNames,
                                          float delayPerFrame, unsigned loops = 1);
    Animation* getAnimation(const std::string& name) const;
    void removeAnimation(const std::string& name);
    void removeAllAnimations();

private:
    AnimationCache() = default;
    ~AnimationCache();
    std::map<std::string, Animation*> animations_;
};

}  // namespace engine
