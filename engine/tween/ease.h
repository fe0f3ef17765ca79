#pragma once
// Easing curves: progress 0..1 in, eased progress out (0 at 0, 1 at 1; the
// back curves overshoot on the way, the bounce curves touch 0 or 1 between).
#include <cstdint>

#include "engine/core/fmath.h"
#include "engine/core/reflect.h"

namespace eng {

enum class Ease : uint8_t {
    Linear,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InExpo,
    OutExpo,
    InOutExpo,
    InBack,
    OutBack,
    InOutBack,
    InBounce,
    OutBounce,
    InOutBounce,
};

// How far the back curves swing past their ends (about 10 % at this value).
inline constexpr float kDefaultOvershoot = 1.70158f;

namespace detail {

inline float OutBounce(float t) {
    constexpr float n = 7.5625f;
    constexpr float d = 2.75f;
    if (t < 1 / d) return n * t * t;
    if (t < 2 / d) {
        t -= 1.5f / d;
        return n * t * t + 0.75f;
    }
    if (t < 2.5f / d) {
        t -= 2.25f / d;
        return n * t * t + 0.9375f;
    }
    t -= 2.625f / d;
    return n * t * t + 0.984375f;
}

}  // namespace detail

// `s` is the back curves' overshoot; the other curves ignore it. Inline
// because it runs once per tween per frame.
[[gnu::always_inline]] inline float EaseValue(Ease ease, float t, float s = kDefaultOvershoot) {
    switch (ease) {
        case Ease::Linear: return t;
        case Ease::InQuad: return t * t;
        case Ease::OutQuad: return t * (2 - t);
        case Ease::InOutQuad: {
            if (t < 0.5f) return 2 * t * t;
            const float u = 2 - 2 * t;
            return 1 - u * u / 2;
        }
        case Ease::InCubic: return t * t * t;
        case Ease::OutCubic: {
            const float u = 1 - t;
            return 1 - u * u * u;
        }
        case Ease::InOutCubic: {
            if (t < 0.5f) return 4 * t * t * t;
            const float u = 2 - 2 * t;
            return 1 - u * u * u / 2;
        }
        // The exponential curves only come near their ends, so the ends are
        // pinned: a tween must land exactly on its target.
        case Ease::InExpo: return t <= 0 ? 0 : Exp2(10 * t - 10);
        case Ease::OutExpo: return t >= 1 ? 1 : 1 - Exp2(-10 * t);
        case Ease::InOutExpo:
            if (t <= 0) return 0;
            if (t >= 1) return 1;
            return t < 0.5f ? Exp2(20 * t - 10) / 2 : (2 - Exp2(10 - 20 * t)) / 2;
        case Ease::InBack: return t * t * ((s + 1) * t - s);
        case Ease::OutBack: {
            const float u = t - 1;
            return 1 + u * u * ((s + 1) * u + s);
        }
        case Ease::InOutBack: {
            const float k = s * 1.525f;
            if (t < 0.5f) {
                const float u = 2 * t;
                return u * u * ((k + 1) * u - k) / 2;
            }
            const float u = 2 * t - 2;
            return (u * u * ((k + 1) * u + k) + 2) / 2;
        }
        case Ease::InBounce: return 1 - detail::OutBounce(1 - t);
        case Ease::OutBounce: return detail::OutBounce(t);
        case Ease::InOutBounce:
            return t < 0.5f ? (1 - detail::OutBounce(1 - 2 * t)) / 2 : (1 + detail::OutBounce(2 * t - 1)) / 2;
    }
    return t;
}

}  // namespace eng

// The names the designers see ("OutCubic").
ENG_ENUM(eng::Ease, Linear, InQuad, OutQuad, InOutQuad, InCubic, OutCubic, InOutCubic, InExpo, OutExpo, InOutExpo,
         InBack, OutBack, InOutBack, InBounce, OutBounce, InOutBounce)
