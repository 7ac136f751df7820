/*
 * Turns a quit request into a log line, a journal entry and then either the handler's call or
 * std::exit.
 */
#include "ProcessExit.h"

#include <cstdlib>

#include "core/Log.h"
#include "core/SessionTap.h"

namespace {
ProcessExit::Handler& handler() {
    static ProcessExit::Handler h;
    return h;
}
}  // namespace

void ProcessExit::quit(int status) {
    engine::log("process exit requested, status %d", status);
    // The session's journal closes before the process goes.
    if (engine::SessionTap* tap = engine::sessionTap()) tap->lifecycle("exit");
    if (handler()) {
        handler()(status);
        // A handler may return, and then quit returns to its caller as well.
        return;
    }
    std::exit(status);
}

void ProcessExit::setHandler(Handler h) { handler() = std::move(h); }
