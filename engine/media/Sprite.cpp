/*
 * Shows a texture, or a rectangle of one, as a tinted and optionally mirrored quad. The factories
 * turn a file, texture or frame into an autoreleased sprite, and the picture setters end in
 * showTexture, which swaps the retained texture, stores the rectangle and updates the default
 * blend and content size. draw turns that state into a TexturedQuad, and drawTexturedQuad works
 * out its corners and hands two triangles to the renderer. The sprite holds one reference on its
 * texture and a separate one on its frame.
 */
#include "media/Sprite.h"

#include <utility>

#include "core/Log.h"
#include "media/QuadDraw.h"
#include "media/SpriteFrameCache.h"
#include "media/Texture2D.h"

namespace engine {

// Quads

Color4B tintFor(const Texture2D* texture, const Color3B& c, uint8_t opacity) {
    // Premultiplied texels need the tint's colour scaled by opacity as well, or a fading sprite
    // would stay too bright. The integer division rounds down: red 200 at opacity 128 gives 200 *
    // 128 / 255 = 100.
    if (texture && texture->hasPremultipliedAlpha())
        return Color4B(static_cast<uint8_t>(c.r * opacity / 255), static_cast<uint8_t>(c.g * opacity / 255),
                       static_cast<uint8_t>(c.b * opacity / 255), opacity);
    return Color4B(c.r, c.g, c.b, opacity);
}

void drawTexturedQuad(Renderer* renderer, const AffineTransform& m, const TexturedQuad& q) {
    if (!renderer || !q.texture) return;
    float tw = static_cast<float>(q.texture->getPixelsWide());
    float th = static_cast<float>(q.texture->getPixelsHigh());
    // Keeps the divisions below away from a texture without pixels.
    if (tw <= 0 || th <= 0) return;
    // Texture coordinates of the sprite's corners: bottom-left, bottom-right, top-right, top-left.
    Vec2 uv[4];
    float x = q.source.origin.x, y = q.source.origin.y, w = q.source.size.width, h = q.source.size.height;
    // A rotated picture lies in the texture turned a quarter clockwise, while source keeps its
    // upright size, so width and height trade places. A 30 by 50 source at (10, 20) covers x 10 to
    // 60 and y 20 to 50, and the picture's bottom-left corner is that region's top-left.
    if (q.rotated) {
        float l = x / tw, r = (x + h) / tw, t = y / th, b = (y + w) / th;
        uv[0] = {l, t};
        uv[1] = {l, b};
        uv[2] = {r, b};
        uv[3] = {r, t};
    } else {
        float l = x / tw, r = (x + w) / tw, t = y / th, b = (y + h) / th;
        // Texture rows run downwards while dest runs upwards, so the bottom corners take the
        // larger v.
        uv[0] = {l, b};
        uv[1] = {r, b};
        uv[2] = {r, t};
        uv[3] = {l, t};
    }
    // Swapped once the rotation is resolved, so flips act on the picture's own axes however it is
    // packed.
    if (q.flipX) {
        std::swap(uv[0], uv[1]);
        std::swap(uv[2], uv[3]);
    }
    if (q.flipY) {
        std::swap(uv[0], uv[3]);
        std::swap(uv[1], uv[2]);
    }
    const Rect& d = q.dest;
    const Vec2 corners[4] = {{d.getMinX(), d.getMinY()}, {d.getMaxX(), d.getMinY()},
                             {d.getMaxX(), d.getMaxY()}, {d.getMinX(), d.getMaxY()}};
    TexturedVertex v[4];
    for (int i = 0; i < 4; ++i) v[i] = TexturedVertex{m.apply(corners[i]), uv[i], q.color};
    static const int idx[6] = {0, 1, 2, 0, 2, 3};
    renderer->drawTrianglesBlended(q.texture, v, 4, idx, 6, q.blend);
}

// Sprite

Sprite* Sprite::create() {
    auto* s = new Sprite();
    s->init();
    s->autorelease();
    return s;
}

Sprite* Sprite::create(const std::string& filename) {
    std::string why;
    Texture2D* t = TextureCache::getInstance()->addImage(filename, &why);
    if (!t) {
        log("Sprite: cannot load the image %s (%s)", filename.c_str(), why.c_str());
        return nullptr;
    }
    return createWithTexture(t);
}

Sprite* Sprite::create(const std::string& filename, const Rect& rect) {
    std::string why;
    Texture2D* t = TextureCache::getInstance()->addImage(filename, &why);
    if (!t) {
        log("Sprite: cannot load the image %s (%s)", filename.c_str(), why.c_str());
        return nullptr;
    }
    return createWithTexture(t, rect);
}

Sprite* Sprite::createWithTexture(Texture2D* texture) {
    if (!texture) return nullptr;
    Sprite* s = create();
    s->setTexture(texture);
    return s;
}

Sprite* Sprite::createWithTexture(Texture2D* texture, const Rect& rect) {
    if (!texture) return nullptr;
    Sprite* s = create();
    // The order matters: setTextureRect keeps the texture already shown, and setTexture would
    // reset the rectangle to the whole texture.
    s->setTexture(texture);
    s->setTextureRect(rect);
    return s;
}

Sprite* Sprite::createWithSpriteFrame(SpriteFrame* frame) {
    if (!frame) return nullptr;
    Sprite* s = create();
    s->setSpriteFrame(frame);
    return s;
}

Sprite* Sprite::createWithSpriteFrameName(const std::string& frameName) {
    SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(frameName);
    if (!frame) {
        log("Sprite: sprite frame not found: %s", frameName.c_str());
        return nullptr;
    }
    return createWithSpriteFrame(frame);
}

Sprite::~Sprite() {
    if (frame_) frame_->release();
    if (texture_) texture_->release();
}

void Sprite::showTexture(Texture2D* texture, const Rect& rect, bool rotated, const Vec2& offset,
                         const Size& original) {
    // Retained before the old one is released, because setTextureRect passes texture_ itself,
    // which could otherwise be freed here.
    if (texture) texture->retain();
    if (texture_) texture_->release();
    texture_ = texture;
    rect_ = rect;
    rotated_ = rotated;
    frameOffset_ = offset;
    // Needs the new texture_ in place, since the default blend is read from it.
    updateDefaultBlend();
    setContentSize(original);
}

void Sprite::setTexture(Texture2D* texture) {
    // A texture set directly ends the link to the frame, so isFrameDisplayed stops matching and
    // the same frame can be set again later.
    if (frame_) {
        frame_->release();
        frame_ = nullptr;
    }
    Rect whole = texture ? Rect(Vec2::ZERO, texture->getContentSize()) : Rect::ZERO;
    showTexture(texture, whole, false, Vec2::ZERO, whole.size);
}

bool Sprite::setTexture(const std::string& filename) {
    std::string why;
    Texture2D* t = TextureCache::getInstance()->addImage(filename, &why);
    if (!t) {
        log("Sprite: cannot load the image %s (%s)", filename.c_str(), why.c_str());
        return false;
    }
    setTexture(t);
    return true;
}

void Sprite::setTextureRect(const Rect& rect) {
    // The new rectangle no longer stands for the frame. texture_ outlives this release because the
    // sprite holds its own reference on it.
    if (frame_) {
        frame_->release();
        frame_ = nullptr;
    }
    showTexture(texture_, rect, false, Vec2::ZERO, rect.size);
}

void Sprite::setSpriteFrame(SpriteFrame* frame) {
    // Null keeps the current picture here, whereas setTexture clears it.
    if (!frame || frame == frame_) return;
    frame->retain();
    if (frame_) frame_->release();
    frame_ = frame;
    showTexture(frame->getTexture(), frame->getRect(), frame->isRotated(), frame->getOffset(),
                frame->getOriginalSize());
}

bool Sprite::setSpriteFrame(const std::string& frameName) {
    SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(frameName);
    if (!frame) {
        log("Sprite: sprite frame not found: %s", frameName.c_str());
        return false;
    }
    setSpriteFrame(frame);
    return true;
}

void Sprite::displayAnimationFrame(Ref* frame) {
    // Null or an object of another type leaves the picture as it is.
    if (auto* f = dynamic_cast<SpriteFrame*>(frame)) setSpriteFrame(f);
}

void Sprite::setBlendFunc(const BlendFunc& blend) {
    blend_ = blend;
    // From here on updateDefaultBlend leaves the blend alone, even when the texture changes. The
    // tint still goes by the texture, not by this blend.
    blendSet_ = true;
}

void Sprite::updateDefaultBlend() {
    if (blendSet_) return;
    blend_ = (texture_ && texture_->hasPremultipliedAlpha()) ? BlendFunc::ALPHA_PREMULTIPLIED
                                                             : BlendFunc::ALPHA_NON_PREMULTIPLIED;
}

void Sprite::draw(Renderer* renderer, const AffineTransform& transform) {
    if (!renderer || !texture_ || rect_.size.width <= 0 || rect_.size.height <= 0) return;
    // Fully transparent with a blend weighed by alpha: nothing would change.
    if (drawOpacity_ == 0 && blend_.src == BlendFactor::SRC_ALPHA) return;
    TexturedQuad q;
    q.texture = texture_;
    q.source = rect_;
    q.rotated = rotated_;
    q.flipX = flipX_;
    q.flipY = flipY_;
    // The trimmed rectangle sits at the frame's offset within the untrimmed content.
    float x = frameOffset_.x + (contentSize_.width - rect_.size.width) * 0.5f;
    // Content of 100 by 80 with a 60 by 40 rectangle and offset (5, -10) gives x = 5 + 20 = 25 and
    // y = -10 + 20 = 10.
    float y = frameOffset_.y + (contentSize_.height - rect_.size.height) * 0.5f;
    // Mirrors the place within the content, while drawTexturedQuad mirrors the picture itself.
    // With the numbers above, x becomes 100 - 25 - 60 = 15, so the trimmed margins change sides.
    if (flipX_) x = contentSize_.width - x - rect_.size.width;
    if (flipY_) y = contentSize_.height - y - rect_.size.height;
    q.dest = Rect(x, y, rect_.size.width, rect_.size.height);
    q.color = tintFor(texture_, drawColor_, drawOpacity_);
    q.blend = blend_;
    drawTexturedQuad(renderer, transform, q);
}

}  // namespace engine
