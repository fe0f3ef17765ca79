#pragma once
#include "game/common.h"

namespace game {

// Small pure helpers shared by the game and the toolkit. Allocation-free.
class KovraUtilities {
public:
    // |a - b| < max(1e-6 * max(|a|, |b|), 8 * smallest positive float).
    static bool Approximately(float a, float b);

    // Frame-rate independent exponential smoothing: after T seconds of calls
    // the remaining gap is e^(-lambda T). Lands exactly on `to` when close.
    static float Decay(float from, float to, float lambda, float dt);
    static Vec3 Decay(const Vec3& from, const Vec3& to, float lambda, float dt);

    // A point on an arc from start to end that bulges up (world y) by height/2.
    static Vec3 ParabolicLerp(const Vec3& start, const Vec3& end, float height, float t);

    // Red at 0, yellow at 0.5, green at 1.
    static Color LerpFromRedToGreen(float t);

    // Projection onto an infinite line; lineDir is expected to be unit length.
    static Vec3 ClosestPointOnLine(const Vec3& lineDir, const Vec3& lineOrigin, const Vec3& point);

private:
    static float ParabolaFunction(float x, float h);
    static Color HsvToRgb(const Vec3& hsv);
    static const Vec3 redHSV;
    static const Vec3 greenHSV;
};

}  // namespace game
