/*
 * Holds the station's current figures and shows the model for its level. Awake collects the models
 * from the children of levelHolder; ModelChanger then switches between them and refreshes the
 * previewed total from StationUpgradeController's table. The setters either store a figure here or
 * pass packet timing on to the emitter found in the children. The windows component works apart
 * from this and recolours its material every frame.
 */
#include "game/station/Station.h"

#include <cmath>

#include "engine/render/material.h"
#include "engine/render/renderer.h"
#include "game/energy/EjectEnergy.h"
#include "game/station/StationUpgradeController.h"

namespace game {

ENG_COMPONENT(Station)
ENG_COMPONENT(StationWindowsController)

void Station::Awake() {
    MonoSingleton::Awake();
    if (IsStray()) return;
    SetStation();
}

void Station::SetStation() {
    ejectEnergy = GetComponentInChildren<EjectEnergy>(true);
    // Emptied first so that a repeated call does not list models twice. Child order matters: the
    // child at position 0 is the model of level 0.
    StationModels.clear();
    if (Transform* holder = levelHolder.get())
        for (Transform* child : holder->children()) StationModels.emplace_back(child->gameObject());
}

void Station::ModelChanger(int32_t index) {
    // A level without a model is refused by the scene checks; at run time it
    // leaves the station as it is.
    if (index < 0 || static_cast<size_t>(index) >= StationModels.size()) return;
    // Switching all models off first means it does not matter which was active before, even if the
    // scene was saved with several on.
    for (auto& model : StationModels)
        if (GameObject* m = model.get()) m->SetActive(false);
    currentStation = StationModels[static_cast<size_t>(index)];
    if (GameObject* m = currentStation.get()) m->SetActive(true);
    stationLevel = static_cast<StationLevel>(index);
    ModelState(stationLevel);
}

// The last level shows the second level's total again: there is no level
// beyond it to preview.
void Station::ModelState(StationLevel level) {
    StationUpgradeController* up = StationUpgradeController::instance.get();
    if (!up) return;
    const auto& total = up->TotalPower;
    // Picks the total of the following level: with totals 10, 20, 30 the first level previews 20,
    // the second 30.
    size_t entry = 0;
    switch (level) {
        case StationLevel::StationL1: entry = 1; break;
        case StationLevel::StationL2:
        case StationLevel::StationL3: entry = 2; break;
        // With more than three models the index can pass the named levels; the previewed total
        // then stays unchanged.
        default: return;
    }
    if (entry < total.size()) canvasHourlyPower = total[entry];
}

void Station::SetProduction(float index) {
    if (EjectEnergy* e = ejectEnergy.get()) e->EnergyProductionTime = index;
}
void Station::SetFlow(float index) {
    if (EjectEnergy* e = ejectEnergy.get()) e->EnergyFlowTime = index;
}
void Station::SetPower(int32_t index) { limitedElectricity = index; }
void Station::SetProductPower(int32_t index) { hourlyElectricityProduction = index; }
void Station::SetCableCount(int32_t index) { currentCableCount = index; }
void Station::SetMoneyHR(int32_t index) { hourlyMoney = index; }

// ---------------------------------------------------------------- windows

float StationWindowsController::GlowAt(float t) {
    // Wraps time into 0..7, then measures the distance from the middle: t = 9 gives phase 2 and a
    // glow of 3.5 - 1.5 = 2.
    const float phase = t - 7.0f * std::floor(t / 7.0f);
    return 3.5f - std::fabs(phase - 3.5f);
}

void StationWindowsController::Awake() {
    setRende = GetComponent<Renderer>();
    if (Renderer* r = setRende.get()) mat = r->material();
}

void StationWindowsController::Update() {
    emissionCoeff = GlowAt(Time::time());
    if (Material* m = mat.get()) m->SetColor("_EmissionColor", boostColor * emissionCoeff);
}

}  // namespace game
