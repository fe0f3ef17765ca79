#include "app/window_main.h"

#include <cstdio>
#include <future>

#include "engine/host/window/inspector.h"
#include "engine/host/window/alsa_device.h"
#include "engine/host/window/window.h"
#include "engine/render/gl/gl_renderer.h"

namespace app {

bool CanOpenWindow() { return eng::window::WindowAvailable(); }

int RunWindowed(eng::Engine& e, WindowedRun run) {
    eng::window::WindowOptions o;
    if (run.seconds) o.seconds = *run.seconds;
    if (run.frames) o.frames = *run.frames;
    o.boot = std::move(run.boot);
    // --dev: the inspector, debug lines and file reload over the game.
    std::unique_ptr<eng::window::WindowOverlay> dev = e.app.isEditor ? eng::dev::MakeDevOverlay() : nullptr;
    o.overlay = dev.get();
    // Only the window makes sound; headless runs hear through the event log.
    // The device opens while the window does and is handed to the game
    // before its first frame, the first moment anything can be heard.
    std::string why;
    std::future<std::unique_ptr<eng::window::AlsaDevice>> opening =
        std::async(std::launch::async, [&why] { return eng::window::AlsaDevice::Open(&why); });
    o.beforeFrame = [&e, &opening, &why, beforeFrame = std::move(run.beforeFrame)](double dt) {
        if (opening.valid()) {
            if (auto sound = opening.get())
                e.Get<eng::Audio>().SetDevice(std::move(sound));
            else
                std::fprintf(stderr, "gridlight: %s: playing without sound\n", why.c_str());
        }
        if (beforeFrame) beforeFrame(dt);
    };
    const int rc = eng::window::RunWindow(e, o);
    e.Get<eng::Audio>().SetDevice(nullptr);
    return rc;
}

bool WriteScreenshot(eng::Engine& e, const std::string& path, int w, int h) {
    std::string err;
    if (eng::gl::RenderToPng(e, w, h, path, &err)) return true;
    std::fprintf(stderr, "gridlight: screenshot \"%s\": %s\n", path.c_str(), err.c_str());
    return false;
}

}  // namespace app
