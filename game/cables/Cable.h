#pragma once
// The marker on a cable's far end: names the node the cable was drawn from.
#include "game/cables/CableController.h"
#include "game/common.h"

namespace game {

class Cable : public Component {
    Ref<CableController> cableController;

public:
    int32_t cableID = 0;

    template <class V> void Fields(V& v) {
        v("cableController", cableController, Shown);
        v("cableID", cableID);
    }

    // The drawn-from node stops drawing and counts as connected.
    void CurrentDrawerControl();
    CableController* owner() const { return cableController.get(); }

    void Awake() override;
};

}  // namespace game
