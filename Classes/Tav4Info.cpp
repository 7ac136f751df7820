/*
 * Builds an autoreleased holder of a name and two positions, or returns null when the node's init
 * fails.
 */
#include "Tav4Info.h"

using namespace engine;

Tav4Info* Tav4Info::create(const std::string& name, const Vec2& pose1, const Vec2& pose2) {
    auto* info = new Tav4Info();
    if (!info->init()) {
        delete info;
        return nullptr;
    }
    info->name = name;
    info->positions = {pose1, pose2};
    info->autorelease();
    return info;
}

Tav4Info::~Tav4Info() = default;
