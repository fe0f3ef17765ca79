#pragma once
// A node's landing trigger: where another node's cable becomes connected.
#include "game/common.h"

namespace game {

class CableController;
class Cable;

class PathDrawerController : public Component {
    Ref<CableController> ownerCableController;
    Ref<Cable> ownerCable;

public:
    template <class V> void Fields(V& v) {
        v("ownerCableController", ownerCableController, Shown);
        v("ownerCable", ownerCable, Shown);
    }

    void Awake() override;
    void Start() override;
    void OnTriggerEnter(Collider* other) override;

private:
    void OnCablesConnected();
};

}  // namespace game
