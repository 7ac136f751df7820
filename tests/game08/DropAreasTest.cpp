// Game 8's friends' drop areas at their edges, in design space: a cookie let go just inside
// a friend's area reaches that friend (a plate place, or the other's tears once the plate
// is full), one let go just outside goes back to the tray in silence.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Game08Steps.h"
#include "LayoutRows.h"
#include "SeededLaunch.h"

using namespace engine;
using namespace game08;

namespace {

size_t countOf(const std::vector<std::string>& v, const std::string& what) {
    size_t n = 0;
    for (const auto& s : v) n += s == what;
    return n;
}

TEST(Game08Areas, ACookieReachesAFriendOnlyInsideItsArea) {
    auto app = gameplay::bootedApp(false, true);
    // Eight cookies: each plate takes four, one for every edge of its friend's area.
    GameTavo01_08* game = nullptr;
    for (unsigned seed = 1; seed < 50 && !(game && game->getCookies().size() == 8); ++seed) {
        gameplay::PinnedSeed pin(seed);
        game = gameplay::startGame<GameTavo01_08>(*app, kLaunchIndex);
    }
    ASSERT_NE(game, nullptr);
    ASSERT_EQ(game->getCookies().size(), 8u);
    struct Edge {
        const char* what;
        Vec2 in, out;
    };
    // The left friend's area is x 200..440, y 150..500; the right friend's x 590..830.
    const struct Area {
        bool left;
        Edge edges[4];
    } areas[] = {
        {true,
         {{"left edge", {201, 300}, {199, 300}},
          {"right edge", {439, 300}, {441, 300}},
          {"bottom edge", {320, 151}, {320, 149}},
          {"top edge", {320, 499}, {320, 501}}}},
        {false,
         {{"left edge", {591, 300}, {589, 300}},
          {"right edge", {829, 300}, {831, 300}},
          {"bottom edge", {710, 151}, {710, 149}},
          {"top edge", {710, 499}, {710, 501}}}},
    };
    for (const Area& area : areas) {
        const std::string smile = area.left ? "sound/character/tamuka_smile.mp3" : "sound/character/vesto_smile.mp3";
        const std::string cry = area.left ? "sound/character/vesto_cry.mp3" : "sound/character/tamuka_cry.mp3";
        for (const Edge& e : area.edges) {
            SCOPED_TRACE(std::string(area.left ? "left friend, " : "right friend, ") + e.what);
            Sprite* cookie = trayCookie(game);
            ASSERT_NE(cookie, nullptr);
            const size_t heard = app->playedPaths().size();
            const size_t onTray = game->getCookies().size();
            app->touchDown(AppDriver::worldCentre(cookie));
            app->step();
            // The finger holds a cookie 1.4 times the size of those on the tray.
            ASSERT_NE(game->getDragCopy(), nullptr);
            EXPECT_NEAR(layout::worldBox(game->getDragCopy()).size.width, 1.4f * layout::imageSize("1_f_1.png").width, 0.5f);
            app->touchMove(e.out);
            app->step();
            app->touchUp(e.out);
            app->step();
            EXPECT_TRUE(cookie->isVisible()) << "back on the tray";
            EXPECT_EQ(game->getCookies().size(), onTray);
            const std::vector<std::string> all = app->playedPaths();
            const std::vector<std::string> since(all.begin() + static_cast<long>(heard), all.end());
            EXPECT_EQ(countOf(since, smile) + countOf(since, cry), 0u) << "nothing heard outside";

            const int count = area.left ? game->getLeftCount() : game->getRightCount();
            const size_t smiles = countOf(app->playedPaths(), smile);
            const size_t cries = countOf(app->playedPaths(), cry);
            app->drag(AppDriver::worldCentre(cookie), e.in);
            if (count < game->getHalfCount()) {
                EXPECT_EQ(countOf(app->playedPaths(), smile), smiles + 1) << "a thank-you smile";
                EXPECT_EQ(area.left ? game->getLeftCount() : game->getRightCount(), count + 1) << "on the plate";
                EXPECT_FALSE(cookie->isVisible());
            } else {
                EXPECT_EQ(countOf(app->playedPaths(), cry), cries + 1) << "the plate is full: the other friend cries";
                EXPECT_TRUE(cookie->isVisible());
            }
        }
    }
}

}  // namespace
