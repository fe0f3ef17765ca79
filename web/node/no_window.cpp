// The wasm runner under Node: headless only. There is no display, no GL and
// no offscreen context, so the window calls answer plainly instead of failing
// somewhere deeper.
#include <cstdio>

#include "app/window_main.h"

namespace app {

bool CanOpenWindow() { return false; }

int RunWindowed(eng::Engine&, std::optional<double>, std::function<void(double)>) {
    std::fprintf(stderr, "%s\n", kNoDisplayLine);
    return 1;
}

bool WriteScreenshot(eng::Engine&, const std::string& path, int, int) {
    std::fprintf(stderr, "gridlight: screenshot \"%s\": the wasm runner under Node draws nothing; use the native build\n",
                 path.c_str());
    return false;
}

}  // namespace app
