/*
 * Shows two consent rows and an accept button, and moves to the main scene after both rows are
 * ticked and accept is pressed. create() runs init, setUi and setMenu in that order, since the
 * pictures depend on the language and the buttons hang on the box that setUi makes. Taps arrive in
 * menuButtonCallbacks, which picks the action by the sender's tag. The ticks have no flags of
 * their own: the visibility of the two highlight pictures is the state, and isCheckEnable reads it
 * to switch the accept button.
 */
#include "PrivacyPopupScene.h"

#include "MainScene.h"
#include "PolicySite.h"
#include "PopupFrame.h"
#include "Util.h"
#include "core/EngineCore.h"
#include "media/Label.h"
#include "media/Sprite.h"
#include "services/UserDefault.h"

using namespace engine;

namespace {
const std::string kDir = "common/img/popup/privacy/";
const char* kFont = "common/font/lanuki.ttf";
const Color4B kTextColour(73, 42, 21, 255);

// Tags both find children again and tell senders apart. clickTermBox reaches a row's tick as its
// highlight minus 5, so 9 gives 4 and 10 gives 5; renumbering one without the other breaks the
// pairing.
enum Tag {
    kTagPopup = 1,
    kTagRow1Area = 2,
    kTagRow2Area = 3,
    kTagRow1Tick = 4,
    kTagRow2Tick = 5,
    kTagRow1View = 6,
    kTagRow2View = 7,
    kTagAccept = 8,
    kTagRow1Highlight = 9,
    kTagRow2Highlight = 10,
};

Label* text(const std::string& s, float size) {
    Label* label = Label::createWithTTF(s, kFont, size);
    if (label) label->setTextColor(kTextColour);
    return label;
}

Sprite* image(const std::string& name) { return Sprite::create(kDir + name); }

// Skips a null parent or child, so a picture or label that could not be created leaves a gap while
// the rest is still laid out.
void place(Node* parent, Node* child, const Vec2& at, const Vec2& anchor, int z, int tag = -1, bool shown = true) {
    if (!parent || !child) return;
    child->setPosition(at);
    child->setAnchorPoint(anchor);
    child->setVisible(shown);
    parent->addChild(child, z, tag);
}
}  // namespace

Scene* PrivacyPopupScene::createScene() {
    Scene* scene = Scene::create();
    if (PrivacyPopupScene* layer = PrivacyPopupScene::create()) scene->addChild(layer);
    return scene;
}

PrivacyPopupScene* PrivacyPopupScene::create() {
    auto* layer = new PrivacyPopupScene();
    if (!layer->init()) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    layer->setUi();
    layer->setMenu();
    return layer;
}

bool PrivacyPopupScene::init() {
    if (!Layer::init()) return false;
    // A missing key reads as -1 and so selects English.
    korean_ = UserDefault::getInstance()->getIntegerForKey(SettingsKey::kIsKorean, -1) == 1;
    return true;
}

Node* PrivacyPopupScene::popup() const { return getChildByTag(kTagPopup); }

MenuItemSprite* PrivacyPopupScene::acceptButton() const {
    return menu ? dynamic_cast<MenuItemSprite*>(menu->getChildByTag(kTagAccept)) : nullptr;
}

void PrivacyPopupScene::setUi() {
    Size win = Director::getInstance()->getVisibleSize();
    Vec2 centre(win.width / 2, win.height / 2);
    const Vec2 middle(0.5f, 0.5f), middleLeft(0.f, 0.5f);
    place(this, image("background.jpg"), centre, middle, 0);
    Node* box = image(korean_ ? "popup.png" : "popup_en.png");
    if (!box) box = Node::create();  // keep the layout even without the picture
    place(this, box, centre, middle, 1, kTagPopup);
    // The positions below are in the box's own space, with heights counted down from its top edge.
    float W = box->getContentSize().width, H = box->getContentSize().height;

    place(box, text(korean_ ? "서비스 약관 / 개인정보 보호 정책" : "Term of Service / Privacy Policy", 31),
          Vec2(W / 2, H - 65), middle, 3);
    const std::string select = korean_ ? "form_select.png" : "form_select_en.png";
    const std::string form = korean_ ? "form.png" : "form_en.png";
    place(box, image(select), Vec2(W / 2, H - 165), middle, 0, kTagRow1Highlight, false);
    place(box, image(select), Vec2(W / 2, H - 253), middle, 0, kTagRow2Highlight, false);
    place(box, text(korean_ ? "서비스 이용 약관 동의 (필수)" : "I've read and accept the terms of Service (Rquired)", 20),
          Vec2(126, H - 165), middleLeft, 3);
    place(box, text(korean_ ? "개인정보 수집 및 이용 동의 (필수)" : "I've read and Accept the Privacy Policy (Required)", 20),
          Vec2(126, H - 253), middleLeft, 3);
    place(box, image(form), Vec2(W / 2, H - 165), middle, 0);
    place(box, image(form), Vec2(W / 2, H - 253), middle, 0);
    // The plain check picture stays visible; its ticked twin on the same spot starts hidden and is
    // toggled over it.
    place(box, image("check.png"), Vec2(98, H - 165), middle, 3);
    place(box, image("check_select.png"), Vec2(98, H - 165), middle, 3, kTagRow1Tick, false);
    place(box, image("check.png"), Vec2(98, H - 253), middle, 3);
    place(box, image("check_select.png"), Vec2(98, H - 253), middle, 3, kTagRow2Tick, false);
}

