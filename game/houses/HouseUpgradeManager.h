#pragma once
// The unlock upgrade: every level of the UnlockHouse button opens the next
// house of the designer's unlock order. Houses watch ActiveHouse and unlock
// themselves when their number appears in it.
#include <vector>

#include "game/common.h"
#include "game/frame/MonoSingleton.h"

namespace game {

class UpgradeButton;

class HouseUpgradeManager : public MonoSingleton<HouseUpgradeManager> {
public:
    Ref<UpgradeButton> upgradeButton;
    std::vector<int32_t> AllHouseIDs;
    std::vector<int32_t> ActiveHouse;
    std::vector<int32_t> houseIDIndex;
    int32_t currentUnlockIndex = 0;

    template <class V> void Fields(V& v) {
        v("upgradeButton", upgradeButton, Shown);
        v("AllHouseIDs", AllHouseIDs, Shown);
        v("ActiveHouse", ActiveHouse, Shown);
        v("houseIDIndex", houseIDIndex);
        v("currentUnlockIndex", currentUnlockIndex, Shown);
    }

    void Start() override;
    void OnDestroy() override;

private:
    void OnActiveHouse(int32_t currentUpgradeLevel);
};

}  // namespace game
