// Picture bytes as a server may send them: the header read, the decoder chosen by the
// signature; what decodes is within the size limit, matches its header and becomes a
// texture.
#include "FuzzSupport.h"
#include "media/Image.h"
#include "media/Texture2D.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::quiet();
    fuzz::FramePool pool;
    engine::Image::Header header;
    const bool headerOk = engine::Image::readHeader(data, size, &header);
    engine::Image image;
    std::string why;
    const bool decoded = image.decode(data, size, &why);
    if (!decoded) {
        FUZZ_CHECK(image.empty());
        FUZZ_CHECK(!why.empty());
        return 0;
    }
    FUZZ_CHECK(headerOk);
    FUZZ_CHECK(!image.empty());
    FUZZ_CHECK(image.width() == header.width && image.height() == header.height);
    FUZZ_CHECK(image.width() <= engine::Image::kMaxSide && image.height() <= engine::Image::kMaxSide);
    // Every pixel is there to be read.
    const engine::Color4B last = image.pixel(image.width() - 1, image.height() - 1);
    (void)last;
    engine::TextureCache* cache = engine::TextureCache::getInstance();
    engine::Texture2D* texture = cache->addImage(std::move(image), "fuzz-picture");
    FUZZ_CHECK(texture != nullptr);
    FUZZ_CHECK(texture->getPixelsWide() == header.width && texture->getPixelsHigh() == header.height);
    cache->removeTextureForKey("fuzz-picture");
    return 0;
}
