#pragma once
// Game code sits in namespace game and reads the runtime's names directly.
#include "engine/core/engine.h"
#include "engine/core/reflect.h"

namespace game {
using namespace eng;
}  // namespace game
