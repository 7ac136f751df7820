// What the generator writes: sheets, pictures, skeletons, sounds, fonts and story texts in
// the shapes the manifest gives, read back with independent readers.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <rapidjson/document.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstring>
#include <cmath>
#include <complex>
#include <map>
#include <set>

#include "Generator.h"
#include "Placeholder.h"
#include "Speech.h"
#include "PackFixture.h"

using namespace contenttest;

namespace {

// Reads the generated pack back with SDL, pugixml and rapidjson and holds it against the parsed
// manifest, so a changed manifest entry changes what is demanded here. Small helpers turn file
// contents into plain values: integer lists, key-to-element maps, decoded samples, text lines and
// code points. Sounds pass from decode() through framePower() to spectrum() or spectrogram(),
// whose results tell a voice from a tone and one word from another; decoding needs the mixer that
// the PackSounds fixture opens. The generation tests run the generator again, in this process and
// as separate programs, and compare the bytes with the built pack.
std::vector<int> numbers(const std::string& s) {
    std::vector<int> out;
    const char* p = s.c_str();
    while (*p) {
        if ((*p >= '0' && *p <= '9') || *p == '-') {
            char* end = nullptr;
            // strtol leaves end just past the digits, so "{{2,4},{30,40}}" gives 2, 4, 30, 40.
            // Only integers are understood: "1.5" would come out as 1 and 5.
            out.push_back(static_cast<int>(std::strtol(p, &end, 10)));
            p = end;
        } else {
            ++p;
        }
    }
    return out;
}

// key -> value element of a plist dict
std::map<std::string, pugi::xml_node> entries(pugi::xml_node dict) {
    std::map<std::string, pugi::xml_node> out;
    // pugixml drops whitespace-only text by default, so the sibling after a key is its value
    // element. A repeated key keeps the last value.
    for (pugi::xml_node k = dict.child("key"); k; k = k.next_sibling("key")) out[k.text().get()] = k.next_sibling();
    return out;
}

TEST(PackSheets, PlistsDescribeTheirPngInFormat3WithTheManifestFrames) {
    for (const auto& sheet : manifest().sheets) {
        SCOPED_TRACE(sheet.plistPath());
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_file(inPack(sheet.plistPath()).c_str()));
        // A missing plist or dict gives a null node, and entries() turns that into an empty map,
        // so a malformed file is caught by the assertion that follows and not by a crash.
        auto top = entries(doc.child("plist").child("dict"));
        ASSERT_TRUE(top.count("frames") && top.count("metadata"));
        auto meta = entries(top["metadata"]);
        // Indexing a key that is not there inserts a null node, which reads as 0 or as empty text.
        // A missing entry therefore fails its comparison like a wrong one.
        EXPECT_EQ(meta["format"].text().as_int(), 3);
        // Keeps what follows the last slash, since the plist names its texture without a folder.
        // With no slash, npos + 1 wraps to 0 and the whole path stays.
        std::string png = sheet.pngPath().substr(sheet.pngPath().rfind('/') + 1);
        EXPECT_EQ(std::string(meta["textureFileName"].text().get()), png);
        Picture page;
        ASSERT_TRUE(loadPicture(inPack(sheet.pngPath()), page));
        EXPECT_EQ(numbers(meta["size"].text().get()), (std::vector<int>{page.w, page.h}));
        // Older phone GPUs take textures up to 2048 pixels a side.
        EXPECT_LE(std::max(page.w, page.h), 2048);

        auto frames = entries(top["frames"]);
        // The equal count, together with the lookup of each manifest name in the loop, also rules
        // out frames the manifest does not list.
        EXPECT_EQ(frames.size(), sheet.frames.size());
        std::vector<std::vector<int>> rects;
        for (const auto& f : sheet.frames) {
            ASSERT_TRUE(frames.count(f.name)) << f.name;
            auto d = entries(frames[f.name]);
            for (const char* key : {"spriteOffset", "spriteSize", "spriteSourceSize", "textureRect", "textureRotated"})
                EXPECT_TRUE(d.count(key)) << f.name << " lacks " << key;
            // A plist boolean is an empty element called true or false, so the element's name is
            // compared here, not its text.
            EXPECT_EQ(std::string(d["textureRotated"].name()), "false");
            std::vector<int> r = numbers(d["textureRect"].text().get());
            // From here r is x, y, width, height. The assertion has to stop the test on any other
            // count, because all four are indexed below.
            ASSERT_EQ(r.size(), 4u);
            EXPECT_EQ(r[2], f.width) << f.name;
            EXPECT_EQ(r[3], f.height) << f.name;
            EXPECT_EQ(numbers(d["spriteSourceSize"].text().get()), (std::vector<int>{f.width, f.height}));
            // Fatal on purpose: the pixel loops below walk this rectangle and must not read
            // outside the page.
            ASSERT_TRUE(r[0] >= 0 && r[1] >= 0 && r[0] + r[2] <= page.w && r[1] + r[3] <= page.h) << f.name;
            // The placeholder is drawn in its own rectangle: across a third of its columns at least
            // (an open cart or a dotted outline leaves its middle row clear).
            int drawn = 0;
            // Counts the columns holding at least one pixel that is not fully transparent; the
            // inner loop ends at the first one found. A frame 30 wide needs 10 such columns.
            for (int x = r[0]; x < r[0] + r[2]; ++x) {
                bool any = false;
                for (int y = r[1]; y < r[1] + r[3] && !any; ++y) any = page.alphaAt(x, y) > 0;
                drawn += any;
            }
            EXPECT_GE(drawn, r[2] / 3) << f.name;
            // Opaque corners are demanded only of frames that fillsItsBox() reports, asked for by
            // sheet stem and frame name, such as "stem/frame". Other shapes may leave their
            // corners clear.
            if (assetgen::fillsItsBox(manifest(), sheet.stem + "/" + f.name)) {
                EXPECT_EQ(page.alphaAt(r[0], r[1]), 255) << f.name;
                EXPECT_EQ(page.alphaAt(r[0] + r[2] - 1, r[1] + r[3] - 1), 255) << f.name;
            }
            // Comparing with the earlier rectangles alone covers each pair once. The strict
            // comparisons let frames touch: one at x 0 with width 10 and another at x 10 do not
            // overlap, as 10 < 10 is false.
            for (const auto& o : rects)
                EXPECT_FALSE(r[0] < o[0] + o[2] && o[0] < r[0] + r[2] && r[1] < o[1] + o[3] && o[1] < r[1] + r[3])
                    << f.name << " overlaps another frame";
            rects.push_back(r);
        }
    }
}

