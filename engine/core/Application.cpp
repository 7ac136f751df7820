/*
 * Holds the process-wide application pointer, surface attributes and view factory, which affects
 * only views created after it is set.
 */
#include "core/Application.h"

namespace engine {

namespace {
Application* g_application = nullptr;
SurfaceAttributes g_attributes;
View::Factory& viewFactory() {
    static View::Factory f;
    return f;
}

class PlainView : public View {
public:
    explicit PlainView(const std::string& title) : View(title) {}
};
}  // namespace

// Falls back to a PlainView when no factory is set or the factory returns null. The view is
// autoreleased, so a caller that keeps it must retain it.
View* View::create(const std::string& title) {
    View* view = viewFactory() ? viewFactory()(title) : nullptr;
    if (!view) view = new PlainView(title);
    view->autorelease();
    return view;
}

void View::setFactory(Factory factory) { viewFactory() = std::move(factory); }

Application::Application() { g_application = this; }

Application::~Application() {
    // A newer application may have taken the pointer, which must then stay.
    if (g_application == this) g_application = nullptr;
}

Application* Application::getInstance() { return g_application; }

void Application::setSurfaceAttributes(const SurfaceAttributes& attributes) { g_attributes = attributes; }
const SurfaceAttributes& Application::getSurfaceAttributes() { return g_attributes; }

}  // namespace engine
