#pragma once
// The income upgrade of one house: each level of the Income button shows the
// house's model of that level and sets the money it pays per packet.
#include <vector>

#include "game/common.h"

namespace game {

class HouseController;
class UpgradeButton;
class HomeUIController;

class HouseUpgradeController : public Component {
public:
    Ref<HouseController> houseController;
    Ref<UpgradeButton> upgradeButton;
    Ref<HomeUIController> uiController;
    std::vector<int32_t> upgradeIndex;
    std::vector<int32_t> moneyUpgrade;
    int32_t currentUpgradeIndex = 0;
    int32_t currentMoneyIndex = 0;

    template <class V> void Fields(V& v) {
        v("houseController", houseController, Shown);
        v("upgradeButton", upgradeButton, Shown);
        v("uiController", uiController, Shown);
        v("upgradeIndex", upgradeIndex);
        v("moneyUpgrade", moneyUpgrade);
        v("currentUpgradeIndex", currentUpgradeIndex, Shown);
        v("currentMoneyIndex", currentMoneyIndex, Shown);
    }

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    void OnUpgradeHouse(int32_t _upgradeIndex);
};

}  // namespace game
