/*
 * Applies a station upgrade. Start subscribes to the upgrade button, and each level it reports
 * selects one row across the tables; that row is copied into the current figures here and then
 * pushed to the Station on the same object. Followers of the production and flow figures are woken
 * along the way, and the cable counter is refreshed at the end. A check registered at the bottom
 * reports tables or models too short for the button's levels.
 */
#include "game/station/StationUpgradeController.h"

#include "game/cables/ConnectionManager.h"
#include "game/economy/UpgradeListener.h"
#include "game/station/Station.h"
#include "game/station/StationUIController.h"

namespace game {

ENG_COMPONENT(StationUpgradeController)

void StationUpgradeController::Awake() {
    MonoSingleton::Awake();
    station = GetComponent<Station>();
}

void StationUpgradeController::Start() {
    if (IsStray()) return;
    ListenToUpgrade(this, UpgradeType::StationUpgrade, upgradeButton, &StationUpgradeController::OnChangeStation);
}

void StationUpgradeController::OnDestroy() {
    StopListening(this, upgradeButton, &StationUpgradeController::OnChangeStation);
    // Followers must not stay asleep waiting on a controller that is going away.
    figureFollowers_.WakeAll();
}

// Edited values may include the figures that followers have copied, so they are woken to read them
// again.
void StationUpgradeController::OnValidate() { figureFollowers_.WakeAll(); }

// A purchase puts every figure back to its row: whatever packets added and
// landings halved since is gone.
void StationUpgradeController::OnChangeStation(int32_t currentUpgradeLevel) {
    const auto L = static_cast<size_t>(currentUpgradeLevel);
    // The sign is tested before L is used, since a negative level would have wrapped to a huge
    // index. Level 2 needs at least three entries in every table.
    const bool rowComplete = currentUpgradeLevel >= 0 && L < upgradeIndex.size() && L < Productions.size() &&
                             L < Flows.size() && L < currentPowers.size() && L < TotalPower.size() &&
                             L < moneyHRs.size() && L < cableCount.size();
    // A short table is refused by the scene checks; a level without its row
    // is not applied by halves.
    if (!rowComplete) return;
    currentUpgradeIndex = upgradeIndex[L];
    CurrentProductionIndex = Productions[L];
    CurrentFlowIndex = Flows[L];
    // Comes after both figures are stored, so a woken follower finds the new production and flow
    // values.
    figureFollowers_.WakeAll();
    Station* s = station.get();
    // A level without a model is ignored by ModelChanger, but the figures below are still applied.
    if (s) s->ModelChanger(currentUpgradeLevel);
    currentHRIndex = currentPowers[L];
    totalPowerIndex = TotalPower[L];
    moneyHRsIndex = moneyHRs[L];
    cableCountIndex = cableCount[L];
    if (s) {
        s->SetFlow(CurrentFlowIndex);
        s->SetProduction(CurrentProductionIndex);
        s->SetPower(currentHRIndex);
        s->SetProductPower(totalPowerIndex);
        s->SetCableCount(cableCountIndex);
        s->SetMoneyHR(moneyHRsIndex);
    }
    // Runs last so that the station already holds the new cable count when the counter is worked
    // out.
    if (ConnectionManager* cm = ConnectionManager::instance.get()) cm->CableCounter();
}

namespace {
// The constant exists for its initialiser, which registers the check during static initialisation.
const bool kStationTablesCheck = AddUpgradeTablesCheck<StationUpgradeController>(
    UpgradeType::StationUpgrade, [](StationUpgradeController& u, io::ValidationContext& ctx, const UpgradeButton& b) {
        CheckLevelTables(ctx, b,
                         {{"upgradeIndex", u.upgradeIndex.size()},
                          {"Productions", u.Productions.size()},
                          {"Flows", u.Flows.size()},
                          {"currentPowers", u.currentPowers.size()},
                          {"TotalPower", u.TotalPower.size()},
                          {"moneyHRs", u.moneyHRs.size()},
                          {"cableCount", u.cableCount.size()}});
        // The station previews entries 1 and 2 of the totals from its first level on.
        if (u.TotalPower.size() < 3)
            ctx.FieldError("TotalPower", "TotalPower has " + std::to_string(u.TotalPower.size()) +
                                             " entries, the station panel reads entries 1 and 2 (needs 3)");
        // Looks the component up directly because u.station is filled in by Awake.
        Station* s = u.gameObject()->GetComponent<Station>();
        if (!s) {
            ctx.Error("StationUpgradeController needs a Station on the same object");
            return;
        }
        const size_t rows = LevelRows(b);
        const Transform* holder = s->levelHolder.get();
        const size_t models = holder ? static_cast<size_t>(holder->childCount()) : 0;
        // Levels count from 0, so 3 rows need 3 models for levels 0..2. With zero rows this test
        // cannot pass, so rows - 1 never wraps around.
        if (models < rows)
            ctx.Error("levelHolder of " + ctx.PathOf(s) + " has " + std::to_string(models) + (models == 1 ? " model, " : " models, ") +
                      b.gameObject()->name + " needs " + std::to_string(rows) + " (one per level 0.." +
                      std::to_string(rows - 1) + ")");
    });
}  // namespace

}  // namespace game
