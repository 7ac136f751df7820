#pragma once
// One character of the shadow game: its key and where it stands in each of its two poses.
// Only holds data; never added to the scene graph.
#include <array>
#include <string>

#include "core/Node.h"

class Tav4Info : public engine::Node {
public:
    static Tav4Info* create(const std::string& name, const engine::Vec2& pose1, const engine::Vec2& pose2);
    ~Tav4Info() override;

    std::string name;
    std::array<engine::Vec2, 2> positions;

    // Where the character stands in pose 1 or 2.
    const engine::Vec2& positionOf(int pose) const { return positions[pose == 2 ? 1 : 0]; }

private:
    Tav4Info() = default;
};
