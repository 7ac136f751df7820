// Small pictures from files share a device page per first folder: they look exactly as
// they did with a texture each, consecutive ones draw in one call, each lies in its page
// with its own edge pixels around it, and pages go with their last picture or renderer.
#include <SDL.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "MediaFixture.h"

using namespace engine;
using namespace mediatest;

namespace {

// A picture with hard edges: red top row, blue bottom row, green left and yellow right
// columns, an inside of its own colour and one half-clear pixel (so it blends).
Image framed(int w, int h, uint8_t shade) {
    Image img(w, h, Color4B(shade, static_cast<uint8_t>(255 - shade), 128, 255));
    for (int x = 0; x < w; ++x) {
        img.setPixel(x, 0, kRed);
        img.setPixel(x, h - 1, kBlue);
    }
    for (int y = 0; y < h; ++y) {
        img.setPixel(0, y, kGreen);
        img.setPixel(w - 1, y, kYellow);
    }
    img.setPixel(w / 2, h / 2, Color4B(255, 255, 255, 100));
    return img;
}

struct Difference {
    int pixels = 0;   // differing at all
    int largest = 0;  // the largest channel difference
};

Difference compare(const Image& a, const Image& b) {
    Difference d;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const Color4B p = a.pixel(x, y), q = b.pixel(x, y);
            const int most = std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b),
                                       std::abs(p.a - q.a)});
            d.pixels += most > 0;
            d.largest = std::max(d.largest, most);
        }
    return d;
}

class TextureAtlasFixture : public MediaFixture {
protected:
    void SetUp() override {
        MediaFixture::SetUp();
        for (const char* folder : {"pics", "gameA", "common"})
            FileUtils::getInstance()->createDirectory(assets + folder);
    }
    TextureCache* cache() { return TextureCache::getInstance(); }
    Texture2D* load(const std::string& name) { return cache()->addImage(name); }
    Sprite* show(const std::string& name, const Vec2& at) {
        Sprite* s = Sprite::create(name);
        s->setPosition(at);
        scene->addChild(s);
        return s;
    }
    // The page as it is on the device.
    Image readPage(TexturePage* page) {
        renderer->flush();
        return renderer->readTexture(page->deviceTexture(renderer.get()), page->width(), page->height());
    }
    // The picture's box in its page, border included, in page pixels.
    SDL_Rect boxOf(const Texture2D* t) const {
        const TexturePage* p = t->page();
        const auto& at = t->placement();
        const int x = static_cast<int>(std::lround(at.offsetU * static_cast<float>(p->width())));
        const int y = static_cast<int>(std::lround(at.offsetV * static_cast<float>(p->height())));
        const int b = TexturePage::kBorder;
        return SDL_Rect{x - b, y - b, t->getPixelsWide() + 2 * b, t->getPixelsHigh() + 2 * b};
    }
    // Every picture whole in its page, its edge pixels repeated over the border; no two
    // boxes overlap.
    void expectPlacedWell(const std::vector<Texture2D*>& members) {
        std::map<TexturePage*, Image> pages;
        for (size_t i = 0; i < members.size(); ++i) {
            Texture2D* t = members[i];
            SCOPED_TRACE(i);
            ASSERT_NE(t->page(), nullptr);
            EXPECT_LE(std::max(t->page()->width(), t->page()->height()), TexturePage::kMaxSide);
            if (!pages.count(t->page())) pages[t->page()] = readPage(t->page());
            const Image& page = pages[t->page()];
            const SDL_Rect box = boxOf(t);
            ASSERT_TRUE(box.x >= 0 && box.y >= 0 && box.x + box.w <= page.width() && box.y + box.h <= page.height());
            int wrong = 0;
            for (int y = 0; y < box.h; ++y)
                for (int x = 0; x < box.w; ++x) {
                    const int sx = std::clamp(x - TexturePage::kBorder, 0, t->getPixelsWide() - 1);
                    const int sy = std::clamp(y - TexturePage::kBorder, 0, t->getPixelsHigh() - 1);
                    wrong += !sameColour(page.pixel(box.x + x, box.y + y), t->getImage()->pixel(sx, sy), 0);
                }
            EXPECT_EQ(wrong, 0);
            for (size_t j = 0; j < i; ++j) {
                if (members[j]->page() != t->page()) continue;
                SDL_Rect other = boxOf(members[j]), overlap;
                EXPECT_FALSE(SDL_IntersectRect(&box, &other, &overlap)) << "overlaps picture " << j;
            }
            // The far corner is the page's white, for solid colours.
            const int side = TexturePage::kWhiteSide;
            SDL_Rect corner{page.width() - side, page.height() - side, side, side}, overlap;
            EXPECT_FALSE(SDL_IntersectRect(&box, &corner, &overlap)) << "over the white corner";
            for (int y = corner.y; y < page.height(); ++y)
                for (int x = corner.x; x < page.width(); ++x) EXPECT_TRUE(sameColour(page.pixel(x, y), kWhite, 0));
        }
    }
};

