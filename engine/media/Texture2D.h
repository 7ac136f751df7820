#pragma once
// Textures: an image uploaded to the renderer when loaded into the cache with a renderer
// attached (a picture in a page once the frame's updates are done; else when first drawn),
// or a render target living only on the renderer. The cache loads each file once; small
// pictures from files share a device page (TextureAtlas). A picture from a file with a
// device texture of its own drops its decoded pixels once uploaded and decodes the file
// again when they are asked for (getImage, a new renderer); pictures in a page keep theirs,
// since the page packs and uploads from them. Files a scene will open can be decoded ahead on
// worker threads (prefetch): addImage then takes their pixels ready.
#include <map>
#include <memory>
#include <string>

#include "core/Ref.h"
#include "core/Types.h"
#include "media/Image.h"
#include "media/ImagePrefetch.h"
#include "media/TextureAtlas.h"

namespace engine {

class GlRenderer;
class TexturePage;

class Texture2D : public Ref {
public:
    // Autoreleased; null for an empty image. The texture keeps its own copy, or takes the
    // pixels themselves when handed an rvalue.
    static Texture2D* createWithImage(const Image& image);
    static Texture2D* createWithImage(Image&& image);
    ~Texture2D() override;

    int getPixelsWide() const { return width_; }
    int getPixelsHigh() const { return height_; }
    Size getContentSize() const { return Size(static_cast<float>(width_), static_cast<float>(height_)); }
    // Render targets hold colours multiplied by their alpha; images do not.
    bool hasPremultipliedAlpha() const { return premultiplied_; }
    // Every pixel has full alpha (found once, from the image): drawn without blending.
    bool isOpaque() const { return opaque_; }
    // The pixels; null for a render target (or a file no longer readable). Decoded again
    // when they were dropped after upload; then kept.
    const Image* getImage() const;
    bool isRenderTarget() const { return renderTarget_; }
    // Whether the decoded pixels are in memory now.
    bool holdsPixels() const { return image_ != nullptr; }

    bool isOnDevice() const;
    // For the renderer: the device texture, uploaded on first use; 0 when it cannot be.
    // For a picture in a page, the page's.
    unsigned deviceTexture(GlRenderer* renderer);
    // A render target's framebuffer on this renderer (made again from the kept pixels on a
    // new one); 0 for pictures.
    unsigned framebuffer(GlRenderer* renderer);
    // For the renderer: a render target's pixels as last drawn, rows and alpha as on the
    // device, from which a new renderer makes it again.
    void keepTargetPixels(Image&& pixels);
    // A render target's stencil buffer, made on first use (clipping inside it).
    bool attachStencil(GlRenderer* renderer);
    // Where the picture lies in its device texture, in uv: u' = offsetU + u * scaleU. The
    // whole of it unless the picture shares a page.
    struct Placement {
        float offsetU = 0.f;
        float offsetV = 0.f;
        float scaleU = 1.f;
        float scaleV = 1.f;
    };
    const Placement& placement() const { return placement_; }
    // The page holding the picture; null when it has a device texture of its own.
    TexturePage* page() const { return page_; }
    // Called by a renderer going away: forget every device texture made on it.
    static void dropDeviceTextures(GlRenderer* renderer);
    // Bytes held by every texture alive: on the device (pages included) and decoded in memory.
    struct Footprint {
        size_t deviceBytes = 0;
        size_t pixelBytes = 0;
    };
    static Footprint footprint();
    // A render target made by the renderer: its texture and framebuffer, which this owns.
    static Texture2D* createRenderTarget(GlRenderer* renderer, unsigned texture, unsigned framebuffer, int width,
                                         int height);

private:
    friend class TexturePage;
    friend class TextureCache;
    Texture2D();
    void releaseDevice();

    // The file's pixels again, when they were dropped.
    bool reloadPixels() const;
    // A render target made on `renderer` from its kept pixels; false when it cannot be.
    bool moveRenderTarget(GlRenderer* renderer);

