/*
 * Gates a sound in steps: admit compares the file's stamp with earlier failures and checks its
 * size, probe reads it, and judge applies the length limit. Refusals made in admit go through
 * remember, while the caller of judge must pass its failures on itself. The shared state is
 * failed_, keyed by kind and path, so a file refused as an effect can still play as music.
 */
#include "services/SoundBudget.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <vector>

#include "core/Log.h"

namespace engine {

SoundBudget::Stamp SoundBudget::stampOf(const std::string& path) {
    Stamp s;
    struct stat st;
    // A missing path or a folder gives the default stamp. Two such stamps are equal, so a missing
    // file stays refused until a regular file appears there.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return s;
    s.exists = true;
    s.size = static_cast<uint64_t>(st.st_size);
    s.inode = static_cast<uint64_t>(st.st_ino);
    s.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return s;
}

bool SoundBudget::admit(const std::string& path, AudioDevice::Kind kind) {
    Stamp now = stampOf(path);
    auto it = failed_.find({kind, path});
    if (it != failed_.end()) {
        if (it->second == now) return false;
        failed_.erase(it);  // written again since: worth another try
    }
    if (!now.exists) {
        remember(path, kind, "no such file");
        return false;
    }
    if (now.size > kMaxFileBytes) {
        char why[96];
        std::snprintf(why, sizeof why, "%.1f MB, more than a sound may have (%.0f MB)",
                      static_cast<double>(now.size) / (1 << 20), static_cast<double>(kMaxFileBytes >> 20));
        remember(path, kind, why);
        return false;
    }
    return true;
}

AudioFileInfo SoundBudget::probe(const std::string& path) { return probeAudioFile(path, kMaxFileBytes); }

AudioFileInfo SoundBudget::judge(AudioFileInfo info, AudioDevice::Kind kind) {
    // Music has no length limit here. An effect of exactly 120 s passes, one of 120.5 s does not.
    if (info.ok && kind == AudioDevice::Kind::Effect && info.seconds > kMaxEffectSeconds) {
        char why[96];
        std::snprintf(why, sizeof why, "an effect of %.0f s, longer than an effect may play (%.0f s)", info.seconds,
                      kMaxEffectSeconds);
        info.ok = false;
        info.error = why;
    }
    return info;
}

void SoundBudget::remember(const std::string& path, AudioDevice::Kind kind, const std::string& why) {
    failed_[{kind, path}] = stampOf(path);
    log("audio: %s is not played: %s", loggable(path).c_str(), why.c_str());
}

}  // namespace engine
