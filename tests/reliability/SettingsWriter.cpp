// Writes and flushes the settings file in a loop until killed, printing each step number
// once its flush has returned.
#include <cstdio>

#include "SettingsPattern.h"
#include "services/UserDefault.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: settings_writer FILE\n");
        return 2;
    }
    engine::UserDefault store(argv[1]);
    for (int n = store.getIntegerForKey("counter", 0) + 1;; ++n) {
        store.setIntegerForKey("counter", n);
        store.setStringForKey("payload", settingspattern::payload(n));
        for (int k = 0; k < settingspattern::kKeys; ++k) store.setIntegerForKey(settingspattern::key(k), n * 10 + k);
        if (!store.flush()) return 1;
        std::printf("%d\n", n);
        std::fflush(stdout);
    }
}