void PrivacyPopupScene::setMenu() {
    Node* box = popup();
    float W = box->getContentSize().width, H = box->getContentSize().height;
    auto onClick = [this](Ref* sender) { menuButtonCallbacks(sender); };
    menu = Menu::create();
    place(box, menu, Vec2(0, 0), Vec2(0, 0), 2);

    for (int row = 0; row < 2; ++row) {
        // Each tap area spans x 76 to 576 and reaches 35 above and below its row's centre line.
        // The rows lie 88 apart, so the two areas, 70 high, leave 18 between them.
        MenuItem* area = MenuItem::create(Size(500, 70), onClick);
        place(menu, area, Vec2(76, H - (row == 0 ? 165 : 253)), Vec2(0.f, 0.5f), 0, row == 0 ? kTagRow1Area : kTagRow2Area);
        Label* view = text(korean_ ? "읽기" : "View", 21);
        if (view) {
            MenuItemLabel* read = MenuItemLabel::create(view, onClick);
            place(menu, read, Vec2(korean_ ? 664 : 720, H - (row == 0 ? 165 : 254)), Vec2(0.5f, 0.5f), 0,
                  row == 0 ? kTagRow1View : kTagRow2View);
        }
    }

    MenuItemSprite* accept = MenuItemSprite::create(image("button_off.png"), image("button_on.png"), onClick);
    place(menu, accept, Vec2(W / 2, H - 351), Vec2(0.5f, 0.5f), 0, kTagAccept);
    Label* caption = text(korean_ ? "확인" : "Accept", 27);
    // The caption hangs on the button and not on its images, so it stays when setAcceptImages
    // replaces them.
    place(accept, caption, Vec2(accept->getContentSize().width / 2, accept->getContentSize().height / 2),
          Vec2(0.5f, 0.5f), 3);
    accept->setEnabled(false);
}

void PrivacyPopupScene::menuButtonCallbacks(Ref* sender) {
    PopupFrame::playClick();
    auto* node = dynamic_cast<Node*>(sender);
    if (!node) return;
    switch (node->getTag()) {
        case kTagRow1Area: clickTermBox(kTagRow1Highlight); break;
        case kTagRow2Area: clickTermBox(kTagRow2Highlight); break;
        case kTagRow1View: clickViewBox(kTagRow1View); break;
        case kTagRow2View: clickViewBox(kTagRow2View); break;
        case kTagAccept: clickAcceptButton(); break;
        default: break;
    }
}

void PrivacyPopupScene::clickTermBox(int tag) {
    Node* box = popup();
    // Highlight and tick flip together, which lets the highlight alone stand for the row's state.
    for (int t : {tag, tag - 5})
        if (Node* n = box->getChildByTag(t)) n->setVisible(!n->isVisible());
    bool both = isCheckEnable();
    if (MenuItemSprite* accept = acceptButton()) {
        accept->setEnabled(both);
        setAcceptImages(both);
    }
}

void PrivacyPopupScene::setAcceptImages(bool bothTicked) {
    MenuItemSprite* accept = acceptButton();
    if (!accept) return;
    // The selected image is the opposite picture of the normal one, so that a press shows as a
    // change.
    accept->setNormalImage(image(bothTicked ? "button_on.png" : "button_off.png"));
    accept->setSelectedImage(image(bothTicked ? "button_off.png" : "button_on.png"));
}

bool PrivacyPopupScene::isCheckEnable() {
    Node* box = popup();
    Node* a = box->getChildByTag(kTagRow1Highlight);
    Node* b = box->getChildByTag(kTagRow2Highlight);
    return a && b && a->isVisible() && b->isVisible();
}

void PrivacyPopupScene::clickViewBox(int tag) {
    std::string lang = korean_ ? "kr" : "en";
    std::string doc = tag == kTagRow1View ? "service" : "privacy";
    // Row 1 in Korean gives "/policy/kr/service/" after the site address, row 2 in English
    // "/policy/en/privacy/".
    Util::openNativeWebView(PolicySite::address() + "/policy/" + lang + "/" + doc + "/");
}

void PrivacyPopupScene::clickAcceptButton() {
    // Disabled first so that a quick second tap does not start another fade and scene change.
    if (MenuItemSprite* accept = acceptButton()) accept->setEnabled(false);
    UserDefault::getInstance()->setBoolForKey(SettingsKey::kIsCheckPrivacy, true);
    // Written out before the fade starts, so the consent is kept if the app is closed during it.
    UserDefault::getInstance()->flush();
    LayerColor* fade = LayerColor::create(Color4B(0, 0, 0, 0), 1280, 720);
    fade->setPosition(Vec2(0, 0));
    addChild(fade, 100);
    fade->runAction(Sequence::create(FadeIn::create(1.5f), RemoveSelf::create()));
    // Waits the same 1.5 seconds as the fade, so the scene changes once the screen is black. It
    // runs on this layer because the fade removes itself at that moment.
    runAction(Sequence::create(DelayTime::create(1.5f), CallFunc::create([] {
        if (Scene* next = MainScene::createScene()) Director::getInstance()->replaceScene(next);
    })));
}
