#pragma once
// A house's two lamps. Each brightens and takes the lamps' target tint when
// energy arrives, records its starting tint with the lights and shows its
// light object while its turn runs; the first lamp's completed tint starts
// the turns. HouseLamp does all of it; FirstLamp and SecondLamp are its two
// roles (which of the lights' fields each uses) and keep their own names and
// light-object fields, so scenes, the dump and the inspector tell them apart.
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

class HouseLamp : public Sleeper {
public:
    Ref<KovraMaterialOverrider> overrider;
    Ref<BoxCollider> boxCollider;
    Ref<LightsController> lights;

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnTriggerEnter(Collider* other) override;
    void OnValidate() override;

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

class FirstLamp : public HouseLamp {
public:
    Ref<GameObject> firstLamp;

    FirstLamp();
    template <class V> void Fields(V& v) {
        LampFields(v);
        v("firstLamp", firstLamp);
    }

protected:
    GameObject* LightObject() const override { return firstLamp.get(); }
};

class SecondLamp : public HouseLamp {
public:
    Ref<GameObject> secondLamp;

    SecondLamp();
    template <class V> void Fields(V& v) {
        LampFields(v);
        v("secondLamp", secondLamp);
    }

protected:
    GameObject* LightObject() const override { return secondLamp.get(); }
};

}  // namespace game
