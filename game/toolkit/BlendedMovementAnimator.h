#pragma once
// Measures how fast its object moves and drives the animator parameter
// "Motion" from 0 (still) to 1 (at or above maxSpeed), so a blend follows
// the speed.
#include "engine/render/animator.h"
#include "game/common.h"

namespace game {

class BlendedMovementAnimator : public Component {
public:
    static inline const int motionKey = Animator::StringToHash("Motion");

    float maxSpeed = 1;  // units per second for a motion of 1; at least 0.1
    bool useLocalPosition = false;
    bool discardVerticalMovement = false;

private:
    // "Debug"
    float targetMotion = 0;
    float currentMotion = 0;
    Vec3 lastPos{0, 0, 0};
    Ref<Animator> animator;
    Ref<Transform> previousParent;

public:
    template <class V> void Fields(V& v) {
        v("maxSpeed", maxSpeed);
        v("useLocalPosition", useLocalPosition);
        v("discardVerticalMovement", discardVerticalMovement);
        v("targetMotion", targetMotion, Shown);
        v("currentMotion", currentMotion, Shown);
        v("lastPos", lastPos, Shown);
        v("animator", animator, Shown);
        v("previousParent", previousParent, Shown);
    }

    void Awake() override;
    void LateUpdate() override;
    void OnValidate() override;

private:
    Vec3 GetCurrentPos() const;
};

}  // namespace game
