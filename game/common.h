#pragma once
// The game's code reads the runtime's names unqualified.
#include "engine/core/engine.h"
#include "engine/core/reflect.h"

namespace game {
using namespace eng;
}  // namespace game
