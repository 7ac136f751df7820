#pragma once
// A digest of what the app is in after a frame: the running scene's node tree (types,
// tags, z, positions, visibility, opacity, running actions), the audio log and the
// settings. Two runs that did the same give the same digest, on any machine with the same
// build; positions are rounded so float noise below a hundredth of a point does not count.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <typeinfo>

#include "AppDriver.h"
#include "core/EngineCore.h"
#include "services/UserDefault.h"

namespace scenestate {

class Digest {
public:
    void add(const std::string& text) {
        for (unsigned char c : text) {
            hash_ ^= c;
            hash_ *= 1099511628211ull;
        }
        hash_ ^= 0xff;  // field separator
        hash_ *= 1099511628211ull;
    }
    void add(long long value) { add(std::to_string(value)); }
    uint64_t value() const { return hash_; }

private:
    uint64_t hash_ = 14695981039346656037ull;  // FNV-1a
};

inline long long hundredths(float v) { return std::llround(static_cast<double>(v) * 100.0); }

inline void addTree(Digest& d, const engine::Node* node, int depth) {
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
    for (const engine::Node* child : node->getChildren()) addTree(d, child, depth + 1);
}

// The digest after the last stepped frame.
inline uint64_t hashOf(const AppDriver& app) {
    Digest d;
    engine::Director* director = engine::Director::getInstance();
    if (const engine::Scene* scene = director->getRunningScene()) addTree(d, scene, 0);
    for (const auto& e : app.audioEvents()) {
        d.add(e.what);
        d.add(AppDriver::assetName(e.path));
        d.add(std::llround(e.time * 1000.0));
    }
    engine::UserDefault::getInstance()->forEachValue([&](const std::string& key, const std::string& text) {
        d.add(key);
        d.add(text);
    });
    return d.value();
}

inline std::string hex(uint64_t v) {
    char buf[20];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
    return buf;
}

}  // namespace scenestate
