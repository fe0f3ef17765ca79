#pragma once
// The native window: a portrait GLFW window with a GLES 3 context that
// runs the engine's frames and draws them, the mouse acting as one finger.
#include <string>

#include "engine/core/engine.h"

namespace eng::window {

struct WindowOptions {
    int width = 540;   // in screen coordinates; the framebuffer may be denser
    int height = 960;
    std::string title = "Gridlight";
    // Quit after this much game time (< 0: run until closed). For smoke runs.
    double seconds = -1;
    // Called before every frame with the frame's dt (trace playback, ...).
    std::function<void(double dt)> beforeFrame;
};

// A display to open a window on is there (checked without opening one).
bool WindowAvailable();

// Opens the window, installs the renderer and the mouse as an input source,
// and runs frames until the window closes (or `seconds` have passed).
// Honours Engine::app: vSyncCount (0 off, n waits n refreshes),
// targetFrameRate (> 0 caps the rate when vsync is off), neverSleep (keeps
// the screen saver away while it runs). Returns 0 on a clean quit, 1 when no
// window or GL context could be made (with one line on standard error).
int RunWindow(Engine& e, const WindowOptions& options = {});

}  // namespace eng::window
