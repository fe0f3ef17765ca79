#pragma once
// What a house's two lamps share: each brightens and takes the lamps' target
// tint when energy arrives, records its starting tint with the lights and
// shows its light object while its turn runs. FirstLamp and SecondLamp differ
// only in which of the lights' fields they use (their `LampRole`) and in the
// first lamp's completed tint starting the turns; each keeps its own name and
// its own light-object field, so scenes and the dump still say which is which.
#include "engine/physics/collider.h"
#include "game/common.h"
#include "game/houses/LightsController.h"

namespace game {

class KovraMaterialOverrider;

// The lights' fields one lamp reads and writes.
struct LampRole {
    Color LightsController::*startColor;  // set from the lamp's tint at start
    bool LightsController::*lamping;      // the lamp's turn is running
    bool startsTurns;                     // its completed tint starts the lamps' turns
};

class HouseLamp : public Component {
public:
    Ref<KovraMaterialOverrider> overrider;
    Ref<BoxCollider> boxCollider;
    Ref<LightsController> lights;

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnTriggerEnter(Collider* other) override;

protected:
    explicit HouseLamp(const LampRole& role) : role_(&role) {}
    // The fields both lamps list first, in this order.
    template <class V> void LampFields(V& v) {
        v("overrider", overrider, Shown);
        v("boxCollider", boxCollider, Shown);
        v("lights", lights, Shown);
    }
    // The object shown while this lamp's turn runs.
    virtual GameObject* LightObject() const = 0;

private:
    const LampRole* role_;
};

}  // namespace game
