/*
 * Turns plist sprite sheets into reference-counted frames looked up by name.
 * addSpriteFramesWithFile reads the bytes and hands them to addSpriteFramesWithData, which has
 * readSheet parse them without touching the cache, loads the texture, checks frames with
 * frameProblem and files the good ones. Two tables hold the state: frames_ owns one reference per
 * name, and framesOfFile_ lists the names each sheet added, its entry being what marks the sheet
 * as loaded. A listed name can outlive its frame, so code that walks the list looks names up
 * again.
 */
#include "media/SpriteFrameCache.h"

#include <cmath>

#include <pugixml.hpp>

#include <cstdlib>

#include "core/Log.h"
#include "media/FileUtils.h"
#include "media/Texture2D.h"

namespace engine {

// SpriteFrame

SpriteFrame* SpriteFrame::create(Texture2D* texture, const Rect& rect) {
    return create(texture, rect, false, Vec2::ZERO, rect.size);
}

// The frame keeps its own reference to the texture until it is destroyed. The result is
// autoreleased, so a caller that wants to keep it must retain it.
SpriteFrame* SpriteFrame::create(Texture2D* texture, const Rect& rect, bool rotated, const Vec2& offset,
                                 const Size& originalSize) {
    if (!texture) return nullptr;
    auto* f = new SpriteFrame();
    f->texture_ = texture;
    texture->retain();
    f->rect_ = rect;
    f->rotated_ = rotated;
    f->offset_ = offset;
    f->originalSize_ = originalSize;
    f->autorelease();
    return f;
}

SpriteFrame::~SpriteFrame() {
    if (texture_) texture_->release();
}

// Plist reading

namespace {
SpriteFrameCache* g_frames = nullptr;

// The numbers of "{{x,y},{w,h}}" or "{x,y}" in order; false unless exactly `count`.
bool parseNumbers(const std::string& text, float* out, int count) {
    // Braces, commas and blanks are only skipped, so nesting is not checked: "{{2,3},{10,20}}"
    // with count 4 gives 2, 3, 10, 20. Empty text gives no numbers and fails. After a failure, out
    // may be partly written.
    int n = 0;
    const char* p = text.c_str();
    while (*p) {
        if ((*p >= '0' && *p <= '9') || *p == '-' || *p == '+' || *p == '.') {
            char* end = nullptr;
            float v = std::strtof(p, &end);
            // A lone sign or dot starts like a number but converts to nothing; without this test p
            // would never advance.
            if (end == p) return false;
            // Tested before the write, since out has room for just count values.
            if (n == count) return false;
            out[n++] = v;
            p = end;
        } else if (*p == '{' || *p == '}' || *p == ',' || *p == ' ' || *p == '\t') {
            ++p;
        } else {
            return false;
        }
    }
    return n == count;
}

// One <dict> of a plist as key -> value node.
std::map<std::string, pugi::xml_node> dictEntries(const pugi::xml_node& dict) {
    // The values are handles into the parsed document, so the map must not be used after it is
    // gone. In a plist the value is the node right after its key; a key with nothing after it is
    // skipped, and a repeated key keeps its last value.
    std::map<std::string, pugi::xml_node> out;
    for (pugi::xml_node key = dict.child("key"); key; key = key.next_sibling("key")) {
        pugi::xml_node value = key.next_sibling();
        if (value) out[key.text().get()] = value;
    }
    return out;
}

std::string stringOf(const std::map<std::string, pugi::xml_node>& d, const char* key) {
    auto it = d.find(key);
    return it == d.end() ? std::string() : std::string(it->second.text().get());
}

float numberOf(const std::map<std::string, pugi::xml_node>& d, const char* key) {
    auto it = d.find(key);
    return it == d.end() ? 0.f : it->second.text().as_float();
}

// A plist boolean is the name of the element itself, not its text; a missing key counts as false.
bool boolOf(const std::map<std::string, pugi::xml_node>& d, const char* key) {
    auto it = d.find(key);
    return it != d.end() && std::string(it->second.name()) == "true";
}

std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A dot counts as an extension only after the last slash: "ui/a.plist" becomes "ui/a.png", while
// "v1.2/sheet" becomes "v1.2/sheet.png".
std::string stemPng(const std::string& plist) {
    size_t dot = plist.rfind('.');
    size_t slash = plist.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return plist + ".png";
    return plist.substr(0, dot) + ".png";
}

// One frame as read from the sheet. The size in rect is the unturned one even when rotated is set;
// original is the size before trimming.
struct FrameLayout {
    Rect rect;
    bool rotated = false;
    Vec2 offset;
    Size original;
};

// Every number of the frame is one a sprite can be laid out with (no NaN or infinity).
bool isFinite(const FrameLayout& f) {
    // Text such as "1e999" passes parseNumbers but converts to infinity, so finiteness has to be
    // tested separately.
    for (float v : {f.rect.origin.x, f.rect.origin.y, f.rect.size.width, f.rect.size.height, f.offset.x, f.offset.y,
                    f.original.width, f.original.height})
        if (!std::isfinite(v)) return false;
    return true;
}

// Formats 0 to 3 of the common packers; false for a frame that cannot be read.
bool readFrame(const std::map<std::string, pugi::xml_node>& d, int format, FrameLayout& out) {
    float v[4];
    // Format 0 keeps each number under its own key, where a missing one reads as 0; the later
    // formats pack them into brace strings.
    if (format == 0) {
        out.rect = Rect(numberOf(d, "x"), numberOf(d, "y"), numberOf(d, "width"), numberOf(d, "height"));
        out.offset = Vec2(numberOf(d, "offsetX"), numberOf(d, "offsetY"));
        out.original = Size(std::abs(numberOf(d, "originalWidth")), std::abs(numberOf(d, "originalHeight")));
        // Without a usable untrimmed size the frame is treated as not trimmed.
        if (out.original.width == 0 || out.original.height == 0) out.original = out.rect.size;
        return isFinite(out);
    }
    bool v3 = format == 3;
    if (!parseNumbers(stringOf(d, v3 ? "textureRect" : "frame"), v, 4)) return false;
    out.rect = Rect(v[0], v[1], v[2], v[3]);
    // v is reused from here on, which is why the rectangle was copied out first. A missing or
    // malformed offset or source size does not reject the frame; only the rectangle is required.
    if (parseNumbers(stringOf(d, v3 ? "spriteOffset" : "offset"), v, 2)) out.offset = Vec2(v[0], v[1]);
    out.rotated = format >= 2 && boolOf(d, v3 ? "textureRotated" : "rotated");
    if (parseNumbers(stringOf(d, v3 ? "spriteSourceSize" : "sourceSize"), v, 2)) out.original = Size(v[0], v[1]);
    else out.original = out.rect.size;
    return isFinite(out);
}
}  // namespace

// SpriteFrameCache

SpriteFrameCache* SpriteFrameCache::getInstance() {
    if (!g_frames) g_frames = new SpriteFrameCache();
    return g_frames;
}

void SpriteFrameCache::destroyInstance() {
    delete g_frames;
    g_frames = nullptr;
}

SpriteFrameCache::~SpriteFrameCache() { removeSpriteFrames(); }

bool SpriteFrameCache::isSpriteFramesWithFileLoaded(const std::string& plist) const {
    return framesOfFile_.count(plist) != 0;
}

// A sheet already loaded returns true without being read again, so changed contents are picked up
// only after its entry is removed.
bool SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist) {
    if (isSpriteFramesWithFileLoaded(plist)) return true;
    FileUtils* fu = FileUtils::getInstance();
    std::vector<uint8_t> bytes;
    if (fu->fullPathForFilename(plist).empty()) {
        log("SpriteFrameCache: sprite sheet not found: %s", plist.c_str());
        return false;
    }
    if (!fu->readFile(plist, bytes)) return false;
    return addSpriteFramesWithData(plist, bytes.data(), bytes.size());
}

