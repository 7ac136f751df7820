#pragma once
// Text drawn with a TrueType font. The content size is that of the laid-out text
// (or the fixed dimensions), measured with the font itself; the shadow falls outside it.
#include <string>
#include <vector>

#include "core/Node.h"
#include "core/Renderer.h"

namespace engine {

class Texture2D;

enum class TextHAlignment { LEFT, CENTER, RIGHT };
enum class TextVAlignment { TOP, CENTER, BOTTOM };

class Label : public Node {
public:
    // Null (and a log line naming the font) when the font cannot be opened. A non-zero
    // dimensions width wraps lines at it; a non-zero height fixes the box height.
    static Label* createWithTTF(const std::string& text, const std::string& fontFile, float fontSize,
                                const Size& dimensions = Size::ZERO, TextHAlignment hAlignment = TextHAlignment::LEFT,
                                TextVAlignment vAlignment = TextVAlignment::TOP);
    ~Label() override;

    void setString(const std::string& text);
    const std::string& getString() const { return text_; }
    // False (and a log line) when the font cannot be opened at that size; unchanged then.
    bool setFontSize(float size);
    float getFontSize() const { return fontSize_; }
    const std::string& getFontFile() const { return fontFile_; }
    void setTextColor(const Color4B& color);
    const Color4B& getTextColor() const { return textColor_; }

    void enableOutline(const Color4B& color, int width = 1);
    // Offset in points (y up); blur is a radius in pixels.
    void enableShadow(const Color4B& color = Color4B(0, 0, 0, 128), const Size& offset = Size(2, -2), int blur = 0);
    void disableEffect();
    bool isOutlined() const { return outlineWidth_ > 0; }
    bool isShadowed() const { return shadow_; }

    // Lines longer than this wrap at spaces (or between letters when a word is longer).
    void setMaxLineWidth(float width);
    float getMaxLineWidth() const { return maxLineWidth_; }
    void setDimensions(float width, float height);
    const Size& getDimensions() const { return dimensions_; }
    void setWidth(float width) { setDimensions(width, dimensions_.height); }
    void setAlignment(TextHAlignment h);
    void setAlignment(TextHAlignment h, TextVAlignment v);
    void setHorizontalAlignment(TextHAlignment h) { setAlignment(h, vAlign_); }
    void setVerticalAlignment(TextVAlignment v) { setAlignment(hAlign_, v); }
    TextHAlignment getHorizontalAlignment() const { return hAlign_; }
    TextVAlignment getVerticalAlignment() const { return vAlign_; }
    // Extra space between letters, in points; may be negative.
    void setAdditionalKerning(float spacing);
    float getAdditionalKerning() const { return spacing_; }

    int getStringNumLines() const { return static_cast<int>(lines_.size()); }
    float getLineHeight() const { return lineHeight_; }
    // The rendered text, shadow included; null for an empty string.
    Texture2D* getTexture() const { return texture_; }

    void setBlendFunc(const BlendFunc& blend) { blend_ = blend; }
    const BlendFunc& getBlendFunc() const { return blend_; }

    void draw(Renderer* renderer, const AffineTransform& transform) override;

    // Closes every open font (and forgets which files were found damaged).
    static void purgeFontCache();
    // Why a font file's bytes cannot draw labels (its tables run past its end, it does not
    // open, or it draws nothing); empty when they can. The delivery checker uses it too.
    static std::string fontProblem(const std::vector<uint8_t>& bytes);
    // Fonts a label uses instead of a damaged one, the first that draws (none by default).
    static void setFallbackFonts(const std::vector<std::string>& fontFiles);
    // The bytes of the font files open now (each file once, however many sizes it is open in).
    static size_t fontBytesHeld();

private:
    Label() = default;
    void relayout();

    std::string text_;
    std::string fontFile_;
    float fontSize_ = 12.f;
    void* font_ = nullptr;  // the cache's TTF_Font
    Color4B textColor_ = Color4B::WHITE;
    int outlineWidth_ = 0;
    Color4B outlineColor_ = Color4B::BLACK;
    bool shadow_ = false;
    Color4B shadowColor_;
    Size shadowOffset_;
    int shadowBlur_ = 0;
    float maxLineWidth_ = 0.f;
    Size dimensions_;
    TextHAlignment hAlign_ = TextHAlignment::LEFT;
    TextVAlignment vAlign_ = TextVAlignment::TOP;
    float spacing_ = 0.f;
    BlendFunc blend_ = BlendFunc::ALPHA_NON_PREMULTIPLIED;

    std::vector<std::string> lines_;
    float lineHeight_ = 0.f;
    Texture2D* texture_ = nullptr;
    float padding_ = 0.f;  // of the texture around the content box (for the shadow)
};

}  // namespace engine
