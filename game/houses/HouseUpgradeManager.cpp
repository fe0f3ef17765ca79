#include "game/houses/HouseUpgradeManager.h"

#include "game/economy/UpgradeButton.h"
#include "game/economy/UpgradeManager.h"
#include "game/houses/UpgradeLevelTables.h"

namespace game {

ENG_COMPONENT(HouseUpgradeManager)

void HouseUpgradeManager::Start() {
    if (IsStray()) return;
    UpgradeManager* manager = UpgradeManager::instance.get();
    upgradeButton = manager ? manager->GetButton(UpgradeType::UnlockHouse) : nullptr;
    UpgradeButton* button = upgradeButton.get();
    if (!button) return;
    button->UpgradeLeveledUpEvent.Add(this, &HouseUpgradeManager::OnActiveHouse);
    OnActiveHouse(button->GetUpgradeLevel());
}

void HouseUpgradeManager::OnDestroy() {
    if (UpgradeButton* button = upgradeButton.get())
        button->UpgradeLeveledUpEvent.Remove(this, &HouseUpgradeManager::OnActiveHouse);
}

// Every level appends the whole order up to it again, so a relaunch that
// starts at a stored level opens every house before it as well.
void HouseUpgradeManager::OnActiveHouse(int32_t currentUpgradeLevel) {
    const auto level = static_cast<size_t>(currentUpgradeLevel);
    if (currentUpgradeLevel < 0 || level >= houseIDIndex.size()) return;
    currentUnlockIndex = houseIDIndex[level];
    ActiveHouse.push_back(houseIDIndex[level]);
    for (size_t i = 0; i < level; ++i) {
        currentUnlockIndex = houseIDIndex[i];
        ActiveHouse.push_back(houseIDIndex[i]);
    }
}

bool HouseUpgradeManager::IsActive(int32_t houseID) {
    if (ActiveHouse.size() < indexed_ || (indexed_ && ActiveHouse.data() != indexedData_)) {
        activeIndex_.clear();
        indexed_ = 0;
    }
    for (; indexed_ < ActiveHouse.size(); ++indexed_) activeIndex_.insert(ActiveHouse[indexed_]);
    indexedData_ = ActiveHouse.data();
    return activeIndex_.count(houseID) != 0;
}

namespace {
const bool kUnlockOrderCheck = [] {
    io::AddValidator<HouseUpgradeManager>([](HouseUpgradeManager& m, io::ValidationContext& ctx) {
        bool managerFound = false;
        UpgradeButton* b = FindListenedButton(ctx.engine(), UpgradeType::UnlockHouse, managerFound);
        if (!b) {
            if (managerFound) ReportMissingButton(ctx, UpgradeType::UnlockHouse);
            return;
        }
        CheckLevelTable(ctx, "houseIDIndex", m.houseIDIndex.size(), *b);
    });
    return true;
}();
}  // namespace

}  // namespace game
