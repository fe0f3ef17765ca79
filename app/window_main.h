#pragma once
// The runner's way into the native window and offscreen pictures.
#include <cstdint>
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

struct WindowedRun {
    // Quit after this much game time, or once this many frames were shown;
    // neither: when the window is closed.
    std::optional<double> seconds;
    std::optional<int64_t> frames;
    // Boots the engine while the window opens (see eng::window::WindowOptions::boot);
    // unset: the engine comes already set up with its scene.
    std::function<int()> boot;
    // Each frame's dt before the frame runs (trace playback).
    std::function<void(double)> beforeFrame;
};

// Runs the engine in a 540 x 960 window. Returns the exit code.
int RunWindowed(eng::Engine& e, WindowedRun run);

// Writes a picture of the engine's current frame at w x h (offscreen, no
// display needed). On failure prints one line naming the file and returns false.
bool WriteScreenshot(eng::Engine& e, const std::string& path, int w, int h);

}  // namespace app
