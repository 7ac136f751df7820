#pragma once
// One friend who may hide behind a picture in game 3: a key naming its files and frames,
// and where its animation and still picture stand. Only holds data; never drawn.
#include <string>

#include "core/Node.h"

class Tav3Info : public engine::Node {
public:
    // Autoreleased.
    static Tav3Info* create(const std::string& name, const engine::Vec2& position);
    ~Tav3Info() override;

    std::string name;
    engine::Vec2 position;

private:
    Tav3Info() = default;
};
