/*
 * Chooses a voice for a clip, builds the synthesizer's arguments and environment, and measures and
 * reshapes the samples it wrote. Nothing here starts the synthesizer. A clip passes as WAV bytes
 * through readWav() to samples, whose spokenSeconds() tells fasterRate() whether another, quicker
 * run is needed; fitSpeech() then gives them their final length and wavBytes() encodes them again.
 * Measuring and fitting share bounds(), so both agree on where the words begin and end.
 */
#include "Speech.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace assetgen {

namespace {

constexpr double kLeadIn = 0.06;   // silence before the words
constexpr double kTail = 0.10;     // and at least this much after them
constexpr int kSilence = 300;      // |sample| at or below this is silence
constexpr double kFade = 0.03;     // fade-out of a cut clip

// 32-bit FNV-1a, whose result is the same on every run and platform, so a name keeps its voice;
// std::hash promises no such thing.
uint32_t hashOf(const std::string& s) {
    uint32_t h = 2166136261u;
    for (unsigned char c : s) h = (h ^ c) * 16777619u;
    return h;
}

// Drops the folders and the last extension only: "a/b.c.mp3" gives "b.c".
std::string stemOf(const std::string& path) {
    size_t slash = path.rfind('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = base.rfind('.');
    return dot == std::string::npos ? base : base.substr(0, dot);
}

// Assembles the bytes by shifts, so the host's byte order does not matter. The caller must make
// sure that four bytes exist at `at`.
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
           static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint16_t le16(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

// Gives the half-open range [begin, end) between the outer silences; pauses between words stay
// inside it. Empty or wholly silent input gives begin == end, a length of zero.
void bounds(const std::vector<int16_t>& pcm, size_t& begin, size_t& end) {
    begin = 0;
    while (begin < pcm.size() && std::abs(pcm[begin]) <= kSilence) ++begin;
    end = pcm.size();
    while (end > begin && std::abs(pcm[end - 1]) <= kSilence) --end;
}

}  // namespace

Voice voiceFor(const Manifest& m, const std::string& soundPath) {
    for (const auto& word : nameWords(stemOf(soundPath))) {
        if (!m.names.count(word)) continue;
        // Higher, child-like voices, each character its own.
        static const char* variants[] = {"ko+f1", "ko+f2", "ko+f4", "ko+f5", "ko+m3", "ko+m1"};
        uint32_t h = hashOf(word);
        // The remainder by 6 picks the variant and the bits from 8 up pick the pitch, 62 to 91, so
        // two names that share a variant can still differ in pitch.
        return Voice{variants[h % 6], 62 + static_cast<int>((h >> 8) % 30)};
    }
    return Voice{"ko+f3", 50};
}

std::vector<std::string> speechCommand(const Voice& v, int rate, const std::string& textFile,
                                       const std::string& wavFile) {
    return {"espeak-ng", "-b", "1", "-v", v.name, "-s", std::to_string(rate), "-p", std::to_string(v.pitch),
            "-a", "100", "-g", "2", "-w", wavFile, "-f", textFile};
}

std::vector<std::string> speechEnvironment(const std::string& folder) {
    const char* path = std::getenv("PATH");
    return {"PATH=" + std::string(path ? path : "/usr/bin:/bin"),
            "HOME=" + folder,
            "XDG_RUNTIME_DIR=" + folder,
            "XDG_CONFIG_HOME=" + folder + "/config",
            "PULSE_SERVER=unix:" + folder + "/no-sound-server",
            "PULSE_CLIENTCONFIG=/dev/null",
            "LC_ALL=C.UTF-8"};
}

SpeechFolder::SpeechFolder() {
    std::error_code ec;
    std::string pattern = (std::filesystem::temp_directory_path(ec) / "assetgen-speech-XXXXXX").string();
    if (ec) pattern = "/tmp/assetgen-speech-XXXXXX";
    // mkdtemp() writes the final name over the X's in place. On failure path_ stays empty, which
    // also tells the destructor that there is nothing to remove.
    if (mkdtemp(pattern.data())) path_ = pattern;
}

SpeechFolder::~SpeechFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

bool readWav(const std::vector<uint8_t>& b, std::vector<int16_t>& pcm, int& rate, std::string& why) {
    pcm.clear();
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0) {
        why = "not a WAV file";
        return false;
    }
    bool haveFormat = false;
    size_t at = 12;
    // Each chunk is a four-byte name, a four-byte size and a body; the condition keeps the header
    // reads inside the buffer.
    while (at + 8 <= b.size()) {
        uint32_t size = le32(b, at + 4);
        size_t body = at + 8;
        // A streamed WAV may leave the data size at its maximum: take what is there.
        size_t avail = std::min<size_t>(size, b.size() - body);
        if (std::memcmp(&b[at], "fmt ", 4) == 0) {
            if (avail < 16) break;
            // The three fields are the format code (1 is PCM), the channel count and the bits per
            // sample.
            if (le16(b, body) != 1 || le16(b, body + 2) != 1 || le16(b, body + 14) != 16) {
                why = "not mono 16-bit PCM";
                return false;
            }
            rate = static_cast<int>(le32(b, body + 4));
            haveFormat = true;
        } else if (std::memcmp(&b[at], "data", 4) == 0) {
            if (!haveFormat) break;
            // An odd last byte is half a sample and is dropped.
            pcm.resize(avail / 2);
            for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>(le16(b, body + 2 * i));
            return true;
        }
        // Chunk bodies are padded to an even length: a body of 3 bytes moves on by 4.
        at = body + avail + (avail & 1);
    }
    why = "WAV without format or data";
    return false;
}

std::vector<uint8_t> wavBytes(const std::vector<int16_t>& pcm, int rate) {
    const uint32_t n = static_cast<uint32_t>(pcm.size());
    std::vector<uint8_t> out;
    out.reserve(44 + 2 * pcm.size());
    auto u32 = [&](uint32_t v) {
        for (int s = 0; s < 32; s += 8) out.push_back(static_cast<uint8_t>(v >> s));
    };
    auto u16 = [&](uint16_t v) {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    };
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own first 8 bytes: 36 bytes of remaining header plus two per
    // sample.
    u32(36 + n * 2);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    u32(16);
    u16(1);
    u16(1);
    u32(static_cast<uint32_t>(rate));
    // Bytes per second, then bytes per sample frame: one channel of two bytes.
    u32(static_cast<uint32_t>(rate * 2));
    u16(2);
    u16(16);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    u32(n * 2);
    for (int16_t s : pcm) u16(static_cast<uint16_t>(s));
    return out;
}

double spokenSeconds(const std::vector<int16_t>& pcm, int rate) {
    size_t begin = 0, end = 0;
    bounds(pcm, begin, end);
    return rate > 0 ? static_cast<double>(end - begin) / rate : 0.0;
}

int fasterRate(double spoken, double seconds, int rate) {
    const double room = seconds - kLeadIn - kTail;
    if (spoken <= room || rate >= kFastestSpeech || room <= 0) return 0;
    // Speech shortens a little less than the rate grows: aim a few per cent short.
    int next = static_cast<int>(std::ceil(rate * spoken / room * 1.06));
    return std::min(kFastestSpeech, std::max(rate + 10, next));
}

std::vector<int16_t> fitSpeech(const std::vector<int16_t>& pcm, int rate, double seconds) {
    const size_t n = static_cast<size_t>(std::lround(seconds * rate));
    std::vector<int16_t> out(n, 0);
    size_t begin = 0, end = 0;
    bounds(pcm, begin, end);
    // Capped at n, so that a clip shorter than the lead-in does not make n - lead wrap around.
    const size_t lead = std::min(n, static_cast<size_t>(std::lround(kLeadIn * rate)));
    const size_t count = std::min(end - begin, n - lead);
    std::copy_n(pcm.begin() + static_cast<std::ptrdiff_t>(begin), count, out.begin() + static_cast<std::ptrdiff_t>(lead));
    if (count < end - begin) {
        const size_t fade = std::min(count, static_cast<size_t>(kFade * rate));
        for (size_t i = 0; i < fade; ++i) {
            // Counts back from the last copied sample, which becomes 0; the gain rises towards the
            // start of the fade. This avoids a click where the words are cut.
            int16_t& s = out[lead + count - 1 - i];
            s = static_cast<int16_t>(s * static_cast<double>(i) / static_cast<double>(fade));
        }
    }
    return out;
}

}  // namespace assetgen
