/*
 * Turns decoded pictures and render targets into GL textures and keeps the loaded ones in a cache
 * by path or key. A file name goes from addImage() through the key lookup, the remembered failures
 * and decodeFile() to createWithImage(), then to the atlas and at last to keep(), which uploads it
 * if a renderer is current. Device handles belong to the renderer in owner_: when another one
 * asks, or the old one goes away, they are dropped and made again from memory or from the file. A
 * set of every living texture, shared by all, serves that clean-up and the memory count.
 */
#include "media/Texture2D.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <thread>
#include <vector>

#include "core/Log.h"
#include "media/FileUtils.h"
#include "media/GlRenderer.h"
#include "media/TexturePage.h"

namespace engine {

namespace {
// Every texture alive, so a renderer going away can take back what it made.
std::set<Texture2D*>& liveTextures() {
    // Allocated and never freed, so a texture destroyed during static teardown can still take
    // itself out of the set.
    static auto* live = new std::set<Texture2D*>();
    return *live;
}

TextureCache* g_cache = nullptr;

bool everyPixelOpaque(const Image& image) {
    // Pixels are four bytes with alpha last, so a 2x2 image is judged by bytes 3, 7, 11 and 15.
    const uint8_t* p = image.data();
    const size_t n = static_cast<size_t>(image.width()) * static_cast<size_t>(image.height());
    for (size_t i = 0; i < n; ++i)
        if (p[i * 4 + 3] != 255) return false;
    return true;
}
}  // namespace

Texture2D::Texture2D() { liveTextures().insert(this); }

Texture2D::~Texture2D() {
    releaseDevice();
    liveTextures().erase(this);
    // The page must forget this picture before the reference goes, since that release may be the
    // page's last.
    if (page_) {
        page_->remove(this);
        page_->release();
    }
}

bool Texture2D::isOnDevice() const { return page_ ? page_->isOnDevice() : device_ != 0; }

void Texture2D::releaseDevice() {
    // With the context lost the GL names are gone already, so the fields are just zeroed. Zeroing
    // owner_ as well makes a second call do nothing.
    if (owner_ && !owner_->contextLost()) {
        // A draw still queued with it is sent first.
        owner_->deleteTexture(device_);
        owner_->makeCurrent();
        if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
        if (stencil_) glDeleteRenderbuffers(1, &stencil_);
    }
    device_ = framebuffer_ = stencil_ = 0;
    owner_ = nullptr;
}

Texture2D* Texture2D::createWithImage(const Image& image) { return createWithImage(Image(image)); }

Texture2D* Texture2D::createWithImage(Image&& image) {
    if (image.empty()) return nullptr;
    auto* t = new Texture2D();
    // The size is read before the move below, which may leave `image` empty; the opacity scan
    // after it reads the texture's own image_.
    t->width_ = image.width();
    t->height_ = image.height();
    t->image_ = std::make_unique<Image>(std::move(image));
    t->opaque_ = everyPixelOpaque(*t->image_);
    t->autorelease();
    return t;
}

Texture2D* Texture2D::createRenderTarget(GlRenderer* renderer, unsigned texture, unsigned framebuffer, int width,
                                         int height) {
    // On null the handles have not been taken over and remain the caller's; otherwise
    // releaseDevice() deletes them with the texture.
    if (!renderer || !texture || !framebuffer) return nullptr;
    auto* t = new Texture2D();
    t->width_ = width;
    t->height_ = height;
    t->premultiplied_ = true;
    t->renderTarget_ = true;
    t->owner_ = renderer;
    t->device_ = texture;
    t->framebuffer_ = framebuffer;
    t->autorelease();
    return t;
}

unsigned Texture2D::deviceTexture(GlRenderer* renderer) {
    if (!renderer) return 0;
    // Pictures in a page and render targets leave here, so the steps below deal only with a
    // picture that has its own device texture. Example: a file picture uploaded to renderer A, its
    // pixels dropped, is asked for by B. Its handle on A is released, the file decoded, the
    // texture made on B, and the pixels dropped again unless keepPixels_ is set.
    if (page_) return page_->deviceTexture(renderer);
    if (renderTarget_) return framebuffer(renderer) ? device_ : 0;
    if (owner_ && owner_ != renderer) releaseDevice();
    if (!device_ && !renderTarget_ && !image_ && !sourcePath_.empty()) reloadPixels();
    if (!device_ && image_) {
        device_ = renderer->createTexture(width_, height_, image_->data());
        if (device_) owner_ = renderer;
        // On the device, the file can give them again should they be needed.
        if (device_ && !sourcePath_.empty() && !keepPixels_) image_.reset();
    }
    return device_;
}

unsigned Texture2D::framebuffer(GlRenderer* renderer) {
    if (!renderTarget_ || !renderer) return 0;
    // owner_ is also null after dropDeviceTextures(), so a target whose renderer went away is made
    // again by the same path.
    if (owner_ != renderer && !moveRenderTarget(renderer)) return 0;
    return framebuffer_;
}

bool Texture2D::moveRenderTarget(GlRenderer* renderer) {
    // targetPixels_ outlives this release. If the new target cannot be made, owner_ stays null and
    // the next call to framebuffer() tries again.
    releaseDevice();
    // Never drawn into since it was made: transparent, as it was made.
    if (!targetPixels_) targetPixels_ = std::make_unique<Image>(width_, height_);
    unsigned texture = 0, fbo = 0;
    if (!renderer->makeRenderTarget(width_, height_, targetPixels_->data(), &texture, &fbo)) return false;
    owner_ = renderer;
    device_ = texture;
    framebuffer_ = fbo;
    return true;
}

void Texture2D::keepTargetPixels(Image&& pixels) {
    // moveRenderTarget() uploads width_ by height_ pixels from this buffer, so one of another size
    // must not be kept.
    if (!renderTarget_ || pixels.width() != width_ || pixels.height() != height_) return;
    targetPixels_ = std::make_unique<Image>(std::move(pixels));
}

const Image* Texture2D::getImage() const {
    if (!image_ && !renderTarget_ && !sourcePath_.empty()) {
        if (!reloadPixels()) return nullptr;
        // Stops deviceTexture() from dropping the pixels after a later upload, which would mean
        // decoding the file at each request.
        const_cast<Texture2D*>(this)->keepPixels_ = true;
    }
    return image_.get();
}

bool Texture2D::reloadPixels() const {
    std::vector<uint8_t> bytes;
    // Decoded into a local image, so image_ changes only on success. The size must match the first
    // load because width_ and height_ were fixed then and the upload uses them.
    auto out = std::make_unique<Image>();
    std::string why;
    if (!FileUtils::getInstance()->readFile(sourcePath_, bytes)) why = "unreadable";
    else if (!out->decode(bytes, &why) && why.empty()) why = "not a picture";
    else if (out->width() != width_ || out->height() != height_) why = "changed size";
    if (!why.empty()) {
        log("Texture2D: cannot decode %s again (%s); it stays blank", sourcePath_.c_str(), why.c_str());
        return false;
    }
    image_ = std::move(out);
    return true;
}

bool Texture2D::attachStencil(GlRenderer* renderer) {
    // The stencil can only be attached to a framebuffer that exists on this very renderer, so
    // framebuffer() has to have succeeded first.
    if (!framebuffer_ || renderer != owner_) return false;
    if (stencil_) return true;
    renderer->makeCurrent();
    glGenRenderbuffers(1, &stencil_);
    glBindRenderbuffer(GL_RENDERBUFFER, stencil_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_STENCIL_INDEX8, width_, height_);
    GLint bound = 0;
    // Drawing may be under way into another framebuffer; its binding is noted here and put back at
    // the end, on failure too.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stencil_);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (!complete) {
        log("Texture2D: a %dx%d render target cannot take a stencil buffer", width_, height_);
        // Detached before it is deleted, so the target goes back to what it was without a stencil;
        // stencil_ at 0 lets a later call try again.
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
        glDeleteRenderbuffers(1, &stencil_);
        stencil_ = 0;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(bound));
    return complete;
}

