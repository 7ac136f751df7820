/*
 * Loads a skeleton and its atlas into a scene node, plays animations on it and draws its slots as
 * batched textured quads. createWithFile parses both files, loads the page textures and passes
 * them to initWith, which builds the pose and the animation state over one shared SkeletonData. On
 * each update the state advances, is applied to the pose, and the world transforms are recomputed
 * for draw to read. Textures are kept in atlas page order, because an attachment's page number
 * indexes them. Completions arrive in trackCompleted, which handles playOnce tracks apart from the
 * general listener.
 */
#include "skeleton/SkeletonNode.h"

#include <algorithm>

#include "core/Log.h"
#include "media/FileUtils.h"
#include "media/Texture2D.h"

namespace skeleton {

namespace {

// Clamps to 0..1 and rounds to the nearest byte: 0.5 becomes 127.5 + 0.5 = 128.
uint8_t toByte(float f) {
    // Written as a negation so that NaN also ends here; casting it to an integer would be
    // undefined.
    if (!(f > 0)) return 0;
    if (f >= 1) return 255;
    return static_cast<uint8_t>(f * 255.f + 0.5f);
}

engine::BlendFunc blendFor(SlotBlend blend, bool premultiplied) {
    using engine::BlendFactor;
    switch (blend) {
        case SlotBlend::ADDITIVE:
            // With premultiplied alpha, draw has already scaled the colour by alpha, so the source
            // factor is ONE; a source-alpha factor would apply it twice.
            return premultiplied ? engine::BlendFunc{BlendFactor::ONE, BlendFactor::ONE} : engine::BlendFunc::ADDITIVE;
        case SlotBlend::MULTIPLY: return engine::BlendFunc{BlendFactor::DST_COLOR, BlendFactor::ONE_MINUS_SRC_ALPHA};
        case SlotBlend::SCREEN: return engine::BlendFunc{BlendFactor::ONE, BlendFactor::ONE_MINUS_SRC_COLOR};
        case SlotBlend::NORMAL: break;
    }
    return premultiplied ? engine::BlendFunc::ALPHA_PREMULTIPLIED : engine::BlendFunc::ALPHA_NON_PREMULTIPLIED;
}

// Keeps the trailing slash so a page name can be appended directly: "a/b.atlas" gives "a/", and
// "b.atlas" gives an empty string.
std::string folderOf(const std::string& file) {
    size_t slash = file.rfind('/');
    return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

}  // namespace

// Returns null on any failure. The node comes back autoreleased, so whoever keeps it must retain
// it.
SkeletonNode* SkeletonNode::createWithFile(const std::string& skeletonFile, const std::string& atlasFile, float scale) {
    engine::FileUtils* files = engine::FileUtils::getInstance();
    for (const std::string* f : {&atlasFile, &skeletonFile}) {
        if (!files->isFileExist(*f)) {
            engine::log("skeleton: file not found: %s", f->c_str());
            return nullptr;
        }
    }
    std::string atlasText = files->getStringFromFile(atlasFile);
    Atlas atlas;
    std::string error;
    if (!atlas.parse(atlasText.data(), atlasText.size(), &error)) {
        engine::log("skeleton: bad atlas %s: %s", atlasFile.c_str(), error.c_str());
        return nullptr;
    }
    std::string json = files->getStringFromFile(skeletonFile);
    // The atlas has to be parsed first, since region attachments are resolved against it.
    std::shared_ptr<SkeletonData> data = SkeletonData::parse(json.data(), json.size(), atlas, scale, &error);
    if (!data) {
        engine::log("skeleton: bad skeleton %s: %s", skeletonFile.c_str(), error.c_str());
        return nullptr;
    }
    // Page names come from the file: each must be a plain name beside the atlas.
    std::vector<engine::Texture2D*> pages;
    std::string folder = folderOf(atlasFile);
    for (const AtlasPage& page : atlas.pages()) {
        if (!engine::FileUtils::isSafeFileName(page.name)) {
            engine::log("skeleton: bad atlas %s: page name \"%s\" is not a plain file name", atlasFile.c_str(),
                        page.name.c_str());
            return nullptr;
        }
        std::string path = folder + page.name;
        if (!files->isFileExist(path)) {
            engine::log("skeleton: page image %s of %s not found", path.c_str(), atlasFile.c_str());
            return nullptr;
        }
        engine::Texture2D* texture = engine::TextureCache::getInstance()->addImage(path);
        if (!texture) return nullptr;  // the cache has logged why
        // Pushed in atlas order, one per page; initWith pairs texture i with page i.
        pages.push_back(texture);
    }
    auto* node = new SkeletonNode();
    if (!node->initWith(std::move(data), std::move(pages))) {
        // Not yet autoreleased, so it is deleted directly. If Node::init failed, pages_ is still
        // empty and the destructor releases nothing.
        delete node;
        return nullptr;
    }
    node->skeletonFile_ = skeletonFile;
    // Asked only after initWith, which fills in page sizes the atlas left out; without a size a
    // region cannot be judged. The log names the first and counts the rest: three outside gives
    // "(and 2 more)".
    const std::vector<std::string> outside = node->skeleton_->data().regionsOutsidePages();
    if (!outside.empty())
        engine::log("skeleton: %s: the region of %s lies outside its page%s; not drawn", skeletonFile.c_str(),
                    outside.front().c_str(),
                    outside.size() > 1 ? (" (and " + std::to_string(outside.size() - 1) + " more)").c_str() : "");
    node->autorelease();
    return node;
}

bool SkeletonNode::initWith(std::shared_ptr<SkeletonData> data, std::vector<engine::Texture2D*> pages) {
    if (!Node::init()) return false;
    for (size_t i = 0; i < pages.size(); ++i) {
        // One reference per texture, given back in the destructor.
        pages[i]->retain();
        const AtlasPage& p = data->pages()[i];
        // A size given by the atlas is kept; only a missing one is taken from the texture, which
        // also redoes the texture coordinates.
        if (p.width <= 0 || p.height <= 0)
            data->setPageSize(static_cast<int>(i), pages[i]->getPixelsWide(), pages[i]->getPixelsHigh());
    }
    pages_ = std::move(pages);
    skeleton_ = std::make_unique<Skeleton>(data);
    state_ = std::make_unique<AnimationState>(data);
    // The bare this stays valid because the node owns state_.
    state_->setCompletionListener([this](int track) { trackCompleted(track); });
    scheduleUpdate();
    return true;
}

SkeletonNode::~SkeletonNode() {
    for (engine::Texture2D* t : pages_) t->release();
}

bool SkeletonNode::setAnimation(int track, const std::string& name, bool loop) {
    if (!state_->setAnimation(track, name, loop)) return false;
    // Reached only on success, so a refused name leaves a pending playOnce entry in place. The
    // erased callback is never called.
    onceTracks_.erase(track);
    return true;
}

bool SkeletonNode::addAnimation(int track, const std::string& name, bool loop, float delay) {
    if (!state_->addAnimation(track, name, loop, delay)) return false;
    // Without this, the end of a playOnce animation would clear the track and take the queued
    // animation with it.
    onceTracks_.erase(track);
    return true;
}

void SkeletonNode::clearTracks() {
    state_->clearTracks();
    onceTracks_.clear();
}

void SkeletonNode::clearTrack(int track) {
    state_->clearTrack(track);
    onceTracks_.erase(track);
}

bool SkeletonNode::playOnce(int track, const std::string& name, std::function<void()> ended) {
    if (!state_->setAnimation(track, name, false)) return false;
    // The entry itself marks the track as play-once, even when ended is empty.
    onceTracks_[track] = std::move(ended);
    return true;
}

void SkeletonNode::setCompletionListener(AnimationState::CompletionListener listener) {
    listener_ = std::move(listener);
}

void SkeletonNode::trackCompleted(int track) {
    auto once = onceTracks_.find(track);
    if (once != onceTracks_.end()) {
        // Its last frame would hold over the tracks below for good: the character would freeze.
        std::function<void()> ended = std::move(once->second);
        // Erased before ended runs, so that ended can call playOnce on the same track and keep its
        // new entry.
        onceTracks_.erase(once);
        state_->clearTrack(track);
        // Resets the whole skeleton, not just what this track moved. It comes before ended so that
        // a pose set there survives.
        setToSetupPose();
        if (ended) ended();
        return;
    }
    // The listener may replace itself or release this node: call a copy.
    AnimationState::CompletionListener listener = listener_;
    if (listener) listener(track);
}

void SkeletonNode::setToSetupPose() {
    skeleton_->setToSetupPose();
    // Recomputed at once so that draw and getBoundingBox see the reset before the next update.
    skeleton_->updateWorldTransform();
}

void SkeletonNode::setBonesToSetupPose() {
    skeleton_->setBonesToSetupPose();
    skeleton_->updateWorldTransform();
}

void SkeletonNode::setSlotsToSetupPose() { skeleton_->setSlotsToSetupPose(); }

bool SkeletonNode::setSlotColor(const std::string& slotName, const Color4f& color) {
    Slot* slot = skeleton_->findSlot(slotName);
    if (!slot) return false;
    slot->color = color;
    return true;
}

bool SkeletonNode::setAttachment(const std::string& slotName, const std::string& attachmentName) {
    return skeleton_->setAttachment(slotName, attachmentName);
}

engine::Rect SkeletonNode::getBoundingBox() const {
    engine::Rect box = skeleton_->bounds();
    return getNodeToParentTransform().applyToRect(box);
}

void SkeletonNode::onEnter() {
    Node::onEnter();
    // A clean-up on removal drops the update; a node added again must move again.
    scheduleUpdate();
}

void SkeletonNode::update(float dt) {
    // A completion listener may drop the last reference to this node.
    retain();
    state_->update(dt);
    state_->apply(*skeleton_);
    skeleton_->updateWorldTransform();
    // May destroy the node, so nothing after this may touch a member.
    release();
}

void SkeletonNode::draw(engine::Renderer* renderer, const engine::AffineTransform& transform) {
    if (!renderer) return;
    engine::Texture2D* batchTexture = nullptr;
    engine::BlendFunc batchBlend;
    vertices_.clear();
    indices_.clear();
    auto flush = [&]() {
        if (!indices_.empty())
            renderer->drawTrianglesBlended(batchTexture, vertices_.data(), static_cast<int>(vertices_.size()),
                                           indices_.data(), static_cast<int>(indices_.size()), batchBlend);
        vertices_.clear();
        indices_.clear();
    };
    const float opacity = drawOpacity_ / 255.f;
    for (const Slot& slot : skeleton_->slots()) {
        const RegionAttachment* att = slot.attachment;
        if (!att || !att->insidePage || att->page < 0 || static_cast<size_t>(att->page) >= pages_.size()) continue;
        const Color4f& sc = slot.color;
        const Color4f& ac = att->color;
        // Node opacity, slot alpha and attachment alpha multiply: 0.5 * 0.5 * 1 gives 0.25.
        float a = opacity * sc.a * ac.a;
        // A transparent slot adds nothing, whatever its blend.
        if (!(a > 0)) continue;
        engine::Texture2D* texture = pages_[att->page];
        bool pma = texture->hasPremultipliedAlpha();
        float r = drawColor_.r / 255.f * sc.r * ac.r;
        float g = drawColor_.g / 255.f * sc.g * ac.g;
        float b = drawColor_.b / 255.f * sc.b * ac.b;
        // A premultiplied texture needs its tint scaled by the same alpha, or a fading slot would
        // stay too bright. With r = 0.5 and a = 0.5 the red byte is 64 instead of 128.
        if (pma) {
            r *= a;
            g *= a;
            b *= a;
        }
        engine::Color4B color(toByte(r), toByte(g), toByte(b), toByte(a));
        engine::BlendFunc blend = blendFor(slot.data->blend, pma);
        // Only neighbours in draw order share a batch; sorting by texture would change what
        // overlaps what. The first visible slot always enters here, and its flush finds nothing to
        // draw.
        if (texture != batchTexture || blend != batchBlend) {
            flush();
            batchTexture = texture;
            batchBlend = blend;
        }
        const Bone& bone = skeleton_->bones()[slot.bone];
        if (!bone.hasFinitePose()) {
            if (!reportedPose_)
                engine::log("skeleton: %s: bone %s has a pose that is not finite; what hangs on it is not drawn",
                            skeletonFile_.c_str(), bone.data->name.c_str());
            // Set once per node, so a broken pose is not logged every frame.
            reportedPose_ = true;
            continue;
        }
        // Corners are in bone space: bone.world takes them to node space, then transform is
        // applied.
        engine::AffineTransform m = transform.concat(bone.world);
        // Taken before the four corners are added: the second quad in a batch has base 4 and
        // indices 4, 5, 6, 6, 7, 4.
        int base = static_cast<int>(vertices_.size());
        for (int i = 0; i < 4; ++i) {
            engine::TexturedVertex v;
            v.position = m.apply(engine::Vec2(att->corners[i * 2], att->corners[i * 2 + 1]));
            v.uv = engine::Vec2(att->uvs[i * 2], att->uvs[i * 2 + 1]);
            v.color = color;
            vertices_.push_back(v);
        }
        const int quad[6] = {0, 1, 2, 2, 3, 0};
        for (int q : quad) indices_.push_back(base + q);
    }
    // Draws the last batch, which no later change of texture or blend would flush.
    flush();
}

}  // namespace skeleton
