/*
 * Gathers the upgrade buttons beneath this object on waking, serves lookups by type from that
 * list, and shows or hides the panel through a visibility component on the same object.
 */
#include "game/economy/UpgradeManager.h"

#include "game/frame/GameManager.h"

namespace game {

ENG_COMPONENT(UpgradeManager)

void UpgradeManager::Awake() {
    MonoSingleton<UpgradeManager>::Awake();
    visibility = GetComponent<CanvasVisibilityController>();
    // Buttons on a hidden page of the panel still count.
    std::vector<UpgradeButton*> found;
    GetComponentsInChildren(found, true);
    buttons.assign(found.begin(), found.end());
}

void UpgradeManager::Start() {
    if (showOnLevelLoad)
        if (CanvasVisibilityController* v = visibility.get()) v->Show();
    // Both flags may be set: the panel then shows on load and hides once LevelStartedEvent is
    // raised.
    if (hideAtGameStart)
        if (GameManager* gm = GameManager::instance.get()) gm->LevelStartedEvent.Add(this, &UpgradeManager::OnLevelStarted);
}

void UpgradeManager::OnLevelStarted() {
    if (CanvasVisibilityController* v = visibility.get()) v->Hide();
}

UpgradeButton* UpgradeManager::GetButton(UpgradeType upgradeType) const {
    // A button destroyed since Awake is passed over.
    for (const Ref<UpgradeButton>& b : buttons)
        if (UpgradeButton* u = b.get(); u && u->upgradeType == upgradeType) return u;
    return nullptr;
}

}  // namespace game