TEST(PackImages, HaveTheManifestSizesAndJpegsAreRealJpeg) {
    for (const auto& img : manifest().images) {
        Picture p;
        ASSERT_TRUE(loadPicture(inPack(img.path), p)) << img.path;
        EXPECT_EQ(p.w, img.width) << img.path;
        EXPECT_EQ(p.h, img.height) << img.path;
        // The leading bytes show the real format, which neither the extension nor a successful
        // load proves.
        std::string head = readFile(inPack(img.path)).substr(0, 4);
        // The extension decides which signature is wanted: exactly ".jpg" asks for JPEG, any other
        // ending for PNG. The subtraction needs a path of at least four characters.
        if (img.path.substr(img.path.size() - 4) == ".jpg")
            EXPECT_EQ(head.substr(0, 3), "\xFF\xD8\xFF") << img.path;
        else
            EXPECT_EQ(head, "\x89PNG") << img.path;
    }
}

// Opens a mixer before each sound test and closes it afterwards. Mix_LoadWAV converts what it
// loads to the open device's format, so decoding works only between SetUp and TearDown.
class PackSounds : public ::testing::Test {
protected:
    void SetUp() override {
        // Must come before the audio subsystem starts, which is when the driver is chosen. The
        // final 0 keeps a driver already set in the environment.
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
        // The analysis further down counts on this format: decode() reads 16-bit samples and kRate
        // repeats the 22050. Change them together.
        ASSERT_EQ(Mix_OpenAudio(22050, AUDIO_S16SYS, 1, 1024), 0) << Mix_GetError();
    }
    void TearDown() override {
        // The mixer uses the audio subsystem, so it is closed first.
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
};

TEST_F(PackSounds, DecodeToTheManifestLength) {
    int rate = 0, channels = 0;
    Uint16 format = 0;
    // The length is worked out from the format the mixer reports, not from the one SetUp asked
    // for.
    Mix_QuerySpec(&rate, &format, &channels);
    for (const auto& s : manifest().sounds) {
        std::string bytes = readFile(inPack(s.path));
        // Guards the byte checks below. An MPEG frame starts with eleven set bits, 0xFF and then
        // the top three bits of the next byte: FF FB passes, since FB & E0 is E0, while the "RI"
        // of a WAV header fails.
        ASSERT_GE(bytes.size(), 4u) << s.path;
        // An MP3 stream (frame sync or an ID3 tag), not a WAV renamed.
        EXPECT_TRUE(bytes.compare(0, 3, "ID3") == 0 ||
                    (static_cast<uint8_t>(bytes[0]) == 0xFF && (static_cast<uint8_t>(bytes[1]) & 0xE0) == 0xE0))
            << s.path;
        Mix_Chunk* c = Mix_LoadWAV(inPack(s.path).c_str());
        ASSERT_NE(c, nullptr) << s.path << ": " << Mix_GetError();
        // alen counts bytes, so it is divided by the bytes of one second. At 22050 Hz, mono,
        // 16-bit, 44100 bytes make 44100 / (22050 * 1 * 2) = 1 second.
        double seconds = static_cast<double>(c->alen) / (rate * channels * (SDL_AUDIO_BITSIZE(format) / 8));
        Mix_FreeChunk(c);
        EXPECT_NEAR(seconds, s.seconds, 0.05 * s.seconds) << s.path;
    }
}

// The decoded samples of a pack sound at the mixer's format (mono 16-bit, 22050 Hz).
std::vector<int16_t> decode(const std::string& rel) {
    Mix_Chunk* c = Mix_LoadWAV(inPack(rel).c_str());
    // A sound that will not load gives an empty vector; the voice tests assert that theirs is not
    // empty before measuring it.
    if (!c) return {};
    // Two bytes make one sample. The samples are copied out because Mix_FreeChunk releases the
    // chunk's buffer.
    std::vector<int16_t> pcm(c->alen / 2);
    std::memcpy(pcm.data(), c->abuf, pcm.size() * 2);
    Mix_FreeChunk(c);
    return pcm;
}

constexpr int kRate = 22050;
// Has to stay a power of two, as framePower() halves its way through the frame. One window spans
// 512 / 22050 s, about 23 ms.
constexpr int kWindow = 512;  // 43 Hz a bin

// |X_k|^2 for k = 0..kWindow/2 of one frame (iterative radix-2 FFT).
std::vector<double> framePower(const std::vector<double>& frame) {
    std::vector<std::complex<double>> x(frame.begin(), frame.end());
    const size_t n = x.size();
    // Puts the samples in bit-reversed order, which the in-place passes below need. j counts
    // upwards with its bits mirrored: for n = 8, i = 1 meets j = 4 and they swap. The i < j test
    // keeps a pair from being swapped back.
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(x[i], x[j]);
    }
    // Each pass joins neighbouring transforms of len / 2 points into one of len points, so the
    // lengths run 2, 4, 8 up to n. wk steps round the unit circle by one len-th of a turn per k.
    for (size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> w = std::polar(1.0, -2 * M_PI / static_cast<double>(len));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> wk(1.0);
            for (size_t k = 0; k < len / 2; ++k, wk *= w) {
                std::complex<double> a = x[i + k], b = x[i + k + len / 2] * wk;
                x[i + k] = a + b;
                x[i + k + len / 2] = a - b;
            }
        }
    }
    // The input is real, so the bins above n / 2 mirror those below and are left out: 512 samples
    // give 257 values.
    std::vector<double> power(n / 2 + 1);
    for (size_t k = 0; k <= n / 2; ++k) power[k] = std::norm(x[k]);
    return power;
}

