#pragma once
// Live counts of a running game, sampled every so many seconds of game time
// during long runs: what must stay flat once the game has warmed up.
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/core/engine.h"

namespace app {

struct StatsSample {
    int64_t frame = 0;
    double time = 0;
    size_t objects = 0;      // Engine::objectCount
    size_t liveObjects = 0;  // every engine object alive, the ObjectTable's count
    size_t tweens = 0;       // Tweens::ActiveCount (0 before tweening is ever used)
    size_t routines = 0;     // Engine::routineCount
    size_t heapInUse = 0;    // bytes the C allocator has handed out and not had back
};

StatsSample SampleStats(eng::Engine& e);
// Moves a periodic mark (dump, stats) past `now` in steps of `every`. A step
// too small to change a large sum would otherwise never get there.
void AdvanceMark(double& next, double every, double now);
// Bytes in use on the C heap (mallinfo2's uordblks + hblkhd), 0 where the
// allocator cannot say.
size_t HeapInUse();
// One JSON object, no newline.
std::string StatsLine(const StatsSample& s);

// Writes one line every `every` seconds of game time to a file or, when no
// path is given, to standard error.
class StatsWriter {
public:
    StatsWriter() = default;
    ~StatsWriter();
    StatsWriter(const StatsWriter&) = delete;
    StatsWriter& operator=(const StatsWriter&) = delete;

    bool Open(const std::string& path, double every);
    // After each frame.
    void AfterFrame(eng::Engine& e);
    bool enabled() const { return every_ > 0; }

private:
    std::FILE* file_ = nullptr;
    bool own_ = false;
    double every_ = 0, next_ = 0;
};

}  // namespace app
