#pragma once
// Which display refreshes run a game frame, and with what frame time.
//
// The page gets a callback at every refresh (requestAnimationFrame). The
// engine's settings decide how many of them become frames: vertical sync of
// n runs every n-th refresh; with vertical sync off, a frame-rate cap skips
// refreshes until a frame is due (a cap above the display rate changes
// nothing: the browser cannot go faster). Frame time is measured between run
// frames and held to at most kMaxFrameTime, so a stall or a return from the
// background does not throw the game a huge step.
#include "engine/core/engine.h"

namespace eng::web {

class FramePacer {
public:
    static constexpr float kMaxFrameTime = 0.1f;
    static constexpr float kFirstFrameTime = 1.0f / 60.0f;

    // `nowMs`: the refresh's time in milliseconds. True when this refresh
    // runs a frame; `dt` is then its frame time in seconds.
    bool Tick(double nowMs, const AppSettings& app, float& dt);
    // A refresh that passed without asking (the GPU was still drawing the
    // last frame): it counts toward vertical sync, so a late frame does not
    // wait a whole further period once the GPU is free.
    void Skip() { if (lastMs_ >= 0) ++refreshes_; }
    // After a pause: the next refresh runs a frame with the first-frame time.
    void Restart() { lastMs_ = -1; refreshes_ = 0; }

private:
    double lastMs_ = -1;
    int refreshes_ = 0;  // refreshes since the last frame
};

}  // namespace eng::web
