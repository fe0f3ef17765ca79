#pragma once
// A show of three upgrade buttons driving a bobbing object: one picks its
// shape, two its bobbing frequency and amplitude (taken when a level starts).
#include <vector>

#include "game/common.h"
#include "game/economy/UpgradeButton.h"

namespace game {

class UpgradeExampleController : public Component {
public:
    // Levels
    std::vector<float> freqLevels;
    std::vector<float> ampLevels;
    std::vector<Ref<GameObject>> shapeLevels;
    // Current Values
    float freq = 0;
    float amp = 0;
    // Debug
    float yOffset = 0;
    Ref<UpgradeButton> freqButton;
    Ref<UpgradeButton> ampButton;
    Ref<UpgradeButton> shapeButton;

    template <class V> void Fields(V& v) {
        v("freqLevels", freqLevels);
        v("ampLevels", ampLevels);
        v("shapeLevels", shapeLevels);
        v("freq", freq, Shown);
        v("amp", amp, Shown);
        v("yOffset", yOffset, Shown);
        v("freqButton", freqButton);
        v("ampButton", ampButton);
        v("shapeButton", shapeButton);
    }

    void OnShapeLevelUp(int32_t level);
    void ApplyUpgrades();

protected:
    void Start() override;
    void Update() override;
};

}  // namespace game
