// Pictures decoded ahead on worker threads: the same pixels and the same refusals as the main
// thread's decoding, each file decoded once however the asking and the workers interleave, a
// file written again decoded anew, and large pixels freed on the main thread given back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "LogCapture.h"
#include "TempFolder.h"
#include "core/EngineCore.h"
#include "media/FileUtils.h"
#include "media/ImagePrefetch.h"
#include "media/PixelMemory.h"
#include "media/Sprite.h"
#include "media/Texture2D.h"

using namespace engine;

namespace {

// Every channel from a fixed-seed generator: nothing repeats for the inflater to lean on.
Image noise(int w, int h, uint32_t seed, bool opaque = false) {
    Image img(w, h);
    uint32_t x = seed * 2654435761u + 1;
    for (int i = 0; i < w * h * 4; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        img.data()[i] = static_cast<uint8_t>(x);
    }
    if (opaque)
        for (int i = 3; i < w * h * 4; i += 4) img.data()[i] = 255;
    return img;
}

// Bands of colour: large in memory, small in its file, as sheets and backgrounds are.
Image bands(int w, int h) {
    Image img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, Color4B(static_cast<uint8_t>(x / 8), static_cast<uint8_t>(y / 4), 90, 255));
    return img;
}

bool samePixels(const Image& a, const Image& b) {
    return a.width() == b.width() && a.height() == b.height() && !a.empty() &&
           std::memcmp(a.data(), b.data(), static_cast<size_t>(a.pitch()) * static_cast<size_t>(a.height())) == 0;
}

Image decodedHere(const std::string& path) {
    std::vector<uint8_t> bytes;
    const char* problem = nullptr;
    Image img;
    if (FileUtils::readFullPath(path, bytes, &problem)) img.decode(bytes);
    return img;
}

// The resident size, from the kernel's own count of this process's pages.
double residentMb() {
    long pages = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// A bounded wait for the workers (they run on real time; the test never sleeps for them).
template <class Done>
bool waitFor(Done done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::yield();
    }
    return true;
}

class ImagePrefetchTest : public ::testing::Test {
protected:
    void SetUp() override {
        assets = folder.path() + "/";
        FileUtils::getInstance()->setSearchPaths({assets});
    }
    void TearDown() override {
        TextureCache::destroyInstance();
        AutoreleasePool::instance().clear();
        FileUtils::destroyInstance();
    }
    void copyFromPack(const std::string& name) {
        std::filesystem::copy_file(std::string(TAVO_TEST_PACK) + "/" + name, assets + name,
                                   std::filesystem::copy_options::overwrite_existing);
    }
    void write(const std::string& name, const std::string& bytes) {
        ASSERT_TRUE(FileUtils::getInstance()->writeStringToFile(bytes, assets + name));
    }
    std::string readBytes(const std::string& name) {
        std::vector<uint8_t> bytes;
        const char* problem = nullptr;
        FileUtils::readFullPath(assets + name, bytes, &problem);
        return std::string(bytes.begin(), bytes.end());
    }

    support::LogCapture log;
    support::TempFolder folder{"tavo-prefetch"};
    std::string assets;
};

}  // namespace

