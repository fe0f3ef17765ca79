#pragma once
// A house node's receiver: arriving packets pay the house's money and, when
// the house's own cable is connected, travel on down the chain.
#include "engine/ui/ui.h"
#include "game/common.h"
#include "game/economy/ResourceManager.h"

namespace game {

class HomeUIController;
class EjectEnergy;
class CableController;

class EnergyTransition : public Component {
    Ref<HomeUIController> uiController;
    Ref<EjectEnergy> ejectEnergy;
    Ref<CableController> cController;
    ResourceType resourceType = ResourceType::Gold;
    Ref<ResourceController> resourceController;

public:
    // Received energy; stops at the 32-bit limit instead of wrapping.
    int32_t currentMW = 0;
    int32_t moneyAmount = 0;

    template <class V> void Fields(V& v) {
        v("uiController", uiController, Shown);
        v("ejectEnergy", ejectEnergy, Shown);
        v("cController", cController, Shown);
        v("resourceType", resourceType, Shown);
        v("resourceController", resourceController, Shown);
        v("currentMW", currentMW);
        v("moneyAmount", moneyAmount);
    }

    void Awake() override;
    void Start() override;
    void OnTriggerEnter(Collider* other) override;

private:
    void AnimateIconAndText(Text* text, Transform* transform);
};

}  // namespace game
