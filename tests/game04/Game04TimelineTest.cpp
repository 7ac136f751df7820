// Game 4 as a child sees and hears it, step by step in time: the record of a playthrough
// against a table of what must start when.
#include <gtest/gtest.h>

#include <string>

#include "GamePlay.h"
#include "GameTavo01_04.h"
#include "Timeline.h"
#include "skeleton/SkeletonNode.h"

using namespace engine;
using timeline::Kind;
using timeline::Row;

namespace {

constexpr int kLaunchIndex = 3;

MenuItem* face(GameTavo01_04* game, int tag) {
    return game->getAnswerMenu() ? dynamic_cast<MenuItem*>(game->getAnswerMenu()->getChildByTag(tag)) : nullptr;
}

TEST(Game04Timeline, TheFirstStageAWrongFaceAndTheRightOne) {
    auto app = gameplay::bootedApp(false, true);
    timeline::Recorder rec(*app);
    GameTavo01_04* game = gameplay::launch<GameTavo01_04>(*app, kLaunchIndex);
    ASSERT_NE(game, nullptr);
    const auto music = rec.firstTime(Kind::Play, "sound/play0.mp3");
    ASSERT_TRUE(music.has_value());
    rec.setOrigin(*music);
    const std::string who = game->getCharacters()[0]->name;
    const std::string skeleton = game->getSkeleton()->getSkeletonFile();
    const Vec2 stencilAt = AppDriver::worldCentre(game->getWipeStencil(0));
    const float curtainHeight = game->getWipeStencil(0)->getContentSize().height;

    MenuItem* wrong = face(game, 2);
    ASSERT_NE(wrong, nullptr);
    const Vec2 wrongAt = AppDriver::worldCentre(wrong);
    rec.mark("wrong");
    app->tap(wrongAt);
    app->advance(1.5);
    MenuItem* right = face(game, GameTavo01_04::kTagRightFace);
    const Vec2 rightAt = AppDriver::worldCentre(right);
    rec.mark("right");
    app->tap(rightAt);
    app->advance(3.0);

    EXPECT_TRUE(rec.matches({
        Row("the game's music").when(0).plays("sound/play0.mp3").music().looping(),
        Row("the black cover fades out over 3 s").when(0).fades("colour 0,0,0").z(GameScene::kZCover).to(0).lasting(3.0),
        Row("the question 2 s in").when(2.0).plays("game_Tavo01_04/narr.mp3"),
        Row("a wrong face: its sound").when("wrong", 0).plays("sound/game_base_6.mp3"),
        Row("the curtain shakes up").when("wrong", 0).moves("stencil c_1.png").toward(stencilAt + Vec2(0, 3)),
        Row("the cross on the face fades in over 0.2 s").when("wrong", 0).fades("b_2.png").where(wrongAt).to(255).lasting(0.2),
        Row("held 0.5 s, out over 0.2 s").when("wrong", 0.7).fades("b_2.png").to(0).lasting(0.2),
        Row("gone 0.1 s later").when("wrong", 1.0).goes("b_2.png"),
        Row("the right face: the success sound").when("right", 0).plays("game_Tavo01_04/snd_succes.mp3"),
        Row("the tick fades in over 0.5 s").when("right", 0).fades("b_1.png").where(rightAt).to(255).lasting(0.5),
        Row("the wipe rises one curtain in 2 s").when("right", 0).moves("stencil c_1.png").lasting(2.0)
            .toward(stencilAt + Vec2(0, curtainHeight)),
        Row("the character comes alive").when("right", 2.0).animates(skeleton, 0, "1"),
        Row("and cheers").when("right", 2.0).plays("sound/character/" + who + "_yaho.mp3"),
        Row("its card's sound").when("right", 2.0).plays("game_Tavo01_04/card_0.mp3"),
        Row("the tick stays").when("right", 0).goes("b_1.png").never(3.0),
    }));
}

}  // namespace