// Pictures of several sizes, scaled up and down, turned, flipped and cut from a sheet
// (one frame stored turned), at fractional positions.
void buildMixedScene(Scene* scene) {
    const struct {
        const char* name;
        Vec2 at;
        float scale;
        float rotation;
        bool flip;
    } pictures[] = {{"pics/a.png", {100.3f, 500.6f}, 1.f, 0.f, false},
                    {"pics/b.png", {300.f, 450.f}, 3.7f, 0.f, false},
                    {"pics/c.png", {500.5f, 500.2f}, 0.43f, 0.f, false},
                    {"pics/d.png", {700.f, 450.f}, 2.f, 37.f, false},
                    {"pics/e.png", {900.2f, 450.7f}, 2.5f, 0.f, true},
                    {"pics/f.png", {150.f, 250.f}, 1.6f, -75.f, true}};
    for (const auto& p : pictures) {
        Sprite* s = Sprite::create(p.name);
        s->setPosition(p.at);
        s->setScale(p.scale);
        s->setRotation(p.rotation);
        s->setFlippedX(p.flip);
        s->setFlippedY(p.flip);
        scene->addChild(s);
    }
    Sprite* cut = Sprite::create("pics/sheet.png", Rect(32, 0, 32, 32));
    cut->setPosition(Vec2(400.4f, 200.3f));
    cut->setScale(3.1f);
    scene->addChild(cut);
    Texture2D* sheet = TextureCache::getInstance()->addImage("pics/sheet.png");
    Sprite* turned = Sprite::createWithSpriteFrame(SpriteFrame::create(sheet, Rect(0, 0, 32, 32), true, Vec2::ZERO,
                                                                       Size(32, 32)));
    turned->setPosition(Vec2(650.6f, 200.f));
    turned->setScale(2.3f);
    turned->setRotation(12.f);
    scene->addChild(turned);
}

TEST_F(TextureAtlasFixture, PicturesInAPageLookAsWithATextureEachAndDrawInOneCall) {
    const int sizes[][2] = {{7, 5}, {16, 16}, {33, 20}, {64, 48}, {5, 40}, {100, 13}};
    for (int i = 0; i < 6; ++i)
        writePng(std::string("pics/") + static_cast<char>('a' + i) + ".png",
                 framed(sizes[i][0], sizes[i][1], static_cast<uint8_t>(40 * i)));
    Image sheet(64, 32);
    paste(sheet, framed(32, 32, 90), 0, 0);
    paste(sheet, framed(32, 32, 200), 32, 0);
    writePng("pics/sheet.png", sheet);

    Image shots[2];
    int drawCalls[2] = {0, 0};
    for (int shared = 1; shared >= 0; --shared) {
        SCOPED_TRACE(shared ? "in a page" : "a texture each");
        scene->removeAllChildren();
        AutoreleasePool::instance().clear();
        cache()->removeAllTextures();
        cache()->atlas().setEnabled(shared == 1);
        buildMixedScene(scene);
        for (const char* name : {"pics/a.png", "pics/e.png", "pics/sheet.png"})
            EXPECT_EQ(load(name)->page() != nullptr, shared == 1) << name;
        shots[shared] = shoot();
        EXPECT_EQ(renderer->frameStats().clears, 1);
        drawCalls[shared] = renderer->frameStats().drawCalls - renderer->frameStats().clears;
    }
    EXPECT_EQ(drawCalls[1], 1);
    EXPECT_EQ(drawCalls[0], 7);  // the two sheet sprites share one texture
    const Difference d = compare(shots[0], shots[1]);
    // Filtering weighs texels with a few bits only: the page's coordinates, off by float
    // rounding, may tip a weight by one step, one level in a channel, at a few pixels.
    EXPECT_LE(d.largest, 1);
    EXPECT_LT(d.pixels, 50);
}

