/*
 * Stateless float, vector and colour maths: smoothing settles through the closeness test, the arc
 * adds a parabola that is zero at both ends, and the red-to-green blend goes through a hue
 * conversion.
 */
#include "game/toolkit/KovraUtilities.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/fmath.h"

namespace game {

const Vec3 KovraUtilities::redHSV{0.0f, 1.0f, 1.0f};
const Vec3 KovraUtilities::greenHSV{1.0f / 3.0f, 1.0f, 1.0f};

bool KovraUtilities::Approximately(float a, float b) {
    const float eps = std::numeric_limits<float>::denorm_min();
    // The denormal term lets 0 equal 0, where the relative tolerance is zero and the strict
    // comparison would fail.
    return std::fabs(b - a) < std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), eps * 8.0f);
}

float KovraUtilities::Decay(float from, float to, float lambda, float dt) {
    if (Approximately(from, to)) return to;
    // With lambda 2 and dt 0.5, k is about 0.63, so 0 heading for 10 moves to 6.3. The clamp stops
    // a negative dt from moving the value away.
    const float k = std::clamp(1.0f - eng::Exp(-lambda * dt), 0.0f, 1.0f);
    return from + (to - from) * k;
}

Vec3 KovraUtilities::Decay(const Vec3& from, const Vec3& to, float lambda, float dt) {
    return {Decay(from.x, to.x, lambda, dt), Decay(from.y, to.y, lambda, dt), Decay(from.z, to.z, lambda, dt)};
}

// Peaks at h/2 in the middle: h = 4 and x = 0.5 give 2.
float KovraUtilities::ParabolaFunction(float x, float h) { return 2.0f * h * x - 2.0f * h * x * x; }

Vec3 KovraUtilities::ParabolicLerp(const Vec3& start, const Vec3& end, float height, float t) {
    const float a = std::clamp(t, 0.0f, 1.0f);
    Vec3 p = start + (end - start) * a;
    p.y += ParabolaFunction(t, height);
    return p;
}

Color KovraUtilities::HsvToRgb(const Vec3& hsv) {
    // Hexcone model, value not clamped.
    const float h = hsv.x, s = hsv.y, v = hsv.z;
    if (s == 0) return {v, v, v, 1};
    const float h6 = h * 6.0f;
    const int sector = static_cast<int>(std::floor(h6));
    const float f = h6 - static_cast<float>(sector);
    const float p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    // Wraps negative hues too: sector -1 becomes 5.
    switch (((sector % 6) + 6) % 6) {
        case 0: return {v, t, p, 1};
        case 1: return {q, v, p, 1};
        case 2: return {p, v, t, 1};
        case 3: return {p, q, v, 1};
        case 4: return {t, p, v, 1};
        default: return {v, p, q, 1};
    }
}

Color KovraUtilities::LerpFromRedToGreen(float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    // Blending hue instead of RGB keeps the middle bright: 0.5 gives (1, 1, 0).
    return HsvToRgb(redHSV + (greenHSV - redHSV) * t);
}

Vec3 KovraUtilities::ClosestPointOnLine(const Vec3& lineDir, const Vec3& lineOrigin, const Vec3& point) {
    // A lineDir of length 2 would make the offset four times too long.
    return lineOrigin + lineDir * glm::dot(lineDir, point - lineOrigin);
}

}  // namespace game
