// The wasm runner under Node: headless only. There is no display, no GL and
// no offscreen context, so the window calls answer plainly instead of failing
// somewhere deeper.
#include <cstdio>

#include "app/screen_audit.h"
#include "app/window_main.h"

namespace app {

bool CanOpenWindow() { return false; }

int RunWindowed(eng::Engine&, WindowedRun) {
    std::fprintf(stderr, "%s\n", kNoDisplayLine);
    return 1;
}

bool WriteScreenshot(eng::Engine&, const std::string& path, int, int) {
    std::fprintf(stderr, "gridlight: screenshot \"%s\": the wasm runner under Node draws nothing; use the native build\n",
                 path.c_str());
    return false;
}

int RunScreenAudit(const std::string&, uint64_t) {
    std::fprintf(stderr, "gridlight: the screen audit draws; use the native build\n");
    return 2;
}

}  // namespace app
