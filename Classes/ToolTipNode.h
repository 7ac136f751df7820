#pragma once
// A speech bubble holding one line of text runs, each in its own colour.
#include <string>

#include "core/Node.h"

class ToolTipNode : public engine::Node {
public:
    static ToolTipNode* create();
    // One run in the plain colour.
    void setString(const std::string& text);
    // Replaces the bubble; runs not in the plain colour are outlined and shadowed.
    void setStrings(const std::string* texts, const engine::Color4B* colours, int count);
};
