#pragma once
// A button of the heads-up display that buys the next level of one upgrade
// with a currency. It knows the prices, not what the upgrade does: the
// station and the houses listen to its level-up event.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/ui/ui.h"
#include "game/common.h"
#include "game/economy/ResourceController.h"
#include "game/economy/ResourceType.h"
#include "game/economy/UpgradeType.h"

namespace game {

class UpgradeButton : public Component {
public:
    // Receives the new level.
    using UpgradeButtonDelegate = std::function<void(int32_t)>;

    // Config
    UpgradeType upgradeType = UpgradeType::UnlockHouse;
    ResourceType resourceType = ResourceType::Money;
    // costs[i]: the price of going from level i to level i + 1.
    std::vector<int32_t> costs;
    // References
    Ref<Text> costText;
    // Debug
    std::string saveName;
    int32_t upgradeLevel = 0;
    Ref<ResourceController> resource;
    Event<int32_t> UpgradeLeveledUpEvent;
    Ref<Button> button;

    template <class V> void Fields(V& v) {
        v("upgradeType", upgradeType);
        v("resourceType", resourceType);
        v("costs", costs);
        v("costText", costText);
        v("saveName", saveName, Shown);
        v("upgradeLevel", upgradeLevel, Shown);
        v("resource", resource, Shown);
        v("UpgradeLeveledUpEvent", UpgradeLeveledUpEvent);
        v("button", button, Shown);
    }

    int32_t GetUpgradeLevel() const { return upgradeLevel; }
    // Levels run from 0 to this (every price bought).
    int32_t MaxLevel() const { return static_cast<int32_t>(costs.size()); }
    // Label, pressability and the label's opacity.
    void UpdateState();

protected:
    void Awake() override;
    void Start() override;

private:
    void OnButtonPressed();
    void OnResourceChanged(int32_t oldCount, int32_t newCount);
    void OnLevelChange();
};

// The listeners of a button keep tables with one row per level, 0 to
// MaxLevel(). True when `tableSize` rows cover every level; otherwise
// `message` names the table, the button and how many rows are missing.
bool CheckTableFits(const UpgradeButton& button, const std::string& tableName, size_t tableSize,
                    std::string& message);

// Row `level` of a listener's table, held to the table's ends so that a
// short table repeats its last row rather than reading past it.
template <class T>
const T* TableRow(const std::vector<T>& table, int32_t level) {
    if (table.empty()) return nullptr;
    if (level < 0) level = 0;
    const size_t i = std::min(static_cast<size_t>(level), table.size() - 1);
    return &table[i];
}

}  // namespace game