Texture2D::Footprint Texture2D::footprint() {
    Footprint f;
    for (const Texture2D* t : liveTextures()) {
        // Counted as four bytes a pixel, so 256x256 gives 262144. Pictures in a page get no
        // device_ from deviceTexture(); their pages are added once, after the loop.
        const size_t bytes = static_cast<size_t>(t->width_) * static_cast<size_t>(t->height_) * 4;
        if (t->device_) f.deviceBytes += bytes;
        if (t->image_) f.pixelBytes += bytes;
        if (t->targetPixels_) f.pixelBytes += bytes;
    }
    f.deviceBytes += TexturePage::deviceBytes();
    return f;
}

void Texture2D::dropDeviceTextures(GlRenderer* renderer) {
    // releaseDevice() leaves the set itself alone, so the loop may go on. The textures stay alive
    // and are uploaded again when next asked for with a renderer.
    for (Texture2D* t : liveTextures())
        if (t->owner_ == renderer) t->releaseDevice();
    TexturePage::dropDeviceTextures(renderer);
}

// TextureCache

TextureCache* TextureCache::getInstance() {
    if (!g_cache) g_cache = new TextureCache();
    return g_cache;
}

void TextureCache::destroyInstance() {
    delete g_cache;
    g_cache = nullptr;
}