// False means the whole sheet is unusable, with the reason in why. A single bad frame only adds
// its name to out->unreadable, and reading goes on.
bool SpriteFrameCache::readSheet(const uint8_t* data, size_t size, SheetData* out, std::string* why) {
    pugi::xml_document doc;
    if (!doc.load_buffer(data, size)) {
        *why = "not a readable plist";
        return false;
    }
    auto root = dictEntries(doc.child("plist").child("dict"));
    auto framesIt = root.find("frames");
    if (framesIt == root.end() || std::string(framesIt->second.name()) != "dict") {
        *why = "no frames";
        return false;
    }
    std::map<std::string, pugi::xml_node> meta;
    if (root.count("metadata")) meta = dictEntries(root["metadata"]);
    // A sheet that states no format is read as format 0.
    out->format = meta.count("format") ? meta["format"].text().as_int() : 0;
    if (out->format < 0 || out->format > 3) {
        *why = "unknown sheet format " + std::to_string(out->format);
        return false;
    }
    out->textureFileName = stringOf(meta, "textureFileName");
    if (out->textureFileName.empty()) out->textureFileName = stringOf(meta, "realTextureFileName");
    // Walks the nodes directly instead of through dictEntries, so frames keep their document order
    // and repeated names are all reported.
    for (pugi::xml_node key = framesIt->second.child("key"); key; key = key.next_sibling("key")) {
        SheetFrame frame;
        frame.name = key.text().get();
        pugi::xml_node value = key.next_sibling();
        FrameLayout layout;
        if (!value || std::string(value.name()) != "dict" || !readFrame(dictEntries(value), out->format, layout)) {
            out->unreadable.push_back(frame.name);
            continue;
        }
        frame.rect = layout.rect;
        frame.rotated = layout.rotated;
        frame.offset = layout.offset;
        frame.original = layout.original;
        if (out->format == 3) {
            auto d = dictEntries(value);
            auto aliases = d.find("aliases");
            if (aliases != d.end())
                for (pugi::xml_node a = aliases->second.child("string"); a; a = a.next_sibling("string"))
                    frame.aliases.push_back(a.text().get());
        }
        out->frames.push_back(std::move(frame));
    }
    return true;
}

