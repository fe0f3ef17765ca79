#include "game/economy/UpgradeButton.h"

#include <algorithm>

#include "engine/platform/audio.h"
#include "engine/platform/haptics.h"
#include "engine/platform/store.h"
#include "game/economy/ResourceManager.h"
#include "game/frame/GameManager.h"

namespace game {

ENG_COMPONENT(UpgradeButton)

void UpgradeButton::Awake() {
    saveName = "n_" + EnumLabel(upgradeType) + "level";
    button = GetComponent<Button>();
    // A stored level outside the table (the prices were shortened since it
    // was saved, or the store was edited) would index past the prices.
    upgradeLevel = std::clamp(Prefs::GetInt(saveName, 0), 0, MaxLevel());
}

void UpgradeButton::Start() {
    if (ResourceManager* rm = ResourceManager::instance.get()) resource = rm->GetResource(resourceType);
    if (Button* b = button.get()) b->ClickEvent.Add(this, &UpgradeButton::OnButtonPressed);
    UpdateState();
    if (ResourceController* rc = resource.get()) rc->ResourceChangedEvent.Add(this, &UpgradeButton::OnResourceChanged);
    if (GameManager* gm = GameManager::instance.get())
        gm->LevelAboutToChangeEvent.Add(this, &UpgradeButton::OnLevelChange);
}

void UpgradeButton::UpdateState() {
    Button* b = button.get();
    bool pressable = false;
    std::string label;
    if (upgradeLevel < MaxLevel()) {
        const int32_t price = costs[static_cast<size_t>(upgradeLevel)];
        label = std::to_string(price);
        const ResourceController* rc = resource.get();
        pressable = rc && price <= rc->resourceCount;
    } else {
        label = "MAX";
    }
    if (b) b->interactable = pressable;
    if (Text* t = costText.get()) {
        t->text = label;
        t->color.a = pressable ? 1.f : 0.5f;
    }
}

void UpgradeButton::OnButtonPressed() {
    ResourceController* rc = resource.get();
    if (!rc) return;
    // The tutorial may make a maxed-out button pressable; there is no price
    // to pay past the last level.
    if (upgradeLevel < 0 || upgradeLevel >= MaxLevel()) {
        UpdateState();
        return;
    }
    // Detached so that this button refreshes once, after its level rose,
    // while the other buttons refresh during the spend.
    rc->ResourceChangedEvent.Remove(this, &UpgradeButton::OnResourceChanged);
    if (rc->SpendResource(costs[static_cast<size_t>(upgradeLevel)])) {
        ++upgradeLevel;
        UpdateState();
        engine().Get<Haptics>().Light();
        engine().Get<Audio>().Play("purchase", 1.0f, 1.0f + 0.06f * static_cast<float>(upgradeLevel - 1));
        {
            // The level and the money it cost are one save: apart, a kill
            // between them would keep the upgrade and the money both.
            PrefsUnit unit;
            rc->SaveNow();
            Prefs::SetInt(saveName, upgradeLevel);
        }
        if (UpgradeLeveledUpEvent.HasHandlers()) UpgradeLeveledUpEvent.Raise(upgradeLevel);
    }
    rc->ResourceChangedEvent.Add(this, &UpgradeButton::OnResourceChanged);
}

void UpgradeButton::OnResourceChanged(int32_t, int32_t) { UpdateState(); }

void UpgradeButton::OnLevelChange() { Prefs::DeleteKey(saveName); }

bool CheckTableFits(const UpgradeButton& button, const std::string& tableName, size_t tableSize,
                    std::string& message) {
    const size_t levels = button.costs.size() + 1;
    if (tableSize >= levels) return true;
    const GameObject* go = button.gameObject();
    const std::string who =
        go ? button.engine().PathOf(go) + ":UpgradeButton" : std::string("an UpgradeButton");
    message = tableName + " has " + std::to_string(tableSize) + (tableSize == 1 ? " entry" : " entries") +
              " for the " + std::to_string(levels) + " levels (0 to " + std::to_string(levels - 1) + ") of " + who;
    return false;
}

}  // namespace game
