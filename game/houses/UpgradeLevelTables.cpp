#include "game/houses/UpgradeLevelTables.h"

#include <vector>

#include "game/economy/UpgradeManager.h"

namespace game {

namespace {
void CollectManagers(GameObject* go, std::vector<UpgradeManager*>& out) {
    go->GetComponents<UpgradeManager>(out);
    for (Transform* ch : go->transform()->children()) CollectManagers(ch->gameObject(), out);
}

// The file's buttons as its first manager will collect them, gathered once
// per checked file: every house and the station ask, and a walk of the whole
// scene per question made a large stage's check quadratic. Kept in the
// throwaway engine the file is built into, so it goes with it; nothing
// changes the scene while its checks run.
struct ListenedButtons : public Subsystem {
    bool gathered = false;
    bool managerFound = false;
    std::vector<UpgradeButton*> buttons;

    void Gather(Engine& scratch) {
        gathered = true;
        std::vector<UpgradeManager*> managers;
        for (Transform* root : scratch.roots()) CollectManagers(root->gameObject(), managers);
        managerFound = !managers.empty();
        // No creation step runs while a file is checked, so the manager's
        // list is gathered here the way its creation step gathers it.
        if (managerFound) managers.front()->gameObject()->GetComponentsInChildren<UpgradeButton>(buttons, true);
    }
};
}  // namespace

UpgradeButton* FindListenedButton(Engine& scratch, UpgradeType type, bool& managerFound) {
    auto& found = scratch.Get<ListenedButtons>();
    if (!found.gathered) found.Gather(scratch);
    managerFound = found.managerFound;
    for (UpgradeButton* b : found.buttons)
        if (b->upgradeType == type) return b;
    return nullptr;
}

void CheckLevelTable(io::ValidationContext& ctx, const std::string& table, size_t entries,
                     const UpgradeButton& b, const std::string& what) {
    const size_t rows = LevelRows(b);
    if (entries >= rows) return;
    ctx.FieldError(table, table + " has " + std::to_string(entries) + " " + (entries == 1 ? std::string("entry") : what) + ", " + b.gameObject()->name +
                              " needs " + std::to_string(rows) + " (one per level 0.." +
                              std::to_string(rows - 1) + ")");
}

void ReportMissingButton(io::ValidationContext& ctx, UpgradeType type) {
    const char* name = EnumNameOf(type);
    ctx.Error(std::string("UpgradeManager has no ") + (name ? name : "?") + " button to listen to");
}

}  // namespace game
