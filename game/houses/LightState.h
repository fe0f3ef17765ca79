#pragma once
// The kinds of light a house has.
#include <cstdint>

#include "game/common.h"

namespace game {

enum class LightState : int32_t { None = 0, Glow = 1, Window = 2, Lamp1 = 3, Lamp2 = 4 };

}  // namespace game

ENG_ENUM(game::LightState, None, Glow, Window, Lamp1, Lamp2)
