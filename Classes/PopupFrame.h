#pragma once
// The frame the app's popups share: a dim layer over the window whose blockers swallow
// every touch, and the click sound of their buttons.
#include <functional>
#include <string>

namespace engine {
class Label;
class LayerColor;
class Menu;
class Node;
class Ref;
class Sprite;
}  // namespace engine

class PopupFrame {
public:
    static constexpr int kBlockMenus = 8;
    static constexpr int kBlockLayerTag = 0;

    // The window-sized dim layer, RGBA (0, 0, 0, 100); autoreleased, not yet added.
    static engine::LayerColor* createDimLayer();
    // Eight full-window menus of one empty item each: taps never reach what is below.
    static void addBlockMenus(engine::Node* onto);
    // A dim layer with its blockers added to `popup` at z 0 under kBlockLayerTag.
    static engine::LayerColor* addBlockLayer(engine::Node* popup);
    // The downloaded picture `fileName` of the writable folder, or null when there is none
    // to show: none is there (the picture chain said why when it skipped it), or the file
    // cannot be shown, which one log line naming `what` says.
    static engine::Sprite* loadDownloadedPicture(const std::string& fileName, const std::string& what);
    // `picture` centred on `dim` at z 1, tag 1, small until popIn grows it.
    static void addPicture(engine::Node* dim, engine::Sprite* picture);
    static void popIn(engine::Sprite* picture);
    // An empty menu over the whole of `panel`, for the popup's buttons.
    static engine::Menu* addButtonMenu(engine::Node* panel, int z);
    // The close button `inset` points in from the menu's top right corner.
    static void addCloseButton(engine::Menu* menu, const std::string& image, float inset, int tag,
                               const std::function<void(engine::Ref*)>& callback);
    // The wide button under the middle of the menu, with its caption centred on it; a
    // caption wider than `maxCaptionWidth` (when not 0) is cut to what that width can
    // show and scaled down to fit.
    static engine::Label* addCaptionButton(engine::Menu* menu, const std::string& image, int tag,
                                           const std::string& caption, float maxCaptionWidth,
                                           const std::function<void(engine::Ref*)>& callback);
    // A server text cut to what a box `boxWidth` points wide can ever show, before any
    // layout: no glyph is narrower than a point, so no more code points than that.
    static std::string textTheBoxCanShow(const std::string& text, float boxWidth);
    // The button click, while sound is on.
    static void playClick();
};
