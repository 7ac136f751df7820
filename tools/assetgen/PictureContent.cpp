/*
 * Finds delivered pictures with nothing to look at. Each one is decoded to RGBA bytes and compared
 * with its own first pixel; a report line results when no pixel strays beyond the tolerance.
 * Sheets go through the same test frame by frame, with rectangles read from the plist, so one
 * empty frame is found on an otherwise full page. A picture that cannot be loaded, or a frame that
 * cannot be located, is passed over without a line.
 */
#include "PictureContent.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "Checker.h"

namespace assetgen {

namespace {

struct Rgba32 {
    std::unique_ptr<SDL_Surface, void (*)(SDL_Surface*)> surface{nullptr, SDL_FreeSurface};
    const uint8_t* at(int x, int y) const {
        return static_cast<const uint8_t*>(surface->pixels) + static_cast<size_t>(y) * surface->pitch + x * 4;
    }
};

// The picture as RGBA bytes, or an empty one when it cannot be read.
Rgba32 load(const std::string& path) {
    Rgba32 out;
    SDL_Surface* s = IMG_Load(path.c_str());
    if (!s) return out;
    // Conversion makes a second surface with 4 bytes a pixel in R, G, B, A order, which at()
    // relies on; the decoded one is freed separately.
    out.surface.reset(SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0));
    SDL_FreeSurface(s);
    return out;
}

std::string hex(const uint8_t* p) {
    char b[8];
    std::snprintf(b, sizeof b, "%02x%02x%02x", p[0], p[1], p[2]);
    return b;
}

}  // namespace

std::string whyNothingShows(const uint8_t* rgba, int w, int h, size_t stride) {
    if (w <= 0 || h <= 0) return std::string();
    const uint8_t* first = rgba;
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = rgba + static_cast<size_t>(y) * stride;
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = row + x * 4;
            // Two clear pixels match whatever colour bytes they hold, so leftover RGB under zero
            // alpha does not count as a drawing.
            if (p[3] == 0 && first[3] == 0) continue;
            const int d = std::abs(p[0] - first[0]) + std::abs(p[1] - first[1]) + std::abs(p[2] - first[2]) +
                          std::abs(p[3] - first[3]);
            if (d > kFlatTolerance) return std::string();
        }
    }
    if (first[3] == 0) return "blank: every pixel is clear where a drawing is expected";
    return "one flat colour (" + hex(first) + ") where a drawing is expected";
}

std::vector<std::string> checkPictureContent(const Manifest& m, const std::string& dir) {
    std::vector<std::string> lines;
    auto whole = [&](const std::string& path) {
        const Rgba32 p = load(dir + "/" + path);
        if (!p.surface) return;
        const std::string why = whyNothingShows(p.at(0, 0), p.surface->w, p.surface->h, p.surface->pitch);
        if (!why.empty()) lines.push_back(path + ": " + why);
    };
    for (const auto& sheet : m.sheets) {
        SheetInfo info;
        std::string error;
        const Rgba32 page = load(dir + "/" + sheet.pngPath());
        if (!page.surface || !readSheet(dir + "/" + sheet.plistPath(), info, error)) continue;
        for (const auto& f : sheet.frames) {
            auto it = info.frames.find(f.name);
            if (it == info.frames.end()) continue;
            const auto& r = it->second;
            // whyNothingShows has no bounds check of its own, so the rectangle must lie on the
            // page before a pointer into it is formed.
            if (r[0] < 0 || r[1] < 0 || r[2] <= 0 || r[3] <= 0 || r[0] + r[2] > page.surface->w ||
                r[1] + r[3] > page.surface->h)
                continue;
            const std::string why = whyNothingShows(page.at(r[0], r[1]), r[2], r[3], page.surface->pitch);
            if (!why.empty()) lines.push_back(sheet.plistPath() + ": frame " + f.name + " is " + why);
        }
    }
    for (const auto& i : m.images) whole(i.path);
    for (const auto& k : m.skeletons) whole(k.pngPath());
    return lines;
}

}  // namespace assetgen
