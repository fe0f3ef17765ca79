#pragma once
// The kinds of upgrade a button can buy. The enumerator names are part of the
// stored keys ("n_StationUpgradelevel").
#include <cstdint>

#include "game/common.h"

namespace game {

enum class UpgradeType : int32_t { UnlockHouse = 0, StationUpgrade = 1, Income = 2 };

}  // namespace game

ENG_ENUM(game::UpgradeType, UnlockHouse, StationUpgrade, Income)
