/*
 * Recolours a house's windows when a packet enters and keeps a pulse value running. Awake finds
 * the lights and the material, Start copies the lights' volume and scales the colours, and the
 * trigger handler writes those colours to the material.
 */
#include "game/houses/WindowsController.h"

#include <cmath>

#include "engine/render/renderer.h"
#include "game/energy/Power.h"
#include "game/houses/LightsController.h"

namespace game {

// A triangle wave over the remainder of t in 7 s: t = 9 leaves 2 and gives 2. Using floor keeps
// negative times in range, so -1 leaves 6 and gives 1.
float WindowsController::PulseFactor(float t) { return 3.5f - std::fabs((t - 7 * std::floor(t / 7)) - 3.5f); }

void WindowsController::Awake() {
    boxCollider = GetComponent<BoxCollider>();
    lights = GetComponentInParent<LightsController>();
    setRende = GetComponentInChildren<Renderer>();
    Renderer* r = setRende.get();
    mat = r ? r->material() : nullptr;
}

void WindowsController::Start() {
    if (LightsController* l = lights.get()) l->CopyVolumeTo(boxCollider.get());
    normalCoeff = maxNormalCoeff;
    boostCoeff = maxBoostCoeff;
    // Scaled in place, so this must run once: a coefficient of 2 applied twice would give four
    // times the colour.
    normalColor *= maxNormalCoeff;
    boostColor *= maxBoostCoeff;
}

void WindowsController::Update() { emissionCoeff = PulseFactor(Time::time()); }

void WindowsController::OnTriggerEnter(Collider* other) {
    if (!other) return;
    const Power* packet = other->GetComponent<Power>();
    if (!packet) return;
    normalCoeff = maxNormalCoeff;
    boostCoeff = maxBoostCoeff;
    Material* m = mat.get();
    if (!m) return;
    if (packet->currentPower == Power::ElectricalCurrent::Normal) {
        m->SetColor("_BaseColor", normalColor);
    } else if (packet->currentPower == Power::ElectricalCurrent::Boost) {
        m->SetColor("_BaseColor", boostColor);
        m->SetColor("_EmissionColor", boostColor);
    }
}

ENG_COMPONENT(WindowsController)

}  // namespace game