// The destructor's body runs before any member is destroyed, so atlas_ still exists while the
// textures, and perhaps their pages, are let go.
TextureCache::~TextureCache() { removeAllTextures(); }

void TextureCache::removeTexturesFromFolder(const std::string& folder) {
    // An empty folder would match every key as a prefix and clear the whole cache.
    if (folder.empty()) return;
    // Keys are full paths under a search root, or the name itself when none matched.
    const std::string inside = "/" + folder;
    for (auto it = textures_.begin(); it != textures_.end();) {
        const std::string& key = it->first;
        // "game_x/" matches "game_x/a.png" and "/assets/game_x/a.png" but not
        // "/assets/my_game_x/a.png", because of the slash put in front.
        if (key.compare(0, folder.size(), folder) == 0 || key.find(inside) != std::string::npos) {
            it->second->release();
            it = textures_.erase(it);
        } else {
            ++it;
        }
    }
}

std::string TextureCache::keyFor(const std::string& filename) const {
    // Two names that resolve to one file get the same key and so share one texture.
    std::string full = FileUtils::getInstance()->fullPathForFilename(filename);
    return full.empty() ? filename : full;
}

Texture2D* TextureCache::addImage(const std::string& filename) {
    std::string why;
    Texture2D* t = addImage(filename, &why);
    if (!t) log("TextureCache: cannot load %s (%s)", filename.c_str(), why.c_str());
    return t;
}

Texture2D* TextureCache::addImage(const std::string& filename, std::string* whyNot) {
    std::string key = keyFor(filename);
    auto it = textures_.find(key);
    if (it != textures_.end()) return it->second;
    if (auto failed = failed_.find(key); failed != failed_.end()) {
        if (whyNot) *whyNot = failed->second;
        return nullptr;
    }
    std::string full = FileUtils::getInstance()->fullPathForFilename(filename);
    Image image;
    std::string why;
    // A missing file is not put in failed_, so a later call looks for it again.
    if (full.empty()) why = "not found";
    else decodeFile(key, full, &image, &why);
    if (!why.empty()) {
        if (whyNot) *whyNot = why;
        return nullptr;
    }
    Texture2D* t = Texture2D::createWithImage(std::move(image));
    if (!t) return nullptr;
    // Set before keep(), whose upload drops the pixels only if there is a path to read them from
    // again. Placing also comes first, since keep() uploads the page if there is one and the
    // texture itself if not.
    t->sourcePath_ = full;
    atlas_.placeFile(t, filename, full);
    return keep(t, key);
}

bool TextureCache::decodeFile(const std::string& key, const std::string& fullPath, Image* image, std::string* why) {
    // A picture the workers finished, decoded or failed, counts as ahead; only one they do not
    // have is read and decoded on this thread.
    switch (prefetch_.take(fullPath, image, why)) {
    case ImagePrefetch::Taken::Decoded:
        ++decodeCounts_.ahead;
        return true;
    case ImagePrefetch::Taken::Failed:
        ++decodeCounts_.ahead;
        failed_[key] = *why;
        return false;
    case ImagePrefetch::Taken::NotAhead:
        break;
    }
    ++decodeCounts_.here;
    std::vector<uint8_t> bytes;
    if (!FileUtils::getInstance()->readFile(fullPath, bytes)) {
        *why = "unreadable";
        return false;
    }
    if (image->decode(bytes, why)) return true;
    // An empty reason is replaced both in *why and in failed_, because addImage() takes an empty
    // reason for success.
    failed_[key] = why->empty() ? (*why = "not a picture") : *why;
    return false;
}

