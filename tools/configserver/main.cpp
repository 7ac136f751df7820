// configserver: the local configuration server. With no flag it serves the demo reply and
// the content pack's pictures on 127.0.0.1:2021 until interrupted.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <pthread.h>
#include <string>

#include "ConfigServer.h"

namespace {

// Takes the stream as a parameter because --help prints to stdout as a normal result, while a bad
// command line prints to stderr. TAVO_CONFIGSERVER_LOG must expand to a string literal, since it
// is joined to its neighbours at compile time.
void usage(std::ostream& out) {
    out << "usage: configserver [options]\n"
           "  --port N          port to listen on (default 2021; 0 picks a free one)\n"
           "  --bind ADDR       loopback address to listen on (default 127.0.0.1)\n"
           "  --config FILE     the init reply (default: the demo reply)\n"
           "  --root DIR        folder of the pictures served under /img/ (default: the content pack's)\n"
           "  --log FILE        where posted bodies are appended (default " TAVO_CONFIGSERVER_LOG ")\n"
           "  --latency MS      wait this long before every reply\n"
           "  --fault KIND      500 (any status), short, badjson, huge[=BYTES], drop, endless,\n"
           "                    nested[=DEPTH], corrupt\n"
           "  --fault-path P    inject the fault only on paths starting with P\n"
           "  --quiet           do not print requests and posted bodies\n";
}

// Accepts text only if all of it is a decimal number within low..high, both included. On failure
// *out keeps its old value.
bool parseInt(const char* text, long low, long high, long* out) {
    char* end = nullptr;
    // strtol sets errno on overflow but never clears it, so a stale value would reject a good
    // number.
    errno = 0;
    long v = std::strtol(text, &end, 10);
    // end == text catches input without digits, such as "" or "abc"; *end catches trailing
    // characters, as in "80x".
    if (errno != 0 || end == text || *end != '\0' || v < low || v > high) return false;
    *out = v;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    configserver::Options options;
    options.replyFile = TAVO_CONFIGSERVER_REPLY;
    options.pictureFolder = TAVO_CONFIGSERVER_PICTURES;
    options.logFile = TAVO_CONFIGSERVER_LOG;

    for (int i = 1; i < argc; ++i) {
        std::string flag = argv[i];
        if (flag == "--help" || flag == "-h") {
            usage(std::cout);
            return 0;
        }
        // Flags without a value must be handled above the check below, or they would fail as the
        // last argument.
        if (flag == "--quiet") {
            options.echo = false;
            continue;
        }
        if (i + 1 >= argc) {
            std::cerr << "configserver: " << flag << " needs a value\n";
            usage(std::cerr);
            return 2;
        }
        // Steps past the value, whatever it looks like: "--log --quiet" names a log file "--quiet"
        // and leaves echo on.
        const char* value = argv[++i];
        long n = 0;
        // A value that fails to parse makes the whole condition false and falls through to the
        // final else, so "--port 70000" is reported as a bad option and exits with 2.
        if (flag == "--port" && parseInt(value, 0, 65535, &n)) {
            options.port = static_cast<int>(n);
        } else if (flag == "--bind") {
            options.bind = value;
        } else if (flag == "--config") {
            options.replyFile = value;
        } else if (flag == "--root") {
            options.pictureFolder = value;
        } else if (flag == "--log") {
            options.logFile = value;
        } else if (flag == "--latency" && parseInt(value, 0, 3600 * 1000, &n)) {
            options.latency = std::chrono::milliseconds(n);
        } else if (flag == "--fault" && configserver::Fault::parse(value, &options.fault)) {
        } else if (flag == "--fault-path") {
            options.faultPath = value;
        } else {
            std::cerr << "configserver: bad option " << flag << " " << value << "\n";
            usage(std::cerr);
            return 2;
        }
    }

    // The server threads inherit the mask, so the signals reach only sigwait below.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Has to precede start(), which creates the serving thread. A signal arriving during startup
    // stays pending until sigwait takes it.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    configserver::ConfigServer server(options);
    std::string error;
    if (!server.start(&error)) {
        std::cerr << "configserver: " << error << "\n";
        return 1;
    }
    // The flush from std::endl matters when stdout is a pipe: the line would otherwise sit in the
    // buffer while main blocks in sigwait.
    std::cout << "configserver: listening on " << server.baseAddress() << " (reply " << options.replyFile
              << ", pictures " << options.pictureFolder << ", fault " << options.fault.describe() << ")"
              << std::endl;

    int sig = 0;
    // Consumes the signal instead of letting its default action kill the process, so stop() still
    // runs.
    sigwait(&signals, &sig);
    server.stop();
    std::cout << "configserver: stopped" << std::endl;
    return 0;
}
