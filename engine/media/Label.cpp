/*
 * Turns text into a texture: lays it out in lines, renders glyph coverage with SDL_ttf into an
 * Image, adds outline and shadow, and draws the result as one quad. Fonts go through openFontFile,
 * which checks a file the first time, caches the open font by path and size, and hands a damaged
 * file over to the fallback list. A setter that changes the look stores its value and calls
 * relayout, which rebuilds lines, content size and texture from the fields. The caches are shared
 * by all labels and have no lock, so calls must not overlap between threads.
 */
#include "media/Label.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "core/Log.h"
#include "media/FileUtils.h"
#include "media/Image.h"
#include "media/QuadDraw.h"
#include "media/Texture2D.h"

namespace engine {

namespace {

// One open font at one size. There is no destructor that closes the font; purgeFontCache does
// that, while the bytes are still held.
struct OpenFont {
    // SDL_ttf reads from it for as long as the font is open; every size of a file shares it.
    std::shared_ptr<const std::vector<uint8_t>> bytes;
    TTF_Font* font = nullptr;
};

// Keyed by full path and point size, so two names that resolve to the same file share one font.
// The map is allocated once and not deleted at exit.
std::map<std::pair<std::string, int>, std::unique_ptr<OpenFont>>& fontCache() {
    static auto* cache = new std::map<std::pair<std::string, int>, std::unique_ptr<OpenFont>>();
    return *cache;
}

// A font file's bytes, read once for all its sizes (a font file is megabytes).
std::shared_ptr<const std::vector<uint8_t>> fontBytes(const std::string& full) {
    // An entry of any size will do, since the bytes do not depend on it. The first size of a file
    // finds none and reads from disk.
    for (const auto& entry : fontCache())
        if (entry.first.first == full && entry.second->bytes) return entry.second->bytes;
    auto bytes = std::make_shared<std::vector<uint8_t>>();
    if (!FileUtils::getInstance()->readFile(full, *bytes) || bytes->empty()) return nullptr;
    return bytes;
}

// Names as the caller gave them, in order of preference; they are resolved to paths when a
// fallback is needed.
std::vector<std::string>& fallbackFonts() {
    static auto* files = new std::vector<std::string>();
    return *files;
}

// Font files found damaged, by full path, with the reason: judged once a run.
std::map<std::string, std::string>& damagedFonts() {
    static auto* damaged = new std::map<std::string, std::string>();
    return *damaged;
}

// Font files that passed, by full path.
std::set<std::string>& soundFonts() {
    static auto* sound = new std::set<std::string>();
    return *sound;
}

// Reads `bytes` bytes, at most 4, most significant first: 00 0C gives 12. There is no bounds
// check, so the caller must know that at + bytes lies within the data.
uint32_t bigEndian(const std::vector<uint8_t>& b, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = v << 8 | b[at + static_cast<size_t>(i)];
    return v;
}

// Every table the directory of a TrueType or OpenType file names lies within the file: a
// file cut short opens, and its glyphs are missing.
std::string tableProblem(const std::vector<uint8_t>& b) {
    if (b.size() < 12) return "it is too short to be a font";
    const uint32_t tag = bigEndian(b, 0, 4);
    if (tag == 0x74746366u) return std::string();  // a collection: the drawing test judges it
    if (tag != 0x00010000u && tag != 0x74727565u && tag != 0x4F54544Fu) return "it is not a TrueType or OpenType font";
    const size_t tables = bigEndian(b, 4, 2);
    // A 12-byte header, then 16 bytes for each table: 10 tables need at least 172 bytes. This must
    // pass before the loop reads the records.
    if (12 + tables * 16 > b.size()) return "its table directory runs past its end";
    for (size_t i = 0; i < tables; ++i) {
        const size_t at = 12 + i * 16;
        // Held in 64 bits so that the sum of two 32-bit values cannot wrap round and pass as a
        // small one.
        const uint64_t offset = bigEndian(b, at + 8, 4), length = bigEndian(b, at + 12, 4);
        if (offset + length > b.size())
            return "it is cut short (" + std::to_string(b.size()) + " bytes, a table ends at " +
                   std::to_string(offset + length) + ")";
    }
    return std::string();
}

// Whether the font draws any pixel of a Korean and a Latin letter.
bool drawsLetters(TTF_Font* font) {
    // The literal is in two pieces because A is a hex digit and would otherwise be read as part of
    // the escape before it.
    SDL_Color white = {255, 255, 255, 255};
    SDL_Surface* s = TTF_RenderUTF8_Blended(font, "\xEA\xB0\x80" "A", white);
    if (!s) return false;
    bool lit = false;
    if (SDL_LockSurface(s) == 0) {
        for (int y = 0; y < s->h && !lit; ++y) {
            // Blended surfaces have 32-bit pixels, so the pitch in bytes divided by 4 is the step
            // in pixels. The loops end at the first pixel with any alpha, so one of the two
            // letters is enough to pass.
            const auto* row = static_cast<const uint32_t*>(s->pixels) + static_cast<size_t>(y) * (s->pitch / 4);
            for (int x = 0; x < s->w && !lit; ++x) lit = (row[x] & s->format->Amask) != 0;
        }
        SDL_UnlockSurface(s);
    }
    SDL_FreeSurface(s);
    return lit;
}

// Declared ahead because it and openFallback call each other. `fallingBack` ends that recursion: a
// fallback that is itself damaged gives nullptr instead of looking for another.
TTF_Font* openFontFile(const std::string& file, int size, bool fallingBack);

// The first fallback font that draws, instead of a damaged one; said once, when the
// damage is found.
TTF_Font* openFallback(const std::string& damaged, const std::string& why, int size, bool announce) {
    for (const std::string& other : fallbackFonts()) {
        std::string full = FileUtils::getInstance()->fullPathForFilename(other);
        // Skips names that resolve to nothing and files already judged damaged. The caller records
        // the damaged font first, so it is also skipped when listed under another name.
        if (full.empty() || damagedFonts().count(full) || other == damaged) continue;
        if (TTF_Font* f = openFontFile(other, size, true)) {
            if (announce)
                log("Label: the font %s is damaged (%s); labels use %s instead", damaged.c_str(), why.c_str(),
                    other.c_str());
            return f;
        }
    }
    if (announce) log("Label: the font %s is damaged (%s) and no other font draws", damaged.c_str(), why.c_str());
    return nullptr;
}

TTF_Font* openFont(const std::string& file, int size) { return openFontFile(file, size, false); }

// Returns a font owned by the cache, or nullptr; callers must not close it. Only a file judged
// damaged leads to the fallbacks: one that is not found, cannot be read or does not open at this
// size gives nullptr.
TTF_Font* openFontFile(const std::string& file, int size, bool fallingBack) {
    if (!TTF_WasInit() && TTF_Init() != 0) {
        log("Label: the font engine cannot start: %s", TTF_GetError());
        return nullptr;
    }
    std::string full = FileUtils::getInstance()->fullPathForFilename(file);
    if (full.empty()) {
        log("Label: font not found: %s", file.c_str());
        return nullptr;
    }
    auto key = std::make_pair(full, size);
    auto it = fontCache().find(key);
    // A fallback is cached under its own path, not under the damaged font's, so a hit here is the
    // very file that was asked for.
    if (it != fontCache().end()) return it->second->font;
    auto damaged = damagedFonts().find(full);
    // The damage was reported when it was found, so this time the fallback is chosen without a log
    // line.
    if (damaged != damagedFonts().end()) return fallingBack ? nullptr : openFallback(file, damaged->second, size, false);
    auto entry = std::make_unique<OpenFont>();
    entry->bytes = fontBytes(full);
    if (!entry->bytes) return nullptr;
    // Judged once, when the file is first opened.
    if (!soundFonts().count(full)) {
        std::string why = Label::fontProblem(*entry->bytes);
        if (!why.empty()) {
            // Recorded before openFallback runs, which relies on it to skip this file.
            damagedFonts()[full] = why;
            if (!fallingBack) return openFallback(file, why, size, true);
            log("Label: the font %s is damaged (%s)", file.c_str(), why.c_str());
            return nullptr;
        }
        soundFonts().insert(full);
    }
    // SDL reads straight from this memory and makes no copy, so the entry must keep the bytes for
    // as long as the font is open.
    SDL_RWops* rw = SDL_RWFromConstMem(entry->bytes->data(), static_cast<int>(entry->bytes->size()));
    // The 1 hands `rw` to SDL_ttf, which closes it with the font, or at once when opening fails.
    entry->font = rw ? TTF_OpenFontRW(rw, 1, size) : nullptr;
    if (!entry->font) {
        log("Label: not a readable font: %s (%s)", file.c_str(), TTF_GetError());
        return nullptr;
    }
    TTF_Font* f = entry->font;
    fontCache()[key] = std::move(entry);
    return f;
}

// Code points of UTF-8 text with the byte offset where each starts; bad bytes become U+FFFD.
struct CodePoint {
    Uint32 value;
    size_t offset;
    size_t length;
};

// The high bits of the first byte give the length, and each later byte adds six bits. C3 A9 has
// length 2: C3 & 1F is 3, and 3 << 6 | 29 is E9. The entries cover the string without gaps, so any
// offset is a place where it can be cut.
std::vector<CodePoint> decodeUtf8(const std::string& s) {
    std::vector<CodePoint> out;
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        Uint32 v = 0xFFFD;
        // An invalid first byte, or a sequence that the end of the string cuts off, uses up one
        // byte, and decoding goes on with the next.
        if (len == 0 || i + len > s.size()) {
            len = 1;
        } else {
            v = len == 1 ? c : (c & (0x7F >> len));
            bool ok = true;
            for (size_t k = 1; k < len; ++k) {
                unsigned char cc = static_cast<unsigned char>(s[i + k]);
                if ((cc & 0xC0) != 0x80) ok = false;
                v = (v << 6) | (cc & 0x3F);
            }
            // Only the first byte is given up, so a plain letter after a broken sequence is still
            // decoded.
            if (!ok) {
                v = 0xFFFD;
                len = 1;
            }
        }
        out.push_back(CodePoint{v, i, len});
        i += len;
    }
    return out;
}

// Width in pixels. Without spacing SDL_ttf measures the whole string; with spacing the advances
// are added up as renderLine places them. Spacing goes between letters and not after the last:
// three advances of 10 with spacing 2 give 34.
int measure(TTF_Font* font, const std::string& text, float spacing) {
    if (text.empty()) return 0;
    if (spacing == 0.f) {
        int w = 0, h = 0;
        TTF_SizeUTF8(font, text.c_str(), &w, &h);
        return w;
    }
    float w = 0;
    auto cps = decodeUtf8(text);
    for (size_t i = 0; i < cps.size(); ++i) {
        // The advance starts at 0, so a glyph without metrics adds nothing but the spacing.
        int minx, maxx, miny, maxy, advance = 0;
        TTF_GlyphMetrics32(font, cps[i].value, &minx, &maxx, &miny, &maxy, &advance);
        w += static_cast<float>(advance) + (i + 1 < cps.size() ? spacing : 0.f);
    }
    // Negative spacing can bring the sum below zero, hence the lower bound.
    return std::max(0, static_cast<int>(std::lround(w)));
}

// The first `count` code points of `s` (all of it when it has fewer).
std::string firstCodePoints(const std::string& s, size_t count) {
    // A code point takes at least one byte, so a string of no more than `count` bytes is returned
    // without decoding.
    if (s.size() <= count) return s;
    // No code point takes more than four bytes, so count * 4 bytes hold at least `count` of them.
    // This bounds the work for a very long string.
    auto cps = decodeUtf8(s.substr(0, std::min(s.size(), count * 4)));
    return cps.size() > count ? s.substr(0, cps[count].offset) : s.substr(0, std::min(s.size(), count * 4));
}

// The longest start of `line` no wider than `limit` pixels.
void cutToWidth(TTF_Font* font, std::string& line, float spacing, int limit) {
    if (measure(font, line, spacing) <= limit) return;
    auto cps = decodeUtf8(line);
    // A binary search: the first `fits` code points fit, the first `tooMany` do not. With five
    // letters of 10 pixels and a limit of 25 it tries 2 (20, fits), then 3 (30, too wide), and
    // keeps 2.
    size_t fits = 0, tooMany = cps.size();
    while (tooMany - fits > 1) {
        size_t mid = (fits + tooMany) / 2;
        if (measure(font, line.substr(0, cps[mid].offset), spacing) <= limit) fits = mid;
        else tooMany = mid;
    }
    line.resize(cps[fits].offset);
}

// Greedy wrapping at spaces; a word wider than the limit breaks between letters. Stops
// once `out` holds `maxLines` lines.
void wrapParagraph(TTF_Font* font, const std::string& para, float limit, float spacing, size_t maxLines,
                   std::vector<std::string>& out) {
    // A limit of 0 means no wrapping: the paragraph stays one line, whatever its width.
    if (limit <= 0 || measure(font, para, spacing) <= limit) {
        out.push_back(para);
        return;
    }
    // Two spaces in a row give an empty word between them, so the spacing survives when the words
    // are joined again.
    std::vector<std::string> words;
    size_t start = 0;
    while (true) {
        size_t sp = para.find(' ', start);
        words.push_back(para.substr(start, sp == std::string::npos ? std::string::npos : sp - start));
        if (sp == std::string::npos) break;
        start = sp + 1;
    }
    std::string line;
    bool lineStarted = false;
    for (const auto& word : words) {
        if (out.size() >= maxLines) return;
        std::string candidate = lineStarted ? line + " " + word : word;
        if (measure(font, candidate, spacing) <= limit) {
            line = candidate;
            lineStarted = true;
            continue;
        }
        // The space where the line breaks belongs to neither line.
        if (lineStarted) out.push_back(line);
        line = word;
        lineStarted = true;
        // Cuts a long word into pieces. With letters of 10 pixels and a limit of 30, "bbbb" gives
        // the line "bbb" and leaves "b" for the next word to join.
        while (out.size() < maxLines && measure(font, line, spacing) > limit) {
            auto cps = decodeUtf8(line);
            // Starts at one letter, so a letter wider than the limit is still taken and the loop
            // moves on.
            size_t fit = 1;
            while (fit < cps.size() && measure(font, line.substr(0, cps[fit].offset + cps[fit].length), spacing) <= limit)
                ++fit;
            size_t cut = fit < cps.size() ? cps[fit].offset : line.size();
            out.push_back(line.substr(0, cut));
            line = line.substr(cut);
        }
    }
    // Added without a check on maxLines, so `out` can end one line over; relayout trims it.
    if (lineStarted) out.push_back(line);
}

// Straight-alpha "over" of an SDL surface onto the image at (x, y), tinted by `color`
// (the surface's alpha is coverage; its colour is ignored).
void blendCoverage(Image& dst, SDL_Surface* src, int x, int y, const Color4B& color) {
    if (!src) return;
    // In RGBA32 the alpha is the fourth byte of a pixel on any byte order. This is a copy, freed
    // below; the caller still owns `src`.
    SDL_Surface* s = SDL_ConvertSurfaceFormat(src, SDL_PIXELFORMAT_RGBA32, 0);
    if (!s) return;
    SDL_LockSurface(s);
    for (int row = 0; row < s->h; ++row) {
        const uint8_t* p = static_cast<const uint8_t*>(s->pixels) + static_cast<size_t>(row) * static_cast<size_t>(s->pitch);
        for (int col = 0; col < s->w; ++col) {
            // Coverage scaled by the colour's own alpha: 128 with a colour alpha of 128 gives 64.
            int a = p[col * 4 + 3] * color.a / 255;
            if (a == 0) continue;
            int dx = x + col, dy = y + row;
            Color4B d = dst.pixel(dx, dy);
            int outA = a + d.a * (255 - a) / 255;
            if (outA == 0) continue;
            // Both colours are weighted by their alpha, and dividing by outA makes the sum
            // straight alpha again. White at 64 over opaque black gives outA 255 and a channel
            // value of 64.
            auto mix = [&](int sc, int dc) { return static_cast<uint8_t>((sc * a + dc * d.a * (255 - a) / 255) / outA); };
            dst.setPixel(dx, dy, Color4B(mix(color.r, d.r), mix(color.g, d.g), mix(color.b, d.b),
                                         static_cast<uint8_t>(outA)));
        }
    }
    SDL_UnlockSurface(s);
    SDL_FreeSurface(s);
}

// Renders one line's glyph coverage; with letter spacing glyph by glyph.
void renderLine(Image& dst, TTF_Font* font, const std::string& text, float spacing, int x, int y,
                const Color4B& color) {
    if (text.empty()) return;
    const SDL_Color white{255, 255, 255, 255};
    if (spacing == 0.f) {
        SDL_Surface* s = TTF_RenderUTF8_Blended(font, text.c_str(), white);
        blendCoverage(dst, s, x, y, color);
        SDL_FreeSurface(s);
        return;
    }
    // The pen stays fractional and is rounded for each glyph, so rounding does not add up:
    // advances of 10 with spacing 0.4 draw at 0, 10 and 21.
    float pen = static_cast<float>(x);
    for (const auto& cp : decodeUtf8(text)) {
        int minx, maxx, miny, maxy, advance = 0;
        TTF_GlyphMetrics32(font, cp.value, &minx, &maxx, &miny, &maxy, &advance);
        if (cp.value != ' ') {
            SDL_Surface* s = TTF_RenderGlyph32_Blended(font, cp.value, white);
            blendCoverage(dst, s, static_cast<int>(std::lround(pen)), y, color);
            SDL_FreeSurface(s);
        }
        pen += static_cast<float>(advance) + spacing;
    }
}

// A box blur of the alpha channel, `radius` pixels each way, run twice.
void blurAlpha(Image& img, int radius) {
    if (radius <= 0) return;
    int w = img.width(), h = img.height();
    // Each pass goes along the rows into `tmp`, then down the columns back into `a`, which costs
    // far less than summing a whole square for each pixel.
    std::vector<int> a(static_cast<size_t>(w) * static_cast<size_t>(h)), tmp(a.size());
    for (int i = 0; i < w * h; ++i) a[static_cast<size_t>(i)] = img.data()[i * 4 + 3];
    for (int pass = 0; pass < 2; ++pass) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                int sum = 0, n = 0;
                for (int k = -radius; k <= radius; ++k) {
                    int xx = x + k;
                    if (xx >= 0 && xx < w) sum += a[static_cast<size_t>(y * w + xx)];
                    // Counted outside the image too, so n is 2 * radius + 1 everywhere and the
                    // alpha fades towards the edges as if transparent pixels lay beyond. With
                    // radius 1, a lone 255 becomes 85, 85, 85 along its row.
                    ++n;
                }
                tmp[static_cast<size_t>(y * w + x)] = sum / n;
            }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                int sum = 0, n = 0;
                for (int k = -radius; k <= radius; ++k) {
                    int yy = y + k;
                    if (yy >= 0 && yy < h) sum += tmp[static_cast<size_t>(yy * w + x)];
                    ++n;
                }
                a[static_cast<size_t>(y * w + x)] = sum / n;
            }
    }
    for (int i = 0; i < w * h; ++i) img.data()[i * 4 + 3] = static_cast<uint8_t>(a[static_cast<size_t>(i)]);
}

}  // namespace