// Mean power spectrum of the loud frames (Hann-windowed DFT), bins 0..kWindow/2.
std::vector<double> spectrum(const std::vector<int16_t>& pcm) {
    std::vector<double> power(kWindow / 2 + 1, 0.0), hann(kWindow), frame(kWindow);
    for (int i = 0; i < kWindow; ++i) hann[i] = 0.5 - 0.5 * std::cos(2 * M_PI * i / (kWindow - 1));
    int frames = 0;
    // Windows overlap by half, since the Hann curve fades both ends of a frame to nothing. A
    // remainder shorter than a window is dropped, so a sound under 512 samples yields no frame.
    for (size_t at = 0; at + kWindow <= pcm.size(); at += kWindow / 2) {
        double energy = 0;
        for (int i = 0; i < kWindow; ++i) {
            frame[i] = pcm[at + i] * hann[i];
            energy += frame[i] * frame[i];
        }
        // Compares the mean square with 300 squared, which saves a root: a frame whose windowed
        // RMS is below 300 is skipped and does not dilute the mean.
        if (energy / kWindow < 300.0 * 300.0) continue;  // silence between words
        ++frames;
        std::vector<double> p = framePower(frame);
        for (int k = 0; k <= kWindow / 2; ++k) power[k] += p[k];
    }
    // With no loud frame the divisor is 1, so the result stays all zeros and nothing is divided by
    // zero.
    for (double& p : power) p /= std::max(1, frames);
    return power;
}

// Integer division gives bins 2 and 116, that is about 86 to 4996 Hz. Both ends are included, 115
// bins in all.
constexpr int kLowBin = 100 * kWindow / kRate, kHighBin = 5000 * kWindow / kRate;  // 100..5000 Hz

// Bins within 40 dB of the strongest: a tone has a handful, a voice's harmonics and
// formants spread over many.
int significantBins(const std::vector<double>& power) {
    double peak = *std::max_element(power.begin() + kLowBin, power.begin() + kHighBin + 1);
    // 40 dB is a factor of 10^4 in power. The p > 0 test matters for silence, where the peak is 0
    // and each bin would otherwise count.
    return static_cast<int>(std::count_if(power.begin() + kLowBin, power.begin() + kHighBin + 1,
                                          [&](double p) { return p > 0 && p >= peak / 1e4; }));
}

// Geometric over arithmetic mean of the power: near 0 for a tone, higher for speech.
double flatness(const std::vector<double>& power) {
    double logs = 0, sum = 0;
    for (int k = kLowBin; k <= kHighBin; ++k) {
        // The tiny addend keeps the logarithm of an empty bin finite.
        logs += std::log(power[k] + 1e-9);
        sum += power[k];
    }
    const int n = kHighBin - kLowBin + 1;
    // The mean of the logs, raised back by exp, is the geometric mean. Bins of 1 and 100 give 10 /
    // 50.5, about 0.2, while equal bins give 1. Silence has no ratio and returns 0.
    return sum > 0 ? std::exp(logs / n) / (sum / n) : 0.0;
}

