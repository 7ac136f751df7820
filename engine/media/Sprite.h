#pragma once
// A node that shows a texture or a sprite frame, tinted by its colour and opacity.
#include <string>

#include "core/Node.h"
#include "core/Renderer.h"

namespace engine {

class SpriteFrame;
class Texture2D;

class Sprite : public Node {
public:
    // An empty sprite: no texture, no size, draws nothing until given one.
    static Sprite* create();
    // Null (and one log line naming the file) when the image cannot be loaded.
    static Sprite* create(const std::string& filename);
    static Sprite* create(const std::string& filename, const Rect& rect);
    static Sprite* createWithTexture(Texture2D* texture);
    static Sprite* createWithTexture(Texture2D* texture, const Rect& rect);
    static Sprite* createWithSpriteFrame(SpriteFrame* frame);
    // Null (and one log line naming the frame) when no loaded sheet has it.
    static Sprite* createWithSpriteFrameName(const std::string& frameName);
    ~Sprite() override;

    // Shows the whole texture (null: nothing); the content size follows.
    void setTexture(Texture2D* texture);
    // False (and a log line) when the file cannot be loaded; the sprite is unchanged then.
    bool setTexture(const std::string& filename);
    Texture2D* getTexture() const { return texture_; }
    // A rectangle of the texture in pixels, origin top left; the content size follows.
    void setTextureRect(const Rect& rect);
    const Rect& getTextureRect() const { return rect_; }

    void setSpriteFrame(SpriteFrame* frame);
    // False (and a log line) when no loaded sheet has the frame; the sprite is unchanged then.
    bool setSpriteFrame(const std::string& frameName);
    SpriteFrame* getSpriteFrame() const { return frame_; }
    bool isFrameDisplayed(const SpriteFrame* frame) const { return frame && frame == frame_; }
    void displayAnimationFrame(Ref* frame) override;

    // The default follows the texture: straight alpha for images, premultiplied for
    // render targets, until set here.
    void setBlendFunc(const BlendFunc& blend);
    const BlendFunc& getBlendFunc() const { return blend_; }

    void setFlippedX(bool flipped) { flipX_ = flipped; }
    void setFlippedY(bool flipped) { flipY_ = flipped; }
    bool isFlippedX() const { return flipX_; }
    bool isFlippedY() const { return flipY_; }

    void draw(Renderer* renderer, const AffineTransform& transform) override;

protected:
    Sprite() = default;
    void showTexture(Texture2D* texture, const Rect& rect, bool rotated, const Vec2& offset, const Size& original);
    void updateDefaultBlend();

    Texture2D* texture_ = nullptr;
    SpriteFrame* frame_ = nullptr;
    Rect rect_;
    bool rotated_ = false;
    Vec2 frameOffset_;  // of the trimmed rectangle's centre from the content's centre
    BlendFunc blend_ = BlendFunc::ALPHA_NON_PREMULTIPLIED;
    bool blendSet_ = false;
    bool flipX_ = false;
    bool flipY_ = false;
};

}  // namespace engine
