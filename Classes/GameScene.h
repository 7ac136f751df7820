#pragma once
// The base of every mini-game: story texts, shared sheets, item slots, the pause button,
// the start of play, the ending with its item rewards, the pause menu and the sound and
// effect helpers the games call.
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "RandomGenerator.h"
#include "core/Events.h"
#include "core/Scene.h"

namespace engine {
class Action;
class Touch;
class EventListenerTouchOneByOne;
class Menu;
class MenuItem;
class RepeatForever;
class Sprite;
class SpriteFrame;
}  // namespace engine

class GameScene : public engine::Layer {
public:
    ~GameScene() override;
    bool init() override;
    // Only the first finger plays: other fingers are held off every node of the game,
    // its menus included, from entering to leaving.
    void onEnter() override;
    void onExit() override;
    virtual void onKeyReleased(engine::KeyCode keyCode, engine::Event* event);
    // The game's entry point, called when play starts.
    virtual void gameBegin();

    // Read by tests and by the games' owners.
    bool isPauseMenuOpen() const { return isPauseMenu; }
    bool isEndingShown() const { return isEnding; }
    bool isEndingEnabled() const { return isEdEnable; }
    bool isLeaving() const { return isExiting; }
    int getItemIndex() const { return itemIndex; }
    int getItemCount() const { return itemCount; }
    const std::string& getGamePath() const { return gamePath; }
    const std::string& getEndingText() const { return _edText; }
    engine::Layer* getItemLayer() const { return itemLayer; }
    engine::Menu* getOptionMenu() const { return optionMenu; }
    engine::Sprite* getItemSprite() const { return itemSprite; }
    // The story text of a key; empty when the dictionary lacks it.
    std::string getStoryText(const std::string& key) const;
    size_t getStoryTextCount() const { return stringDict.size(); }

    // Sizes of a reward: [row][0] in the popup, [1] parked in its slot, [2] as an ending button.
    static const float itemScaleTable[2][3];

    // Z-orders on the game layer.
    static constexpr int kZStarBurst = 98;
    static constexpr int kZCover = 99;
    static constexpr int kZRewardPopup = 100;
    static constexpr int kZPauseMenu = 101;
    static constexpr int kZOptionMenu = 10;
    static constexpr int kZItemLayer = 12;
    // Tags.
    static constexpr int kTagRewardPopup = -128;
    static constexpr int kTagEndingLayer = 789;
    static constexpr int kTagEndingLabel = 2;
    static constexpr int kTagRewardMenu = 0;
    static constexpr int kTagSlotPictures = 1;
    static constexpr int kTagParkedReward = 10;  // + slot

protected:
    GameScene() = default;

    // A sprite of a sheet frame; an empty sprite when the frame is missing, so a missing
    // picture still gives a node to hang children on.
    static engine::Sprite* frameSprite(const std::string& name);
    // A right or wrong mark of a sheet frame at `at`, clear until its action shows it,
    // added to `parent` at z.
    static engine::Sprite* addHiddenMark(const std::string& frame, const engine::Vec2& at, engine::Node* parent,
                                         int z);

    // The games' create(): allocate, init, autorelease; null when init fails. Each game
    // makes GameScene its friend so its constructor can stay private.
    template <class Game>
    static Game* createGame() {
        auto* game = new Game();
        if (!game->init()) {
            delete game;
            return nullptr;
        }
        game->autorelease();
        return game;
    }
    // The games' createScene(): the game's layer in a new scene; null when the game could
    // not start (init said why in the log), so the menu stays.
    template <class Game>
    static engine::Scene* sceneOf() {
        Game* game = createGame<Game>();
        if (!game) return nullptr;
        engine::Scene* scene = engine::Scene::create();
        scene->addChild(game);
        return scene;
    }

    // Touches: listenForTouches registers one listener (scene-graph priority) that calls
    // these; a game overrides the ones it needs. By default the first finger's touch is kept
    // in touchPoint and handed to playGame as a phase: 0 down, 1 move, 2 up. A touch lifted
    // while the pause menu is open, or cancelled, goes to abandonTouch instead.
    void listenForTouches(bool swallow = true);
    virtual void playGame(int phase);
    virtual bool onTouchBegan(engine::Touch* touch, engine::Event* event);
    virtual void onTouchMoved(engine::Touch* touch, engine::Event* event);
    virtual void onTouchEnded(engine::Touch* touch, engine::Event* event);
    virtual void onTouchCancelled(engine::Touch* touch, engine::Event* event);
    // A touch that ends without a drop: whatever its finger held goes back where it came
    // from, and nothing is judged. Games with something to hold override it.
    virtual void abandonTouch();

