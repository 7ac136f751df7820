#pragma once
// Every way the app ends its own process goes through here, so tests can stop it.
#include <functional>

class ProcessExit {
public:
    using Handler = std::function<void(int status)>;
    // Ends the process with the status, or hands it to the installed handler.
    static void quit(int status);
    // Null restores the real exit.
    static void setHandler(Handler handler);
};
