#include "engine/host/web/frame_pacer.h"

#include <algorithm>

namespace eng::web {

bool FramePacer::Tick(double nowMs, const AppSettings& app, float& dt) {
    if (lastMs_ < 0) {
        lastMs_ = nowMs;
        refreshes_ = 0;
        dt = kFirstFrameTime;
        return true;
    }
    ++refreshes_;
    const double elapsed = nowMs - lastMs_;
    if (app.vSyncCount > 0) {
        if (refreshes_ < app.vSyncCount) return false;
    } else if (app.targetFrameRate > 0) {
        const double interval = 1000.0 / app.targetFrameRate;
        // Refresh times jitter; without some slack a 30 cap on a 60 Hz
        // display would keep missing by a fraction and fall to 20.
        const double slack = std::min(4.0, interval * 0.25);
        if (elapsed + slack < interval) return false;
    }
    refreshes_ = 0;
    lastMs_ = nowMs;
    dt = static_cast<float>(std::clamp(elapsed / 1000.0, 0.0, static_cast<double>(kMaxFrameTime)));
    return true;
}

}  // namespace eng::web