void TextureCache::prefetch(const std::vector<std::string>& filenames) {
    std::vector<std::string> paths;
    for (const std::string& name : filenames) {
        const std::string key = keyFor(name);
        if (textures_.count(key) || failed_.count(key)) continue;
        paths.push_back(FileUtils::getInstance()->fullPathForFilename(name));
    }
    // Decoding is mostly inflating, one picture a thread; the main thread goes on meanwhile.
    const unsigned cores = std::thread::hardware_concurrency();
    // One core is left to the main thread, within one to three workers: 8 cores give 3, 2 give 1,
    // and an unknown count (0) gives 1.
    prefetch_.start(paths, static_cast<int>(std::clamp(cores > 1 ? cores - 1 : 1u, 1u, 3u)));
}

void TextureCache::discardPrefetched() { prefetch_.discardUntaken(); }

Texture2D* TextureCache::addImage(const Image& image, const std::string& key) {
    // Looked up before the copy, so a key already held costs no pixel copy; the texture held stays
    // and the new image is ignored.
    auto it = textures_.find(key);
    if (it != textures_.end()) return it->second;
    return addImage(Image(image), key);
}

Texture2D* TextureCache::addImage(Image&& image, const std::string& key) {
    auto it = textures_.find(key);
    if (it != textures_.end()) return it->second;
    Texture2D* t = Texture2D::createWithImage(std::move(image));
    if (!t) return nullptr;
    return keep(t, key);
}

Texture2D* TextureCache::keep(Texture2D* t, const std::string& key) {
    // The texture comes autoreleased, so this reference is what keeps it in the cache. Callers
    // have checked that the key is free; overwriting an entry would lose its reference.
    t->retain();
    textures_[key] = t;
    // On the device while the scene that loads it is built (under a fade), rather than in
    // the frame that first shows it. A page goes once the frame's updates are done: made and
    // filled at each size it grew through while the scene loaded, it would be sent many times.
    if (GlRenderer* r = GlRenderer::current()) {
        if (t->page()) t->page()->uploadBeforeNextFrame();
        else t->deviceTexture(r);
    }
    return t;
}

void TextureCache::forgetFailure(const std::string& filename) { failed_.erase(keyFor(filename)); }

std::string TextureCache::keyOf(const Texture2D* texture) const {
    if (!texture) return std::string();
    for (const auto& entry : textures_)
        if (entry.second == texture) return entry.first;
    return std::string();
}

Texture2D* TextureCache::getTextureForKey(const std::string& filename) const {
    auto it = textures_.find(keyFor(filename));
    // Pictures added under a caller's key are stored by the bare name, which keyFor() may have
    // turned into a file's path.
    if (it == textures_.end()) it = textures_.find(filename);
    return it == textures_.end() ? nullptr : it->second;
}

void TextureCache::removeTexture(Texture2D* texture) {
    for (auto it = textures_.begin(); it != textures_.end(); ++it) {
        if (it->second == texture) {
            // The entry goes before the reference, so the map never holds a destroyed texture. The
            // erase ends the iterator's use, hence the return.
            textures_.erase(it);
            texture->release();
            return;
        }
    }
}

void TextureCache::removeTextureForKey(const std::string& filename) {
    if (Texture2D* t = getTextureForKey(filename)) removeTexture(t);
}

void TextureCache::removeAllTextures() {
    // Moved out first, so the cache is already empty while the releases run destructors. clear()
    // is there because a moved-from map has no specified content.
    auto old = std::move(textures_);
    textures_.clear();
    for (auto& entry : old) entry.second->release();
}

void TextureCache::removeUnusedTextures() {
    for (auto it = textures_.begin(); it != textures_.end();) {
        // A count of 1 is the cache's own reference; a texture with another holder has at least 2
        // and stays.
        if (it->second->getReferenceCount() == 1) {
            it->second->release();
            it = textures_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace engine
