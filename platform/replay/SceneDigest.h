#pragma once
// A digest of what the app is in after a frame: the running scene's node tree (types,
// tags, z, positions, visibility, opacity, running actions), what it has playing and the
// settings. Two runs
// that did the same give the same digest, on any machine with the same build; positions
// are rounded so float noise below a hundredth of a point does not count.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <typeinfo>
#include <vector>

#include "core/EngineCore.h"
#include "services/EffectAudioEngine.h"
#include "services/MusicChannel.h"
#include "services/UserDefault.h"

namespace scenestate {

class Digest {
public:
    void add(const char* text, size_t size) {
        for (size_t i = 0; i < size; ++i) {
            hash_ ^= static_cast<unsigned char>(text[i]);
            hash_ *= 1099511628211ull;
        }
        hash_ ^= 0xff;  // field separator
        hash_ *= 1099511628211ull;
    }
    void add(const std::string& text) { add(text.data(), text.size()); }
    void add(const char* text) { add(text, std::char_traits<char>::length(text)); }
    // Hashed as its decimal text, without building a string.
    void add(long long value) {
        char buf[24];
        const auto r = std::to_chars(buf, buf + sizeof buf, value);
        add(buf, static_cast<size_t>(r.ptr - buf));
    }
    uint64_t value() const { return hash_; }

private:
    uint64_t hash_ = 14695981039346656037ull;  // FNV-1a
};

inline long long hundredths(float v) { return std::llround(static_cast<double>(v) * 100.0); }

// `drawOrder`: children as drawing sorts them (z, then arrival), whether or not a frame
// was drawn yet; otherwise as they are kept now.
inline void addTree(Digest& d, const engine::Node* node, int depth, bool drawOrder = false) {
    d.add(depth);
    d.add(typeid(*node).name());
    d.add(node->getTag());
    d.add(node->getLocalZOrder());
    d.add(hundredths(node->getPositionX()));
    d.add(hundredths(node->getPositionY()));
    d.add(hundredths(node->getScaleX()));
    d.add(hundredths(node->getScaleY()));
    d.add(hundredths(node->getRotation()));
    d.add(node->isVisible() ? 1 : 0);
    d.add(node->getOpacity());
    d.add(static_cast<long long>(node->getNumberOfRunningActions()));
    if (!drawOrder) {
        for (const engine::Node* child : node->getChildren()) addTree(d, child, depth + 1);
        return;
    }
    std::vector<const engine::Node*> children(node->getChildren().begin(), node->getChildren().end());
    std::sort(children.begin(), children.end(), [](const engine::Node* a, const engine::Node* b) {
        if (a->getLocalZOrder() != b->getLocalZOrder()) return a->getLocalZOrder() < b->getLocalZOrder();
        return a->getOrderOfArrival() < b->getOrderOfArrival();
    });
    for (const engine::Node* child : children) addTree(d, child, depth + 1, true);
}

inline void addSettings(Digest& d) {
    engine::UserDefault::getInstance()->forEachValue([&](const std::string& key, const std::string& text) {
        d.add(key);
        d.add(text);
    });
}

// What the app has playing, as its two audio facilities keep it (not the device's own log,
// which differs from device to device): the effects sounding, the music and its volume.
inline void addSound(Digest& d) {
    const engine::EffectAudioEngine* effects = engine::EffectAudioEngine::peekInstance();
    d.add(static_cast<long long>(effects ? effects->getActiveCount() : 0));
    const engine::MusicChannel* music = engine::MusicChannel::peekInstance();
    d.add(music && music->isBackgroundMusicPlaying() ? 1 : 0);
    d.add(music ? hundredths(music->getBackgroundMusicVolume()) : 0);
}

// The running scene, what plays and the settings: what a session journal checks at its
// checkpoints.
inline uint64_t sessionHash() {
    Digest d;
    // A host that draws every frame keeps children sorted; the headless one only as touches
    // need: the order drawing gives is the one both share.
    if (const engine::Scene* scene = engine::Director::getInstance()->getRunningScene()) addTree(d, scene, 0, true);
    addSound(d);
    addSettings(d);
    return d.value();
}

inline std::string hex(uint64_t v) {
    char buf[20];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
    return buf;
}

}  // namespace scenestate
