#pragma once
// A nine-slice sprite: stretched to its preferred size with the corners kept as they
// are, the edges stretched along their length and the centre both ways.
#include <string>

#include "core/Node.h"
#include "core/Renderer.h"

namespace engine {

class SpriteFrame;

class Scale9Sprite : public Node {
public:
    // capInsets: the stretchable centre in image pixels (x from the left, y from the top);
    // zero takes the middle third each way. Null (and a log line) for a missing image.
    static Scale9Sprite* create(const std::string& filename, const Rect& capInsets = Rect::ZERO);
    static Scale9Sprite* createWithSpriteFrameName(const std::string& frameName, const Rect& capInsets = Rect::ZERO);
    static Scale9Sprite* createWithSpriteFrame(SpriteFrame* frame, const Rect& capInsets = Rect::ZERO);
    ~Scale9Sprite() override;

    void setPreferredSize(const Size& size) { setContentSize(size); }
    const Size& getPreferredSize() const { return getContentSize(); }
    void setCapInsets(const Rect& capInsets);
    const Rect& getCapInsets() const { return insets_; }
    const Size& getOriginalSize() const { return original_; }
    void setBlendFunc(const BlendFunc& blend) { blend_ = blend; }
    const BlendFunc& getBlendFunc() const { return blend_; }

    void draw(Renderer* renderer, const AffineTransform& transform) override;

private:
    Scale9Sprite() = default;
    bool initWithFrame(SpriteFrame* frame, const Rect& capInsets);

    SpriteFrame* frame_ = nullptr;
    Size original_;
    Rect insets_;
    BlendFunc blend_ = BlendFunc::ALPHA_NON_PREMULTIPLIED;
};

}  // namespace engine
