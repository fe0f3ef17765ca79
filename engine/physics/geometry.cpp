#include "engine/physics/geometry.h"

#include <cmath>
#include <limits>

namespace eng {

Aabb BoundsOf(const Obb& b) {
    Vec3 ext{0, 0, 0};
    for (int i = 0; i < 3; ++i) ext += glm::abs(b.axis[i]) * b.half[i];
    return {b.center - ext, b.center + ext};
}

bool RayObb(const Ray& r, const Obb& b, float& t, Vec3& normal) {
    const Vec3 rel = r.origin - b.center;
    float tEnter = -std::numeric_limits<float>::infinity();
    float tExit = std::numeric_limits<float>::infinity();
    int enterAxis = -1;
    float enterSign = 0;
    for (int i = 0; i < 3; ++i) {
        const float o = glm::dot(rel, b.axis[i]);
        const float d = glm::dot(r.direction, b.axis[i]);
        const float h = b.half[i];
        if (std::abs(d) < 1e-8f) {
            // Parallel to this slab: inside it or never.
            if (o < -h || o > h) return false;
            continue;
        }
        const float inv = 1.0f / d;
        float t0 = (-h - o) * inv;
        float t1 = (h - o) * inv;
        // Entering through the face that the direction points away from.
        float sign = d > 0 ? -1.0f : 1.0f;
        if (t0 > t1) std::swap(t0, t1);
        if (t0 > tEnter) {
            tEnter = t0;
            enterAxis = i;
            enterSign = sign;
        }
        if (t1 < tExit) tExit = t1;
        if (tEnter > tExit) return false;
    }
    if (enterAxis < 0 || tEnter < 0 || tExit < 0) return false;
    t = tEnter;
    normal = b.axis[enterAxis] * enterSign;
    return true;
}

bool RayAabb(const Vec3& origin, const Vec3& invDir, const Aabb& b, float maxT) {
    float lo = 0, hi = maxT;
    for (int i = 0; i < 3; ++i) {
        // An infinite inverse (axis-parallel ray) gives +-inf or NaN for a
        // slab it starts on; NaN comparisons fail and leave lo/hi alone.
        float t0 = (b.min[i] - origin[i]) * invDir[i];
        float t1 = (b.max[i] - origin[i]) * invDir[i];
        if (t0 > t1) std::swap(t0, t1);
        if (t0 > lo) lo = t0;
        if (t1 < hi) hi = t1;
        if (std::isnan(t0) || std::isnan(t1)) {
            if (origin[i] < b.min[i] || origin[i] > b.max[i]) return false;
        }
    }
    return lo <= hi;
}

bool ObbOverlap(const Obb& a, const Obb& b) {
    // b's centre in a's frame, and the rotation of b in a's frame.
    const Vec3 d = b.center - a.center;
    const float t[3] = {glm::dot(d, a.axis[0]), glm::dot(d, a.axis[1]), glm::dot(d, a.axis[2])};
    const Vec3& ea = a.half;
    const Vec3& eb = b.half;
    // Packets in a stream and packets inside a house volume mostly overlap
    // this deeply: one box's centre is a point of the other, so no axis can
    // separate them. Either may be the small one.
    if (std::abs(t[0]) <= ea[0] && std::abs(t[1]) <= ea[1] && std::abs(t[2]) <= ea[2]) return true;
    if (std::abs(glm::dot(d, b.axis[0])) <= eb[0] && std::abs(glm::dot(d, b.axis[1])) <= eb[1] &&
        std::abs(glm::dot(d, b.axis[2])) <= eb[2])
        return true;
    float R[3][3], AbsR[3][3];
    constexpr float kEps = 1e-6f;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            R[i][j] = glm::dot(a.axis[i], b.axis[j]);
            AbsR[i][j] = std::abs(R[i][j]) + kEps;  // keeps near-parallel edge axes from reading as separating
        }

    for (int i = 0; i < 3; ++i) {
        const float ra = ea[i];
        const float rb = eb[0] * AbsR[i][0] + eb[1] * AbsR[i][1] + eb[2] * AbsR[i][2];
        if (std::abs(t[i]) > ra + rb) return false;
    }
    for (int j = 0; j < 3; ++j) {
        const float ra = ea[0] * AbsR[0][j] + ea[1] * AbsR[1][j] + ea[2] * AbsR[2][j];
        const float rb = eb[j];
        if (std::abs(t[0] * R[0][j] + t[1] * R[1][j] + t[2] * R[2][j]) > ra + rb) return false;
    }
    // Cross products a.axis[i] x b.axis[j].
    for (int i = 0; i < 3; ++i) {
        const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            const float ra = ea[i1] * AbsR[i2][j] + ea[i2] * AbsR[i1][j];
            const float rb = eb[j1] * AbsR[i][j2] + eb[j2] * AbsR[i][j1];
            const float dist = t[i2] * R[i1][j] - t[i1] * R[i2][j];
            if (std::abs(dist) > ra + rb) return false;
        }
    }
    return true;
}

bool SphereObb(const Vec3& centre, float radius, const Obb& b) {
    if (!(radius >= 0)) return false;
    const Vec3 rel = centre - b.center;
    float d2 = 0;
    for (int i = 0; i < 3; ++i) {
        const float o = glm::dot(rel, b.axis[i]);
        const float out = std::abs(o) - b.half[i];
        if (out > 0) d2 += out * out;
    }
    return d2 <= radius * radius;
}

}  // namespace eng
