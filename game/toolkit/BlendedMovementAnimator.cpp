#include "game/toolkit/BlendedMovementAnimator.h"

#include <algorithm>

namespace game {

namespace {
constexpr float kMinMaxSpeed = 0.1f;
}

Vec3 BlendedMovementAnimator::GetCurrentPos() const {
    return useLocalPosition ? transform()->localPosition() : transform()->position();
}

void BlendedMovementAnimator::Awake() {
    animator = GetComponentInChildren<Animator>(true);
    targetMotion = 0;
    currentMotion = 0;
    lastPos = GetCurrentPos();
    previousParent = transform()->parent();
}

void BlendedMovementAnimator::OnValidate() {
    if (maxSpeed < kMinMaxSpeed) maxSpeed = kMinMaxSpeed;
}

void BlendedMovementAnimator::LateUpdate() {
    const Vec3 cur = GetCurrentPos();
    Transform* parent = transform()->parent();
    if (useLocalPosition && parent != previousParent.get()) {
        // Re-express last frame's position in the new parent's space, so a
        // re-parenting that keeps the world pose reads as no movement.
        if (Transform* old = previousParent.get()) lastPos = old->TransformPoint(lastPos);
        if (parent) lastPos = parent->InverseTransformPoint(lastPos);
        previousParent = parent;
    }
    Vec3 d = lastPos - cur;
    if (discardVerticalMovement) d.y = 0;
    const float dt = std::max(Time::deltaTime(), 0.001f);
    // A scene file can carry a maxSpeed the inspector would have raised;
    // the same floor keeps the motion finite.
    targetMotion = glm::length(d) / dt / std::max(maxSpeed, kMinMaxSpeed);
    currentMotion = currentMotion + (targetMotion - currentMotion) * std::clamp(10 * dt, 0.0f, 1.0f);
    currentMotion = std::clamp(currentMotion, 0.0f, 1.0f);
    if (Animator* a = animator.get()) a->SetFloat(motionKey, currentMotion);
    lastPos = cur;
}

ENG_COMPONENT(BlendedMovementAnimator)

}  // namespace game
