#include "game/cables/Seeker.h"

#include <cmath>

#include "game/houses/LightsController.h"

namespace game {

float Seeker::CalculateCableLenght(Transform* cableStartPos, Transform* cableEndPos) {
    const Vec3 a = cableStartPos->position();
    const Vec3 b = cableEndPos->position();
    const Vec3 d = b - a;
    posDistance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    return posDistance;
}

void Seeker::Awake() { lights = GetComponentInParent<LightsController>(); }

void Seeker::Update() {
    // The aiming node raises the flag in every frame it hits us; the circle
    // goes off in the first frame without aim.
    GameObject* circle = currentHouseCircle.get();
    if (isAnotherFound) {
        if (circle) circle->SetActive(true);
        isAnotherFound = false;
    } else {
        if (circle) circle->SetActive(false);
        // Off until an aim (or a new circle) wakes it.
        Sleep();
    }
}

ENG_COMPONENT(Seeker)
ENG_COMPONENT(Ground)

}  // namespace game
