#pragma once
// The colour at the edges of the game's picture, worked out from what the
// game draws there rather than read back from the screen: the page paints
// everything around the canvas with it (the notch, the home indicator, the
// bars beside a column). Reading the picture back made the browser copy
// the whole drawing buffer to the CPU, a third of a slow phone's frame time.
#include <array>

#include "engine/core/engine.h"

namespace app {

// The median of 32 samples, 8 along each edge of the main camera's picture,
// as gamma RGB 0-255: the nearest opaque surface under each sample in its
// material's colour (a lit face draws at it) through the ambiance's fog, the
// sky gradient where nothing is hit, and the screen fade over all of it.
// False without a main camera (nothing is drawn then).
bool EdgeColour(eng::Engine& e, std::array<int, 3>& rgb);

}  // namespace app
