#pragma once
// The second of a house's two lamps: brightens and takes the lamps' target
// tint when energy arrives. Its light object is shown while the second
// lamp's turn runs.
#include "engine/physics/collider.h"
#include "game/common.h"

namespace game {

class KovraMaterialOverrider;
class LightsController;

class SecondLamp : public Component {
public:
    Ref<KovraMaterialOverrider> overrider;
    Ref<BoxCollider> boxCollider;
    Ref<LightsController> lights;
    Ref<GameObject> secondLamp;

    template <class V> void Fields(V& v) {
        v("overrider", overrider, Shown);
        v("boxCollider", boxCollider, Shown);
        v("lights", lights, Shown);
        v("secondLamp", secondLamp);
    }

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnTriggerEnter(Collider* other) override;
};

}  // namespace game
