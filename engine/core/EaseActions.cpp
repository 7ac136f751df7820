/*
 * Easing curves and the actions that apply them. Each curve remaps a progress value t from 0..1
 * and passes its result through pinned(), so the ends are exact. An ActionEase wraps one interval
 * action, takes over its duration and forwards start and stop to it. On every update it bends t
 * with ease() before handing it on. The two macros at the end generate create, clone and ease for
 * each concrete class, tying it to one curve.
 */
#include "core/EaseActions.h"

#include <cmath>

namespace engine {

namespace easing {

namespace {
constexpr float kPi = 3.14159265358979323846f;
constexpr float kBackOvershoot = 1.70158f;

// Pins the ends so an eased action lands exactly on its target values.
float pinned(float t, float value) {
    if (t <= 0.f) return 0.f;
    if (t >= 1.f) return 1.f;
    return value;
}
}  // namespace

// Dips below 0 before rising: t = 0.5 gives 0.25 * (1.35079 - 1.70158), about -0.088.
float backIn(float t) { return pinned(t, t * t * ((kBackOvershoot + 1.f) * t - kBackOvershoot)); }

float backOut(float t) {
    float u = t - 1.f;
    return pinned(t, u * u * ((kBackOvershoot + 1.f) * u + kBackOvershoot) + 1.f);
}

float backInOut(float t) {
    // Both halves give 0.5 at t = 0.5 whatever s is, so changing it alters the overshoot without
    // opening a gap in the middle.
    const float s = kBackOvershoot * 1.525f;
    float u = t * 2.f;
    if (u < 1.f) return pinned(t, (u * u * ((s + 1.f) * u - s)) / 2.f);
    u -= 2.f;
    return pinned(t, (u * u * ((s + 1.f) * u + s)) / 2.f + 1.f);
}

float elasticOut(float t, float period) {
    // A quarter-period shift puts the sine at -1 when t = 0, so the curve starts at 1 - 1 = 0. The
    // period is a divisor and must not be zero.
    float s = period / 4.f;
    return pinned(t, std::pow(2.f, -10.f * t) * std::sin((t - s) * kPi * 2.f / period) + 1.f);
}

float elasticIn(float t, float period) {
    float s = period / 4.f;
    float u = t - 1.f;
    return pinned(t, -std::pow(2.f, 10.f * u) * std::sin((u - s) * kPi * 2.f / period));
}

float elasticInOut(float t, float period) {
    float s = period / 4.f;
    float u = t * 2.f - 1.f;
    if (u < 0.f) return pinned(t, -0.5f * std::pow(2.f, 10.f * u) * std::sin((u - s) * kPi * 2.f / period));
    return pinned(t, std::pow(2.f, -10.f * u) * std::sin((u - s) * kPi * 2.f / period) * 0.5f + 1.f);
}

float exponentialIn(float t) { return pinned(t, std::pow(2.f, 10.f * (t - 1.f))); }
float exponentialOut(float t) { return pinned(t, 1.f - std::pow(2.f, -10.f * t)); }

float exponentialInOut(float t) {
    if (t < 0.5f) return pinned(t, 0.5f * std::pow(2.f, 10.f * (t * 2.f - 1.f)));
    return pinned(t, 0.5f * (2.f - std::pow(2.f, -10.f * (t * 2.f - 1.f))));
}

// Four parabolas of equal steepness. As 7.5625 is 2.75 squared, each arc touches 1 where the next
// begins. For t = 0.5 the second arc applies: u is about -0.045, giving 0.0156 + 0.75 = 0.7656.
float bounceOut(float t) {
    float v;
    if (t < 1.f / 2.75f) {
        v = 7.5625f * t * t;
    } else if (t < 2.f / 2.75f) {
        float u = t - 1.5f / 2.75f;
        v = 7.5625f * u * u + 0.75f;
    } else if (t < 2.5f / 2.75f) {
        float u = t - 2.25f / 2.75f;
        v = 7.5625f * u * u + 0.9375f;
    } else {
        float u = t - 2.625f / 2.75f;
        v = 7.5625f * u * u + 0.984375f;
    }
    return pinned(t, v);
}

float bounceIn(float t) { return pinned(t, 1.f - bounceOut(1.f - t)); }

float bounceInOut(float t) {
    if (t < 0.5f) return pinned(t, bounceIn(t * 2.f) * 0.5f);
    return pinned(t, bounceOut(t * 2.f - 1.f) * 0.5f + 0.5f);
}

float sineIn(float t) { return pinned(t, 1.f - std::cos(t * kPi / 2.f)); }
float sineOut(float t) { return pinned(t, std::sin(t * kPi / 2.f)); }
float sineInOut(float t) { return pinned(t, -0.5f * (std::cos(kPi * t) - 1.f)); }

float powerIn(float t, float rate) { return pinned(t, std::pow(t, rate)); }
// Inverse of powerIn for the same rate: with rate 2, 0.5 becomes about 0.707 here and 0.25 there.
float powerOut(float t, float rate) { return pinned(t, std::pow(t, 1.f / rate)); }

float powerInOut(float t, float rate) {
    float u = t * 2.f;
    if (u < 1.f) return pinned(t, 0.5f * std::pow(u, rate));
    return pinned(t, 1.f - 0.5f * std::pow(2.f - u, rate));
}

}  // namespace easing

ActionEase::~ActionEase() {
    // inner_ is null when create() deletes an ease that was refused a null action.
    if (inner_) inner_->release();
}

bool ActionEase::initWithAction(ActionInterval* action) {
    if (!action) return false;
    inner_ = action;
    // Held until the destructor, since the inner action is driven only through this wrapper.
    action->retain();
    return initWithDuration(action->getDuration());
}

const Action* ActionEase::steppedChild() const { return inner_; }

void ActionEase::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    inner_->startWithTarget(target);
}