// Level (dB) in 16 bands of 100..5000 Hz, frame by frame from the first loud frame: the
// shape of a word over time.
std::vector<std::vector<double>> spectrogram(const std::vector<int16_t>& pcm) {
    std::vector<std::vector<double>> out;
    std::vector<double> hann(kWindow), frame(kWindow);
    for (int i = 0; i < kWindow; ++i) hann[i] = 0.5 - 0.5 * std::cos(2 * M_PI * i / (kWindow - 1));
    for (size_t at = 0; at + kWindow <= pcm.size(); at += kWindow / 2) {
        double energy = 0;
        for (int i = 0; i < kWindow; ++i) {
            frame[i] = pcm[at + i] * hann[i];
            energy += frame[i] * frame[i];
        }
        // Only leading quiet frames are dropped, which lines words up at their start. Once a frame
        // is stored, later pauses are kept, because their timing is part of the word's shape.
        if (out.empty() && energy / kWindow < 300.0 * 300.0) continue;
        std::vector<double> bands(16, 0.0), p = framePower(frame);
        for (int k = kLowBin; k <= kHighBin; ++k) {
            const double hz = static_cast<double>(k) * kRate / kWindow;
            // Bands are equally wide in log frequency, with log(50) spanning 100 to 5000 Hz. Bin
            // 23, about 990 Hz, gives 16 * 0.586 = 9.4 and lands in band 9. The clamp holds any
            // edge bin inside the 16 bands.
            bands[std::clamp(static_cast<int>(16 * std::log(hz / 100) / std::log(50.0)), 0, 15)] += p[k];
        }
        // Adding 1 makes an empty band exactly 0 dB, the value spectralDistance() uses for its
        // quiet frame.
        for (double& b : bands) b = 10 * std::log10(b + 1.0);
        out.push_back(bands);
    }
    return out;
}

// Mean level difference (dB) between two spectrograms; the longer one's extra frames count
// against silence.
double spectralDistance(const std::vector<std::vector<double>>& a, const std::vector<std::vector<double>>& b) {
    // Frames are compared at equal times with no stretching. With 3 frames against 5, the last two
    // are measured against quiet, so a difference in length adds to the distance.
    const size_t n = std::max(a.size(), b.size());
    const std::vector<double> quiet(16, 0.0);
    double sum = 0;
    for (size_t t = 0; t < n; ++t)
        for (size_t k = 0; k < 16; ++k) sum += std::fabs((t < a.size() ? a[t] : quiet)[k] - (t < b.size() ? b[t] : quiet)[k]);
    return n ? sum / (n * 16) : 0.0;
}

TEST_F(PackSounds, CountingVoicesAreSpokenAndEachSoundsItsOwn) {
    // The yardstick: an effect is a tone.
    const std::vector<double> tone = spectrum(decode("sound/ui_base_1.mp3"));
    EXPECT_LT(significantBins(tone), 30);
    EXPECT_LT(flatness(tone), 0.001);
    for (const char* counting : {"game_Tavo01_02/44_%d.mp3", "game_Tavo01_02/45_%d.mp3", "game_Tavo01_06/snd_%d.mp3"}) {
        std::vector<std::vector<std::vector<double>>> words;
        std::vector<std::string> names;
        for (int n = 1; n <= 10; ++n) {
            char rel[64];
            std::snprintf(rel, sizeof rel, counting, n);
            // The numbering may stop before 10: the first missing file ends the set, and the size
            // check after the loop demands at least six.
            if (!std::filesystem::exists(inPack(rel))) break;
            std::vector<int16_t> pcm = decode(rel);
            ASSERT_FALSE(pcm.empty()) << rel;
            const std::vector<double> power = spectrum(pcm);
            // The limits leave a gap between the two kinds: the tone above stays under 30 bins and
            // 0.001 flatness, a voice needs 50 bins and more than 0.005.
            EXPECT_GE(significantBins(power), 50) << rel << " sounds like a tone, not a voice";
            EXPECT_GT(flatness(power), 0.005) << rel << " sounds like a tone, not a voice";
            words.push_back(spectrogram(pcm));
            names.push_back(rel);
        }
        EXPECT_GE(words.size(), 6u) << counting;
        for (size_t i = 0; i < words.size(); ++i)
            for (size_t j = i + 1; j < words.size(); ++j) {
                // Each pair is compared once, 45 pairs for ten words. A copied recording would
                // have a distance near 0, far from the 3 dB asked for.
                double d = spectralDistance(words[i], words[j]);
                EXPECT_GT(d, 3.0) << names[i] << " and " << names[j] << " sound alike";
            }
    }
}

