#pragma once
// How a component follows one upgrade button: at start it takes the manager's
// button of its type into its `upgradeButton` field, hears every level-up and
// applies the level the button already holds (a relaunch starts at the stored
// level); when it goes it stops listening. The scene check of a listener finds
// the button the same way and hands it to the listener's own table checks.
//
//   void Start() override { ListenToUpgrade(this, UpgradeType::Income, upgradeButton, &Me::OnLevel); }
//   void OnDestroy() override { StopListening(this, upgradeButton, &Me::OnLevel); }
//   const bool kCheck = AddUpgradeTablesCheck<Me>(UpgradeType::Income,
//       [](Me& m, io::ValidationContext& ctx, const UpgradeButton& b) { CheckLevelTables(ctx, b, {...}); });
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <utility>

#include "engine/io/scene.h"
#include "game/common.h"
#include "game/economy/UpgradeButton.h"
#include "game/economy/UpgradeManager.h"
#include "game/houses/UpgradeLevelTables.h"

namespace game {

template <class T>
void ListenToUpgrade(T* listener, UpgradeType type, Ref<UpgradeButton>& button, void (T::*onLevel)(int32_t)) {
    UpgradeManager* manager = UpgradeManager::instance.get();
    button = manager ? manager->GetButton(type) : nullptr;
    UpgradeButton* b = button.get();
    if (!b) return;
    b->UpgradeLeveledUpEvent.Add(listener, onLevel);
    (listener->*onLevel)(b->GetUpgradeLevel());
}

template <class T>
void StopListening(T* listener, const Ref<UpgradeButton>& button, void (T::*onLevel)(int32_t)) {
    if (UpgradeButton* b = button.get()) b->UpgradeLeveledUpEvent.Remove(listener, onLevel);
}

// Registers the scene check of listener type T: a file whose manager lacks a
// button of `type` is refused; a file with the button has it handed to
// `check(listener, ctx, button)`. A file without a manager (a prefab checked
// on its own) is left to the file that holds it.
template <class T, class Check>
bool AddUpgradeTablesCheck(UpgradeType type, Check check) {
    io::AddValidator<T>([type, check](T& listener, io::ValidationContext& ctx) {
        bool managerFound = false;
        UpgradeButton* b = FindListenedButton(ctx.engine(), type, managerFound);
        if (!b) {
            if (managerFound) ReportMissingButton(ctx, type);
            return;
        }
        check(listener, ctx, *b);
    });
    return true;
}

// CheckLevelTable for each (field name, entries) in turn.
inline void CheckLevelTables(io::ValidationContext& ctx, const UpgradeButton& b,
                             std::initializer_list<std::pair<const char*, size_t>> tables) {
    for (const auto& [name, entries] : tables) CheckLevelTable(ctx, name, entries, b);
}

}  // namespace game