    // What several games need.
    // Uniform shuffle (Fisher-Yates) on the app's generator (seeded by init).
    template <class T>
    static void shuffleWithRand(T* items, size_t n) {
        RandomGenerator::shuffle(items, n);
    }
    template <class Container>
    static void shuffleWithRand(Container& items) {
        shuffleWithRand(items.data(), items.size());
    }
    // Index of the first node whose bounding box (in its parent's space) holds `point`
    // and that `accept` takes; -1 when none does. Drag-and-drop picking.
    template <class Nodes, class Accept>
    static int pickAt(const Nodes& nodes, const engine::Vec2& point, Accept accept) {
        for (size_t i = 0; i < nodes.size(); ++i) {
            auto* node = nodes[i];
            if (node && accept(node) && node->getBoundingBox().containsPoint(point)) return static_cast<int>(i);
        }
        return -1;
    }
    // A wrong answer's shake: up 3 points and back, five times in half a second.
    static engine::Action* wrongShake();
    // A wrong mark's flash: in over 0.2 s, held 0.5 s, out over 0.2 s; 0.1 s later `done`
    // (when given) runs and the mark removes itself.
    static engine::Action* wrongMarkFlash(std::function<void()> done = nullptr);
    // An asset name from a printf pattern such as "%snarr_%d.mp3".
    static std::string formatName(const char* pattern, ...);
    // The staggered attention bounce of things waiting to be dragged: the `order`-th one
    // swells 0.1 s after the one before it, once every 5.2 s.
    static engine::RepeatForever* attentionPulse(int order);

    // Start of play.
    void initOpeningScene(engine::Node* openingPicture, const std::string& skeletonName);
    void startGame(engine::Node* sender);
    void setIsEdEnable(engine::MenuItem* item);
    void playNarration(const std::string& kind);
    void fadeAll(engine::Node* node, bool fadeOut, float duration);
    // fadeAll once `delay` seconds have passed (a caption or bubble leaving after a turn).
    void fadeAllLater(engine::Node* node, float delay, bool fadeOut, float duration);
    // A turn won: the success sound at 2 s and a field of twinkles over the middle of
    // `layer` (z 10) from 2 s. The field (empty when its picture is missing).
    engine::Node* celebrateTurn(engine::Node* layer);
    // A still mark's flash (it stays in the scene): shown, in over 0.5 s, out over 0.5 s,
    // hidden; a flash under way starts again.
    static void flashStillMark(engine::Node* mark);

    // Ending, item reward and exit.
    void initEndingScene(engine::Node* picture, engine::Node* secondPicture, const std::string& skeletonName);
    void endingNarration();
    void menuEndCallback(engine::Ref* sender);
    void menuItemClickCallback(engine::Ref* sender);
    void showGetItemPopup(engine::SpriteFrame* frame, int n);
    void setItemAnimation(engine::Sprite* sprite, int n);
    void endItemAnimation(engine::Sprite* sprite);
    void removeSprite(engine::Node* node);
    void exitGame();

    // Pause menu.
    void menuStopCallback(engine::Ref* sender);
    void menuResumeCallback(engine::Ref* sender);
    void menuSoundCallback(engine::Ref* sender);
    void menuExitCallback(engine::Ref* sender);

    // Sounds and effects.
    void playEffect(const std::string& path);
    // A clip through the effect engine when sound is on: its id, or -1 when sound is off
    // (stopping -1 is harmless).
    static int playClip(const std::string& path, bool loop);
    void playEffectDelayed(const std::string& path, float delay);
    void playEffects(const std::string* paths, int n);
    void playEffectsDelayed(const std::string* paths, int n, float delay);
    void showEffect(const engine::Vec2& position);
    void actionControl(engine::Node* node, bool pause);
    void stopEffect();

    // The narration list, one for the whole process: played one entry after another.
    static constexpr int kNarrMax = 10;
    static std::string narrPath[kNarrMax];
    static int narrCnt;
    static int narrIdx;

    engine::Size visibleSize;
    engine::Vec2 touchPoint;  // where the first finger is, in design space
    int itemCount = 0;
    std::string gamePath;
    std::map<std::string, std::string> stringDict;
    bool isPauseMenu = false;
    int itemScaleIndex = 0;
    int edNarrCount = 0;
    bool isEnding = false;
    bool isExiting = false;
    bool isEdEnable = false;
    bool isBackPause = false;
    int itemIndex = 0;
    std::string _edText;
    engine::Layer* itemLayer = nullptr;
    engine::Menu* optionMenu = nullptr;
    engine::Sprite* itemSprite = nullptr;

private:
    void loadStoryTexts();
    void loadEndingText();
    void coverAndExit();
    void startMusicIfSilent();
    // Holds everything still while the pause menu is open; actions are stepped apart from
    // the scheduler here, so both are held.
    void holdAll();
    void releaseAll();
    static void playNarrationEntry(unsigned generation);

    engine::EventListenerTouchOneByOne* otherFingers_ = nullptr;
    std::set<const void*> heldTimers_;
    std::set<const engine::Node*> heldActions_;
    // Bumped whenever the narration list is replaced: an older chain stops at its next clip.
    static unsigned narrGeneration_;
};
