#pragma once
// One run of the gridlight program, wired from its options: the files named
// on the command line, the game booted through its driver, the trace and the
// autoplay player touching it, and what is written while it plays (dumps,
// stats, frame hashes, the recorded trace, the pacing report). app::Run
// makes one and plays its frames.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/autoplay_hand.h"
#include "app/game_driver.h"
#include "app/options.h"
#include "app/replay.h"
#include "app/report.h"
#include "app/stats.h"
#include "app/trace.h"

namespace app {

// The state as one JSON line per Write, flushed, to a file.
class DumpWriter {
public:
    bool Open(const std::string& path);
    ~DumpWriter();
    void Write(eng::Engine& e);

private:
    std::FILE* file_ = nullptr;
};

class RunSession {
public:
    explicit RunSession(const Options& o);
    ~RunSession();

    // Reads and opens everything named on the command line and makes the
    // game, not yet booted. 0 when it may boot; otherwise the exit code,
    // with the reason already printed.
    int Open();
    // After Open: the game's services, build and first scene, then the
    // trace and the player. 0 when it is ready to play; otherwise the exit
    // code, with the reason already printed. Needs no GL, so a window may
    // call it from a thread of its own while it opens.
    int Boot();
    bool booted() const { return booted_; }

    eng::Engine& engine() { return game_->engine(); }
    // Before every frame of `dt`: the trace's and the player's touches.
    void BeforeFrame(double dt);
    // One headless frame, with what is sampled after it.
    void HeadlessFrame();
    // At the dump period (--dump-every), and once at the end unless this
    // frame was just written.
    void DumpIfDue();
    void DumpAtEnd();
    // The screenshot, the store flushed, the report written (a windowed run
    // samples none). The exit code.
    int Finish(bool withReport);

private:
    const Options& o_;
    std::vector<TraceEntry> trace_;
    // Before everything that plays or watches it: those go first.
    std::unique_ptr<GameDriver> game_;
    std::unique_ptr<TracePlayer> tracePlayer_;
    std::unique_ptr<AutoplayHand> hand_;
    std::unique_ptr<PacingReport> report_;
    DumpWriter dump_;
    StatsWriter stats_;
    TraceRecorder recorder_;
    FrameHashWriter hashes_;
    double nextDump_ = 0;
    int64_t lastDumpFrame_ = -1;
    bool booted_ = false;
};

}  // namespace app