std::string SpriteFrameCache::frameProblem(const SheetFrame& f, int textureWidth, int textureHeight) {
    // Written as a negated comparison so that NaN is rejected too, not just zero and negative
    // sizes.
    if (!(f.rect.size.width > 0) || !(f.rect.size.height > 0)) return "has no size";
    if (!(f.original.width >= 0) || !(f.original.height >= 0)) return "has a negative size before trimming";
    // A rotated frame takes up its height across the texture and its width down it: 30 x 50 at x =
    // 100 spans 50 pixels, so the texture must be at least 150 wide.
    const float w = f.rotated ? f.rect.size.height : f.rect.size.width;
    const float h = f.rotated ? f.rect.size.width : f.rect.size.height;
    if (f.rect.origin.x < 0 || f.rect.origin.y < 0 || f.rect.origin.x + w > static_cast<float>(textureWidth) ||
        f.rect.origin.y + h > static_cast<float>(textureHeight))
        return "lies outside the texture";
    return std::string();
}

bool SpriteFrameCache::addSpriteFramesWithData(const std::string& plist, const uint8_t* data, size_t size) {
    if (isSpriteFramesWithFileLoaded(plist)) return true;
    FileUtils* fu = FileUtils::getInstance();
    SheetData sheet;
    std::string why;
    if (!readSheet(data, size, &sheet, &why)) {
        log("SpriteFrameCache: %s: %s", plist.c_str(), why.c_str());
        return false;
    }
    std::string textureName = stemPng(plist);
    // The picture named after the plist comes first; the name given in the metadata, taken
    // relative to the plist's folder, is used only when that picture does not exist.
    if (!fu->isFileExist(textureName) && !sheet.textureFileName.empty())
        textureName = folderOf(plist) + sheet.textureFileName;
    Texture2D* texture = TextureCache::getInstance()->addImage(textureName, &why);
    if (!texture) {
        log("SpriteFrameCache: no texture for %s: %s %s", plist.c_str(), textureName.c_str(), why.c_str());
        return false;
    }

    // This creates the entry that marks the sheet as loaded, so it comes after the steps that can
    // fail: a sheet whose texture was missing can be tried again. Frames rejected below do not
    // undo it.
    std::vector<std::string>& names = framesOfFile_[plist];
    for (const std::string& name : sheet.unreadable)
        log("SpriteFrameCache: bad frame %s in %s", name.c_str(), plist.c_str());
    for (const SheetFrame& f : sheet.frames) {
        const std::string problem = frameProblem(f, texture->getPixelsWide(), texture->getPixelsHigh());
        if (!problem.empty()) {
            log("SpriteFrameCache: frame %s of %s %s", f.name.c_str(), plist.c_str(), problem.c_str());
            continue;
        }
        SpriteFrame* frame = SpriteFrame::create(texture, f.rect, f.rotated, f.offset, f.original);
        addSpriteFrame(frame, f.name);
        names.push_back(f.name);
        // Aliases share the one frame object, and each adds a reference of its own.
        for (const std::string& alias : f.aliases) {
            addSpriteFrame(frame, alias);
            names.push_back(alias);
        }
    }
    return true;
}

