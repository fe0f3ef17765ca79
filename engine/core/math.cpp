/*
 * Intersects rays with planes and builds the engine's rotations and projection matrices.
 * EulerDegrees multiplies three AngleAxis turns, and Perspective only turns its angle into the
 * tangent that PerspectiveTanHalf wants. EulerDegrees and ToEulerDegrees rely on one product
 * order, Y * X * Z, so changing it in one breaks the round trip through the other.
 */
#include "engine/core/math.h"

#include <cmath>

#include "engine/core/fmath.h"

namespace eng {

// Puts origin + t * direction into the plane equation and solves for t. From (0, 5, 0) straight
// down onto y = 0, vdot is -1 and ndot is -5, so enter is 5. A plane behind the ray still writes
// its negative enter.
bool Plane::Raycast(const Ray& r, float& enter) const {
    const float vdot = glm::dot(r.direction, normal);
    const float ndot = -glm::dot(r.origin, normal) - distance;
    if (std::abs(vdot) < 1e-12f) {
        enter = 0;
        return false;
    }
    enter = ndot / vdot;
    return enter > 0;
}

Quat AngleAxis(float radians, const Vec3& axis) {
    float s, c;
    SinCos(radians * 0.5f, s, c);
    return Quat(c, axis * s);
}

Quat Slerp(const Quat& a, const Quat& b, float t) {
    Quat to = b;
    float cosAngle = glm::dot(a, b);
    if (cosAngle < 0) {
        // b and -b are the same rotation; the negated one lies on the shorter arc.
        to = -b;
        cosAngle = -cosAngle;
    }
    // (glm::mix on quaternions would call acos again.)
    if (cosAngle > 1 - glm::epsilon<float>()) return a * (1 - t) + to * t;
    // The early return above keeps Sin(angle) from reaching zero as a divisor.
    const float angle = Acos(cosAngle);
    return (Sin((1 - t) * angle) * a + Sin(t * angle) * to) / Sin(angle);
}

Mat4 PerspectiveTanHalf(float tanHalfFovY, float aspect, float zNear, float zFar) {
    Mat4 m(0);
    m[0][0] = 1 / (aspect * tanHalfFovY);
    m[1][1] = 1 / tanHalfFovY;
    m[2][2] = -(zFar + zNear) / (zFar - zNear);
    m[2][3] = -1;
    m[3][2] = -(2 * zFar * zNear) / (zFar - zNear);
    return m;
}

Mat4 Perspective(float fovYRadians, float aspect, float zNear, float zFar) {
    return PerspectiveTanHalf(Tan(fovYRadians * 0.5f), aspect, zNear, zFar);
}

Quat EulerDegrees(const Vec3& deg) {
    const Vec3 r = glm::radians(deg);
    const Quat qx = AngleAxis(r.x, kRight);
    const Quat qy = AngleAxis(r.y, kUp);
    const Quat qz = AngleAxis(r.z, kForward);
    return qy * qx * qz;
}

Vec3 ToEulerDegrees(const Quat& q) {
    // Decompose R = Ry * Rx * Rz.
    const glm::mat3 m = glm::mat3_cast(q);
    // m[col][row]
    const float sx = -m[2][1];
    float x, y, z;
    if (std::abs(sx) < 0.99999f) {
        x = Asin(sx);
        y = Atan2(m[2][0], m[2][2]);
        z = Atan2(m[0][1], m[1][1]);
    } else {
        // At a quarter turn of x, the y and z turns share one axis, so y takes all of it and z is
        // 0.
        x = sx > 0 ? glm::half_pi<float>() : -glm::half_pi<float>();
        y = Atan2(-m[0][2], m[0][0]);
        z = 0;
    }
    Vec3 d = glm::degrees(Vec3(x, y, z));
    for (int i = 0; i < 3; ++i) {
        d[i] = std::fmod(d[i], 360.0f);
        if (d[i] < 0) d[i] += 360.0f;
        // Rounding noise such as -0.0001 has just wrapped to 359.9999; it should read as 0.
        if (d[i] >= 359.9995f) d[i] = 0;
    }
    return d;
}

Quat LookRotation(const Vec3& dir, const Vec3& up) {
    const float len = glm::length(dir);
    if (len < 1e-12f) return Quat(1, 0, 0, 0);
    const Vec3 f = dir / len;
    Vec3 r = glm::cross(up, f);
    if (glm::length(r) < 1e-6f) {
        // Looking straight along `up`: any right axis perpendicular will do.
        r = glm::cross(std::abs(f.x) < 0.9f ? kRight : kForward, f);
        r = glm::cross(f, r);
        r = glm::cross(r, f);
    }
    r = glm::normalize(r);
    const Vec3 u = glm::cross(f, r);
    glm::mat3 m;
    m[0] = r;
    m[1] = u;
    m[2] = f;
    return glm::normalize(glm::quat_cast(m));
}

}  // namespace eng
