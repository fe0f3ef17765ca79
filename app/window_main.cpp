#include "app/window_main.h"

#include <cstdio>

#include "engine/platform/window/window.h"
#include "engine/render/gl/gl_renderer.h"

namespace app {

bool CanOpenWindow() { return eng::window::WindowAvailable(); }

int RunWindowed(eng::Engine& e, std::optional<double> seconds, std::function<void(double)> beforeFrame) {
    eng::window::WindowOptions o;
    if (seconds) o.seconds = *seconds;
    o.beforeFrame = std::move(beforeFrame);
    return eng::window::RunWindow(e, o);
}

bool WriteScreenshot(eng::Engine& e, const std::string& path, int w, int h) {
    std::string err;
    if (eng::gl::RenderToPng(e, w, h, path, &err)) return true;
    std::fprintf(stderr, "gridlight: screenshot \"%s\": %s\n", path.c_str(), err.c_str());
    return false;
}

}  // namespace app
