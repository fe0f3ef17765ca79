/*
 * Carries the Income button's level to one house. Start subscribes the handler and OnDestroy takes
 * it off again; in between, the handler reads two tables and drives the HouseController that Awake
 * found on the same object. A check registered during static initialisation compares the lengths
 * of those tables, and of the house's own lists, with the number of levels the button has.
 */
#include "game/houses/HouseUpgradeController.h"

#include "game/economy/UpgradeListener.h"
#include "game/energy/HomeUIController.h"
#include "game/houses/HouseController.h"

namespace game {

ENG_COMPONENT(HouseUpgradeController)

void HouseUpgradeController::Awake() {
    houseController = GetComponent<HouseController>();
    uiController = GetComponent<HomeUIController>();
}

void HouseUpgradeController::Start() {
    ListenToUpgrade(this, UpgradeType::Income, upgradeButton, &HouseUpgradeController::OnUpgradeHouse);
}

void HouseUpgradeController::OnDestroy() {
    StopListening(this, upgradeButton, &HouseUpgradeController::OnUpgradeHouse);
}

// Locked houses follow the level too, so a house opened later shows the
// income level already bought.
void HouseUpgradeController::OnUpgradeHouse(int32_t _upgradeIndex) {
    const auto level = static_cast<size_t>(_upgradeIndex);
    // The sign is tested on the original int, since the cast turns -1 into a huge size_t. A level
    // beyond either table changes nothing, so both fields come from one row or stay as they were.
    if (_upgradeIndex < 0 || level >= upgradeIndex.size() || level >= moneyUpgrade.size()) return;
    currentUpgradeIndex = upgradeIndex[level];
    currentMoneyIndex = moneyUpgrade[level];
    if (HouseController* house = houseController.get()) {
        // The house gets the level itself, while the money comes from the table: with moneyUpgrade
        // {5, 8, 12}, level 2 passes 2 and 12.
        house->NextHouseLevel(_upgradeIndex);
        house->SetMoney(currentMoneyIndex);
    }
}

namespace {
const bool kIncomeTablesCheck = AddUpgradeTablesCheck<HouseUpgradeController>(
    UpgradeType::Income, [](HouseUpgradeController& h, io::ValidationContext& ctx, const UpgradeButton& b) {
        CheckLevelTables(ctx, b, {{"upgradeIndex", h.upgradeIndex.size()}, {"moneyUpgrade", h.moneyUpgrade.size()}});
        // The house beside this listener shows one model per level.
        HouseController* house = h.gameObject()->GetComponent<HouseController>();
        if (!house) {
            ctx.Error("HouseUpgradeController needs a HouseController on the same object");
            return;
        }
        const size_t rows = LevelRows(b);
        const auto shortOf = [&](const std::string& what, size_t have, size_t need, const char* first,
                                 const char* one, const char* many) {
            if (have >= need) return;
            ctx.Error(what + " of " + ctx.PathOf(house) + " has " + std::to_string(have) + " " +
                      (have == 1 ? one : many) + ", " +
                      b.gameObject()->name + " needs " + std::to_string(need) + " (one per level " + first +
                      ".." + std::to_string(rows - 1) + ")");
        };
        const Transform* holder = house->modelHolders.get();
        // A missing holder counts as 0 models, so it is reported as too short.
        shortOf("modelHolders", holder ? static_cast<size_t>(holder->childCount()) : 0, rows, "0", "model", "models");
        shortOf("scaleFactor", house->scaleFactor.size(), rows, "0", "entry", "entries");
        // Circles start at level 1: four prices make five rows, levels 0..4, and need four
        // circles.
        shortOf("circles", house->circles.size(), rows - 1, "1", "entry", "entries");
    });
}  // namespace

}  // namespace game