// Returns nullptr when neither the font nor a fallback for it opens. SDL_ttf takes whole sizes, so
// 23.6 opens at 24, while fontSize_ keeps the value as given. The label comes back autoreleased,
// so a caller that keeps it must retain it.
Label* Label::createWithTTF(const std::string& text, const std::string& fontFile, float fontSize,
                            const Size& dimensions, TextHAlignment hAlignment, TextVAlignment vAlignment) {
    int size = std::max(1, static_cast<int>(std::lround(fontSize)));
    TTF_Font* font = openFont(fontFile, size);
    if (!font) {
        log("Label: cannot create a label with the font %s", fontFile.c_str());
        return nullptr;
    }
    auto* l = new Label();
    l->init();
    l->font_ = font;
    l->fontFile_ = fontFile;
    l->fontSize_ = fontSize;
    l->text_ = text;
    l->dimensions_ = dimensions;
    l->hAlign_ = hAlignment;
    l->vAlign_ = vAlignment;
    l->relayout();
    l->autorelease();
    return l;
}

// Gives back the reference that relayout took on the texture. The font belongs to the cache and
// stays open.
Label::~Label() {
    if (texture_) texture_->release();
}

// Sizes of one file share their bytes, so the set of pointers counts each buffer once: a 5 MB file
// open at two sizes adds 5 MB.
size_t Label::fontBytesHeld() {
    std::set<const std::vector<uint8_t>*> files;
    size_t total = 0;
    for (const auto& entry : fontCache())
        if (entry.second->bytes && files.insert(entry.second->bytes.get()).second) total += entry.second->bytes->size();
    return total;
}

