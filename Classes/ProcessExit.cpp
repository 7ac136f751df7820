/*
 * Ends the process through std::exit unless a handler is installed; quit then returns to its
 * caller once the handler returns.
 */
#include "ProcessExit.h"

#include <cstdlib>

#include "core/Log.h"

namespace {
ProcessExit::Handler& handler() {
    static ProcessExit::Handler h;
    return h;
}
}  // namespace

void ProcessExit::quit(int status) {
    engine::log("process exit requested, status %d", status);
    if (handler()) {
        handler()(status);
        return;
    }
    std::exit(status);
}

void ProcessExit::setHandler(Handler h) { handler() = std::move(h); }