TEST_F(PackSounds, EveryVoiceFitsItsLengthWithItsWordsWhole) {
    int voices = 0;
    for (const auto& s : manifest().sounds) {
        // A sound is treated as a voice when its manifest entry has words to say; effects are left
        // to the general length test.
        if (s.say.empty()) continue;
        ++voices;
        std::vector<int16_t> pcm = decode(s.path);
        ASSERT_FALSE(pcm.empty()) << s.path;
        // Tighter than the 5 percent allowed in DecodeToTheManifestLength: a voice of 2 s may be
        // off by 0.04 s.
        EXPECT_NEAR(static_cast<double>(pcm.size()) / kRate, s.seconds, 0.02 * s.seconds) << s.path;
        // Words in it, and silence at its end: spoken fast enough to fit, not cut off.
        auto loud = [](int16_t v) { return std::abs(v) > 1000; };
        // At least 2205 samples, a tenth of a second in total, must exceed 1000 in size; they need
        // not be consecutive.
        EXPECT_GE(std::count_if(pcm.begin(), pcm.end(), loud), kRate / 10) << s.path;
        // The last 1102 samples, 50 ms, must hold no loud one. Speech cut at the limit would still
        // be sounding there.
        const size_t tail = kRate / 20;
        EXPECT_TRUE(std::none_of(pcm.end() - static_cast<std::ptrdiff_t>(tail), pcm.end(), loud))
            << s.path << " is cut off";
    }
    // Keeps the test from passing on a manifest whose voices were lost, when the loop would check
    // little or nothing.
    EXPECT_GE(voices, 100);
}

TEST(SpeechFit, WordsGetALeadInAndSilenceToTheExactLengthOrAFadedCut) {
    const int rate = 22050;
    // 0.1 s of silence, 0.5 s of "words", 0.2 s of silence.
    std::vector<int16_t> words(static_cast<size_t>(0.8 * rate), 0);
    // Fills samples 2205 to 13229 of 17640 with a sine, which makes the known half second that the
    // measurements below expect.
    for (size_t i = static_cast<size_t>(0.1 * rate); i < static_cast<size_t>(0.6 * rate); ++i)
        words[i] = static_cast<int16_t>(8000 * std::sin(i * 0.3));
    // The silence on both sides is not counted: 0.5 s is expected of a 0.8 s recording.
    EXPECT_NEAR(assetgen::spokenSeconds(words, rate), 0.5, 0.01);

    std::vector<int16_t> fitted = assetgen::fitSpeech(words, rate, 1.0);
    ASSERT_EQ(fitted.size(), static_cast<size_t>(rate));
    size_t first = 0;
    while (first < fitted.size() && fitted[first] == 0) ++first;
    // The recording had 0.1 s of silence in front, so the lead-in is set by fitSpeech() and not
    // carried over from the input.
    EXPECT_NEAR(static_cast<double>(first) / rate, 0.06, 0.01) << "a short lead-in before the words";
    EXPECT_NEAR(assetgen::spokenSeconds(fitted, rate), 0.5, 0.01) << "every word kept";
    EXPECT_EQ(assetgen::fasterRate(0.5, 1.0, assetgen::kSpeechRate), 0) << "fits as spoken";

    // Too long: spoken again faster, and at the fastest rate cut with a fade to the length.
    int faster = assetgen::fasterRate(0.5, 0.4, assetgen::kSpeechRate);
    EXPECT_GT(faster, assetgen::kSpeechRate);
    // A result of 0 has two meanings here: the words already fit, as in the check above, or no
    // faster rate is left, as now. In the second case fitSpeech() has to cut.
    EXPECT_EQ(assetgen::fasterRate(0.5, 0.4, assetgen::kFastestSpeech), 0);
    std::vector<int16_t> cut = assetgen::fitSpeech(words, rate, 0.4);
    ASSERT_EQ(cut.size(), static_cast<size_t>(0.4 * rate));
    EXPECT_LE(std::abs(cut.back()), 10) << "faded out, no click";

    // WAV bytes read back as they were written.
    std::vector<int16_t> back;
    int backRate = 0;
    std::string why;
    ASSERT_TRUE(assetgen::readWav(assetgen::wavBytes(fitted, rate), back, backRate, why)) << why;
    EXPECT_EQ(backRate, rate);
    EXPECT_EQ(back, fitted);
    // Four bytes are the start of a WAV header with nothing behind it; readWav() must report
    // failure.
    EXPECT_FALSE(assetgen::readWav(std::vector<uint8_t>{'R', 'I', 'F', 'F'}, back, backRate, why));
}

TEST(PackPictures, PlainPlaceholdersLeaveTheirMiddleToTheAppsTexts) {
    // Buttons, bubbles and panels the app draws captions on: one colour in their middle.
    for (const char* rel : {"common/img/popup/privacy/button_off.png", "common/img/popup/privacy/form.png",
                            "tooltip.png", "image/toast/button.png", "common/img/popup/option/button.png"}) {
        Picture p;
        ASSERT_TRUE(loadPicture(inPack(rel), p)) << rel;
        // Four bytes a pixel, rows stored one after another, so pixel (x, y) starts at (y * w + x)
        // * 4.
        const uint8_t* mid = &p.rgba[(static_cast<size_t>(p.h / 2) * p.w + p.w / 2) * 4];
        int other = 0;
        // Looks at the middle half of the height and the middle two thirds of the width. A 60x40
        // picture is checked over x 10 to 49 and y 10 to 29, leaving borders and rounded corners
        // free. Alpha is compared too.
        for (int y = p.h / 4; y < p.h * 3 / 4; ++y)
            for (int x = p.w / 6; x < p.w * 5 / 6; ++x)
                other += std::memcmp(&p.rgba[(static_cast<size_t>(y) * p.w + x) * 4], mid, 4) != 0;
        EXPECT_EQ(other, 0) << rel << " draws something where the app's caption goes";
    }
}

