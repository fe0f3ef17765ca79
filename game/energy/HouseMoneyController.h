#pragma once
#include "engine/physics/collider.h"
#include "game/common.h"

namespace game {

class EnergyTransition;
class HomeUIController;

// Throws a money icon for every packet that enters the house's volume.
class HouseMoneyController : public Component {
public:
    Ref<BoxCollider> box;

private:
    Ref<EnergyTransition> energyTransition;
    Ref<HomeUIController> uiController;

public:
    template <class V> void Fields(V& v) {
        v("box", box);
        v("energyTransition", energyTransition, Shown);
        v("uiController", uiController, Shown);
    }

    void Awake() override;
    void OnTriggerEnter(Collider* other) override;
};

}  // namespace game