TEST_F(TextureAtlasFixture, PicturesLieApartWithTheirEdgesAroundThemAndSurviveTheirPageGrowing) {
    std::vector<Texture2D*> members;
    // Loaded with the renderer there, they go to the device once the frame's updates are
    // done; some make the page grow.
    for (int i = 0; i < 40; ++i) {
        const std::string name = "pics/p" + std::to_string(i) + ".png";
        writePng(name, framed(9 + (i * 37) % 120, 7 + (i * 53) % 90, static_cast<uint8_t>(i * 6)));
        members.push_back(load(name));
        ASSERT_NE(members.back()->page(), nullptr);
    }
    driver->step();
    for (Texture2D* t : members) EXPECT_TRUE(t->isOnDevice());
    TexturePage* page = members.front()->page();
    for (Texture2D* t : members) EXPECT_EQ(t->page(), page);
    expectPlacedWell(members);
    // It grew from the first size and stays near what its pictures need.
    double need = 0;
    for (Texture2D* t : members) need += double(boxOf(t).w) * boxOf(t).h;
    EXPECT_GT(page->width(), TexturePage::kFirstSide);
    EXPECT_LT(double(page->width()) * page->height(), 2 * need);
}

// A game's vehicles loaded one after another while its scene is built: their page grows
// through three sizes, yet is made once and each picture sent once, before the frame is drawn.
// A picture added to a page already on the device is sent alone; one that makes it grow
// makes it anew, every member sent again.
TEST_F(TextureAtlasFixture, APageGrownWhileAScenesPicturesLoadGoesToTheDeviceOnce) {
    const GlRenderer::UploadStats start = renderer->uploadStats();
    std::vector<Texture2D*> members;
    for (int i = 0; i < 8; ++i) {
        const std::string name = "gameA/vehicle" + std::to_string(i) + ".png";
        writePng(name, framed(184, 134, static_cast<uint8_t>(20 + i * 25)));
        members.push_back(load(name));
    }
    ASSERT_NE(members.front()->page(), nullptr);
    TexturePage* page = members.front()->page();
    for (Texture2D* t : members) EXPECT_EQ(t->page(), page);
    EXPECT_GT(page->width() * page->height(), TexturePage::kFirstSide * TexturePage::kFirstSide * 2);
    driver->step();
    for (Texture2D* t : members) EXPECT_TRUE(t->isOnDevice());
    EXPECT_EQ(renderer->uploadStats().texturesMade - start.texturesMade, 1);
    EXPECT_EQ(renderer->uploadStats().uploads - start.uploads, 8 + 1);  // and its white corner
    expectPlacedWell(members);

    const GlRenderer::UploadStats drawn = renderer->uploadStats();
    writePng("gameA/small.png", framed(20, 20, 7));
    members.push_back(load("gameA/small.png"));
    ASSERT_EQ(members.back()->page(), page);
    const int side = page->width() * page->height();
    driver->step();
    ASSERT_EQ(page->width() * page->height(), side) << "a picture this small fits";
    EXPECT_EQ(renderer->uploadStats().texturesMade - drawn.texturesMade, 0);
    EXPECT_EQ(renderer->uploadStats().uploads - drawn.uploads, 1);

    const GlRenderer::UploadStats added = renderer->uploadStats();
    writePng("gameA/large.png", framed(400, 300, 9));
    members.push_back(load("gameA/large.png"));
    ASSERT_EQ(members.back()->page(), page);
    EXPECT_GT(page->width() * page->height(), side);
    driver->step();
    EXPECT_EQ(renderer->uploadStats().texturesMade - added.texturesMade, 1);
    EXPECT_EQ(renderer->uploadStats().uploads - added.uploads, static_cast<int>(members.size()) + 1);
    expectPlacedWell(members);
}

