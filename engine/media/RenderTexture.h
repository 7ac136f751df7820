#pragma once
// An off-screen picture: nodes are drawn into it between begin() and end() with their
// own blend functions (an erasing blend makes holes), and it then draws like a sprite
// over its content size. One point drawn into it is one pixel; (0, 0) is its lower left.
#include "core/Node.h"
#include "media/Image.h"

namespace engine {

class GlRenderer;
class Sprite;
class Texture2D;

class RenderTexture : public Node {
public:
    // Transparent at first. Without a GL renderer it is a node of that size that
    // stays blank.
    static RenderTexture* create(int width, int height);
    ~RenderTexture() override;

    void begin();
    // begin(), then fill with a colour (components 0..1).
    void beginWithClear(float r, float g, float b, float a);
    void end();
    // Fills with a colour (components 0..1), outside begin()/end() too.
    void clear(float r, float g, float b, float a);
    // Between begin() and end(): draws the node (and its children) by its own position.
    void drawNode(Node* node);

    Texture2D* getTexture() const { return texture_; }
    // The sprite that shows the texture; its blend function is the one used to draw it.
    Sprite* getSprite() const { return sprite_; }
    // The pixels, straight alpha, rows from the top; empty without a renderer.
    Image newImage();
    bool saveToFile(const std::string& fullPath);

    void visit(Renderer* renderer, const AffineTransform& parentTransform) override;
    void draw(Renderer* renderer, const AffineTransform& transform) override;

private:
    RenderTexture() = default;
    bool ensureTexture();

    int width_ = 0;
    int height_ = 0;
    Texture2D* texture_ = nullptr;
    Sprite* sprite_ = nullptr;
    GlRenderer* drawing_ = nullptr;  // the renderer between begin() and end()
    bool open_ = false;
};

}  // namespace engine