// Names whose frame has since been removed are skipped. The list is walked in place, so visit must
// not unload this sheet.
void SpriteFrameCache::forEachFrameOf(const std::string& plist,
                                      const std::function<void(const std::string&, const SpriteFrame*)>& visit) const {
    auto names = framesOfFile_.find(plist);
    if (names == framesOfFile_.end()) return;
    for (const std::string& name : names->second)
        if (const SpriteFrame* frame = getSpriteFrameByName(name)) visit(name, frame);
}

void SpriteFrameCache::addSpriteFrame(SpriteFrame* frame, const std::string& name) {
    if (!frame) return;
    // Retained before the old frame is released, so adding the same frame again under its own name
    // cannot destroy it in between.
    frame->retain();
    auto it = frames_.find(name);
    if (it != frames_.end()) {
        it->second->release();
        it->second = frame;
    } else {
        frames_[name] = frame;
    }
}

// A linear search by pointer; for a frame with aliases it gives whichever of its names comes first
// in the table.
std::string SpriteFrameCache::nameOf(const SpriteFrame* frame) const {
    if (!frame) return std::string();
    for (const auto& entry : frames_)
        if (entry.second == frame) return entry.first;
    return std::string();
}

SpriteFrame* SpriteFrameCache::getSpriteFrameByName(const std::string& name) const {
    auto it = frames_.find(name);
    return it == frames_.end() ? nullptr : it->second;
}

void SpriteFrameCache::removeSpriteFrameByName(const std::string& name) {
    auto it = frames_.find(name);
    if (it == frames_.end()) return;
    SpriteFrame* f = it->second;
    // The entry goes before the release, so the table never holds a pointer to a destroyed frame.
    frames_.erase(it);
    f->release();
}

void SpriteFrameCache::removeSpriteFramesFromFile(const std::string& plist) {
    auto it = framesOfFile_.find(plist);
    if (it == framesOfFile_.end()) return;
    for (const auto& name : it->second) removeSpriteFrameByName(name);
    framesOfFile_.erase(it);
}

void SpriteFrameCache::removeSpriteFramesFromFolder(const std::string& folder) {
    // Collected first because removeSpriteFramesFromFile erases from the table being walked. The
    // folder is matched as a plain text prefix, so an empty one selects every sheet.
    std::vector<std::string> sheets;
    for (const auto& entry : framesOfFile_)
        if (entry.first.compare(0, folder.size(), folder) == 0) sheets.push_back(entry.first);
    for (const auto& plist : sheets) removeSpriteFramesFromFile(plist);
}

void SpriteFrameCache::removeSpriteFrames() {
    // Both tables are empty before the first release, so nothing can be looked up while frames are
    // being destroyed.
    auto old = std::move(frames_);
    frames_.clear();
    framesOfFile_.clear();
    for (auto& entry : old) entry.second->release();
}

void SpriteFrameCache::removeUnusedSpriteFrames() {
    for (auto it = frames_.begin(); it != frames_.end();) {
        // A count of 1 means that the cache's own reference is the last one, so no sprite or other
        // holder uses the frame.
        if (it->second->getReferenceCount() == 1) {
            it->second->release();
            it = frames_.erase(it);
        } else {
            ++it;
        }
    }
    // A sheet with frames gone must be readable again.
    for (auto it = framesOfFile_.begin(); it != framesOfFile_.end();) {
        bool complete = true;
        for (const auto& n : it->second)
            if (!frames_.count(n)) complete = false;
        // Dropping the entry leaves the sheet's remaining frames usable, and the next
        // addSpriteFramesWithFile reads the sheet again instead of returning early.
        it = complete ? std::next(it) : framesOfFile_.erase(it);
    }
}

}  // namespace engine
