/*
 * Keeps one hook per host callback in file-level variables and routes both callbacks through a
 * single run step. That step reports to the session tap, if there is one, before it looks at the
 * hook, so a callback with nothing registered is journaled too.
 */
#include "HostCallbacks.h"

#include <utility>

#include "core/Log.h"
#include "core/SessionTap.h"

namespace {
HostCallbacks::Hook g_splashFinished;
HostCallbacks::Hook g_resumed;

void run(const HostCallbacks::Hook& hook, const char* name, const char* journalName) {
    if (engine::SessionTap* tap = engine::sessionTap()) tap->lifecycle(journalName);
    if (!hook) {
        engine::log("host callback %s: nothing registered, ignored", name);
        return;
    }
    // A copy, so a hook may replace itself while it runs.
    HostCallbacks::Hook call = hook;
    call();
}
}  // namespace

void HostCallbacks::setSplashFinished(Hook hook) { g_splashFinished = std::move(hook); }
void HostCallbacks::setResumed(Hook hook) { g_resumed = std::move(hook); }
void HostCallbacks::splashFinished() { run(g_splashFinished, "splashFinished", "splash"); }
void HostCallbacks::resumed() { run(g_resumed, "resumed", "resumed"); }
