// Pictures from the server that are not what their ".png" name says, far larger than the
// app can show, or with no width at all: refused from their first bytes, never stored,
// never handed to a decoder, whether they come down the wire or already lie on disk.
#include <cstring>

#include "HostileServer.h"
#include "media/Image.h"
#include "media/Sprite.h"
#include "media/Texture2D.h"

using engine::Image;

namespace {

std::string bytes(std::initializer_list<int> list) {
    std::string out;
    for (int b : list) out += static_cast<char>(b);
    return out;
}

// Crafted bodies, each served behind a ".png" name.
// An XPM whose size overflows the XPM decoder's arithmetic: it crashed it.
const std::string kXpm = "/* XPM */\nstatic char *x[] = {\n\"65535 2147483647 1 1\",\n\"a\",\n\"aaaa\"};\n";
const std::string kSvg =
    "<svg xmlns='http://www.w3.org/2000/svg' width='8' height='8'><rect width='8' height='8' fill='red'/></svg>";
// One red pixel, 32 bits.
const std::string kBmp = bytes({'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0,
                                1, 0, 32, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                0, 0, 255, 255});
// An XCF of 0 x 1 pixels: its decoder hands back a surface with no width.
const std::string kXcfZeroWide =
    std::string("gimp xcf file\0", 14) + bytes({0, 0, 0, 0, 0, 0, 0, 1}) + std::string(42, '\0');

// A PNG header chunk of the given size (the rest of the file is not needed to judge it).
std::string pngHeader(uint32_t w, uint32_t h) {
    auto be = [](uint32_t v) { return bytes({int(v >> 24), int((v >> 16) & 255), int((v >> 8) & 255), int(v & 255)}); };
    return std::string("\x89PNG\r\n\x1a\n", 8) + be(13) + "IHDR" + be(w) + be(h) + bytes({8, 6, 0, 0, 0}) + be(0);
}
// A JPEG start, an APP0 segment, then a baseline frame header of the given size.
std::string jpegHeader(int w, int h) {
    return bytes({0xFF, 0xD8, 0xFF, 0xE0, 0, 16}) + std::string("JFIF\0\1\1\0\0\1\0\1\0\0", 14) +
           bytes({0xFF, 0xC0, 0, 17, 8, h >> 8, h & 255, w >> 8, w & 255, 3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1});
}

// The 12 KB PNG of 10,000 x 10,000 pixels (one bit each, all black).
std::string oversizedPng() { return servertest::readFile(std::string(HOSTILE_FIXTURES) + "oversized_10000.png"); }

std::string realPng(int w, int h) {
    support::TempFolder scratch;
    std::string path = scratch.file("p.png");
    EXPECT_TRUE(Image(w, h, engine::Color4B(10, 20, 30, 255)).savePNG(path));
    return servertest::readFile(path);
}

class HostilePictures : public hostiletest::HostileServer {};

struct HeaderCase {
    const char* name;
    std::string data;
    bool ok;
    int width, height;
};

TEST(PictureHeader, OnlyPngAndJpegOfAShowableSizePassAndTheSizeComesFromTheHeader) {
    const HeaderCase cases[] = {
        {"png", pngHeader(640, 480), true, 640, 480},
        {"png at the limit", pngHeader(Image::kMaxSide, Image::kMaxSide), true, Image::kMaxSide, Image::kMaxSide},
        {"png one wider", pngHeader(Image::kMaxSide + 1, 1), false, 0, 0},
        {"png one taller", pngHeader(1, Image::kMaxSide + 1), false, 0, 0},
        {"png 10000 square", pngHeader(10000, 10000), false, 0, 0},
        {"png no width", pngHeader(0, 10), false, 0, 0},
        {"png cut in its header", pngHeader(640, 480).substr(0, 20), false, 0, 0},
        {"jpeg", jpegHeader(800, 600), true, 800, 600},
        {"jpeg too wide", jpegHeader(3000, 10), false, 0, 0},
        {"jpeg height left to a later marker", jpegHeader(16, 0), false, 0, 0},
        {"jpeg cut before its frame", jpegHeader(16, 16).substr(0, 22), false, 0, 0},
        {"jpeg segment running past the end", bytes({0xFF, 0xD8, 0xFF, 0xE0, 0xFF, 0xFF, 0}), false, 0, 0},
        {"jpeg scan before any frame", bytes({0xFF, 0xD8, 0xFF, 0xDA, 0, 2, 0, 0, 0}), false, 0, 0},
        {"xpm", kXpm, false, 0, 0},
        {"svg", kSvg, false, 0, 0},
        {"bmp", kBmp, false, 0, 0},
        {"xcf", kXcfZeroWide, false, 0, 0},
        {"gif", "GIF89a\1\0\1\0\0\0\0;", false, 0, 0},
        {"empty", "", false, 0, 0},
    };
    for (const HeaderCase& c : cases) {
        Image::Header h;
        std::string why;
        bool ok = Image::readHeader(reinterpret_cast<const uint8_t*>(c.data.data()), c.data.size(), &h, &why);
        EXPECT_EQ(ok, c.ok) << c.name << ": " << why;
        if (ok && c.ok) {
            EXPECT_EQ(h.width, c.width) << c.name;
            EXPECT_EQ(h.height, c.height) << c.name;
        } else if (!ok) {
            EXPECT_FALSE(why.empty()) << c.name;
        }
    }
}

TEST_F(HostilePictures, BodiesThatAreNotPngOrJpegAreNeitherStoredNorDecoded) {
    support::LogCapture log;
    ASSERT_TRUE(serveAndRun(
        {{"xpm.png", kXpm}, {"svg.png", kSvg}, {"bmp.png", kBmp}, {"a.png", servertest::samplePicture()}}));
    EXPECT_TRUE(stored("a.png"));
    for (const char* name : {"xpm.png", "svg.png", "bmp.png"}) {
        EXPECT_FALSE(stored(name)) << name;
        EXPECT_EQ(linesNaming(log, std::string("/img/") + name), 1u) << "one line for " << name;
        EXPECT_NE(log.find({"skipping", name, "not a PNG or JPEG"}), "") << name;
    }

    // Such a file already on disk (an older version stored it) is refused the same way.
    for (const auto& [name, body] : {std::pair{"old_xpm.png", kXpm}, {"old_svg.png", kSvg}, {"old_bmp.png", kBmp}}) {
        servertest::writeFile(writable() + name, body);
        EXPECT_EQ(engine::Sprite::create(writable() + name), nullptr) << name;
        Image image;
        EXPECT_FALSE(image.decode(std::vector<uint8_t>(body.begin(), body.end()))) << name;
        EXPECT_TRUE(image.empty());
    }
}

TEST_F(HostilePictures, PicturesLargerThanTheAppShowsAreRefusedFromTheirHeaderAlone) {
    const int limit = Image::kMaxSide;
    support::LogCapture log;
    ASSERT_TRUE(serveAndRun({{"huge.png", oversizedPng()},
                             {"wide.png", realPng(limit + 1, 1)},
                             {"tall.png", realPng(1, limit + 1)},
                             {"edge.png", realPng(limit, 2)}}));
    for (const char* name : {"huge.png", "wide.png", "tall.png"}) {
        EXPECT_FALSE(stored(name)) << name;
        EXPECT_EQ(linesNaming(log, std::string("/img/") + name), 1u) << "one line for " << name;
        EXPECT_NE(log.find({"skipping", name, "pixels, outside"}), "") << name;
    }
    EXPECT_TRUE(stored("edge.png"));

    // Already on disk: refused before any pixel is decoded.
    std::string huge = oversizedPng();
    servertest::writeFile(writable() + "old_huge.png", huge);
    EXPECT_EQ(engine::TextureCache::getInstance()->addImage(writable() + "old_huge.png"), nullptr);
    Image image;
    std::string why;
    EXPECT_FALSE(image.decode(std::vector<uint8_t>(huge.begin(), huge.end()), &why));
    EXPECT_NE(why.find("10000x10000"), std::string::npos) << why;
    EXPECT_TRUE(image.empty());

    // The picture at the limit is held once, as its own pixels.
    engine::Texture2D* edge = engine::TextureCache::getInstance()->addImage(writable() + "edge.png");
    ASSERT_NE(edge, nullptr);
    ASSERT_NE(edge->getImage(), nullptr);
    EXPECT_EQ(edge->getPixelsWide(), limit);
    EXPECT_EQ(edge->getImage()->pitch(), limit * 4);
    EXPECT_EQ(edge->getImage()->pixel(limit - 1, 1), engine::Color4B(10, 20, 30, 255));
}

TEST_F(HostilePictures, APictureWithNoWidthIsRefusedAndAnEmptyImageIsNeverIndexed) {
    support::LogCapture log;
    ASSERT_TRUE(serveAndRun({{"xcf.png", kXcfZeroWide}, {"flat.png", pngHeader(0, 1)}}));
    for (const char* name : {"xcf.png", "flat.png"}) {
        EXPECT_FALSE(stored(name)) << name;
        EXPECT_EQ(linesNaming(log, std::string("/img/") + name), 1u) << "one line for " << name;
    }
    servertest::writeFile(writable() + "old_xcf.png", kXcfZeroWide);
    EXPECT_EQ(engine::Sprite::create(writable() + "old_xcf.png"), nullptr);

    // An image of no width holds nothing and makes no texture.
    Image none(0, 7);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(none.data(), nullptr);
    EXPECT_EQ(none.pixel(0, 0), engine::Color4B(0, 0, 0, 0));
    none.setPixel(0, 0, engine::Color4B::WHITE);
    EXPECT_EQ(engine::Texture2D::createWithImage(none), nullptr);
    EXPECT_EQ(engine::TextureCache::getInstance()->addImage(Image(7, 0), "generated/none"), nullptr);
}

}  // namespace
