// assetgen MANIFEST OUTDIR        builds the placeholder pack
// assetgen --check DIR [MANIFEST]  lists what DIR lacks or has in the wrong shape
#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Checker.h"
#include "Generator.h"
#include "Manifest.h"

namespace {

// The manifest this program was built with, so --check works on a machine without the sources.
const char kBuiltInManifest[] =
#include "manifest_text.inc"
    ;

int usage() {
    std::fprintf(stderr,
                 "usage: assetgen MANIFEST OUTDIR\n"
                 "       assetgen --check DIR [MANIFEST]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "--help" || args[0] == "-h") return usage();

    assetgen::Manifest manifest;
    std::string error;
    if (args[0] == "--check") {
        if (args.size() < 2 || args.size() > 3) return usage();
        bool ok = args.size() == 3 ? assetgen::loadManifest(args[2], manifest, error)
                                   : assetgen::parseManifest(kBuiltInManifest, manifest, error);
        if (!ok) {
            std::fprintf(stderr, "assetgen: %s\n", error.c_str());
            return 2;
        }
        std::vector<std::string> problems = assetgen::checkPack(manifest, args[1]);
        assetgen::closeAudio();
        SDL_Quit();
        for (const auto& p : problems) std::printf("%s\n", p.c_str());
        return problems.empty() ? 0 : 1;
    }

    if (args.size() != 2) return usage();
    if (!assetgen::loadManifest(args[0], manifest, error)) {
        std::fprintf(stderr, "assetgen: %s\n", error.c_str());
        return 2;
    }
    std::vector<std::string> errors;
    bool ok = assetgen::generatePack(manifest, args[1], assetgen::GeneratorOptions(), errors);
    SDL_Quit();
    for (const auto& e : errors) std::fprintf(stderr, "assetgen: %s\n", e.c_str());
    return ok ? 0 : 1;
}
