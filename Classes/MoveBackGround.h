#pragma once
// An endlessly scrolling strip: two copies of one picture side by side, moved by one
// picture width and snapped back, forever.
#include <string>

#include "core/Node.h"

class MoveBackGround : public engine::Node {
public:
    // direction true scrolls left, false right; duration is seconds per picture width.
    static MoveBackGround* create(const std::string& imagePath, bool direction, float duration);
    bool initWithPath(const std::string& imagePath, bool direction, float duration);
    // Puts the strip back at its start.
    void bgChange(engine::Node* node);

private:
    bool direction_ = true;
};
