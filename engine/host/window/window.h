#pragma once
// The native window: a portrait GLFW window with a GLES 3 context that
// runs the engine's frames and draws them, the mouse acting as one finger.
#include <cstdint>
#include <functional>
#include <string>

#include "engine/core/engine.h"

namespace eng::window {

// Something drawn over the game in the window (the --dev tools). The
// window calls it with its GL context current.
class WindowOverlay {
public:
    virtual ~WindowOverlay() = default;
    // The window is open and its input callbacks installed (`glfwWindow` is
    // the GLFWwindow*). False: the window runs without the overlay.
    virtual bool Open(void* glfwWindow, Engine& e) = 0;
    // Between frames, before each frame runs: the scene may be replaced here.
    virtual void BeforeFrame(Engine& e) { (void)e; }
    // After each frame is drawn, before it is shown.
    virtual void Draw(Engine& e, int framebufferWidth, int framebufferHeight) = 0;
    // The window is about to close; the context is still current.
    virtual void Close() {}
};

struct WindowOptions {
    int width = 540;   // in screen coordinates; the framebuffer may be denser
    int height = 960;
    std::string title = "Gridlight";
    // Quit after this much game time (< 0: run until closed). For smoke runs.
    double seconds = -1;
    // Quit once this many frames have been shown (< 0: no limit): a launch
    // timed to its first frame shows one.
    int64_t frames = -1;
    // Work that needs no GL (the game's boot), run on a thread of its own
    // while the window and its context are made; nothing touches the engine
    // before it returns. Non-zero is an exit code: the window closes before
    // any frame and RunWindow returns it.
    std::function<int()> boot;
    // Called before every frame with the frame's dt (trace playback, ...).
    std::function<void(double dt)> beforeFrame;
    // Drawn over every frame when set (owned by the caller).
    WindowOverlay* overlay = nullptr;
};

// A display to open a window on is there (checked without opening one).
bool WindowAvailable();

// Opens the window, installs the renderer and the mouse as an input source,
// and runs frames until the window closes (or `seconds` have passed).
// Honours Engine::app: vSyncCount (0 off, n waits n refreshes),
// targetFrameRate (> 0 caps the rate when vsync is off), neverSleep (keeps
// the screen saver away while it runs). Returns 0 on a clean quit, 1 when no
// window or GL context could be made (with one line on standard error), or
// what `boot` returned when it failed.
int RunWindow(Engine& e, const WindowOptions& options = {});

}  // namespace eng::window