// A sheet, a JPEG, a picture without alpha, one of one row and a noisy one large enough to be
// mapped on its own: what the workers hand over is what the main thread decodes, pixel for pixel.
TEST_F(ImagePrefetchTest, PixelsDecodedOnAWorkerEqualTheMainThreads) {
    copyFromPack("data_game.png");
    copyFromPack("tavo_back.jpg");
    ASSERT_TRUE(noise(300, 200, 1, true).savePNG(assets + "opaque.png"));
    ASSERT_TRUE(noise(517, 1, 2).savePNG(assets + "row.png"));
    ASSERT_TRUE(noise(700, 420, 3).savePNG(assets + "noise.png"));
    const std::vector<std::string> names = {"data_game.png", "tavo_back.jpg", "opaque.png", "row.png", "noise.png"};

    TextureCache* cache = TextureCache::getInstance();
    cache->prefetch(names);
    // All of them the workers', however slow the build.
    ASSERT_TRUE(waitFor([&] { return cache->prefetchCounts().decodedAhead == names.size(); }));
    for (const std::string& name : names) {
        Texture2D* t = cache->addImage(name);
        ASSERT_NE(t, nullptr) << name;
        ASSERT_TRUE(t->holdsPixels()) << name;
        EXPECT_TRUE(samePixels(*t->getImage(), decodedHere(assets + name))) << name;
    }
    EXPECT_EQ(cache->decodeCounts().ahead, names.size());
    EXPECT_EQ(cache->decodeCounts().here, 0u);
    EXPECT_TRUE(cache->getTextureForKey("opaque.png")->isOpaque());
    EXPECT_FALSE(cache->getTextureForKey("noise.png")->isOpaque());
    EXPECT_TRUE(log.lines().empty()) << log.lines().front();
}

// A damaged picture decoded ahead gives the line and the missing texture it gives when the
// main thread decodes it, is not decoded again, and a sprite of it is the empty default.
TEST_F(ImagePrefetchTest, ADamagedPictureGivesItsLineAndDefaultAsOnTheMainThread) {
    ASSERT_TRUE(noise(64, 64, 4).savePNG(assets + "whole.png"));
    const std::string whole = readBytes("whole.png");
    std::string wide = whole;
    wide[16] = 0, wide[17] = 0, wide[18] = 0x10, wide[19] = 0;  // 4096 pixels wide in its header
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"cut.png", whole.substr(0, whole.size() / 2), "not a readable PNG"},
        {"text.png", "not a picture at all", "not a PNG or JPEG"},
        {"wide.png", wide, "outside 1..2048"},
        {"header.jpg", std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10), "JPEG without a readable frame header"},
    };
    for (const Case& c : cases) write(c.name, c.bytes);

    // The main thread's own lines first, from a cache that decodes everything itself.
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        EXPECT_EQ(TextureCache::getInstance()->addImage(c.name), nullptr) << c.name;
        expected.push_back(log.find({c.name, c.reason}));
        EXPECT_FALSE(expected.back().empty()) << c.name << ": " << (log.lines().empty() ? "" : log.lines().back());
    }
    TextureCache::destroyInstance();
    log.lines().clear();

    TextureCache* cache = TextureCache::getInstance();
    std::vector<std::string> names;
    for (const Case& c : cases) names.push_back(c.name);
    cache->prefetch(names);
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(cache->addImage(cases[i].name), nullptr) << cases[i].name;
        EXPECT_EQ(log.find({cases[i].name, cases[i].reason}), expected[i]);
    }
    EXPECT_EQ(cache->decodeCounts().ahead + cache->decodeCounts().here, cases.size());
    // Remembered: asked again, nothing is decoded, and a sprite of it is null, with its line.
    EXPECT_EQ(Sprite::create("cut.png"), nullptr);
    EXPECT_NE(log.find({"Sprite: cannot load the image cut.png", "not a readable PNG"}), "");
    EXPECT_EQ(cache->decodeCounts().ahead + cache->decodeCounts().here, cases.size());
}

