#include "game/cables/Seeker.h"

#include <cmath>

#include "engine/tween/tween.h"

namespace game {

float Seeker::CalculateCableLenght(Transform* cableStartPos, Transform* cableEndPos) {
    const Vec3 a = cableStartPos->position();
    const Vec3 b = cableEndPos->position();
    const Vec3 d = b - a;
    posDistance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    return posDistance;
}

void Seeker::Awake() {
    Tween::SetCapacity(5000, 5000);
    for (Transform* t = transform(); t; t = t->parent()) {
        for (auto& c : t->gameObject()->components()) {
            if (!c->destroying() && c->TypeName() == "LightsController") {
                lights = c.get();
                return;
            }
        }
    }
}

void Seeker::Update() {
    // The aiming node raises the flag in every frame it hits us; the circle
    // goes off in the first frame without aim.
    GameObject* circle = currentHouseCircle.get();
    if (isAnotherFound) {
        if (circle) circle->SetActive(true);
        isAnotherFound = false;
    } else if (circle) {
        circle->SetActive(false);
    }
}

ENG_COMPONENT(Seeker)
ENG_COMPONENT(Ground)

}  // namespace game
