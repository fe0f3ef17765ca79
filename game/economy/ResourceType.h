#pragma once
// The currencies. The enumerator names are part of the stored keys
// ("n_Money_count"), so renaming one loses the players' savings.
#include <cstdint>

#include "game/common.h"

namespace game {

enum class ResourceType : int32_t { Gold = 0, Diamond = 1, Money = 2 };

}  // namespace game

ENG_ENUM(game::ResourceType, Gold, Diamond, Money)