// Asked for in the reverse of the workers' order once the first is done: some are ready, some
// are waited for, the last ones no worker has begun and the asker decodes them. Every file is
// decoded once.
TEST_F(ImagePrefetchTest, EachFileIsDecodedOnceWhoeverGetsToItFirst) {
    ASSERT_TRUE(noise(640, 480, 5).savePNG(assets + "big.png"));
    std::vector<std::string> paths;
    for (int i = 0; i < 24; ++i) {
        const std::string path = assets + "big" + std::to_string(i) + ".png";
        std::filesystem::copy_file(assets + "big.png", path);
        paths.push_back(path);
    }
    const Image expected = decodedHere(assets + "big.png");
    ImagePrefetch prefetch;
    prefetch.start(paths, 3);
    // Once the first is done the rest are queued, being decoded or done.
    ASSERT_TRUE(waitFor([&] { return prefetch.counts().decodedAhead > 0; }));
    size_t decoded = 0, here = 0;
    for (auto it = paths.rbegin(); it != paths.rend(); ++it) {
        Image image;
        std::string why;
        switch (prefetch.take(*it, &image, &why)) {
        case ImagePrefetch::Taken::Decoded:
            ++decoded;
            EXPECT_TRUE(samePixels(image, expected)) << *it;
            break;
        case ImagePrefetch::Taken::NotAhead:
            ++here;
            break;
        case ImagePrefetch::Taken::Failed:
            ADD_FAILURE() << *it << ": " << why;
            break;
        }
        // Taken once: asked again, it is the caller's.
        EXPECT_EQ(prefetch.take(*it, &image, &why), ImagePrefetch::Taken::NotAhead);
    }
    const ImagePrefetch::Counts counts = prefetch.counts();
    EXPECT_EQ(decoded, counts.decodedAhead);
    EXPECT_EQ(here, counts.takenBack);
    EXPECT_EQ(counts.decodedAhead + counts.takenBack, paths.size());
    EXPECT_GT(counts.decodedAhead, 0u);
}

// Written again after a worker read it: the new file's pixels, decoded by the asker.
TEST_F(ImagePrefetchTest, AFileWrittenAgainSinceItWasReadIsDecodedAnew) {
    ASSERT_TRUE(noise(90, 60, 6).savePNG(assets + "a.png"));
    TextureCache* cache = TextureCache::getInstance();
    cache->prefetch({"a.png"});
    ASSERT_TRUE(waitFor([&] { return cache->prefetchCounts().decodedAhead == 1; }));
    const Image fresh = noise(120, 60, 7);
    ASSERT_TRUE(fresh.savePNG(assets + "a.png"));
    Texture2D* t = cache->addImage("a.png");
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(samePixels(*t->getImage(), fresh));
    EXPECT_EQ(cache->decodeCounts().here, 1u);
}

// Pixels decoded on workers and freed on the main thread leave the process: after rounds that
// decoded 43 MB each, the resident size is within a few MB of where it was before the first
// (with the pixels on the heap it stayed 8 to 16 MB higher).
TEST_F(ImagePrefetchTest, LargePixelsDecodedOnWorkersAndFreedHereGoBackToTheSystem) {
    if (!pixels::kMapsLargeBuffers) GTEST_SKIP() << "the address sanitizer's heap keeps freed blocks on purpose";
    // Sizes that differ, as a scene's do: the heap maps a block no larger than the last it unmapped
    // from the heap itself.
    std::vector<std::string> large, small;
    size_t largeBytes = 0;
    for (int i = 0; i < 8; ++i) {
        const int h = 1024 - 96 * i;
        large.push_back(assets + "large" + std::to_string(i) + ".png");
        ASSERT_TRUE(bands(2048, h).savePNG(large.back()));
        largeBytes += 2048u * static_cast<size_t>(h) * 4u;
        small.push_back(assets + "small" + std::to_string(i) + ".png");
        ASSERT_TRUE(bands(64, 64).savePNG(small.back()));
    }
    auto round = [](const std::vector<std::string>& paths) {
        ImagePrefetch prefetch;
        prefetch.start(paths, 4);
        std::vector<Image> held;
        for (const std::string& p : paths) {
            Image image;
            std::string why;
            if (prefetch.take(p, &image, &why) == ImagePrefetch::Taken::NotAhead) image = decodedHere(p);
            held.push_back(std::move(image));
        }
        size_t bytes = 0;
        for (const Image& i : held) bytes += static_cast<size_t>(i.pitch()) * static_cast<size_t>(i.height());
        return bytes;
    };
    // Small pictures first set up the threads' and the decoders' own memory.
    ASSERT_EQ(round(small), 8u * 64u * 64u * 4u);
    const double before = residentMb();
    for (int i = 0; i < 3; ++i) ASSERT_EQ(round(large), largeBytes);
    const double after = residentMb();
    EXPECT_LT(after - before, 4.0) << before << " -> " << after << " MB";
}
