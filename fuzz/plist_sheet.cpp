// A sprite-sheet plist as a packer or someone else may have written it, over a fixed
// texture: the frames it adds lie inside the texture and leave with their sheet.
#include "FuzzSupport.h"
#include "media/Image.h"
#include "media/SpriteFrameCache.h"
#include "media/Texture2D.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::quiet();
    fuzz::FramePool pool;
    static engine::Texture2D* texture = [] {
        engine::Texture2D* t =
            engine::TextureCache::getInstance()->addImage(engine::Image(64, 32, engine::Color4B(255, 255, 255, 255)),
                                                          "fuzz_sheet.png");
        return t;
    }();
    FUZZ_CHECK(texture != nullptr);
    engine::SpriteFrameCache* cache = engine::SpriteFrameCache::getInstance();
    if (cache->addSpriteFramesWithData("fuzz_sheet.plist", data, size)) {
        FUZZ_CHECK(cache->isSpriteFramesWithFileLoaded("fuzz_sheet.plist"));
        cache->forEachFrameOf("fuzz_sheet.plist", [](const std::string&, const engine::SpriteFrame* frame) {
            const engine::Rect r = frame->getRect();
            const float w = frame->isRotated() ? r.size.height : r.size.width;
            const float h = frame->isRotated() ? r.size.width : r.size.height;
            FUZZ_CHECK(r.origin.x >= 0 && r.origin.y >= 0 && w > 0 && h > 0);
            FUZZ_CHECK(r.origin.x + w <= 64 && r.origin.y + h <= 32);
        });
    }
    cache->removeSpriteFramesFromFile("fuzz_sheet.plist");
    FUZZ_CHECK(cache->getSpriteFrameCount() == 0);
    return 0;
}
