#pragma once
// Easings: reshape the time of an inner interval action. Every curve ends exactly at 1.
#include "core/Action.h"

namespace engine {

namespace easing {
float backIn(float t);
float backOut(float t);
float backInOut(float t);
float elasticIn(float t, float period);
float elasticOut(float t, float period);
float elasticInOut(float t, float period);
float exponentialIn(float t);
float exponentialOut(float t);
float exponentialInOut(float t);
float bounceIn(float t);
float bounceOut(float t);
float bounceInOut(float t);
float sineIn(float t);
float sineOut(float t);
float sineInOut(float t);
float powerIn(float t, float rate);
float powerOut(float t, float rate);
float powerInOut(float t, float rate);
}  // namespace easing

class ActionEase : public ActionInterval {
public:
    ~ActionEase() override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    ActionInterval* getInnerAction() const { return inner_; }
    const Action* steppedChild() const override;

protected:
    bool initWithAction(ActionInterval* action);
    // Const, so the value should depend on t and the parameter, not on progress kept from earlier
    // calls.
    virtual float ease(float t) const = 0;
    ActionInterval* inner_ = nullptr;
};

// clone() narrows its return type to the concrete class, which spares callers a cast.
#define ENGINE_DECLARE_EASE(Name)                      \
    class Name : public ActionEase {                   \
    public:                                            \
        static Name* create(ActionInterval* action);   \
        Name* clone() const override;                  \
                                                       \
    protected:                                         \
        float ease(float t) const override;            \
    };

// Default feeds both the create argument and the initial param_, so the two cannot drift apart.
// Param names only the argument; the field is param_ in each generated class.
#define ENGINE_DECLARE_EASE_PARAM(Name, Param, Default)                  \
    class Name : public ActionEase {                                     \
    public:                                                              \
        static Name* create(ActionInterval* action, float Param = Default); \
        Name* clone() const override;                                    \
                                                                         \
    protected:                                                           \
        float ease(float t) const override;                              \
        float param_ = Default;                                          \
    };

ENGINE_DECLARE_EASE(EaseBackIn)
ENGINE_DECLARE_EASE(EaseBackOut)
ENGINE_DECLARE_EASE(EaseBackInOut)
ENGINE_DECLARE_EASE_PARAM(EaseElasticIn, period, 0.3f)
ENGINE_DECLARE_EASE_PARAM(EaseElasticOut, period, 0.3f)
ENGINE_DECLARE_EASE_PARAM(EaseElasticInOut, period, 0.3f)
ENGINE_DECLARE_EASE(EaseExponentialIn)
ENGINE_DECLARE_EASE(EaseExponentialOut)
ENGINE_DECLARE_EASE(EaseExponentialInOut)
ENGINE_DECLARE_EASE(EaseBounceIn)
ENGINE_DECLARE_EASE(EaseBounceOut)
ENGINE_DECLARE_EASE(EaseBounceInOut)
ENGINE_DECLARE_EASE(EaseSineIn)
ENGINE_DECLARE_EASE(EaseSineOut)
ENGINE_DECLARE_EASE(EaseSineInOut)
ENGINE_DECLARE_EASE_PARAM(EaseIn, rate, 2.f)
ENGINE_DECLARE_EASE_PARAM(EaseOut, rate, 2.f)
ENGINE_DECLARE_EASE_PARAM(EaseInOut, rate, 2.f)

#undef ENGINE_DECLARE_EASE
#undef ENGINE_DECLARE_EASE_PARAM

}  // namespace engine
