#pragma once
// A node checked where a person sees it: its anchor point and box in design space, plus
// its anchor, scale, z order, tag, text and colour. One row per node; each row names only
// what it pins, so a table of rows reads like the layout it checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "HeadlessDriver.h"
#include "core/EngineCore.h"
#include "media/Label.h"
#include "media/Sprite.h"
#include "media/SpriteFrameCache.h"
#include "media/Texture2D.h"

namespace layout {

using engine::Color4B;
using engine::Node;
using engine::Rect;
using engine::Size;
using engine::Vec2;

// The box of `node` in design space: its content rectangle through every ancestor.
inline Rect worldBox(const Node* node) {
    Size s = node->getContentSize();
    Vec2 corners[4] = {node->convertToWorldSpace(Vec2(0, 0)), node->convertToWorldSpace(Vec2(s.width, 0)),
                       node->convertToWorldSpace(Vec2(0, s.height)),
                       node->convertToWorldSpace(Vec2(s.width, s.height))};
    float minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const Vec2& c : corners) {
        minX = std::min(minX, c.x);
        maxX = std::max(maxX, c.x);
        minY = std::min(minY, c.y);
        maxY = std::max(maxY, c.y);
    }
    return Rect(minX, minY, maxX - minX, maxY - minY);
}

// The lower-left corner of `node` in design space.
inline Vec2 worldOrigin(const Node* node) { return worldBox(node).origin; }

// The size of a picture: the sheet frame of that name, or else the file itself.
inline Size imageSize(const std::string& file) {
    if (engine::SpriteFrame* frame = engine::SpriteFrameCache::getInstance()->getSpriteFrameByName(file))
        return engine::Sprite::createWithSpriteFrame(frame)->getContentSize();
    engine::Texture2D* t = engine::TextureCache::getInstance()->addImage(file);
    return t ? t->getContentSize() : Size();
}

// True when the sprite (or the normal image of a button) shows that picture: a frame of a
// loaded sheet by that name, or else the file.
inline bool showsImage(Node* node, const std::string& file) {
    if (auto* item = dynamic_cast<engine::MenuItemSprite*>(node)) node = item->getNormalImage();
    auto* sprite = dynamic_cast<engine::Sprite*>(node);
    if (!sprite) return false;
    if (engine::SpriteFrame* frame = engine::SpriteFrameCache::getInstance()->getSpriteFrameByName(file))
        return sprite->isFrameDisplayed(frame);
    engine::Texture2D* t = engine::TextureCache::getInstance()->addImage(file);
    return t && sprite->getTexture() == t;
}

// The first direct child of `parent` that shows `file`; null for none.
inline Node* childShowing(Node* parent, const std::string& file) {
    if (!parent) return nullptr;
    for (Node* child : parent->getChildren())
        if (showsImage(child, file)) return child;
    return nullptr;
}

// The first label under `root` (itself included) reading `text`; null for none.
inline engine::Label* labelReading(Node* root, const std::string& text) {
    engine::Label* found = nullptr;
    if (!root) return nullptr;
    root->enumerateDescendants([&](Node* n) {
        auto* l = dynamic_cast<engine::Label*>(n);
        if (!found && l && l->getString() == text) found = l;
    });
    return found;
}

class Row {
public:
    Row(std::string what, std::function<Node*()> find) : what_(std::move(what)), find_(std::move(find)) {}

    // Where the anchor point lies in design space (where a finger would touch it).
    Row& at(float x, float y) { at_ = Vec2(x, y); return *this; }
    Row& at(const Vec2& p) { at_ = p; return *this; }
    // The lower-left corner in design space.
    Row& origin(float x, float y) { origin_ = Vec2(x, y); return *this; }
    // The box in design space.
    Row& box(float x, float y, float w, float h) { box_ = Rect(x, y, w, h); return *this; }
    Row& box(const Vec2& origin, const Size& s) { box_ = Rect(origin.x, origin.y, s.width, s.height); return *this; }
    // Only the box's size in design space.
    Row& size(float w, float h) { size_ = Size(w, h); return *this; }
    Row& size(const Size& s) { size_ = s; return *this; }
    Row& anchor(float x, float y) { anchor_ = Vec2(x, y); return *this; }
    Row& scale(float s) { scale_ = s; return *this; }
    Row& z(int z) { z_ = z; return *this; }
    Row& tag(int t) { tag_ = t; return *this; }
    Row& parent(std::function<Node*()> p) { parent_ = std::move(p); return *this; }
    // A label's text, size and colour.
    Row& text(const std::string& t) { text_ = t; return *this; }
    Row& fontSize(float s) { fontSize_ = s; return *this; }
    Row& font(const std::string& f) { font_ = f; return *this; }
    // A label's text colour, or a colour layer's colour and opacity.
    Row& colour(const Color4B& c) { colour_ = c; return *this; }
    Row& image(const std::string& file) { image_ = file; return *this; }
    // Absent from the scene.
    Row& absent() { absent_ = true; return *this; }

