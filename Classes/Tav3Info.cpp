/*
 * Builds an autoreleased holder of a name and a position; retain it to keep it.
 */
#include "Tav3Info.h"

Tav3Info* Tav3Info::create(const std::string& name, const engine::Vec2& position) {
    auto* info = new Tav3Info();
    info->init();
    info->name = name;
    info->position = position;
    info->autorelease();
    return info;
}

Tav3Info::~Tav3Info() = default;
