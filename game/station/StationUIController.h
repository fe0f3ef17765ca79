#pragma once
// The station panel: the station's three hourly figures, the upgrade
// button's picture and the cable counter, dimmed while no cable may be drawn.
#include <string>
#include <vector>

#include "engine/ui/ui.h"
#include "game/common.h"
#include "game/frame/MonoSingleton.h"

namespace game {

class UpgradeButton;

class StationUIController : public MonoSingleton<StationUIController> {
public:
    std::vector<std::string> StationButtonImages;
    Ref<Image> stationButtonImage;
    Ref<UpgradeButton> upgradeButtonUI;
    Ref<Text> powerHRText;
    Ref<Text> limitedText;
    Ref<Text> moneyHRText;
    Ref<Text> canvasHRText;
    Ref<RectTransform> powerIcon;
    Ref<RectTransform> moneyIcon;
    Ref<Text> TotalCountText;
    Ref<Text> CurrentCountText;
    Ref<Image> cablesMG;

    template <class V> void Fields(V& v) {
        v("StationButtonImages", StationButtonImages);
        v("stationButtonImage", stationButtonImage);
        v("upgradeButtonUI", upgradeButtonUI);
        v("powerHRText", powerHRText);
        v("limitedText", limitedText);
        v("moneyHRText", moneyHRText);
        v("canvasHRText", canvasHRText);
        v("powerIcon", powerIcon);
        v("moneyIcon", moneyIcon);
        v("TotalCountText", TotalCountText);
        v("CurrentCountText", CurrentCountText);
        v("cablesMG", cablesMG);
    }

    // Shows picture `index` of StationButtonImages on the upgrade button.
    void StationButtonUISwap(int32_t index);

    void Update() override;

private:
    void CableCountcControl();
};

}  // namespace game