void ActionEase::stop() {
    inner_->stop();
    ActionInterval::stop();
}

// The eased value can leave 0..1 with the back and elastic curves, so the inner action must accept
// progress slightly below 0 or above 1.
void ActionEase::update(float t) { inner_->update(ease(t)); }

// expr is pasted into the body of ease(), so it can use t and members. create() returns null for a
// null action, otherwise an autoreleased object the caller must retain to keep. clone() copies the
// inner action too, so the two eases never drive the same one.
#define ENGINE_DEFINE_EASE(Name, expr)                  \
    Name* Name::create(ActionInterval* action) {        \
        auto* a = new Name();                           \
        if (!a->initWithAction(action)) {               \
            delete a;                                   \
            return nullptr;                             \
        }                                               \
        a->autorelease();                               \
        return a;                                       \
    }                                                   \
    Name* Name::clone() const { return create(inner_->clone()); } \
    float Name::ease(float t) const { return expr; }

#define ENGINE_DEFINE_EASE_PARAM(Name, expr)                           \
    Name* Name::create(ActionInterval* action, float param) {          \
        auto* a = new Name();                                          \
        if (!a->initWithAction(action)) {                              \
            delete a;                                                  \
            return nullptr;                                            \
        }                                                              \
        a->param_ = param;                                             \
        a->autorelease();                                              \
        return a;                                                      \
    }                                                                  \
    Name* Name::clone() const { return create(inner_->clone(), param_); } \
    float Name::ease(float t) const { return expr; }

// param_ is the period for the elastic classes but the exponent for EaseIn, EaseOut and EaseInOut.
ENGINE_DEFINE_EASE(EaseBackIn, easing::backIn(t))
ENGINE_DEFINE_EASE(EaseBackOut, easing::backOut(t))
ENGINE_DEFINE_EASE(EaseBackInOut, easing::backInOut(t))
ENGINE_DEFINE_EASE_PARAM(EaseElasticIn, easing::elasticIn(t, param_))
ENGINE_DEFINE_EASE_PARAM(EaseElasticOut, easing::elasticOut(t, param_))
ENGINE_DEFINE_EASE_PARAM(EaseElasticInOut, easing::elasticInOut(t, param_))
ENGINE_DEFINE_EASE(EaseExponentialIn, easing::exponentialIn(t))
ENGINE_DEFINE_EASE(EaseExponentialOut, easing::exponentialOut(t))
ENGINE_DEFINE_EASE(EaseExponentialInOut, easing::exponentialInOut(t))
ENGINE_DEFINE_EASE(EaseBounceIn, easing::bounceIn(t))
ENGINE_DEFINE_EASE(EaseBounceOut, easing::bounceOut(t))
ENGINE_DEFINE_EASE(EaseBounceInOut, easing::bounceInOut(t))
ENGINE_DEFINE_EASE(EaseSineIn, easing::sineIn(t))
ENGINE_DEFINE_EASE(EaseSineOut, easing::sineOut(t))
ENGINE_DEFINE_EASE(EaseSineInOut, easing::sineInOut(t))
ENGINE_DEFINE_EASE_PARAM(EaseIn, easing::powerIn(t, param_))
ENGINE_DEFINE_EASE_PARAM(EaseOut, easing::powerOut(t, param_))
ENGINE_DEFINE_EASE_PARAM(EaseInOut, easing::powerInOut(t, param_))

}  // namespace engine
