#pragma once
// The level tag on an upgrade button: "LV 1" while nothing is bought, one
// more for every purchase, so the tag always says where the button stands.
#include <string>

#include "engine/ui/ui.h"
#include "game/common.h"

namespace game {

class UpgradeButton;

class UpgradeLevelLabel : public Component {
public:
    Ref<UpgradeButton> button;
    Ref<Text> label;
    std::string prefix = "LV ";
    int32_t shownLevel = -1;

    template <class V>
    void Fields(V& v) {
        v("button", button);
        v("label", label);
        v("prefix", prefix);
        v("shownLevel", shownLevel, Shown);
    }

    void Update() override;
};

}  // namespace game
