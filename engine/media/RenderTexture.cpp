/*
 * Records drawing into an off-screen texture and shows the result through a privately held sprite.
 * begin() opens a pass on the current renderer, drawNode() visits nodes with that renderer, and
 * end() closes it. The texture is made on first need, so an object created without a renderer can
 * gain one later. While a pass is open the node itself is not drawn.
 */
#include "media/RenderTexture.h"

#include <algorithm>

#include "core/Log.h"
#include "media/GlRenderer.h"
#include "media/Sprite.h"
#include "media/Texture2D.h"

namespace engine {

namespace {
// Clamps first, then rounds to nearest: 0.5 gives 127.5 + 0.5 = 128, and 1.7 gives 255.
uint8_t unit(float v) { return static_cast<uint8_t>(std::clamp(v, 0.f, 1.f) * 255.f + 0.5f); }
}  // namespace

RenderTexture* RenderTexture::create(int width, int height) {
    if (width <= 0 || height <= 0) {
        log("RenderTexture: bad size %dx%d", width, height);
        return nullptr;
    }
    auto* rt = new RenderTexture();
    rt->init();
    rt->width_ = width;
    rt->height_ = height;
    rt->sprite_ = Sprite::create();
    // The sprite is not added as a child, so this reference is what keeps it alive until the
    // destructor.
    rt->sprite_->retain();
    rt->setContentSize(Size(static_cast<float>(width), static_cast<float>(height)));
    // Failure is accepted here; begin() and clear() try again.
    rt->ensureTexture();
    rt->autorelease();
    return rt;
}

RenderTexture::~RenderTexture() {
    // An open pass still targets the texture, so it is closed before the texture is released.
    if (open_) end();
    if (sprite_) sprite_->release();
    if (texture_) texture_->release();
}

// True when a texture exists on return. The size is fixed at creation, so the texture is made once
// and then reused.
bool RenderTexture::ensureTexture() {
    if (texture_) return true;
    GlRenderer* r = GlRenderer::current();
    if (!r) return false;
    texture_ = r->createRenderTarget(width_, height_);
    if (!texture_) return false;
    texture_->retain();
    sprite_->setTexture(texture_);
    return true;
}

void RenderTexture::begin() {
    if (open_) {
        log("RenderTexture: begin() twice without end()");
        return;
    }
    // Set even if no texture can be made, so that begin() and end() still pair up; drawing_ then
    // stays null and drawNode() does nothing.
    open_ = true;
    if (!ensureTexture()) return;
    drawing_ = GlRenderer::current();
    if (drawing_) drawing_->beginRenderTarget(texture_);
}

void RenderTexture::beginWithClear(float r, float g, float b, float a) {
    begin();
    clear(r, g, b, a);
}

void RenderTexture::end() {
    if (!open_) return;
    open_ = false;
    // Ends the pass on the renderer that began it, not on whichever is current now.
    if (drawing_) drawing_->endRenderTarget();
    drawing_ = nullptr;
}

void RenderTexture::clear(float r, float g, float b, float a) {
    if (!ensureTexture()) return;
    if (GlRenderer* gl = GlRenderer::current())
        gl->clearRenderTarget(texture_, Color4B(unit(r), unit(g), unit(b), unit(a)));
}

void RenderTexture::drawNode(Node* node) {
    if (!node) return;
    if (!open_) {
        log("RenderTexture: drawNode() outside begin()/end()");
        return;
    }
    // The identity transform makes the node's own position count from the texture's corner,
    // ignoring the node's parents.
    if (drawing_) node->visit(drawing_, AffineTransform::IDENTITY);
}

Image RenderTexture::newImage() {
    GlRenderer* r = GlRenderer::current();
    // Does not create a texture: before one exists the image is empty, and saveToFile() reports
    // failure.
    if (!r || !texture_) return Image();
    return r->readRenderTarget(texture_);
}

bool RenderTexture::saveToFile(const std::string& fullPath) {
    Image img = newImage();
    if (img.empty()) {
        log("RenderTexture: nothing to save to %s", fullPath.c_str());
        return false;
    }
    return img.savePNG(fullPath);
}

void RenderTexture::visit(Renderer* renderer, const AffineTransform& parentTransform) {
    // A texture drawn into itself would read what it writes.
    if (open_) return;
    Node::visit(renderer, parentTransform);
}

void RenderTexture::draw(Renderer* renderer, const AffineTransform& transform) {
    if (!texture_) return;
    // The sprite is outside the child list, so this node's opacity and colour are copied to it on
    // each draw.
    sprite_->setOpacity(drawOpacity_);
    sprite_->setColor(drawColor_);
    // Centres the sprite in the content box. Changing the content size moves the picture but does
    // not scale it.
    sprite_->setPosition(Vec2(contentSize_.width * 0.5f, contentSize_.height * 0.5f));
    sprite_->visit(renderer, transform);
}

}  // namespace engine