// Takes the latest key over the timelines of one bone. A key without a time adds nothing, so a
// bone holding only such keys gives 0.
double lastKeyTime(const rapidjson::Value& timelines) {
    double last = 0;
    for (const auto& tl : timelines.GetObject())
        for (const auto& key : tl.value.GetArray())
            if (key.HasMember("time")) last = std::max(last, key["time"].GetDouble());
    return last;
}

TEST(PackSkeletons, AnimationsHaveTheListedNamesLengthsAndMove) {
    for (const auto& sk : manifest().skeletons) {
        SCOPED_TRACE(sk.jsonPath());
        std::string json = readFile(inPack(sk.jsonPath()));
        rapidjson::Document doc;
        doc.Parse(json.c_str(), json.size());
        ASSERT_FALSE(doc.HasParseError());
        ASSERT_TRUE(doc.HasMember("animations") && doc["animations"].IsObject());
        const auto& anims = doc["animations"];
        EXPECT_EQ(anims.MemberCount(), sk.animations.size());
        for (const auto& a : sk.animations) {
            ASSERT_TRUE(anims.HasMember(a.name.c_str())) << a.name;
            const auto& bones = anims[a.name.c_str()]["bones"];
            double length = 0;
            bool moves = false;
            for (const auto& bone : bones.GetObject()) {
                // An animation lasts as long as its latest key on any bone, so one bone reaching
                // the listed length is enough.
                length = std::max(length, lastKeyTime(bone.value));
                // Movement means one rotation key of 3 degrees or more either way; changes in
                // other timelines do not count.
                if (bone.value.HasMember("rotate"))
                    for (const auto& k : bone.value["rotate"].GetArray())
                        moves = moves || std::fabs(k["angle"].GetDouble()) >= 3;
            }
            EXPECT_NEAR(length, a.seconds, 1e-4) << a.name;
            EXPECT_TRUE(moves) << a.name << " does not visibly move";
        }
        std::set<std::string> slots;
        for (const auto& s : doc["slots"].GetArray()) slots.insert(s["name"].GetString());
        // One-sided: the slots the manifest asks for must exist, and further slots are allowed.
        for (const auto& s : sk.extraSlots) EXPECT_TRUE(slots.count(s)) << "slot " << s;

        // The atlas: its page is the png beside it, and every skin attachment is a region of it.
        std::string atlas = readFile(inPack(sk.atlasPath()));
        std::string png = sk.pngPath().substr(sk.pngPath().rfind('/') + 1);
        // The atlas has to open with an empty line and then the page's file name. The 2 added to
        // the length stands for the two line breaks.
        EXPECT_EQ(atlas.compare(0, png.size() + 2, "\n" + png + "\n"), 0);
        Picture page;
        ASSERT_TRUE(loadPicture(inPack(sk.pngPath()), page));
        // Takes the first "size: " in the text, which has to be the page's own, standing before
        // any region's.
        size_t at = atlas.find("size: ");
        ASSERT_NE(at, std::string::npos);
        EXPECT_EQ(numbers(atlas.substr(at, atlas.find('\n', at) - at)), (std::vector<int>{page.w, page.h}));
        for (const auto& slot : doc["skins"]["default"].GetObject())
            for (const auto& att : slot.value.GetObject()) {
                // The line break in front and the rotate line behind make the match a whole region
                // name, so "arm" is not found inside "forearm".
                std::string region = "\n" + std::string(att.name.GetString()) + "\n  rotate:";
                EXPECT_NE(atlas.find(region), std::string::npos) << att.name.GetString();
            }
    }
}

bool hasHangul(const std::string& s) {
    // U+AC00..U+D7A3 are EA B0 80 .. ED 9E A3 in UTF-8.
    for (size_t i = 0; i + 2 < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // Continuation bytes lie in 80..BF, so a byte of EA..ED can only begin a character. The
        // lead byte alone decides, so other characters that start with EA also count.
        if (c >= 0xEA && c <= 0xED) return true;
    }
    return false;
}