    int width_ = 0;
    int height_ = 0;
    bool premultiplied_ = false;
    bool opaque_ = false;
    bool renderTarget_ = false;
    bool keepPixels_ = false;  // asked for since upload: not dropped again
    mutable std::unique_ptr<Image> image_;
    std::unique_ptr<Image> targetPixels_;  // a render target's; none: transparent
    std::string sourcePath_;  // the file it was decoded from, if any
    GlRenderer* owner_ = nullptr;  // of device_, framebuffer_ and stencil_
    unsigned device_ = 0;
    unsigned framebuffer_ = 0;
    unsigned stencil_ = 0;
    TexturePage* page_ = nullptr;  // holds a reference
    Placement placement_;
};

class TextureCache {
public:
    static TextureCache* getInstance();
    static void destroyInstance();

    // The texture of an asset, loaded on first call; null (and a log line) when the file
    // is missing or not an image. The cache keeps its own reference. A file that is there
    // but does not decode is remembered for the rest of the run and not decoded again.
    Texture2D* addImage(const std::string& filename);
    // The same, silent: on failure the reason goes to `whyNot` for the caller's own line.
    Texture2D* addImage(const std::string& filename, std::string* whyNot);
    // Adds an image under a key of the caller's choosing (generated pictures).
    Texture2D* addImage(const Image& image, const std::string& key);
    Texture2D* addImage(Image&& image, const std::string& key);
    Texture2D* getTextureForKey(const std::string& filename) const;
    // A file written anew at this path: a failure remembered for it no longer holds.
    void forgetFailure(const std::string& filename);
    // The key a texture is held under (the file it came from); empty when not held.
    std::string keyOf(const Texture2D* texture) const;
    void removeTexture(Texture2D* texture);
    void removeTextureForKey(const std::string& filename);
    // Drops every cached texture; sprites still showing one keep it alive.
    void removeAllTextures();
    // Drops the textures nothing else holds.
    void removeUnusedTextures();
    // Drops the cached textures of the files in `folder` (an asset path such as "game_x/").
    void removeTexturesFromFolder(const std::string& folder);
    size_t getTextureCount() const { return textures_.size(); }
    // Starts decoding these pictures (asset names) on worker threads, so addImage finds them
    // decoded; names not found, already loaded or already queued are skipped.
    void prefetch(const std::vector<std::string>& filenames);
    // Drops the prefetched pictures nobody asked for (and stops decoding the rest).
    void discardPrefetched();
    // How the pictures loaded from files so far were decoded: ahead (a worker's) or here,
    // in addImage on the calling thread.
    struct DecodeCounts {
        size_t ahead = 0;
        size_t here = 0;
    };
    DecodeCounts decodeCounts() const { return decodeCounts_; }
    ImagePrefetch::Counts prefetchCounts() const { return prefetch_.counts(); }
    // Where the pictures loaded from files go; its switch turns sharing off.
    TextureAtlas& atlas() { return atlas_; }

private:
    TextureCache() = default;
    ~TextureCache();
    std::string keyFor(const std::string& filename) const;
    // The pixels of a file: the prefetch's, else decoded here. False with the reason, and the
    // failure remembered, when the file does not decode.
    bool decodeFile(const std::string& key, const std::string& fullPath, Image* image, std::string* why);
    // Holds a new texture under its key and puts it on the device when a renderer is there.
    Texture2D* keep(Texture2D* texture, const std::string& key);
    std::map<std::string, Texture2D*> textures_;
    // Files that did not decode, by key, with the reason; kept when textures are purged.
    std::map<std::string, std::string> failed_;
    TextureAtlas atlas_;
    DecodeCounts decodeCounts_;
    // Last: its workers are stopped first when the cache goes.
    ImagePrefetch prefetch_;
};

}  // namespace engine
