#pragma once
// A self-running sparkle effect over an area: a twinkle field (kind 1) or a burst of stars
// flying out from the centre (kind 2). The sparkles remove themselves when done.
#include <string>

#include "core/Node.h"
#include "core/Ref.h"

namespace engine {
class Sprite;
}

class BlingBling : public engine::Node {
public:
    static constexpr int kTwinkle = 1;
    static constexpr int kBurst = 2;

    // Autoreleased; null when initialisation fails. The area is the node's content size.
    static BlingBling* create(const engine::Size& size, int kind, float scale, float delay, bool sound);
    ~BlingBling() override;
    // Any other kind builds nothing and still succeeds.
    bool initWithBling(const engine::Size& size, int kind, float scale, float delay, bool sound);
    void playSnd(const std::string& path);
    void setBlingColor(const engine::Color3B& color);
    void pauseBlingAction();

    const engine::RefVector<engine::Sprite>& getBlingSprites() const { return blingSprites; }

private:
    BlingBling() = default;
    void makeTwinkles(const engine::Size& size, float scale, float delay, bool sound);
    void makeBurst(const engine::Size& size, float delay, bool sound);

    engine::RefVector<engine::Sprite> blingSprites;
};
