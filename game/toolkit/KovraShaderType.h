#pragma once
// Which of the two toon shader variants a material draws with.
#include <cstdint>

#include "game/common.h"

namespace game {

enum class KovraShaderType : int32_t { Opaque = 0, Transparent = 1 };

}  // namespace game

ENG_ENUM(game::KovraShaderType, Opaque, Transparent)
