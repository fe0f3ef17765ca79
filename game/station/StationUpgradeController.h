#pragma once
// The station upgrade: the level of the StationUpgrade button picks one row
// of every designer table below and hands it to the station.
#include <vector>

#include "game/common.h"
#include "game/frame/MonoSingleton.h"

namespace game {

class Station;
class StationUIController;
class UpgradeButton;

class StationUpgradeController : public MonoSingleton<StationUpgradeController> {
public:
    Ref<StationUIController> stationUI;
    Ref<Station> station;
    Ref<UpgradeButton> upgradeButton;
    std::vector<int32_t> upgradeIndex;
    int32_t currentUpgradeIndex = 0;
    std::vector<float> Productions;
    float CurrentProductionIndex = 0;
    std::vector<float> Flows;
    float CurrentFlowIndex = 0;
    std::vector<int32_t> currentPowers;
    int32_t currentHRIndex = 0;
    std::vector<int32_t> TotalPower;
    int32_t totalPowerIndex = 0;
    std::vector<int32_t> moneyHRs;
    int32_t moneyHRsIndex = 0;
    std::vector<int32_t> cableCount;
    int32_t cableCountIndex = 0;

    template <class V> void Fields(V& v) {
        v("stationUI", stationUI);
        v("station", station, Shown);
        v("upgradeButton", upgradeButton, Shown);
        v("upgradeIndex", upgradeIndex);
        v("currentUpgradeIndex", currentUpgradeIndex, Shown);
        v("Productions", Productions);
        v("CurrentProductionIndex", CurrentProductionIndex, Shown);
        v("Flows", Flows);
        v("CurrentFlowIndex", CurrentFlowIndex, Shown);
        v("currentPowers", currentPowers);
        v("currentHRIndex", currentHRIndex, Shown);
        v("TotalPower", TotalPower);
        v("totalPowerIndex", totalPowerIndex, Shown);
        v("moneyHRs", moneyHRs);
        v("moneyHRsIndex", moneyHRsIndex, Shown);
        v("cableCount", cableCount);
        v("cableCountIndex", cableCountIndex, Shown);
    }

    void Awake() override;
    void Start() override;
    void OnDestroy() override;
    void OnValidate() override;

    // `s` copies the current production and flow figures and is woken when
    // they change (or when this controller goes).
    void WakeOnFigureChange(Sleeper* s) { figureFollowers_.Add(s); }

private:
    void OnChangeStation(int32_t currentUpgradeLevel);
    WakeList figureFollowers_;
};

}  // namespace game
