#include "Generator.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "Canvas.h"

extern char** environ;

namespace fs = std::filesystem;

namespace assetgen {

namespace {

constexpr int kSampleRate = 22050;
constexpr int kPadding = 2;

std::string fmtNum(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

std::string xmlEscape(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string jsonEscape(const std::string& s) {
    std::string out;
    for (char c : s) {
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '"') out += "\\\"";
        else if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (u < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", u);
            out += buf;
        } else out += c;
    }
    return out;
}

std::string baseName(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string stemOf(const std::string& name) {
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

bool endsWith(const std::string& s, const char* suffix) {
    size_t n = std::strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

class Writer {
public:
    Writer(const std::string& root, std::vector<std::string>& errors) : root_(root), errors_(errors) {}

    std::string full(const std::string& rel) const { return root_ + "/" + rel; }

    bool makeParent(const std::string& rel) {
        std::error_code ec;
        fs::create_directories(fs::path(full(rel)).parent_path(), ec);
        if (ec) return fail(rel, "cannot create folder: " + ec.message());
        return true;
    }

    bool bytes(const std::string& rel, const std::vector<uint8_t>& data) {
        if (!makeParent(rel)) return false;
        std::ofstream out(full(rel), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        out.close();
        if (!out) return fail(rel, "cannot write (disk full or read-only?)");
        return true;
    }

    bool text(const std::string& rel, const std::string& s) {
        return bytes(rel, std::vector<uint8_t>(s.begin(), s.end()));
    }

    bool fail(const std::string& rel, const std::string& why) {
        errors_.push_back(rel + ": " + why);
        return false;
    }

private:
    std::string root_;
    std::vector<std::string>& errors_;
};

// Placeholders named after a colour ("b_red_1", "bus_yellow") wear that colour, so the
// colour games can be played on them.
Rgba baseColour(const std::string& key, const std::string& name) {
    static const std::pair<const char*, Rgba> words[] = {
        {"black", {40, 40, 40, 255}},   {"blue", {0, 84, 255, 255}},    {"green", {47, 157, 39, 255}},
        {"red", {235, 30, 30, 255}},    {"white", {245, 245, 245, 255}}, {"yellow", {255, 230, 0, 255}},
        {"orange", {255, 127, 0, 255}},
    };
    std::string stem = stemOf(baseName(name));
    size_t start = 0;
    while (start <= stem.size()) {
        size_t cut = stem.find('_', start);
        std::string word = stem.substr(start, cut == std::string::npos ? std::string::npos : cut - start);
        for (const auto& w : words)
            if (word == w.first) return w.second;
        if (cut == std::string::npos) break;
        start = cut + 1;
    }
    return colourForName(key);
}

bool isDark(Rgba c) { return c.r * 299 + c.g * 587 + c.b * 114 < 128000; }

// A labelled placeholder rectangle of a frame or small picture.
Canvas placeholder(TTF_Font* font, const std::string& label, int w, int h, Rgba base) {
    Canvas c(w, h, base);
    int t = std::max(1, std::min(w, h) / 24);
    c.frameRect(0, 0, w, h, t, shade(base, 0.55f));
    Rgba ink = isDark(base) ? Rgba{255, 255, 255, 255} : Rgba{20, 20, 20, 255};
    c.drawTextCentred(font, label, t, t, w - 2 * t, h - 2 * t, ink);
    return c;
}

// A background: a gradient with a 64-point grid, coordinates along the edges and its name.
Canvas background(TTF_Font* font, const std::string& name, int w, int h) {
    Rgba base = colourForName(name, 0.35f, 0.95f);
    Canvas c(w, h);
    c.verticalGradient(base, shade(base, 0.6f));
    Rgba line = shade(base, 0.75f);
    for (int x = 0; x < w; x += 64) c.fillRect(x, 0, 1, h, line);
    for (int y = h; y >= 0; y -= 64) c.fillRect(0, h - y, w, 1, line);
    Rgba ink{30, 30, 30, 255};
    for (int x = 128; x < w; x += 128) c.drawTextCentred(font, std::to_string(x), x - 30, h - 22, 60, 20, ink);
    for (int y = 128; y < h; y += 128) c.drawTextCentred(font, std::to_string(y), 2, h - y - 10, 40, 20, ink);
    int bw = std::min(w - 20, 640), bh = std::min(h / 3, 90);
    c.drawTextCentred(font, name, (w - bw) / 2, (h - bh) / 2, bw, bh, ink);
    return c;
}

bool saveJpeg(const Canvas& c, const std::string& path) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(c.pixels().data()), c.width(),
                                                        c.height(), 32, c.width() * 4, SDL_PIXELFORMAT_RGBA32);
    if (!s) return false;
    int rc = IMG_SaveJPG(s, path.c_str(), 90);
    SDL_FreeSurface(s);
    return rc == 0;
}

// Runs lame on each queued WAV, a few at a time, without a shell.
class EncoderPool {
public:
    EncoderPool(int jobs, std::vector<std::string>& errors) : jobs_(std::max(1, jobs)), errors_(errors) {}

    void add(const std::string& wav, const std::string& mp3, const std::string& rel) {
        while (static_cast<int>(running_.size()) >= jobs_) reapOne();
        std::vector<std::string> args{"lame", "--quiet", "--noreplaygain", "-q", "7", "-b", "64", "-m", "m",
                                      wav, mp3};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        pid_t pid = 0;
        if (posix_spawnp(&pid, "lame", nullptr, nullptr, argv.data(), environ) != 0) {
            errors_.push_back(rel + ": cannot start the MP3 encoder 'lame' (run scripts/setup)");
            std::remove(wav.c_str());
            return;
        }
        running_[pid] = Job{wav, rel};
    }

    void finish() {
        while (!running_.empty()) reapOne();
    }

private:
    struct Job {
        std::string wav;
        std::string rel;
    };

    // Waits for our oldest encoder only, so no other child of the process is reaped.
    void reapOne() {
        auto it = running_.begin();
        int status = 0;
        pid_t pid = -1;
        do {
            pid = waitpid(it->first, &status, 0);
        } while (pid < 0 && errno == EINTR);
        if (pid < 0) errors_.push_back(it->second.rel + ": lost the MP3 encoder");
        else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) errors_.push_back(it->second.rel + ": lame failed");
        std::remove(it->second.wav.c_str());
        running_.erase(it);
    }

    int jobs_;
    std::vector<std::string>& errors_;
    std::map<pid_t, Job> running_;
};

std::string findFont(const GeneratorOptions& o, const std::string& name) {
    for (const auto& dir : o.fontFolders) {
        std::string p = dir + "/" + name;
        std::error_code ec;
        if (fs::is_regular_file(p, ec)) return p;
    }
    return std::string();
}

bool readBytes(const std::string& path, std::vector<uint8_t>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

int shadowHeight(const SkeletonEntry& s) { return std::max(8, s.height / 5); }

}  // namespace

std::vector<PlacedFrame> packFrames(const std::vector<FrameEntry>& frames, int& sheetWidth, int& sheetHeight) {
    std::vector<FrameEntry> order(frames);
    std::stable_sort(order.begin(), order.end(), [](const FrameEntry& a, const FrameEntry& b) {
        if (a.height != b.height) return a.height > b.height;
        if (a.width != b.width) return a.width > b.width;
        return a.name < b.name;
    });
    double area = 0;
    int widest = 1;
    for (const auto& f : order) {
        area += static_cast<double>(f.width + kPadding) * (f.height + kPadding);
        widest = std::max(widest, f.width + kPadding);
    }
    int limit = 64;
    while (limit < std::sqrt(area * 1.2) && limit < 4096) limit *= 2;
    limit = std::max(limit, widest);

    std::vector<PlacedFrame> out;
    int x = 0, y = 0, shelf = 0, used = 0;
    for (const auto& f : order) {
        if (x + f.width > limit) {
            x = 0;
            y += shelf + kPadding;
            shelf = 0;
        }
        out.push_back(PlacedFrame{f, x, y});
        x += f.width + kPadding;
        used = std::max(used, x - kPadding);
        shelf = std::max(shelf, f.height);
    }
    sheetWidth = std::max(1, used);
    sheetHeight = std::max(1, y + shelf);
    return out;
}

std::vector<uint8_t> synthesiseWav(const std::string& name, double seconds, int rate) {
    const uint32_t n = static_cast<uint32_t>(std::lround(seconds * rate));
    uint32_t h = 2166136261u;
    for (unsigned char c : name) h = (h ^ c) * 16777619u;
    static const double notes[] = {261.63, 293.66, 329.63, 392.0, 440.0, 523.25, 587.33, 659.25};
    std::vector<int16_t> pcm(n);
    const bool speech = seconds >= 1.5;
    const double syllable = 0.22;
    for (uint32_t i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / rate;
        double freq, env;
        if (speech) {
            // Syllable-like beeps with short gaps, so narrations sound like someone talking.
            int k = static_cast<int>(t / syllable);
            double in = t - k * syllable;
            freq = notes[(h >> (k % 29)) % 8];
            env = in < 0.17 ? std::sin(M_PI * in / 0.17) : 0.0;
        } else {
            freq = notes[h % 8] * (1.0 + 0.5 * t / seconds);
            env = std::min(1.0, std::min(t, seconds - t) / 0.02);
        }
        pcm[i] = static_cast<int16_t>(std::lround(9000.0 * env * std::sin(2 * M_PI * freq * t)));
    }
    std::vector<uint8_t> out;
    auto u32 = [&](uint32_t v) { for (int s = 0; s < 32; s += 8) out.push_back(static_cast<uint8_t>(v >> s)); };
    auto u16 = [&](uint16_t v) { out.push_back(static_cast<uint8_t>(v)); out.push_back(static_cast<uint8_t>(v >> 8)); };
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    u32(36 + n * 2);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    u32(16);
    u16(1);
    u16(1);
    u32(static_cast<uint32_t>(rate));
    u32(static_cast<uint32_t>(rate * 2));
    u16(2);
    u16(16);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    u32(n * 2);
    for (int16_t s : pcm) u16(static_cast<uint16_t>(s));
    return out;
}

std::string skeletonJson(const SkeletonEntry& s) {
    const double bodyY = s.originAtCentre ? 0.0 : s.height / 2.0;
    const double footY = s.originAtCentre ? -s.height / 2.0 : 0.0;
    std::string j = "{\n";
    j += "\"skeleton\": {\"hash\": \"" + jsonEscape(baseName(s.stem)) + "\", \"width\": " +
         std::to_string(s.width) + ", \"height\": " + std::to_string(s.height) + ", \"images\": \"\"},\n";
    j += "\"bones\": [\n  {\"name\": \"root\"},\n  {\"name\": \"body\", \"parent\": \"root\", \"x\": 0, \"y\": " +
         fmtNum(footY) + "}\n],\n";
    j += "\"slots\": [\n";
    for (const auto& extra : s.extraSlots)
        j += "  {\"name\": \"" + jsonEscape(extra) + "\", \"bone\": \"root\", \"attachment\": \"" + jsonEscape(extra) +
             "\", \"color\": \"ffffffff\"},\n";
    j += "  {\"name\": \"body\", \"bone\": \"body\", \"attachment\": \"body\", \"color\": \"ffffffff\"}\n],\n";
    j += "\"skins\": {\"default\": {\n";
    for (const auto& extra : s.extraSlots) {
        j += "  \"" + jsonEscape(extra) + "\": {\"" + jsonEscape(extra) + "\": {\"x\": 0, \"y\": " + fmtNum(footY) +
             ", \"width\": " + std::to_string(s.width) + ", \"height\": " + std::to_string(shadowHeight(s)) +
             "}},\n";
    }
    j += "  \"body\": {\"body\": {\"x\": 0, \"y\": " + fmtNum(bodyY - footY) + ", \"width\": " +
         std::to_string(s.width) + ", \"height\": " + std::to_string(s.height) + "}}\n}},\n";
    j += "\"animations\": {\n";
    for (size_t i = 0; i < s.animations.size(); ++i) {
        const auto& a = s.animations[i];
        const double L = a.seconds;
        auto t = [&](double f) { return fmtNum(L * f); };
        std::string rotate, translate, scale;
        if (a.loop && i == 0) {
            // Idle: a gentle sway and breath.
            rotate = "[{\"time\": 0, \"angle\": 0}, {\"time\": " + t(0.25) + ", \"angle\": 5}, {\"time\": " + t(0.75) +
                     ", \"angle\": -5}, {\"time\": " + t(1) + ", \"angle\": 0}]";
            translate = "[{\"time\": 0, \"x\": 0, \"y\": 0}, {\"time\": " + t(0.5) + ", \"x\": 0, \"y\": 6}, {\"time\": " +
                        t(1) + ", \"x\": 0, \"y\": 0}]";
            scale = "[{\"time\": 0, \"x\": 1, \"y\": 1}, {\"time\": " + t(0.5) + ", \"x\": 1.03, \"y\": 0.97}, {\"time\": " +
                    t(1) + ", \"x\": 1, \"y\": 1}]";
        } else {
            // Reactions: hops (happy) or a droop and shake, told apart by their order.
            const double sign = (i % 2) ? 1.0 : -1.0;
            const double hop = i % 3 == 0 ? 10.0 : 40.0;
            rotate = "[{\"time\": 0, \"angle\": 0}, {\"time\": " + t(0.25) + ", \"angle\": " + fmtNum(12 * sign) +
                     "}, {\"time\": " + t(0.5) + ", \"angle\": " + fmtNum(-12 * sign) + "}, {\"time\": " + t(0.75) +
                     ", \"angle\": " + fmtNum(8 * sign) + "}, {\"time\": " + t(1) + ", \"angle\": 0}]";
            translate = "[{\"time\": 0, \"x\": 0, \"y\": 0}, {\"time\": " + t(0.3) + ", \"x\": 0, \"y\": " + fmtNum(hop) +
                        "}, {\"time\": " + t(0.6) + ", \"x\": 0, \"y\": 0}, {\"time\": " + t(0.8) +
                        ", \"x\": 0, \"y\": " + fmtNum(hop / 2) + "}, {\"time\": " + t(1) + ", \"x\": 0, \"y\": 0}]";
            scale = "[{\"time\": 0, \"x\": 1, \"y\": 1}, {\"time\": " + t(0.3) + ", \"x\": 1.15, \"y\": 1.15}, {\"time\": " +
                    t(1) + ", \"x\": 1, \"y\": 1}]";
        }
        j += "  \"" + jsonEscape(a.name) + "\": {\"bones\": {\"body\": {\"rotate\": " + rotate +
             ", \"translate\": " + translate + ", \"scale\": " + scale + "}}}";
        j += i + 1 < s.animations.size() ? ",\n" : "\n";
    }
    j += "}\n}\n";
    return j;
}

std::string skeletonAtlas(const SkeletonEntry& s, int& pageWidth, int& pageHeight) {
    const int sh = shadowHeight(s);
    pageWidth = s.width;
    pageHeight = s.height;
    int y = s.height + kPadding;
    std::string a = "\n" + baseName(s.pngPath()) + "\n";
    std::string regions;
    auto region = [&](const std::string& name, int rx, int ry, int w, int h) {
        regions += name + "\n  rotate: false\n  xy: " + std::to_string(rx) + ", " + std::to_string(ry) +
                   "\n  size: " + std::to_string(w) + ", " + std::to_string(h) + "\n  orig: " + std::to_string(w) +
                   ", " + std::to_string(h) + "\n  offset: 0, 0\n  index: -1\n";
    };
    region("body", 0, 0, s.width, s.height);
    for (const auto& extra : s.extraSlots) {
        region(extra, 0, y, s.width, sh);
        y += sh + kPadding;
        pageHeight = y - kPadding;
    }
    a += "size: " + std::to_string(pageWidth) + "," + std::to_string(pageHeight) +
         "\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n" + regions;
    return a;
}

std::string storyXml(const TextsEntry& t) {
    std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<dict>\n";
    for (const auto& e : t.entries)
        x += "  <key>" + xmlEscape(e.first) + "</key>\n  <string>" + xmlEscape(e.second) + "</string>\n";
    x += "</dict>\n";
    return x;
}

std::string storyJson(const TextsEntry& t) { return "{\n  \"edText\": \"" + jsonEscape(t.edText) + "\"\n}\n"; }

bool generatePack(const Manifest& m, const std::string& outDir, const GeneratorOptions& o,
                  std::vector<std::string>& errors) {
    size_t before = errors.size();
    std::error_code ec;
    fs::create_directories(outDir, ec);
    if (ec) {
        errors.push_back(outDir + ": cannot create the pack folder: " + ec.message());
        return false;
    }
    // Absolute, so that no file name handed to the encoder can read as an option.
    std::string root = fs::absolute(outDir).lexically_normal().string();
    if (!root.empty() && root.back() == '/') root.pop_back();
    Writer w(root, errors);

    // Sounds first: the encoders run while the pictures are drawn.
    int jobs = o.jobs > 0 ? o.jobs : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    EncoderPool pool(jobs, errors);
    for (const auto& s : m.sounds) {
        if (!w.makeParent(s.path)) continue;
        std::string wav = w.full(s.path) + ".wav";
        std::vector<uint8_t> data = synthesiseWav(s.path, s.seconds, kSampleRate);
        std::ofstream out(wav, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        out.close();
        if (!out) {
            w.fail(s.path, "cannot write the temporary WAV");
            continue;
        }
        pool.add(wav, w.full(s.path), s.path);
    }

    bool ttfUp = TTF_Init() == 0;
    TTF_Font* font = ttfUp ? TTF_OpenFont(o.labelFont.c_str(), 24) : nullptr;
    if (!font) std::fprintf(stderr, "assetgen: no label font %s; placeholders stay unlabelled\n", o.labelFont.c_str());
    IMG_Init(IMG_INIT_JPG | IMG_INIT_PNG);

    for (const auto& sheet : m.sheets) {
        int sw = 0, sh = 0;
        std::vector<PlacedFrame> placed = packFrames(sheet.frames, sw, sh);
        Canvas page(sw, sh);
        std::map<std::string, const PlacedFrame*> byName;
        for (const auto& p : placed) byName[p.frame.name] = &p;
        std::string frames;
        // Frames are listed in manifest order, whatever the packing did.
        for (const auto& entry : sheet.frames) {
            const PlacedFrame& p = *byName[entry.name];
            const auto& f = p.frame;
            page.blit(placeholder(font, stemOf(f.name), f.width, f.height, baseColour(sheet.stem + "/" + f.name, f.name)),
                      p.x, p.y);
            std::string size = "{" + std::to_string(f.width) + "," + std::to_string(f.height) + "}";
            frames += "        <key>" + xmlEscape(f.name) + "</key>\n        <dict>\n";
            frames += "            <key>aliases</key>\n            <array/>\n";
            frames += "            <key>spriteOffset</key>\n            <string>{0,0}</string>\n";
            frames += "            <key>spriteSize</key>\n            <string>" + size + "</string>\n";
            frames += "            <key>spriteSourceSize</key>\n            <string>" + size + "</string>\n";
            frames += "            <key>textureRect</key>\n            <string>{{" + std::to_string(p.x) + "," +
                      std::to_string(p.y) + "}," + size + "}</string>\n";
            frames += "            <key>textureRotated</key>\n            <false/>\n        </dict>\n";
        }
        std::string png = baseName(sheet.pngPath());
        std::string plist = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
        plist += "    <key>frames</key>\n    <dict>\n" + frames + "    </dict>\n";
        plist += "    <key>metadata</key>\n    <dict>\n";
        plist += "        <key>format</key>\n        <integer>3</integer>\n";
        plist += "        <key>pixelFormat</key>\n        <string>RGBA8888</string>\n";
        plist += "        <key>premultiplyAlpha</key>\n        <false/>\n";
        plist += "        <key>realTextureFileName</key>\n        <string>" + xmlEscape(png) + "</string>\n";
        plist += "        <key>size</key>\n        <string>{" + std::to_string(sw) + "," + std::to_string(sh) +
                 "}</string>\n";
        plist += "        <key>textureFileName</key>\n        <string>" + xmlEscape(png) + "</string>\n";
        plist += "    </dict>\n</dict>\n</plist>\n";
        w.text(sheet.plistPath(), plist);
        w.bytes(sheet.pngPath(), page.encodePng());
    }

    for (const auto& img : m.images) {
        std::string name = baseName(img.path);
        bool big = img.width >= 400 && img.height >= 300;
        Canvas c = big ? background(font, name, img.width, img.height)
                       : placeholder(font, stemOf(name), img.width, img.height, baseColour(img.path, name));
        if (endsWith(img.path, ".jpg") || endsWith(img.path, ".jpeg")) {
            if (!w.makeParent(img.path)) continue;
            if (!saveJpeg(c, w.full(img.path))) w.fail(img.path, std::string("cannot write JPEG: ") + IMG_GetError());
        } else {
            w.bytes(img.path, c.encodePng());
        }
    }

    for (const auto& sk : m.skeletons) {
        int pw = 0, ph = 0;
        std::string atlas = skeletonAtlas(sk, pw, ph);
        Canvas page(pw, ph);
        Rgba base = baseColour(sk.stem, sk.stem);
        Canvas body = placeholder(font, baseName(sk.stem), sk.width, sk.height, base);
        // A darker head band shows which way the body leans.
        body.fillRect(0, 0, sk.width, std::max(2, sk.height / 6), shade(base, 0.6f));
        page.blit(body, 0, 0);
        int y = sk.height + kPadding;
        for (size_t i = 0; i < sk.extraSlots.size(); ++i) {
            Canvas shadow(sk.width, shadowHeight(sk));
            shadow.fillEllipse(0, 0, sk.width, shadowHeight(sk), Rgba{0, 0, 0, 110});
            page.blit(shadow, 0, y);
            y += shadowHeight(sk) + kPadding;
        }
        w.text(sk.jsonPath(), skeletonJson(sk));
        w.text(sk.atlasPath(), atlas);
        w.bytes(sk.pngPath(), page.encodePng());
    }

    for (const auto& f : m.fonts) {
        std::string src = findFont(o, f.source);
        std::vector<uint8_t> data;
        if (src.empty() || !readBytes(src, data)) {
            w.fail(f.path, "no system font " + f.source + " (run scripts/setup: fonts-nanum)");
            continue;
        }
        w.bytes(f.path, data);
    }

    for (const auto& t : m.texts) {
        w.text(t.xmlPath(), storyXml(t));
        w.text(t.jsonPath(), storyJson(t));
    }

    if (font) TTF_CloseFont(font);
    if (ttfUp) TTF_Quit();
    IMG_Quit();
    pool.finish();
    return errors.size() == before;
}

}  // namespace assetgen
