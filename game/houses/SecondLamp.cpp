#include "game/houses/SecondLamp.h"

#include "game/energy/Power.h"
#include "game/houses/LightsController.h"
#include "game/toolkit/KovraMaterialOverrider.h"

namespace game {

void SecondLamp::Awake() {
    overrider = GetComponentInChildren<KovraMaterialOverrider>();
    boxCollider = GetComponent<BoxCollider>();
    lights = GetComponentInParent<LightsController>();
}

void SecondLamp::Start() {
    LightsController* l = lights.get();
    if (!l) return;
    l->CopyVolumeTo(boxCollider.get());
    if (KovraMaterialOverrider* o = overrider.get()) l->secondLampStartColor = o->GetTint();
}

void SecondLamp::Update() {
    if (LightsController* l = lights.get(); l && secondLamp) secondLamp->SetActive(l->secondLamping);
}

void SecondLamp::OnTriggerEnter(Collider* other) {
    if (!IsPacket(other)) return;
    LightsController* l = lights.get();
    KovraMaterialOverrider* o = overrider.get();
    if (!l || !o) return;
    o->AnimateExposure(3, 0.5f);
    o->AnimateTint(l->secondLampTargetColor, 1);
}

ENG_COMPONENT(SecondLamp)

}  // namespace game
