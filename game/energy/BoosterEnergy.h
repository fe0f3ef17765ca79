#pragma once
// Taps on the station's node send boosted packets, with a cooldown between
// counted taps.
#include "game/common.h"
#include "game/input/InputManager.h"

namespace game {

class EjectEnergy;
class CableController;

class BoosterEnergy : public Component {
    float cooldown = 0;
    bool isAllowTap = false;
    Ref<EjectEnergy> eject;
    Ref<CableController> mainCableController;

public:
    template <class V> void Fields(V& v) {
        v("cooldown", cooldown, Shown);
        v("isAllowTap", isAllowTap, Shown);
        v("eject", eject, Shown);
        v("mainCableController", mainCableController, Shown);
    }

    bool allowTap() const { return isAllowTap; }

    void Awake() override;
    void Start() override;

private:
    void OnStart(InputManager::TouchData data);
    Routine AllowTap();
};

}  // namespace game
