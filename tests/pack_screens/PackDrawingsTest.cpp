// The pack's drawings where a person sees them: no screen names a file, the pause menu's
// buttons tell sound on from off and resume from quit, the cart shows what it holds and a
// ticked consent box shows its tick.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "FramePixels.h"
#include "GamePlay.h"
#include "GameTavo01_01.h"
#include "GameTavo01_02.h"
#include "GameTavo01_03.h"
#include "GameTavo01_04.h"
#include "GameTavo01_05.h"
#include "GameTavo01_06.h"
#include "GameTavo01_07.h"
#include "GameTavo01_08.h"
#include "PrivacyPopupScene.h"
#include "core/EngineCore.h"
#include "media/GlRenderer.h"
#include "media/Image.h"
#include "media/Label.h"
#include "media/Sprite.h"
#include "services/UserDefault.h"

using namespace engine;
using namespace framepixels;

namespace {

// Pixels of two same-sized boxes that differ, compared place by place.
double differingShare(const Image& frame, const PixelBox& a, const PixelBox& b) {
    // Rounding to whole pixels can leave the two boxes a pixel apart in size, so only the part
    // they share is compared, both counted from their x0, y0 corner.
    const int w = std::min(a.x1 - a.x0, b.x1 - b.x0), h = std::min(a.y1 - a.y0, b.y1 - b.y0);
    int n = 0;
    // A pixel counts as differing only when its colour distance is over 60, so slight shading does
    // not add to the share. The boxes are not clamped here and must lie inside the frame.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) n += distance(frame.pixel(a.x0 + x, a.y0 + y), frame.pixel(b.x0 + x, b.y0 + y)) > 60;
    // An empty box gives 0 instead of a division by zero, which fails a caller that asks for more
    // than a minimum share. 300 differing pixels in a 50 by 20 box give 0.3.
    return w > 0 && h > 0 ? static_cast<double>(n) / (w * h) : 0;
}

// ---------------------------------------------------------------- no file names

// Every file name of the pack, with and without its extension.
std::set<std::string> packFileNames() {
    std::set<std::string> out;
    // Walks the subfolders too. A file "a/b.png" adds "b.png" and "b"; the set keeps a name once
    // even when several folders hold it, so its size counts distinct names, not files.
    for (const auto& e : std::filesystem::recursive_directory_iterator(AppDriver::packFolder())) {
        if (!e.is_regular_file()) continue;
        out.insert(e.path().filename().string());
        out.insert(e.path().stem().string());
    }
    return out;
}

// The texts shown on the running scene that name a file of the pack.
std::vector<std::string> fileNamesShown(AppDriver& app, const std::set<std::string>& names, int& labels) {
    std::vector<std::string> out;
    for (Label* l : app.findAllOf<Label>()) {
        bool shown = !l->getString().empty();
        // A label's own flag is not enough: one hidden ancestor hides it, so the walk goes up to
        // the root and stops at the first hidden node.
        for (Node* n = l; n && shown; n = n->getParent()) shown = n->isVisible();
        if (!shown) continue;
        // Counted before the name check, so the caller can tell "nothing wrong found" from "no
        // text was read".
        ++labels;
        const std::string& s = l->getString();
        // A pack name must be the whole text to match, so an ordinary sentence that contains a
        // short stem like "b" is not reported. The two extensions are looked for anywhere in the
        // text, which also catches a name with a path before it.
        if (names.count(s) || s.find(".png") != std::string::npos || s.find(".jpg") != std::string::npos)
            out.push_back(s);
    }
    return out;
}

// Plays into the game of `launchIndex`; adds the texts it saw to `labels`.
template <class Game>
void expectNoFileNameInTheGame(int launchIndex, const std::set<std::string>& names, int& labels) {
    auto app = gameplay::bootedApp(false, true);
    EXPECT_TRUE(fileNamesShown(*app, names, labels).empty()) << "the main menu";
    Game* game = gameplay::launch<Game>(*app, launchIndex);
    // A failed assertion leaves only this function; the test goes on with the next game.
    ASSERT_NE(game, nullptr) << launchIndex;
    // Through the game's first turn, its caption and the pause menu.
    for (int i = 0; i < 8; ++i) {
        // One look at the texts per step, eight in all; a caption that comes and goes between two
        // looks is not seen.
        app->advance(1.0);
        for (const auto& s : fileNamesShown(*app, names, labels)) ADD_FAILURE() << "game " << launchIndex << " shows " << s;
    }
    // Pressing Sound leaves the pause menu open, so its texts can still be read on the next line.
    gameplay::pressInPauseMenu(*app, gameplay::PauseButton::Sound);
    for (const auto& s : fileNamesShown(*app, names, labels)) ADD_FAILURE() << "the pause menu shows " << s;
}

TEST(NoFileNames, NoTextOnTheMenuTheConsentTheGamesOrThePauseMenuNamesAPackFile) {
    const std::set<std::string> names = packFileNames();
    // Guards the checks below: with an empty or nearly empty set of names they would pass without
    // proving anything.
    ASSERT_GT(names.size(), 300u);
    {
        // The inner scope ends this app before the games boot their own, and keeps its label count
        // apart from theirs.
        AppDriver app;
        app.bootToMainMenu(false);
        ASSERT_NE(app.runningLayer<PrivacyPopupScene>(), nullptr);
        int labels = 0;
        EXPECT_TRUE(fileNamesShown(app, names, labels).empty()) << "the consent scene";
        EXPECT_GT(labels, 3);
    }
    int labels = 0;
    // The first argument is the place in the launch order, not the game's number: game 2 is 0,
    // game 3 is 1 and game 1 is 2; from game 4 on it is the number less one.
    expectNoFileNameInTheGame<GameTavo01_02>(0, names, labels);
    expectNoFileNameInTheGame<GameTavo01_03>(1, names, labels);
    expectNoFileNameInTheGame<GameTavo01_01>(2, names, labels);
    expectNoFileNameInTheGame<GameTavo01_04>(3, names, labels);
    expectNoFileNameInTheGame<GameTavo01_05>(4, names, labels);
    expectNoFileNameInTheGame<GameTavo01_06>(5, names, labels);
    expectNoFileNameInTheGame<GameTavo01_07>(6, names, labels);
    expectNoFileNameInTheGame<GameTavo01_08>(7, names, labels);
    // Captions, names and numbers: the games' texts were read.
    EXPECT_GT(labels, 50);
}

// ---------------------------------------------------------------- the pause menu

TEST(PauseMenuPictures, SoundOnAndOffLookApartAndResumeLooksNothingLikeQuit) {
    auto app = gameplay::bootedApp(true, true);
    auto* game = gameplay::launch<GameTavo01_02>(*app, 0);
    ASSERT_NE(game, nullptr);
    app->tap(gameplay::pauseButtonPoint());
    app->advance(0.5);
    MenuItem* sound = gameplay::pauseMenuButton(*app, gameplay::PauseButton::Sound);
    MenuItem* home = gameplay::pauseMenuButton(*app, gameplay::PauseButton::Home);
    MenuItem* resume = gameplay::pauseMenuButton(*app, gameplay::PauseButton::Resume);
    ASSERT_TRUE(sound && home && resume);
    // Measured once and used for both frames, as the button stays in place when it is pressed.
    const PixelBox at = onScreen(*app, sound);
    // Without a real area the quarter asked for below would shrink to nothing and the comparison
    // would say little.
    ASSERT_GT(at.area(), 2000);
    app->step();
    Image on = app->renderer()->captureFrame();
    EXPECT_FALSE(app->saveTestScreenshot("pause_sound_on.png").empty());
    // Quit and resume: the same size, told apart by their pictures.
    EXPECT_GT(differingShare(on, onScreen(*app, home), onScreen(*app, resume)), 0.2);

    app->tap(AppDriver::worldCentre(sound));
    app->advance(0.2);
    // The default is true, so only a stored false passes: this proves that the tap reached the
    // button before the pictures are compared.
    ASSERT_FALSE(UserDefault::getInstance()->getBoolForKey(SettingsKey::kIsBackSound, true));
    Image off = app->renderer()->captureFrame();
    EXPECT_FALSE(app->saveTestScreenshot("pause_sound_off.png").empty());
    EXPECT_GT(changedIn(on, off, at, 40), at.area() / 4) << "sound on and off look nearly alike";
    // Only the sound button changed.
    EXPECT_EQ(changedIn(on, off, wholeFrame(on), 40), changedIn(on, off, at, 40));
}

// ---------------------------------------------------------------- game 1's cart

// Game 1's turns, played right: friends onto vehicles of the asked colour, cargo into the cart.
void rideAll(AppDriver& app, GameTavo01_01* game) {
    for (Sprite* button : game->getCharacterButtons())
        for (Node* place : game->getSlotNodes())
            if (place->getTag() >= 0 && place->getTag() <= 2) {
                // The slot's position is read in the first layer's coordinates. Each friend is
                // dragged once, to the first slot tagged 0 to 2; the tags are read afresh for the
                // next friend, so a slot whose tag has changed is passed over.
                app.drag(AppDriver::worldCentre(button), game->getFirstLayer()->convertToWorldSpace(place->getPosition()));
                break;
            }
}
// Aims at the middle of the cart's box, read anew for each piece, so the drop still lands if the
// cart has moved.
void putInTheCart(AppDriver& app, GameTavo01_01* game, Sprite* piece) {
    const Rect box = game->getCart()->getBoundingBox();
    app.drag(AppDriver::worldCentre(piece), game->getSecondLayer()->convertToWorldSpace(Vec2(box.getMidX(), box.getMidY())));
}

TEST(CartPicture, CargoPutInTheCartStaysInSight) {
    auto app = gameplay::bootedApp(true, true);
    auto* game = gameplay::launch<GameTavo01_01>(*app, 2);
    ASSERT_NE(game, nullptr);
    for (int cycle = 0; cycle < 3; ++cycle) {
        SCOPED_TRACE(cycle);
        // Both conditions matter: the stage tells which half of the turn it is, and play must be
        // enabled before the drags begin.
        ASSERT_TRUE(gameplay::waitUntil(*app, [&] { return game->isPlayEnabled() && game->isVehicleStage(); }, 10));
        rideAll(*app, game);
        ASSERT_TRUE(gameplay::waitUntil(*app, [&] { return game->isPlayEnabled() && !game->isVehicleStage(); }, 10));
        Sprite* cart = game->getCart();
        // Gathered before the first drop, so the three drags do not depend on what a drop does to
        // the pieces' tags.
        std::vector<Sprite*> targets;
        for (Sprite* piece : game->getCargoPieces())
            if (piece->getTag() == GameTavo01_01::kPieceTarget) targets.push_back(piece);
        ASSERT_EQ(targets.size(), 3u);
        putInTheCart(*app, game, targets[0]);
        app->advance(0.3);
        if (cycle == 0) {
            ASSERT_EQ(cart->getChildrenCount(), 1u) << "the cargo went into the cart";
            Node* held = cart->getChildren().at(0);
            // A child with a negative order is drawn before its parent, so the cargo shows only
            // through the clear parts of the cart's picture.
            ASSERT_LT(held->getLocalZOrder(), 0) << "behind the cart";
            EXPECT_FALSE(app->saveTestScreenshot("game01_cart_loaded.png").empty());
            const PixelBox at = onScreen(*app, held);
            Image with = app->renderer()->captureFrame();
            // Hiding the cargo between two captures, with no step in between, leaves the cargo as
            // the only difference; movement elsewhere cannot add to it.
            held->setVisible(false);
            Image without = app->renderer()->captureFrame();
            // Shown again so that the rest of the round plays with the cargo in place.
            held->setVisible(true);
            // The cargo's own box holds clear corners; an opaque cart would leave nothing of it.
            EXPECT_GT(changedIn(with, without, at, 40), at.area() / 3) << "the cart hides what it holds";
        }
        putInTheCart(*app, game, targets[1]);
        putInTheCart(*app, game, targets[2]);
    }
    ASSERT_TRUE(gameplay::waitUntil(*app, [&] { return game->isEndingShown(); }, 10));
    app->advance(1.5);
    EXPECT_FALSE(app->saveTestScreenshot("game01_ending.png").empty());
}

// ---------------------------------------------------------------- consent

TEST(ConsentPictures, ATickedBoxShowsAGreenTick) {
    AppDriver::Options o;
    o.render = true;
    AppDriver app(o);
    app.bootToMainMenu(false);
    auto* scene = app.runningLayer<PrivacyPopupScene>();
    ASSERT_NE(scene, nullptr);
    Node* popup = scene->getChildByTag(1);
    Menu* menu = app.findFirstOf<Menu>(popup);
    ASSERT_TRUE(popup && menu);
    Node* row = menu->getChildByTag(2);
    Node* tickMark = popup->getChildByTag(4);
    ASSERT_TRUE(row && tickMark);
    app.step();
    // Taken before the tap so that green already in the picture is not counted as part of the
    // tick.
    Image before = app.renderer()->captureFrame();
    // The row's middle is given in its own coordinates, from half its content size, and then
    // turned into the world point that the tap needs.
    app.tap(row->convertToWorldSpace(Vec2(row->getContentSize().width / 2, row->getContentSize().height / 2)));
    app.step();
    ASSERT_TRUE(tickMark->isVisible());
    Image after = app.renderer()->captureFrame();
    EXPECT_FALSE(app.saveTestScreenshot("consent_ticked.png").empty());
    const PixelBox at = onScreen(app, tickMark);
    int green = 0;
    for (int y = at.y0; y < at.y1; ++y)
        for (int x = at.x0; x < at.x1; ++x) {
            const Color4B p = after.pixel(x, y);
            // Green must lead red by more than 60 and blue by more than 40, and the pixel must
            // have changed with the tap. (40,180,60) passes the colour test; white fails, as its
            // channels are equal.
            green += p.g > p.r + 60 && p.g > p.b + 40 && distance(p, before.pixel(x, y)) > 60;
        }
    // A tick is thin strokes, so a small part of its box is enough: a box of 1200 pixels needs
    // more than 100 green ones.
    EXPECT_GT(green, at.area() / 12) << "no tick shows in the ticked box";
}

}  // namespace
