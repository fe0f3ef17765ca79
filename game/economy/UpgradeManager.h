#pragma once
// Finds the upgrade buttons by type and shows or hides their panel.
#include <vector>

#include "game/common.h"
#include "game/economy/UpgradeButton.h"
#include "game/frame/CanvasManager.h"
#include "game/frame/MonoSingleton.h"

namespace game {

class UpgradeManager : public MonoSingleton<UpgradeManager> {
public:
    // Visibility
    bool showOnLevelLoad = false;
    bool hideAtGameStart = false;
    // Debug
    Ref<CanvasVisibilityController> visibility;
    std::vector<Ref<UpgradeButton>> buttons;

    template <class V> void Fields(V& v) {
        v("showOnLevelLoad", showOnLevelLoad);
        v("hideAtGameStart", hideAtGameStart);
        v("visibility", visibility, Shown);
        v("buttons", buttons, Shown);
    }

    // The first button of the type, or null.
    UpgradeButton* GetButton(UpgradeType upgradeType) const;

protected:
    void Awake() override;
    void Start() override;

private:
    void OnLevelStarted();
};

}  // namespace game
