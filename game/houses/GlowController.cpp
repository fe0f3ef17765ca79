/*
 * Sets a house's glow alpha from two sides: packets entering the trigger start a fade by their
 * current, while the lights' glowControl switch holds 0.95 frame after frame.
 */
#include "game/houses/GlowController.h"

#include "game/energy/Power.h"
#include "game/houses/LightsController.h"
#include "game/toolkit/KovraMaterialOverrider.h"

namespace game {

void GlowController::Awake() {
    overrider = GetComponentInChildren<KovraMaterialOverrider>();
    boxCollider = GetComponent<BoxCollider>();
    lights = GetComponentInParent<LightsController>();
    if (LightsController* l = lights.get()) l->WakeOnChange(this);
}

void GlowController::OnValidate() {
    Sleeper::OnValidate();
    if (LightsController* l = lights.get()) l->WakeOnChange(this);
}

// Needs the lights and the box that Awake looked up.
void GlowController::Start() {
    if (LightsController* l = lights.get()) l->CopyVolumeTo(boxCollider.get());
}

void GlowController::Update() {
    LightsController* l = lights.get();
    KovraMaterialOverrider* o = overrider.get();
    // While the switch is on this stays awake; a missing overrider or lights also ends in sleep.
    if (l && o && l->glowControl)
        o->SetAlpha(0.95f);
    else
        Sleep();  // until the switch is turned on (an edit of the lights)
}

// Colliders without a Power, and currents other than Normal or Boost, leave the glow unchanged.
void GlowController::OnTriggerEnter(Collider* other) {
    if (!other) return;
    const Power* packet = other->GetComponent<Power>();
    KovraMaterialOverrider* o = overrider.get();
    if (!packet || !o) return;
    if (packet->currentPower == Power::ElectricalCurrent::Normal)
        o->AnimateAlpha(0, 10);
    else if (packet->currentPower == Power::ElectricalCurrent::Boost)
        o->AnimateAlpha(0.9f, 1);
}

ENG_COMPONENT(GlowController)

}  // namespace game
