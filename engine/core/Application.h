#pragma once
// The app object the host drives: launch, background and foreground hooks, and the
// surface attributes asked for before the view exists. One at a time.
#include <functional>
#include <string>

#include "core/Ref.h"
#include "core/Types.h"

namespace engine {

struct SurfaceAttributes {
    int red = 8, green = 8, blue = 8, alpha = 8, depth = 24, stencil = 8;
};

// The window (or offscreen surface) the director draws into.
class View : public Ref {
public:
    using Factory = std::function<View*(const std::string& title)>;
    // Made by the platform's factory; a plain frame-sized view when none is set.
    static View* create(const std::string& title);
    static void setFactory(Factory factory);
    const std::string& getTitle() const { return title_; }

protected:
    explicit View(const std::string& title) : title_(title) {}

private:
    std::string title_;
};

class Application {
public:
    Application();
    virtual ~Application();
    static Application* getInstance();

    virtual void initSurfaceAttributes() {}
    virtual bool applicationDidFinishLaunching() = 0;
    virtual void applicationDidEnterBackground() = 0;
    virtual void applicationWillEnterForeground() = 0;

    static void setSurfaceAttributes(const SurfaceAttributes& attributes);
    static const SurfaceAttributes& getSurfaceAttributes();
};

}  // namespace engine