TEST(PackTexts, StoryFilesReadBackAsTheManifestSaysTheyDo) {
    for (const auto& t : manifest().texts) {
        SCOPED_TRACE(t.folder);
        // Read the dictionary the way the game scene does: the first "dict", key then value.
        std::string xml = readFile(inPack(t.xmlPath()));
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_buffer(xml.data(), xml.size()));
        pugi::xml_node dict = doc.child("dict");
        ASSERT_TRUE(dict);
        // A list of pairs, not a map, so the comparison also notices a changed order or a repeated
        // key.
        std::vector<std::pair<std::string, std::string>> read;
        for (pugi::xml_node k = dict.child("key"); k; k = k.next_sibling().next_sibling())
            read.emplace_back(k.text().get(), k.next_sibling().text().get());
        EXPECT_EQ(read, t.entries);

        std::string json = readFile(inPack(t.jsonPath()));
        rapidjson::Document d;
        d.Parse(json.c_str(), json.size());
        ASSERT_FALSE(d.HasParseError());
        ASSERT_TRUE(d.HasMember("edText") && d["edText"].IsString());
        // The file may hold line breaks where the manifest has one line, so oneLine() is applied
        // before comparing. Where the breaks fall is checked in the next PackTexts test.
        EXPECT_EQ(oneLine(d["edText"].GetString()), t.edText);
        EXPECT_TRUE(hasHangul(t.edText)) << "the ending text is Korean";
    }
}

// The text after the last break is added even when empty, so "a\n" gives "a" and "". The result
// has at least one element, which the min_element call in the test below depends on.
std::vector<std::string> linesOf(const std::string& s) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t nl; (nl = s.find('\n', start)) != std::string::npos; start = nl + 1) out.push_back(s.substr(start, nl - start));
    out.push_back(s.substr(start));
    return out;
}

TEST(PackTexts, EndingTextsAreSetInLinesThatFitTheirWidth) {
    const auto& m = manifest();
    ASSERT_TRUE(m.hasEdTextWidth);
    ASSERT_EQ(TTF_Init(), 0);
    TTF_Font* font = TTF_OpenFont(inPack(m.edTextWidth.font).c_str(), m.edTextWidth.size);
    ASSERT_NE(font, nullptr);
    for (const auto& t : m.texts) {
        std::string json = readFile(inPack(t.jsonPath()));
        rapidjson::Document d;
        d.Parse(json.c_str(), json.size());
        ASSERT_TRUE(d.HasMember("edText") && d["edText"].IsString()) << t.folder;
        std::vector<std::string> lines = linesOf(d["edText"].GetString());
        int whole = 0, h = 0;
        // Measures the unbroken text in the manifest's font and size, to know whether it needed
        // breaking at all.
        TTF_SizeUTF8(font, t.edText.c_str(), &whole, &h);
        // Broken only where one line cannot hold it, at spaces, into lines of like widths.
        EXPECT_EQ(lines.size() > 1, whole > m.edTextWidth.points) << t.folder;
        std::vector<int> widths;
        for (const auto& line : lines) {
            EXPECT_FALSE(line.empty() || line.front() == ' ' || line.back() == ' ') << t.folder << ": '" << line << "'";
            int w = 0;
            TTF_SizeUTF8(font, line.c_str(), &w, &h);
            EXPECT_LE(w, m.edTextWidth.points) << t.folder << ": " << line;
            widths.push_back(w);
        }
        // The narrowest line must be at least half as wide as the widest: 150 beside 300 passes,
        // 149 does not. A single line passes against itself.
        EXPECT_GE(*std::min_element(widths.begin(), widths.end()) * 2, *std::max_element(widths.begin(), widths.end()))
            << t.folder << ": a short last line";
    }
    TTF_CloseFont(font);
    TTF_Quit();
}

// Code points of a UTF-8 text.
std::vector<uint32_t> codePoints(const std::string& s) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte gives the length, and the mask in the next statement strips its marker
        // bits. The text must be valid UTF-8, as a stray continuation byte would be taken for a
        // lead.
        int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        uint32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
        // Each further byte adds six bits: EA B0 80 goes 0x0A, 0x2B0, 0xAC00. The size check stops
        // at a character cut short by the end.
        for (int k = 1; k < n && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(cp);
        i += n;
    }
    return out;
}

TEST(PackFonts, EveryFontCanDrawEveryStoryText) {
    ASSERT_EQ(TTF_Init(), 0);
    std::set<uint32_t> needed;
    for (const auto& t : manifest().texts) {
        for (const auto& e : t.entries)
            for (uint32_t cp : codePoints(e.second)) needed.insert(cp);
        for (uint32_t cp : codePoints(t.edText)) needed.insert(cp);
    }
    // Guards against an empty or tiny manifest, with which any font would pass.
    ASSERT_GT(needed.size(), 100u);
    for (const auto& f : manifest().fonts) {
        TTF_Font* font = TTF_OpenFont(inPack(f.path).c_str(), 24);
        ASSERT_NE(font, nullptr) << f.path;
        for (uint32_t cp : needed)
            EXPECT_TRUE(TTF_GlyphIsProvided32(font, cp)) << f.path << " lacks U+" << std::hex << cp;
        TTF_CloseFont(font);
    }
    TTF_Quit();
}

// Keyed by the path relative to root, so trees in different folders can be compared. Files whose
// name begins with a dot are left out.
std::map<std::string, std::string> treeBytes(const std::string& root) {
    std::map<std::string, std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
        if (e.is_regular_file() && e.path().filename().string()[0] != '.')
            out[std::filesystem::relative(e.path(), root).string()] = readFile(e.path().string());
    return out;
}