// Closes the fonts before clear() frees the bytes they read from. Labels hold plain pointers to
// these fonts, so no label from before the purge may lay itself out with its old one. The verdicts
// go too, so each file is judged again when next opened.
void Label::purgeFontCache() {
    for (auto& entry : fontCache())
        if (entry.second->font) TTF_CloseFont(entry.second->font);
    fontCache().clear();
    damagedFonts().clear();
    soundFonts().clear();
}

// Returns an empty string for a font that can be used, otherwise the reason as a phrase for the
// log. The table check comes first because a file cut short can still open.
std::string Label::fontProblem(const std::vector<uint8_t>& bytes) {
    std::string why = tableProblem(bytes);
    if (!why.empty()) return why;
    // openFontFile starts the engine before it calls this, so a failed start is not recorded there
    // as damage to the file.
    if (!TTF_WasInit() && TTF_Init() != 0) return std::string("the font engine cannot start: ") + TTF_GetError();
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    TTF_Font* font = rw ? TTF_OpenFontRW(rw, 1, 24) : nullptr;
    if (!font) return std::string("it does not open: ") + TTF_GetError();
    const bool draws = drawsLetters(font);
    TTF_CloseFont(font);
    return draws ? std::string() : "it draws no letters";
}

// Replaces the whole list. Labels that exist keep the font they have until they open one again.
void Label::setFallbackFonts(const std::vector<std::string>& fontFiles) { fallbackFonts() = fontFiles; }

