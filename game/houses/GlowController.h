#pragma once
// A house's glow shell: boosted energy brings it up quickly, normal energy
// lets it fade out slowly; the controller's switch can hold it on.
#include "engine/physics/collider.h"
#include "game/common.h"

namespace game {

class KovraMaterialOverrider;
class LightsController;

class GlowController : public Sleeper {
public:
    Ref<KovraMaterialOverrider> overrider;
    Ref<BoxCollider> boxCollider;
    Ref<LightsController> lights;

    template <class V> void Fields(V& v) {
        v("overrider", overrider, Shown);
        v("boxCollider", boxCollider, Shown);
        v("lights", lights, Shown);
    }

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnTriggerEnter(Collider* other) override;
    void OnValidate() override;
};

}  // namespace game
