#pragma once
// Scene-file checks shared by the upgrade listeners: every designer table of a
// listener holds one row per level of its button, 0 up to the number of
// prices, and a scene with a short table is refused before it loads.
#include <cstddef>
#include <string>

#include "engine/io/scene.h"
#include "game/common.h"
#include "game/economy/UpgradeButton.h"

namespace game {

// The button a listener will be handed at run time: the first button of the
// type among those an UpgradeManager of the file collects. Null when the file
// has no UpgradeManager (a prefab checked on its own); then `managerFound` is
// false. With a manager but no such button, `managerFound` is true.
UpgradeButton* FindListenedButton(Engine& scratch, UpgradeType type, bool& managerFound);

// Rows a listener of `b` needs: one per level 0..costs.size().
inline size_t LevelRows(const UpgradeButton& b) { return b.costs.size() + 1; }

// "<table> has N entries, <button> needs M (one per level 0..K)" when short.
void CheckLevelTable(io::ValidationContext& ctx, const std::string& table, size_t entries,
                     const UpgradeButton& b, const std::string& what = "entries");

// Reports a manager without a button of `type` (GetButton would find none).
void ReportMissingButton(io::ValidationContext& ctx, UpgradeType type);

}  // namespace game