void Label::setString(const std::string& text) {
    // Spares the rendering when a caller sets the same text again and again.
    if (text == text_) return;
    text_ = text;
    relayout();
}

// On failure the old font, size and texture stay as they were. The name given at creation is
// opened again, not that of a fallback in use.
bool Label::setFontSize(float size) {
    TTF_Font* font = openFont(fontFile_, std::max(1, static_cast<int>(std::lround(size))));
    if (!font) return false;
    font_ = font;
    fontSize_ = size;
    relayout();
    return true;
}

void Label::setTextColor(const Color4B& color) {
    textColor_ = color;
    relayout();
}

// A width of 0 or less means no outline. A wider one also leaves less room for wrapping.
void Label::enableOutline(const Color4B& color, int width) {
    outlineColor_ = color;
    outlineWidth_ = std::max(0, width);
    relayout();
}

void Label::enableShadow(const Color4B& color, const Size& offset, int blur) {
    shadow_ = true;
    shadowColor_ = color;
    shadowOffset_ = offset;
    shadowBlur_ = std::max(0, blur);
    relayout();
}

void Label::disableEffect() {
    shadow_ = false;
    outlineWidth_ = 0;
    relayout();
}

// Used for wrapping when the box has no width of its own; 0 turns it off.
void Label::setMaxLineWidth(float width) {
    maxLineWidth_ = std::max(0.f, width);
    relayout();
}

