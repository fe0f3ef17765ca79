/*
 * Turns unlock levels into a growing list of house numbers and answers whether a number is in it.
 * The button's handler only appends to the list; IsActive brings its hash set up to date when next
 * asked.
 */
#include "game/houses/HouseUpgradeManager.h"

#include "game/economy/UpgradeListener.h"

namespace game {

ENG_COMPONENT(HouseUpgradeManager)

void HouseUpgradeManager::Start() {
    if (IsStray()) return;
    ListenToUpgrade(this, UpgradeType::UnlockHouse, upgradeButton, &HouseUpgradeManager::OnActiveHouse);
}

void HouseUpgradeManager::OnDestroy() { StopListening(this, upgradeButton, &HouseUpgradeManager::OnActiveHouse); }

// Every level appends the whole order up to it again, so a relaunch that
// starts at a stored level opens every house before it as well.
void HouseUpgradeManager::OnActiveHouse(int32_t currentUpgradeLevel) {
    const auto level = static_cast<size_t>(currentUpgradeLevel);
    if (currentUpgradeLevel < 0 || level >= houseIDIndex.size()) return;
    currentUnlockIndex = houseIDIndex[level];
    ActiveHouse.push_back(houseIDIndex[level]);
    // With houseIDIndex {4, 7, 9}, level 2 appends 9, 4, 7. Numbers repeated from earlier levels
    // leave IsActive's answer unchanged, as its set holds each once.
    for (size_t i = 0; i < level; ++i) {
        currentUnlockIndex = houseIDIndex[i];
        ActiveHouse.push_back(houseIDIndex[i]);
    }
}

bool HouseUpgradeManager::IsActive(int32_t houseID) {
    // Growth that moves the vector's storage also lands here; it costs one full re-read and gives
    // the same set.
    if (ActiveHouse.size() < indexed_ || (indexed_ && ActiveHouse.data() != indexedData_)) {
        activeIndex_.clear();
        indexed_ = 0;
    }
    for (; indexed_ < ActiveHouse.size(); ++indexed_) activeIndex_.insert(ActiveHouse[indexed_]);
    indexedData_ = ActiveHouse.data();
    return activeIndex_.count(houseID) != 0;
}

namespace {
const bool kUnlockOrderCheck = AddUpgradeTablesCheck<HouseUpgradeManager>(
    UpgradeType::UnlockHouse, [](HouseUpgradeManager& m, io::ValidationContext& ctx, const UpgradeButton& b) {
        CheckLevelTable(ctx, "houseIDIndex", m.houseIDIndex.size(), b);
    });
}  // namespace

}  // namespace game
