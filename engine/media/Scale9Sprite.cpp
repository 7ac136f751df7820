/*
 * Draws an image as a three by three grid so that it can be resized while its corners keep their
 * size. Creation paths from a file or a frame name all end in one sprite frame, which is retained
 * for the object's life. The cap insets mark the centre cell in image pixels from the top left,
 * and draw() derives the other cells from them and the content size on every call.
 */
#include "media/Scale9Sprite.h"

#include <algorithm>

#include "core/Log.h"
#include "media/QuadDraw.h"
#include "media/SpriteFrameCache.h"
#include "media/Texture2D.h"

namespace engine {

Scale9Sprite* Scale9Sprite::create(const std::string& filename, const Rect& capInsets) {
    std::string why;
    Texture2D* t = TextureCache::getInstance()->addImage(filename, &why);
    if (!t) {
        log("Scale9Sprite: cannot load the image %s (%s)", filename.c_str(), why.c_str());
        return nullptr;
    }
    // Wraps the whole image in a frame, so files and sheet frames share one drawing path.
    return createWithSpriteFrame(SpriteFrame::create(t, Rect(Vec2::ZERO, t->getContentSize())), capInsets);
}

Scale9Sprite* Scale9Sprite::createWithSpriteFrameName(const std::string& frameName, const Rect& capInsets) {
    SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(frameName);
    if (!frame) {
        log("Scale9Sprite: sprite frame not found: %s", frameName.c_str());
        return nullptr;
    }
    return createWithSpriteFrame(frame, capInsets);
}

Scale9Sprite* Scale9Sprite::createWithSpriteFrame(SpriteFrame* frame, const Rect& capInsets) {
    if (!frame) return nullptr;
    auto* s = new Scale9Sprite();
    s->initWithFrame(frame, capInsets);
    s->autorelease();
    return s;
}

Scale9Sprite::~Scale9Sprite() {
    if (frame_) frame_->release();
}

bool Scale9Sprite::initWithFrame(SpriteFrame* frame, const Rect& capInsets) {
    init();
    // Balanced by the release in the destructor.
    frame->retain();
    frame_ = frame;
    // A trimmed frame stretches what it holds; the trimmed margins are not restored.
    original_ = frame->getRect().size;
    // The blend must suit the texture's alpha kind, as the tint computed in draw() does.
    if (frame->getTexture()->hasPremultipliedAlpha()) blend_ = BlendFunc::ALPHA_PREMULTIPLIED;
    // Needs original_ to be set already, since the insets are derived from it and clamped to it.
    setCapInsets(capInsets);
    setContentSize(original_);
    return true;
}

void Scale9Sprite::setCapInsets(const Rect& capInsets) {
    float w = original_.width, h = original_.height;
    Rect r = capInsets;
    // An empty rectangle selects equal thirds: a 30 by 30 image gets a centre of 10 by 10 at (10,
    // 10).
    if (r.size.width <= 0 || r.size.height <= 0) r = Rect(w / 3.f, h / 3.f, w / 3.f, h / 3.f);
    // Keep the centre inside the image.
    r.origin.x = std::clamp(r.origin.x, 0.f, w);
    r.origin.y = std::clamp(r.origin.y, 0.f, h);
    // The origin is clamped first, so the upper limit here cannot be negative. In a 30 wide image,
    // x = 25 with width 20 is cut to width 5.
    r.size.width = std::clamp(r.size.width, 0.f, w - r.origin.x);
    r.size.height = std::clamp(r.size.height, 0.f, h - r.origin.y);
    insets_ = r;
}

void Scale9Sprite::draw(Renderer* renderer, const AffineTransform& transform) {
    if (!renderer || !frame_ || drawOpacity_ == 0) return;
    const float w = original_.width, h = original_.height;
    const float left = insets_.origin.x, top = insets_.origin.y;
    const float right = w - insets_.getMaxX(), bottom = h - insets_.getMaxY();
    const float pw = contentSize_.width, ph = contentSize_.height;
    // Corners shrink only when the size cannot hold them.
    float sx = (left + right > pw && left + right > 0) ? pw / (left + right) : 1.f;
    // Each axis shrinks on its own. With left and right caps of 10 and a width of 15, sx is 0.75
    // and the columns become 7.5, 0 and 7.5; at width 100 they are 10, 80 and 10.
    float sy = (top + bottom > ph && top + bottom > 0) ? ph / (top + bottom) : 1.f;
    // Columns left to right and rows top to bottom, in image pixels and in node space.
    const float srcX[3] = {0, left, insets_.getMaxX()};
    const float srcW[3] = {left, insets_.size.width, right};
    const float dstW[3] = {left * sx, std::max(0.f, pw - (left + right) * sx), right * sx};
    const float dstX[3] = {0, dstW[0], dstW[0] + dstW[1]};
    const float srcY[3] = {0, top, insets_.getMaxY()};
    const float srcH[3] = {top, insets_.size.height, bottom};
    const float dstH[3] = {top * sy, std::max(0.f, ph - (top + bottom) * sy), bottom * sy};
    // Row 0 is the top of the image, so its lower edge lies one row height below the top of the
    // box.
    const float dstY[3] = {ph - dstH[0], dstH[2], 0};  // lower edge of each row, y up

    const Rect& fr = frame_->getRect();
    TexturedQuad q;
    q.texture = frame_->getTexture();
    q.rotated = frame_->isRotated();
    q.color = tintFor(q.texture, drawColor_, drawOpacity_);
    q.blend = blend_;
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            // Cells with no source pixels or no room are skipped, such as the border cells when an
            // inset is zero.
            if (srcW[col] <= 0 || srcH[row] <= 0 || dstW[col] <= 0 || dstH[row] <= 0) continue;
            // The source keeps its unturned width and height; only its origin is turned. For a
            // frame 20 high, a top row of 5 starts at x offset 20 - 0 - 5 = 15, the right end of
            // the stored picture, while the column offset runs down the sheet.
            if (q.rotated) {
                // Turned clockwise in the sheet: image rows run right to left across it.
                q.source = Rect(fr.origin.x + (fr.size.height - srcY[row] - srcH[row]), fr.origin.y + srcX[col],
                                srcW[col], srcH[row]);
            } else {
                q.source = Rect(fr.origin.x + srcX[col], fr.origin.y + srcY[row], srcW[col], srcH[row]);
            }
            // Destination cells share edges, so the grid fills the content box without gaps when
            // all nine are drawn.
            q.dest = Rect(dstX[col], dstY[row], dstW[col], dstH[row]);
            drawTexturedQuad(renderer, transform, q);
        }
    }
}

}  // namespace engine
