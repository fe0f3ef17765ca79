/*
 * Runs the lamps' turns as two countdowns and tells energy packets from other colliders. Start
 * turns both lamps on and fills both countdowns, which stand still while mainLamping is false.
 * Once it is true, Update hands the turn back and forth and wakes the followers at each change.
 */
#include "game/houses/LightsController.h"

#include "game/energy/Power.h"

namespace game {

bool IsPacket(const Collider* other) { return other && other->GetComponent<Power>() != nullptr; }

void LightsController::Awake() { box = GetComponent<BoxCollider>(); }

void LightsController::Start() {
    firstLamping = true;
    secondLamping = true;
    firstLampDuration = maxFirstLampDuration;
    secondLampDuration = maxSecondLampDuration;
    followers_.WakeAll();
}

void LightsController::OnValidate() { followers_.WakeAll(); }

void LightsController::Update() {
    if (!mainLamping) return;
    const float dt = Time::deltaTime();
    // Both turns begin together: with maxima of 2 s and 3 s, the first lamp goes off at 2 s, the
    // second at 3 s, and from then on they alternate.
    if (firstLamping) {
        firstLampDuration -= dt;
        if (firstLampDuration <= 0) {
            firstLamping = false;
            secondLamping = true;
            firstLampDuration = maxFirstLampDuration;
            followers_.WakeAll();
        }
    }
    // Also when the first turn has just handed over in this frame.
    if (secondLamping) {
        secondLampDuration -= dt;
        if (secondLampDuration <= 0) {
            firstLamping = true;
            secondLamping = false;
            secondLampDuration = maxSecondLampDuration;
            followers_.WakeAll();
        }
    }
}

void LightsController::CopyVolumeTo(BoxCollider* target) const {
    const BoxCollider* source = box.get();
    if (!target || !source) return;
    target->SetCenter(source->center());
    target->SetSize(source->size());
}

ENG_COMPONENT(LightsController)

}  // namespace game