// Solid colours between a page's pictures (a road strip under vehicles, a faded bar) draw
// from the page's white corner in the pictures' call, looking as they do from a texture of
// their own; so again on a new renderer.
TEST_F(TextureAtlasFixture, SolidColoursDrawFromThePageInOneCallWithItsPictures) {
    for (const char* folder : {"gameA", "own"}) {
        FileUtils::getInstance()->createDirectory(assets + folder);
        for (int i = 0; i < 2; ++i)
            writePng(std::string(folder) + "/p" + std::to_string(i) + ".png", framed(60, 40, static_cast<uint8_t>(60 + 90 * i)));
    }
    auto build = [&](const std::string& folder) {
        scene->removeAllChildren();
        show(folder + "/p0.png", Vec2(100.5f, 300.25f));
        LayerColor* strip = LayerColor::create(Color4B(40, 160, 90, 255), 1024, 80);  // opaque
        scene->addChild(strip);
        LayerColor* bar = LayerColor::create(Color4B(200, 30, 60, 140), 300, 50);  // faded
        bar->setPosition(Vec2(400.5f, 200.75f));
        scene->addChild(bar);
        show(folder + "/p1.png", Vec2(700.25f, 300.5f));
    };
    cache()->atlas().setEnabled(false);
    build("own");
    const Image alone = shoot();
    EXPECT_EQ(renderer->frameStats().drawCalls, 1 + 3);  // the two colours in one
    cache()->atlas().setEnabled(true);
    build("gameA");
    const Image shared = shoot();
    ASSERT_NE(load("gameA/p0.png")->page(), nullptr);
    EXPECT_EQ(renderer->frameStats().drawCalls, 1 + 1);
    Difference d = compare(alone, shared);
    EXPECT_EQ(d.pixels, 0) << "largest difference " << d.largest;

    renderer.reset();
    renderer = GlRenderer::createWithWindow(1024, 614);
    ASSERT_NE(renderer, nullptr);
    Director::getInstance()->setRenderer(renderer.get());
    d = compare(alone, shoot());
    EXPECT_EQ(d.pixels, 0) << "largest difference " << d.largest;
    EXPECT_EQ(renderer->frameStats().drawCalls, 1 + 1);

    // A picture as large as a first page leaves the corner to the white: the page grows.
    writePng("gameA/whole.png", framed(TexturePage::kFirstSide - 2 * TexturePage::kBorder,
                                       TexturePage::kFirstSide - 2 * TexturePage::kBorder, 90));
    FileUtils::getInstance()->createDirectory(assets + "pics");
    writePng("pics/whole.png", framed(TexturePage::kFirstSide - 2 * TexturePage::kBorder,
                                      TexturePage::kFirstSide - 2 * TexturePage::kBorder, 90));
    Texture2D* whole = load("pics/whole.png");
    ASSERT_NE(whole->page(), nullptr);
    EXPECT_GT(whole->page()->width() * whole->page()->height(), TexturePage::kFirstSide * TexturePage::kFirstSide);
    driver->step();
    expectPlacedWell({whole});
}

