/*
 * Works out a sound's playing time from its headers, without decoding. probeAudioFile reads the
 * whole file into memory and hands it to probeAudioData, which picks a prober by the leading
 * bytes, not by the file name. A prober returns either ok with format and seconds, or an error
 * text made by fail. The MP3 path relies on parseMpegHeader to find and measure frames.
 */
#include "services/AudioFile.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

namespace engine {

namespace {

// The top byte is widened before its shift: as an int, a value of 128 or more shifted by 24 would
// not fit.
uint32_t le32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint16_t le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t be32(const unsigned char* p) { return (uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }
uint64_t le64(const unsigned char* p) { return le32(p) | (uint64_t(le32(p + 4)) << 32); }

AudioFileInfo fail(const char* format, const char* why) {
    AudioFileInfo info;
    info.format = format;
    info.error = why;
    return info;
}

// Chunks start at byte 12, after the RIFF header, and each has 8 bytes of id and size. The fmt
// chunk must come before data, as its byte rate turns bytes into time: 88200 bytes at 176400 a
// second give 0.5 s.
AudioFileInfo probeWav(const unsigned char* d, size_t n) {
    uint32_t byteRate = 0;
    size_t pos = 12;
    while (pos + 8 <= n) {
        uint32_t size = le32(d + pos + 4);
        const unsigned char* body = d + pos + 8;
        size_t avail = n - pos - 8;
        if (!std::memcmp(d + pos, "fmt ", 4)) {
            if (size < 16 || avail < 16) return fail("wav", "fmt chunk too short");
            uint16_t channels = le16(body + 2);
            uint32_t rate = le32(body + 4);
            byteRate = le32(body + 8);
            if (channels == 0 || rate == 0 || byteRate == 0) return fail("wav", "fmt chunk has zero rate");
        } else if (!std::memcmp(d + pos, "data", 4)) {
            if (byteRate == 0) return fail("wav", "data before fmt");
            // A streamed or cut file may claim more than it holds: count what is there.
            size_t bytes = size < avail ? size : avail;
            AudioFileInfo info;
            info.ok = true;
            info.format = "wav";
            info.seconds = static_cast<double>(bytes) / byteRate;
            return info;
        }
        // Chunk bodies are padded to an even length, so a size of 5 moves on by 14.
        pos += 8 + static_cast<size_t>(size) + (size & 1);
    }
    return fail("wav", "no data chunk");
}

struct MpegFrame {
    int version = 0;  // 1: MPEG-1, 2: MPEG-2, 25: MPEG-2.5
    int layer = 0;
    int sampleRate = 0;
    int samples = 0;
    // In bytes, with the 4-byte header counted in.
    size_t length = 0;
    bool mono = false;
};

// Needs 4 readable bytes at p. Reserved field values are refused, and so is bitrate index 0, which
// gives no rate to compute a length from. FF FB 90 00 reads as MPEG-1 layer 3, 128 kbit/s, 44100
// Hz: 1152 samples in 144 * 128000 / 44100 = 417 bytes.
bool parseMpegHeader(const unsigned char* p, MpegFrame& f) {
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return false;
    int versionBits = (p[1] >> 3) & 3;
    int layerBits = (p[1] >> 1) & 3;
    int bitrateIndex = p[2] >> 4;
    int rateIndex = (p[2] >> 2) & 3;
    int padding = (p[2] >> 1) & 1;
    if (versionBits == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return false;
    static const int kBitrates[2][3][15] = {
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
        {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
    static const int kRates[3] = {44100, 48000, 32000};
    f.version = versionBits == 3 ? 1 : versionBits == 2 ? 2 : 25;
    f.layer = 4 - layerBits;
    bool v1 = f.version == 1;
    int bitrate = kBitrates[v1 ? 0 : 1][f.layer - 1][bitrateIndex] * 1000;
    f.sampleRate = kRates[rateIndex] / (v1 ? 1 : f.version == 2 ? 2 : 4);
    f.samples = f.layer == 1 ? 384 : (f.layer == 3 && !v1) ? 576 : 1152;
    // Layer 1 counts in units of 4 bytes, so its padding bit adds 4 bytes, not 1.
    if (f.layer == 1)
        f.length = static_cast<size_t>((12 * bitrate / f.sampleRate + padding) * 4);
    else
        f.length = static_cast<size_t>(f.samples / 8 * bitrate / f.sampleRate + padding);
    f.mono = (p[3] >> 6) == 3;
    return f.length >= 4;
}

AudioFileInfo probeMp3(const unsigned char* d, size_t n) {
    size_t pos = 0;
    // ID3v2 tag in front: 10-byte header, syncsafe size, optional footer.
    if (n >= 10 && !std::memcmp(d, "ID3", 3)) {
        // Seven bits count in each byte: 00 00 02 01 is 2 * 128 + 1 = 257, so the search starts at
        // 267, or at 277 with a footer.
        size_t size = (size_t(d[6] & 0x7F) << 21) | (size_t(d[7] & 0x7F) << 14) | (size_t(d[8] & 0x7F) << 7) |
                      size_t(d[9] & 0x7F);
        pos = 10 + size + ((d[5] & 0x10) ? 10 : 0);
    }
    // The first frame is the first header whose successor is also a header (or the end).
    MpegFrame first;
    for (; pos + 4 <= n; ++pos) {
        if (!parseMpegHeader(d + pos, first)) continue;
        size_t next = pos + first.length;
        MpegFrame second;
        // Near the end there is no room to look at a successor, so the header is accepted alone.
        if (next + 4 > n || parseMpegHeader(d + next, second)) break;
    }
    if (pos + 4 > n) return fail("mp3", "no MPEG audio frame found");

    // A Xing/Info frame carries the frame count and, from LAME, the encoder delay and padding.
    size_t sideInfo = first.version == 1 ? (first.mono ? 17 : 32) : (first.mono ? 9 : 17);
    size_t tag = pos + 4 + sideInfo;
    if (first.layer == 3 && tag + 8 <= n && tag + 8 <= pos + first.length &&
        (!std::memcmp(d + tag, "Xing", 4) || !std::memcmp(d + tag, "Info", 4))) {
        uint32_t flags = be32(d + tag + 4);
        size_t p = tag + 8;
        // Fields are present by flag, in this order: frame count, byte count, 100-byte seek table,
        // quality. Without a frame count the tag is no use here and the frames are walked instead.
        if ((flags & 1) && p + 4 <= n) {
            uint64_t frames = be32(d + p);
            p += 4;
            if (flags & 2) p += 4;
            if (flags & 4) p += 100;
            if (flags & 8) p += 4;
            int64_t samples = static_cast<int64_t>(frames) * first.samples;
            if (p + 24 <= n && !std::memcmp(d + p, "LAME", 4)) {
                // Two 12-bit numbers in three bytes: 24 03 A8 is a delay of 576 and a padding of
                // 936, so 100 frames of 1152 samples leave 113688. The trim is skipped if it would
                // use up all the samples.
                const unsigned char* g = d + p + 21;
                int delay = (g[0] << 4) | (g[1] >> 4);
                int padding = ((g[1] & 0x0F) << 8) | g[2];
                if (delay + padding < samples) samples -= delay + padding;
            }
            AudioFileInfo info;
            info.ok = true;
            info.format = "mp3";
            info.seconds = static_cast<double>(samples) / first.sampleRate;
            return info;
        }
    }

    // No usable tag: walk the frames.
    int64_t samples = 0;
    MpegFrame f;
    // Stops at the first bytes that are no frame header, such as a tag at the end. A good parse
    // gives a length of at least 4, so pos moves forward each time.
    while (pos + 4 <= n && parseMpegHeader(d + pos, f)) {
        if (pos + f.length > n) break;  // a cut-off last frame does not play
        samples += f.samples;
        pos += f.length;
    }
    if (samples == 0) return fail("mp3", "no complete MPEG audio frame");
    AudioFileInfo info;
    info.ok = true;
    info.format = "mp3";
    info.seconds = static_cast<double>(samples) / first.sampleRate;
    return info;
}

AudioFileInfo probeOgg(const unsigned char* d, size_t n) {
    // The first page holds the codec's identification header.
    if (n < 28) return fail("ogg", "too short");
    // Byte 26 counts the segment table's entries; the packet starts right after that table, at 28
    // for a single entry.
    size_t segments = d[26];
    size_t packet = 27 + segments;
    if (packet + 16 > n) return fail("ogg", "first page cut off");
    uint32_t rate = 0;
    int64_t preSkip = 0;
    if (!std::memcmp(d + packet, "\x01vorbis", 7) && packet + 16 <= n) {
        rate = le32(d + packet + 12);
    } else if (!std::memcmp(d + packet, "OpusHead", 8) && packet + 12 <= n) {
        rate = 48000;  // Opus granules always count 48 kHz samples
        preSkip = le16(d + packet + 10);
    } else {
        return fail("ogg", "not Vorbis or Opus");
    }
    if (rate == 0) return fail("ogg", "zero sample rate");
    // The last page's granule position is the stream's length in samples.
    for (size_t i = n >= 27 ? n - 27 : 0;; --i) {
        if (!std::memcmp(d + i, "OggS", 4)) {
            int64_t granule = static_cast<int64_t>(le64(d + i + 6));
            // Zero and negative positions are passed over and the search goes on to an earlier
            // page. For Opus, 96312 with a pre-skip of 312 gives 96000 / 48000 = 2 s.
            if (granule > 0) {
                AudioFileInfo info;
                info.ok = true;
                info.format = "ogg";
                info.seconds = static_cast<double>(granule - preSkip) / rate;
                if (info.seconds < 0) info.seconds = 0;
                return info;
            }
        }
        // i is unsigned: the loop has to leave before --i would wrap past zero.
        if (i == 0) break;
    }
    return fail("ogg", "no page with a granule position");
}

}  // namespace

AudioFileInfo probeAudioData(const unsigned char* data, size_t size) {
    if (size >= 12 && !std::memcmp(data, "RIFF", 4) && !std::memcmp(data + 8, "WAVE", 4)) return probeWav(data, size);
    if (size >= 4 && !std::memcmp(data, "OggS", 4)) return probeOgg(data, size);
    if (size >= 3 && (!std::memcmp(data, "ID3", 3) || (data[0] == 0xFF && (data[1] & 0xE0) == 0xE0)))
        return probeMp3(data, size);
    return fail("", "unknown sound format");
}

// Opens at the end so that tellg gives the size, which is checked against maxBytes before memory
// is taken. An empty file passes the read and fails as an unknown format.
AudioFileInfo probeAudioFile(const std::string& path, uint64_t maxBytes) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
    if (size < 0) return fail("", "file not found or unreadable");
    if (static_cast<uint64_t>(size) > maxBytes) return fail("", "larger than a sound may be");
    std::vector<unsigned char> data(static_cast<size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(data.data()), size)) return fail("", "read error");
    return probeAudioData(data.data(), data.size());
}

}  // namespace engine
