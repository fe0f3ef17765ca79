#pragma once
// The unlock upgrade: every level of the UnlockHouse button opens the next
// house of the designer's unlock order. Houses watch ActiveHouse and unlock
// themselves when their number appears in it.
#include <unordered_set>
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

    // Whether houseID is in ActiveHouse, without a search of the list (every
    // locked house asks each frame, and the list grows as k(k+1)/2 with the
    // unlock level).
    bool IsActive(int32_t houseID);

    void Start() override;
    void OnDestroy() override;

private:
    void OnActiveHouse(int32_t currentUpgradeLevel);

    // The numbers in ActiveHouse, taken in as the list grows. The game only
    // appends to it; a list that got shorter or was replaced is read afresh.
    std::unordered_set<int32_t> activeIndex_;
    size_t indexed_ = 0;
    const int32_t* indexedData_ = nullptr;
};

}  // namespace game
