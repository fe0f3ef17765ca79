#pragma once
// Keeps a locked house's place visible. A locked house waits under the
// ground; its placeholder stands on the ground above it until an income
// upgrade switches the house to a model (which hides the placeholder). The
// ghost, the same sign, stands in for it from then until the house is
// unlocked. The house's floating display waits for the unlock too: under the
// ground it would float over the placeholder with nothing to say.
#include "game/common.h"

namespace game {

class HouseController;

class HouseGhost : public Sleeper {
public:
    Ref<HouseController> house;  // on the same object, found on creation
    Ref<GameObject> ghost;
    Ref<GameObject> display;

    template <class V> void Fields(V& v) {
        v("house", house, Shown);
        v("ghost", ghost);
        v("display", display);
    }

    void Awake() override;
    void LateUpdate() override;

private:
    void Apply();
};

}  // namespace game