TEST_F(TextureAtlasFixture, AFullPageStartsAnotherAndTheRestKeepTexturesOfTheirOwn) {
    std::vector<Texture2D*> members;
    // 504 x 504 with the border: sixteen fill a page of the largest size.
    for (int i = 0; i < 20; ++i) {
        const std::string name = "pics/big" + std::to_string(i) + ".png";
        writePng(name, framed(TextureAtlas::kMaxImageSide - 12, 500, static_cast<uint8_t>(i * 12)));
        members.push_back(load(name));
    }
    expectPlacedWell(members);
    EXPECT_EQ(members.front()->page()->width(), TexturePage::kMaxSide);
    EXPECT_EQ(members.front()->page()->memberCount(), 16u);
    EXPECT_NE(members.back()->page(), members.front()->page());
    EXPECT_EQ(cache()->atlas().pageCount(), 2u);

    writePng("pics/wide.png", framed(TextureAtlas::kMaxImageSide + 1, 8, 10));
    writePng("pics/tall.png", framed(8, TextureAtlas::kMaxImageSide + 1, 10));
    writePng("pics/edge.png", framed(TextureAtlas::kMaxImageSide, TextureAtlas::kMaxImageSide, 10));
    EXPECT_EQ(load("pics/wide.png")->page(), nullptr);
    EXPECT_EQ(load("pics/tall.png")->page(), nullptr);
    EXPECT_NE(load("pics/edge.png")->page(), nullptr);
    EXPECT_EQ(cache()->addImage(framed(8, 8, 0), "made at run time")->page(), nullptr);
    EXPECT_EQ(load(assets + "pics/p.png"), nullptr);  // not there: nothing placed for it
    writePng("pics/p.png", framed(8, 8, 0));
    EXPECT_EQ(load(assets + "pics/p.png")->page(), nullptr);  // by full path, as downloads are
    EXPECT_EQ(renderer->createRenderTarget(8, 8)->page(), nullptr);
}

// Draws a sprite, then, within the same frame, loads pictures until the sprite's page is
// packed anew on a larger device texture.
class GrowsItsPageWhileDrawn : public Node {
public:
    std::function<void()> grow;
    void draw(Renderer*, const AffineTransform&) override {
        if (grow) grow();
        grow = nullptr;
    }
};

TEST_F(TextureAtlasFixture, PagesGoWithTheirLastPictureOrTheirRendererAndShownOnesStillDrawRight) {
    writePng("gameA/a.png", Image(20, 20, kRed));
    writePng("gameA/b.png", Image(30, 10, kGreen));
    writePng("common/c.png", Image(20, 20, kBlue));
    writePng("d.png", Image(20, 20, kYellow));
    const size_t before = TexturePage::liveCount();
    Sprite* a = show("gameA/a.png", Vec2(100, 100));
    load("gameA/b.png");
    show("common/c.png", Vec2(200, 100));
    show("d.png", Vec2(300, 100));
    EXPECT_EQ(load("gameA/a.png")->page(), load("gameA/b.png")->page());
    EXPECT_NE(load("gameA/a.png")->page(), load("common/c.png")->page());
    EXPECT_NE(load("d.png")->page(), load("common/c.png")->page());
    EXPECT_EQ(TexturePage::liveCount(), before + 3);

    // Leaving the game: its page stays while a sprite still shows its picture.
    SpriteFrameCache::getInstance()->removeSpriteFramesFromFolder("gameA/");
    cache()->removeTexturesFromFolder("gameA/");
    AutoreleasePool::instance().clear();
    EXPECT_EQ(TexturePage::liveCount(), before + 3);
    EXPECT_TRUE(sameColour(at(shoot(), 100, 100), kRed, 0));
    a->removeFromParent();
    AutoreleasePool::instance().clear();
    EXPECT_EQ(TexturePage::liveCount(), before + 2);

    // A renderer going away forgets its pages; the next one makes them again.
    EXPECT_TRUE(load("common/c.png")->isOnDevice());
    renderer.reset();
    EXPECT_FALSE(load("common/c.png")->isOnDevice());
    renderer = GlRenderer::createWithWindow(1024, 614);
    ASSERT_NE(renderer, nullptr);
    Director::getInstance()->setRenderer(renderer.get());
    Image shot = shoot();
    EXPECT_TRUE(sameColour(at(shot, 200, 100), kBlue, 0));
    EXPECT_TRUE(sameColour(at(shot, 300, 100), kYellow, 0));

    // A page packed anew mid-frame: what was queued with the old device page lands first.
    auto* grower = new GrowsItsPageWhileDrawn();
    grower->init();
    grower->autorelease();
    TexturePage* page = load("common/c.png")->page();
    const int side = page->width();
    grower->grow = [&] {
        for (int i = 0; page->width() == side && i < 50; ++i) {
            const std::string name = "common/g" + std::to_string(i) + ".png";
            writePng(name, Image(60, 60, kWhite));
            load(name);
        }
    };
    scene->addChild(grower);
    shot = shoot();
    EXPECT_GT(page->width(), side);
    EXPECT_TRUE(sameColour(at(shot, 200, 100), kBlue, 0));
    EXPECT_TRUE(sameColour(at(shoot(), 200, 100), kBlue, 0));
}

}  // namespace

