#pragma once
// The runner's way into the native window and offscreen pictures.
#include <functional>
#include <optional>
#include <string>

#include "engine/core/engine.h"

namespace app {

// Printed (once, to standard error) when there is no display to open a window on.
inline constexpr const char* kNoDisplayLine =
    "gridlight: no display to open a window on; try ./play --web, or ./play --headless --autoplay --report pacing.json";

// True when a window can be opened here.
bool CanOpenWindow();

// Runs the engine, already set up with its scene, in a 540 x 960 window
// until it is closed (or for `seconds` of game time). `beforeFrame` gets each
// frame's dt before the frame runs (trace playback). Returns the exit code.
int RunWindowed(eng::Engine& e, std::optional<double> seconds, std::function<void(double)> beforeFrame);

// Writes a picture of the engine's current frame at w x h (offscreen, no
// display needed). On failure prints one line naming the file and returns false.
bool WriteScreenshot(eng::Engine& e, const std::string& path, int w, int h);

}  // namespace app
