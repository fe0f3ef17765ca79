#pragma once
#define GLM_FORCE_DEPTH_ZERO_TO_ONE_OFF
// glm's matrix product and inverse are big enough that the compilers keep
// them out of line, and then every world matrix hands its operands and its
// result over through memory (in wasm, through the shadow stack). Forced
// inline they stay in registers, on both builds. Not where the build asks for
// size: the page's wasm is sized to its download.
#if !defined(__OPTIMIZE_SIZE__)
#define GLM_FORCE_INLINE
#endif
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/quaternion.hpp>

namespace eng {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;
// Colours are linear RGBA in 0..1 unless a caller says otherwise.
using Color = glm::vec4;

// World axes: +Y up, +Z forward, +X right (left-handed screen convention as
// seen by the camera: forward is the direction a transform faces).
inline constexpr Vec3 kUp{0, 1, 0};
inline constexpr Vec3 kForward{0, 0, 1};
inline constexpr Vec3 kRight{1, 0, 0};

struct Ray {
    Vec3 origin{0, 0, 0};
    Vec3 direction{0, 0, 1};  // unit length
    Vec3 GetPoint(float d) const { return origin + direction * d; }
};

struct Plane {
    Vec3 normal{0, 1, 0};  // unit length
    float distance = 0;    // plane: dot(normal, p) + distance = 0
    Plane() = default;
    Plane(const Vec3& n, const Vec3& point) : normal(glm::normalize(n)), distance(-glm::dot(normal, point)) {}
    // Distance along the ray to the plane; false when parallel or behind.
    bool Raycast(const Ray& r, float& enter) const;
};

// glm's rotations and projections call std trigonometry inside, which rounds
// differently in the browser build; these do the same on engine/core/fmath.
Quat AngleAxis(float radians, const Vec3& axis);  // axis unit length
// Shortest-path interpolation from a to b (t in 0..1); nearly equal
// rotations are blended linearly, where the angle has no precision left.
Quat Slerp(const Quat& a, const Quat& b, float t);
// Right-handed, depth -1..1, like glm::perspective, from the tangent of half
// the vertical field of view rather than the angle.
Mat4 PerspectiveTanHalf(float tanHalfFovY, float aspect, float zNear, float zFar);
Mat4 Perspective(float fovYRadians, float aspect, float zNear, float zFar);

Quat EulerDegrees(const Vec3& deg);   // applied Z, then X, then Y
Vec3 ToEulerDegrees(const Quat& q);   // inverse of EulerDegrees, each in [0, 360)
// Rotation whose forward (+Z) points along dir and whose up is as close to
// `up` as possible; identity for a zero direction.
Quat LookRotation(const Vec3& dir, const Vec3& up = kUp);

}  // namespace eng
