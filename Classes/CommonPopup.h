#pragma once
// The one-button notice for a network error, maintenance or a server error. The confirm
// button tells the caller 0 and removes the notice; touches elsewhere are swallowed.
#include <functional>
#include <string>

#include "core/Scene.h"

namespace engine {
class LayerColor;
class Menu;
class Ref;
class Sprite;
}  // namespace engine

class CommonPopup : public engine::Layer {
public:
    enum E_POPUP : int { NETWORK_ERROR = 0, MAINTENANCE = 1, RPC_EXCEPTION = 2 };
    using Callback = std::function<void(int)>;

    static constexpr int kConfirmTag = 100;

    // Autoreleases itself and builds at once; any other type builds an empty layer.
    CommonPopup(E_POPUP type, const Callback& callback);

    void makeBlockMenu();
    void setNetworkErrorUI();
    void setMaintanenceUI();
    void setRPCExceptionUI();
    void callbackMenuButtons(engine::Ref* sender);

    E_POPUP getType() const { return type_; }
    engine::Sprite* getBackground() const { return background_; }
    engine::Menu* getMenu() const { return menu_; }

private:
    struct Layout {
        const char* folder;
        const char* icon;
        float iconY;
        std::string message;
        float messageY;
        const char* secondLine;  // null: none
        float secondLineY;
        std::string caption;
    };
    void build(const Layout& layout);

    Callback callback_;
    E_POPUP type_;
    bool designWidth_ = true;  // the window is exactly 1024 wide: the smaller font sizes
    engine::LayerColor* dim_ = nullptr;
    engine::Sprite* background_ = nullptr;
    engine::Menu* menu_ = nullptr;
};