namespace {

// A picture with a device texture of its own keeps no decoded copy once uploaded: a new
// renderer and a caller asking for its pixels get them decoded from its file again.
// Pictures in a page and generated ones keep theirs (the page packs and uploads from them;
// a generated one has no file).
TEST_F(TextureAtlasFixture, APictureOfItsOwnDropsItsPixelsOnceUploaded) {
    writePng("pics/big.png", quadrants(600, 300));
    writePng("pics/small.png", quadrants(40, 40));
    Texture2D* big = load("pics/big.png");
    Texture2D* small = load("pics/small.png");
    Texture2D* made = cache()->addImage(quadrants(40, 40), "made");
    ASSERT_TRUE(big && small && made);
    ASSERT_EQ(big->page(), nullptr);
    ASSERT_NE(small->page(), nullptr);
    EXPECT_TRUE(big->isOnDevice());
    EXPECT_FALSE(big->holdsPixels());
    EXPECT_TRUE(small->holdsPixels());
    EXPECT_TRUE(made->holdsPixels());
    EXPECT_EQ(Texture2D::footprint().pixelBytes, size_t(2 * 40 * 40 * 4));

    show("pics/big.png", Vec2(400, 300));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const Image shot = shoot();
        // Red top left, yellow bottom right, where a person sees them.
        EXPECT_TRUE(sameColour(at(shot, 250, 400), kRed, 0));
        EXPECT_TRUE(sameColour(at(shot, 550, 200), kYellow, 0));
        // A new renderer (a new context) uploads it again from its file, and drops it again.
        renderer.reset();
        renderer = GlRenderer::createWithWindow(1024, 614);
        ASSERT_NE(renderer, nullptr);
        Director::getInstance()->setRenderer(renderer.get());
        EXPECT_FALSE(big->isOnDevice());
    }
    EXPECT_FALSE(big->holdsPixels());
    // Asked for, the pixels are the file's, and stay.
    const Image* pixels = big->getImage();
    ASSERT_NE(pixels, nullptr);
    EXPECT_TRUE(sameColour(pixels->pixel(10, 10), kRed, 0));
    EXPECT_TRUE(sameColour(pixels->pixel(590, 290), kYellow, 0));
    shoot();
    EXPECT_TRUE(big->holdsPixels());

    // A file gone bad before it was needed again: one log line, a blank picture, no crash.
    writePng("pics/gone.png", quadrants(600, 300));
    Texture2D* gone = load("pics/gone.png");
    ASSERT_NE(gone, nullptr);
    writeText("pics/gone.png", "not a picture");
    logLines.clear();
    EXPECT_EQ(gone->getImage(), nullptr);
    EXPECT_EQ(logsMentioning("gone.png"), 1);
}

}  // namespace
