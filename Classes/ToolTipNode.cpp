#include "ToolTipNode.h"

#include <vector>

#include "core/Director.h"
#include "media/Label.h"
#include "media/Scale9Sprite.h"

using namespace engine;

namespace {
const Color4B kPlain(54, 54, 54, 255);
const Color4B kGlow(200, 200, 200, 255);
constexpr float kPadding = 28.f;
constexpr float kBubbleHeight = 60.f;

bool isPlain(const Color4B& c) { return c.r == 54 && c.g == 54 && c.b == 54; }
}  // namespace

ToolTipNode* ToolTipNode::create() {
    auto* node = new ToolTipNode();
    node->init();
    // The bubble is placed in this node's own space from its lower-left corner; with the
    // default centre anchor the content size would shift it left and down on screen.
    node->setAnchorPoint(Vec2::ZERO);
    node->autorelease();
    return node;
}

void ToolTipNode::setString(const std::string& text) { setStrings(&text, &kPlain, 1); }

void ToolTipNode::setStrings(const std::string* texts, const Color4B* colours, int count) {
    removeAllChildren();
    std::vector<Label*> labels;
    float total = 0.f;
    for (int i = 0; i < count; ++i) {
        Label* label = Label::createWithTTF(texts[i], "myfont1.ttf", 24, Size::ZERO, TextHAlignment::CENTER);
        if (!label) continue;
        label->setTextColor(colours[i]);
        label->setAnchorPoint(Vec2(0.f, 0.5f));
        if (!isPlain(colours[i])) {
            label->enableOutline(kGlow, 2);
            label->enableShadow(kGlow, Size(0, -2), 1);
            label->setAdditionalKerning(-2);
        }
        total += label->getContentSize().width;
        labels.push_back(label);
    }
    float visibleHeight = Director::getInstance()->getVisibleSize().height;
    Scale9Sprite* bubble = Scale9Sprite::create("tooltip.png");
    Node* holder = bubble;
    if (!bubble) {
        // Without the bubble picture the runs still show, on an empty node of its size.
        holder = Node::create();
    }
    holder->setContentSize(Size(total + 2 * kPadding, kBubbleHeight));
    holder->setAnchorPoint(Vec2(0.f, 1.f));
    holder->setPosition(Vec2(kPadding, visibleHeight - kPadding));
    addChild(holder);
    float x = kPadding;
    for (Label* label : labels) {
        label->setPosition(Vec2(x, holder->getContentSize().height / 2));
        holder->addChild(label, 10);
        x += label->getContentSize().width;
    }
    setContentSize(holder->getContentSize());
}
