#include "game/houses/Lamps.h"

#include "game/energy/Power.h"
#include "game/toolkit/KovraMaterialOverrider.h"

namespace game {

namespace {
constexpr LampRole kFirstLamp{&LightsController::firstLampStartColor, &LightsController::firstLamping, true};
constexpr LampRole kSecondLamp{&LightsController::secondLampStartColor, &LightsController::secondLamping, false};
}  // namespace

FirstLamp::FirstLamp() : HouseLamp(kFirstLamp) {}
SecondLamp::SecondLamp() : HouseLamp(kSecondLamp) {}

void HouseLamp::Awake() {
    overrider = GetComponentInChildren<KovraMaterialOverrider>();
    boxCollider = GetComponent<BoxCollider>();
    lights = GetComponentInParent<LightsController>();
    if (LightsController* l = lights.get()) l->WakeOnChange(this);
}

void HouseLamp::OnValidate() {
    Sleeper::OnValidate();
    if (LightsController* l = lights.get()) l->WakeOnChange(this);
}

void HouseLamp::Start() {
    LightsController* l = lights.get();
    if (!l) return;
    l->CopyVolumeTo(boxCollider.get());
    if (KovraMaterialOverrider* o = overrider.get()) l->*role_->startColor = o->GetTint();
}

// The lamp's light follows its turn, which changes only in the lights'
// own steps (they wake the lamps), so between turns the lamp sleeps.
void HouseLamp::Update() {
    LightsController* l = lights.get();
    if (GameObject* light = LightObject(); l && light) light->SetActive(l->*role_->lamping);
    Sleep();
}

void HouseLamp::OnTriggerEnter(Collider* other) {
    if (!IsPacket(other)) return;
    LightsController* l = lights.get();
    KovraMaterialOverrider* o = overrider.get();
    if (!l || !o) return;
    // Every exposure and tint tween of a lamp runs to these same values over
    // the same time, on every packet. A lamp already showing them (every
    // packet after the first) would get tweens that write the value it has
    // for their whole run, and any still running writes it too: they are
    // left out. So is the first lamp's tint, once its handler could only
    // start turns that are already running.
    constexpr float kLitExposure = 3;
    if (o->GetExposure() != kLitExposure) o->AnimateExposure(kLitExposure, 0.5f);
    // Both lamps share the second lamp's target colour.
    const Color& target = l->secondLampTargetColor;
    if (o->GetTint() == target && (!role_->startsTurns || l->mainLamping)) return;
    TweenRef tint = o->AnimateTint(target, 1);
    if (!role_->startsTurns) return;
    Ref<LightsController> held(l);
    tint.OnComplete([held] {
        if (LightsController* c = held.get()) c->mainLamping = true;
    });
}

ENG_COMPONENT(FirstLamp)
ENG_COMPONENT(SecondLamp)

}  // namespace game