// A side of 0 takes its size from the text.
void Label::setDimensions(float width, float height) {
    dimensions_ = Size(std::max(0.f, width), std::max(0.f, height));
    relayout();
}

void Label::setAlignment(TextHAlignment h) { setAlignment(h, vAlign_); }

void Label::setAlignment(TextHAlignment h, TextVAlignment v) {
    hAlign_ = h;
    vAlign_ = v;
    relayout();
}

void Label::setAdditionalKerning(float spacing) {
    spacing_ = spacing;
    relayout();
}

// Rebuilds everything from the fields: lines, widths, content size, then the image and its
// texture. The old texture goes first, so each early return leaves a label that draws nothing.
// Every call renders the text anew, so a run of setters costs one rendering each.
void Label::relayout() {
    auto* font = static_cast<TTF_Font*>(font_);
    if (texture_) {
        texture_->release();
        texture_ = nullptr;
    }
    lines_.clear();
    if (!font) return;
    const int ow = outlineWidth_;
    lineHeight_ = static_cast<float>(TTF_FontLineSkip(font));

    // Only what the texture can hold is laid out: no more lines than fit its height, no
    // more code points on a line than it has pixels, no line wider than the texture. So a
    // text of any length costs what a text filling the largest texture costs.
    const int maxSide = Image::kMaxSide;
    // The one extra line covers the part that the division drops: a side of 1000 with lines of 30
    // gives 33 + 1.
    const size_t maxLines = static_cast<size_t>(maxSide / std::max(1, static_cast<int>(lineHeight_))) + 1;

    // Lines: the text's own breaks, then wrapping at the box width or the maximum width.
    float wrap = dimensions_.width > 0 ? dimensions_.width : maxLineWidth_;
    // The outline takes its width on both sides: a box of 200 with an outline of 3 wraps at 194.
    // The minimum of 1 keeps a very narrow box wrapping, since 0 would mean no limit.
    float limit = wrap > 0 ? std::max(1.f, wrap - 2.f * static_cast<float>(ow)) : 0.f;
    const size_t perLine = static_cast<size_t>(limit > 0 ? std::min(limit, static_cast<float>(maxSide)) : maxSide);
    if (!text_.empty()) {
        size_t start = 0;
        while (lines_.size() < maxLines) {
            size_t nl = text_.find('\n', start);
            size_t length = (nl == std::string::npos ? text_.size() : nl) - start;
            // Unwrapped, a paragraph is one line; wrapped, it may fill every line left.
            size_t budget = limit > 0 ? perLine * (maxLines - lines_.size()) : perLine;
            // Cut by bytes first, then by code points, so a huge paragraph is neither copied nor
            // measured whole. The next paragraph starts from the newline found above, so what is
            // cut here does not shift it.
            std::string para = firstCodePoints(text_.substr(start, std::min(length, budget * 4)), budget);
            // Text with CRLF line ends leaves a carriage return here, which would be measured and
            // drawn.
            if (!para.empty() && para.back() == '\r') para.pop_back();
            wrapParagraph(font, para, limit, spacing_, maxLines, lines_);
            if (nl == std::string::npos) break;
            start = nl + 1;
        }
        if (lines_.size() > maxLines) lines_.resize(maxLines);
        // Needed for unwrapped lines above all: the outline on both sides must still fit the
        // largest texture.
        for (auto& line : lines_) cutToWidth(font, line, spacing_, maxSide - 2 * ow);
    }
    std::vector<int> widths;
    int widest = 0;
    for (const auto& line : lines_) {
        widths.push_back(measure(font, line, spacing_));
        widest = std::max(widest, widths.back());
    }
    const int fontHeight = TTF_FontHeight(font);
    const int n = static_cast<int>(lines_.size());
    int textW = n ? widest + 2 * ow : 0;
    // The last line counts with the font's height, not the line skip: three lines with a skip of
    // 30, a height of 28 and an outline of 2 give 60 + 28 + 4 = 92.
    int textH = n ? (n - 1) * static_cast<int>(lineHeight_) + fontHeight + 2 * ow : 0;
    int boxW = dimensions_.width > 0 ? static_cast<int>(std::ceil(dimensions_.width)) : textW;
    int boxH = dimensions_.height > 0 ? static_cast<int>(std::ceil(dimensions_.height)) : textH;
    setContentSize(Size(static_cast<float>(boxW), static_cast<float>(boxH)));
    // The content size is set by now, so a label with blank lines or a fixed box still takes up
    // its space without a texture.
    if (n == 0 || boxW <= 0 || boxH <= 0 || widest == 0) return;

    // The shadow may fall outside the box: pad the texture all round.
    int pad = shadow_ ? static_cast<int>(std::ceil(std::max(std::fabs(shadowOffset_.width),
                                                            std::fabs(shadowOffset_.height)))) +
                            2 * shadowBlur_ + 1
                      : 0;
    padding_ = static_cast<float>(pad);
    Image text(std::min(boxW + 2 * pad, maxSide), std::min(boxH + 2 * pad, maxSide));
    // Negative when the text is taller than a fixed box: centred text then overflows at both ends,
    // bottom-aligned text at the top.
    int top = vAlign_ == TextVAlignment::TOP ? 0 : vAlign_ == TextVAlignment::CENTER ? (boxH - textH) / 2 : boxH - textH;
    for (int i = 0; i < n; ++i) {
        // x is the left edge with the outline included. Centring a line of 150 with an outline of
        // 3 in a box of 200 gives (200 - 150 - 6) / 2 = 22.
        int x = hAlign_ == TextHAlignment::LEFT     ? 0
                : hAlign_ == TextHAlignment::CENTER ? (boxW - widths[static_cast<size_t>(i)] - 2 * ow) / 2
                                                    : boxW - widths[static_cast<size_t>(i)] - 2 * ow;
        int y = top + i * static_cast<int>(lineHeight_);
        if (ow > 0) {
            // The outlined glyphs are drawn first and the fill goes over them, moved in by the
            // outline width. The font is shared through the cache, so the outline must go back to
            // 0 before the fill and before any other label measures with it.
            TTF_SetFontOutline(font, ow);
            renderLine(text, font, lines_[static_cast<size_t>(i)], spacing_, pad + x, pad + y, outlineColor_);
            TTF_SetFontOutline(font, 0);
        }
        renderLine(text, font, lines_[static_cast<size_t>(i)], spacing_, pad + x + ow, pad + y + ow, textColor_);
    }
    if (!shadow_) {
        texture_ = Texture2D::createWithImage(std::move(text));
        if (texture_) texture_->retain();
        return;
    }
    Image shade(text.width(), text.height());
    int dx = static_cast<int>(std::lround(shadowOffset_.width));
    // Image rows run downwards while a positive offset height moves the shadow up, hence the sign.
    int dy = -static_cast<int>(std::lround(shadowOffset_.height));
    for (int y = 0; y < text.height(); ++y)
        for (int x = 0; x < text.width(); ++x) {
            // Each shadow pixel looks back by the offset for its coverage, outline included. A
            // text alpha of 200 with a shadow alpha of 128 gives 100.
            uint8_t a = text.pixel(x - dx, y - dy).a;
            if (a) shade.setPixel(x, y, Color4B(shadowColor_.r, shadowColor_.g, shadowColor_.b,
                                                static_cast<uint8_t>(a * shadowColor_.a / 255)));
        }
    blurAlpha(shade, shadowBlur_);
    // Text over its shadow.
    for (int y = 0; y < text.height(); ++y)
        for (int x = 0; x < text.width(); ++x) {
            Color4B s = text.pixel(x, y);
            // The shadow stays as it is where there is no text; this also keeps outA above 0 for
            // the division.
            if (s.a == 0) continue;
            Color4B d = shade.pixel(x, y);
            int outA = s.a + d.a * (255 - s.a) / 255;
            auto mix = [&](int sc, int dc) {
                return static_cast<uint8_t>((sc * s.a + dc * d.a * (255 - s.a) / 255) / outA);
            };
            shade.setPixel(x, y, Color4B(mix(s.r, d.r), mix(s.g, d.g), mix(s.b, d.b), static_cast<uint8_t>(outA)));
        }
    texture_ = Texture2D::createWithImage(std::move(shade));
    // Held until the next relayout or the destructor releases it.
    if (texture_) texture_->retain();
}

void Label::draw(Renderer* renderer, const AffineTransform& transform) {
    if (!renderer || !texture_ || drawOpacity_ == 0) return;
    TexturedQuad q;
    q.texture = texture_;
    q.source = Rect(Vec2::ZERO, texture_->getContentSize());
    // Starts outside the node's origin by the padding, so the text box stays at (0, 0) and the
    // shadow spills over its edges.
    q.dest = Rect(-padding_, -padding_, q.source.size.width, q.source.size.height);
    q.color = tintFor(texture_, drawColor_, drawOpacity_);
    q.blend = blend_;
    drawTexturedQuad(renderer, transform, q);
}

}  // namespace engine