TEST(PackGeneration, SameManifestGivesTheSameBytes) {
    TempDir dir;
    std::vector<std::string> errors;
    ASSERT_TRUE(assetgen::generatePack(manifest(), dir.path(), assetgen::GeneratorOptions(), errors));
    auto fresh = treeBytes(dir.path());
    auto built = treeBytes(packDir());
    // The count shows that the fresh run wrote nothing beyond the manifest's files; the loop then
    // finds each by name.
    ASSERT_EQ(fresh.size(), manifest().allFiles().size());
    for (const auto& f : manifest().allFiles()) {
        ASSERT_TRUE(fresh.count(f)) << f;
        ASSERT_TRUE(built.count(f)) << f;
        // Comparing inside EXPECT_TRUE keeps a failure message to the file name; EXPECT_EQ would
        // print both binary contents.
        EXPECT_TRUE(fresh[f] == built[f]) << f << " differs between two runs";
    }
}

// A new machine: each generation runs the program with an empty home of its own and no
// runtime folder, several at once. Every one must write what the build wrote.
TEST(PackGeneration, ConcurrentRunsInEmptyHomesWriteTheSameBytes) {
    constexpr int kRuns = 4;
    TempDir dir;
    std::vector<pid_t> children;
    for (int i = 0; i < kRuns; ++i) {
        const std::string home = dir.path() + "/home" + std::to_string(i), out = dir.path() + "/pack" + std::to_string(i);
        std::filesystem::create_directories(home);
        // The environment is built from nothing, so a variable not named here does not reach the
        // child. PATH has to be passed on, since the generator starts its encoder and speech
        // synthesizer from it.
        std::vector<std::string> env = {"HOME=" + home, std::string("PATH=") + (getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin")};
        for (const char* keep : {"SDL_VIDEODRIVER", "SDL_AUDIODRIVER", "TMPDIR"})
            if (const char* v = getenv(keep)) env.push_back(std::string(keep) + "=" + v);
        std::vector<std::string> args = {TAVO_ASSETGEN, TAVO_MANIFEST, out};
        // These arrays point into args and env, so both must stay alive and unchanged until
        // posix_spawn has returned. A null ends each array.
        std::vector<char*> argv, envp;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        pid_t pid = 0;
        // Returns as soon as the child has started, so all runs overlap; waiting begins only after
        // the last start.
        ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()), 0);
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "assetgen failed";
    }
    auto built = treeBytes(packDir());
    for (int i = 0; i < kRuns; ++i) {
        auto fresh = treeBytes(dir.path() + "/pack" + std::to_string(i));
        for (const auto& f : manifest().allFiles())
            EXPECT_TRUE(fresh.count(f) && fresh[f] == built[f]) << f << " of run " << i << " differs from the build's";
    }
}

TEST(PackGeneration, ReportsWhatItCannotWriteOrEncode) {
    assetgen::Manifest m;
    std::string error;
    ASSERT_TRUE(assetgen::parseManifest(
        "image a.png 10x10\nlook a.png icon home\nsound s.mp3 0.5\nsound v.mp3 1.0 say 하나\nfont f.ttf NoSuchFont.ttf\n", m, error));

    // The pack folder is a file.
    TempDir dir;
    std::string blocker = dir.path() + "/blocker";
    writeFile(blocker, "x");
    std::vector<std::string> errors;
    EXPECT_FALSE(assetgen::generatePack(m, blocker, assetgen::GeneratorOptions(), errors));
    EXPECT_FALSE(errors.empty());

    // No encoder or synthesizer on the path, and a font that is nowhere: each named, the rest
    // still written.
    std::string path = getenv("PATH") ? getenv("PATH") : "";
    // The temporary folder holds no programs, so neither the encoder nor the synthesizer can be
    // found.
    setenv("PATH", dir.path().c_str(), 1);
    errors.clear();
    bool ok = assetgen::generatePack(m, dir.path() + "/pack", assetgen::GeneratorOptions(), errors);
    // Restored before any assertion, because a fatal one would leave the test and keep the broken
    // PATH for those after it.
    setenv("PATH", path.c_str(), 1);
    EXPECT_FALSE(ok);
    // The order in which errors arrive is not part of the check, so they are sorted before being
    // compared by index.
    std::sort(errors.begin(), errors.end());
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[0], "f.ttf: no system font NoSuchFont.ttf (run scripts/setup: fonts-nanum)");
    EXPECT_EQ(errors[1], "s.mp3: cannot start the MP3 encoder 'lame' (run scripts/setup)");
    EXPECT_EQ(errors[2], "v.mp3: cannot start the speech synthesizer 'espeak-ng' (run scripts/setup)");
    EXPECT_TRUE(std::filesystem::exists(dir.path() + "/pack/a.png"));
    for (const char* left : {"s.mp3.wav", "v.mp3.txt", "v.mp3.say.wav", "v.mp3.wav"})
        EXPECT_FALSE(std::filesystem::exists(dir.path() + "/pack/" + left)) << "temporary file left behind: " << left;
}

}  // namespace
