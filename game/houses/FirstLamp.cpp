#include "game/houses/FirstLamp.h"

#include "game/energy/Power.h"
#include "game/houses/LightsController.h"
#include "game/toolkit/KovraMaterialOverrider.h"

namespace game {

void FirstLamp::Awake() {
    overrider = GetComponentInChildren<KovraMaterialOverrider>();
    boxCollider = GetComponent<BoxCollider>();
    lights = GetComponentInParent<LightsController>();
}

void FirstLamp::Start() {
    LightsController* l = lights.get();
    if (!l) return;
    l->CopyVolumeTo(boxCollider.get());
    if (KovraMaterialOverrider* o = overrider.get()) l->firstLampStartColor = o->GetTint();
}

void FirstLamp::Update() {
    if (LightsController* l = lights.get(); l && firstLamp) firstLamp->SetActive(l->firstLamping);
}

void FirstLamp::OnTriggerEnter(Collider* other) {
    if (!IsPacket(other)) return;
    LightsController* l = lights.get();
    KovraMaterialOverrider* o = overrider.get();
    if (!l || !o) return;
    o->AnimateExposure(3, 0.5f);
    // Both lamps share the second lamp's target colour.
    Ref<LightsController> held(l);
    o->AnimateTint(l->secondLampTargetColor, 1).OnComplete([held] {
        if (LightsController* c = held.get()) c->mainLamping = true;
    });
}

ENG_COMPONENT(FirstLamp)

}  // namespace game