    void check(float tolerance = 0.05f) const {
        SCOPED_TRACE(what_);
        Node* n = find_();
        if (absent_) {
            EXPECT_EQ(n, nullptr) << what_ << " should not be there";
            return;
        }
        ASSERT_NE(n, nullptr) << what_ << " is missing";
        if (at_) {
            Vec2 p = engine::HeadlessDriver::worldCentre(n);
            EXPECT_NEAR(p.x, at_->x, tolerance) << what_ << ": x in design space";
            EXPECT_NEAR(p.y, at_->y, tolerance) << what_ << ": y in design space";
        }
        if (origin_) {
            Vec2 o = worldOrigin(n);
            EXPECT_NEAR(o.x, origin_->x, tolerance) << what_ << ": left edge";
            EXPECT_NEAR(o.y, origin_->y, tolerance) << what_ << ": bottom edge";
        }
        if (box_ || size_) {
            Rect b = worldBox(n);
            if (box_) {
                EXPECT_NEAR(b.origin.x, box_->origin.x, tolerance) << what_ << ": left edge";
                EXPECT_NEAR(b.origin.y, box_->origin.y, tolerance) << what_ << ": bottom edge";
            }
            Size want = box_ ? box_->size : *size_;
            EXPECT_NEAR(b.size.width, want.width, tolerance) << what_ << ": width in design space";
            EXPECT_NEAR(b.size.height, want.height, tolerance) << what_ << ": height in design space";
        }
        if (anchor_) {
            EXPECT_FLOAT_EQ(n->getAnchorPoint().x, anchor_->x) << what_ << ": anchor x";
            EXPECT_FLOAT_EQ(n->getAnchorPoint().y, anchor_->y) << what_ << ": anchor y";
        }
        if (scale_) {
            EXPECT_NEAR(n->getScaleX(), *scale_, 1e-4) << what_ << ": scale x";
            EXPECT_NEAR(n->getScaleY(), *scale_, 1e-4) << what_ << ": scale y";
        }
        if (z_) {
            EXPECT_EQ(n->getLocalZOrder(), *z_) << what_ << ": z order";
        }
        if (tag_) {
            EXPECT_EQ(n->getTag(), *tag_) << what_ << ": tag";
        }
        if (parent_) {
            EXPECT_EQ(n->getParent(), parent_()) << what_ << ": parent";
        }
        if (image_) {
            EXPECT_TRUE(showsImage(n, *image_)) << what_ << ": picture " << *image_;
        }
        auto* label = dynamic_cast<engine::Label*>(n);
        if (text_ || fontSize_ || font_) {
            ASSERT_NE(label, nullptr) << what_ << " is no label";
            if (text_) {
                EXPECT_EQ(label->getString(), *text_) << what_ << ": text";
            }
            if (fontSize_) {
                EXPECT_FLOAT_EQ(label->getFontSize(), *fontSize_) << what_ << ": font size";
            }
            if (font_) {
                EXPECT_EQ(label->getFontFile(), *font_) << what_ << ": font";
            }
        }
        if (colour_) {
            if (label) {
                EXPECT_EQ(label->getTextColor(), *colour_) << what_ << ": text colour";
            } else {
                EXPECT_EQ(n->getColor(), engine::Color3B(colour_->r, colour_->g, colour_->b)) << what_ << ": colour";
                EXPECT_EQ(n->getOpacity(), colour_->a) << what_ << ": opacity";
            }
        }
    }

private:
    std::string what_;
    std::function<Node*()> find_;
    std::optional<Vec2> at_;
    std::optional<Vec2> origin_;
    std::optional<Rect> box_;
    std::optional<Size> size_;
    std::optional<Vec2> anchor_;
    std::optional<float> scale_;
    std::optional<int> z_;
    std::optional<int> tag_;
    std::function<Node*()> parent_;
    std::optional<std::string> text_;
    std::optional<float> fontSize_;
    std::optional<std::string> font_;
    std::optional<Color4B> colour_;
    std::optional<std::string> image_;
    bool absent_ = false;
};

inline void check(const std::vector<Row>& rows) {
    for (const Row& r : rows) r.check();
}

}  // namespace layout
