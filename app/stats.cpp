/*
 * Samples an engine's live counts and heap use, formats them as a line of JSON, and writes such
 * lines at marks in game time. Opening the writer sets the first mark one period in, and each call
 * after a frame compares the engine's clock with it. The mark then jumps past the current time, so
 * a slow frame costs lines rather than bunching them.
 */
#include "app/stats.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__SANITIZE_ADDRESS__)
#define GRIDLIGHT_ASAN_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GRIDLIGHT_ASAN_HEAP 1
#endif
#endif
#if defined(GRIDLIGHT_ASAN_HEAP)
// Part of the sanitizer runtime's public interface; not every compiler ships
// its header.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include "engine/core/object.h"
#include "engine/tween/tween.h"

namespace app {

size_t HeapInUse() {
#if defined(GRIDLIGHT_ASAN_HEAP)
    // The sanitizer's allocator stands in for malloc's; mallinfo2 sees nothing.
    return __sanitizer_get_current_allocated_bytes();
#elif defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
    const struct mallinfo2 mi = mallinfo2();
    // glibc counts mmapped blocks apart from the arenas, so both figures are needed.
    return mi.uordblks + mi.hblkhd;
#else
    return 0;
#endif
}

StatsSample SampleStats(eng::Engine& e) {
    StatsSample s;
    s.frame = e.frameCount();
    s.time = e.timeExact();
    s.objects = e.objectCount();
    s.liveObjects = eng::detail::ObjectTable::Get().Live();
    // Asking Get<Tweens>() would bring the subsystem up just to count it.
    if (eng::Tweens* t = e.TryGet<eng::Tweens>()) s.tweens = t->ActiveCount();
    s.routines = e.routineCount();
    s.heapInUse = HeapInUse();
    return s;
}

std::string StatsLine(const StatsSample& s) {
    // Keeps the keys in the order set here; plain json would sort them.
    nlohmann::ordered_json j;
    j["frame"] = s.frame;
    j["time"] = s.time;
    j["objects"] = s.objects;
    j["liveObjects"] = s.liveObjects;
    j["tweens"] = s.tweens;
    j["routines"] = s.routines;
    j["heapInUse"] = s.heapInUse;
    return j.dump();
}

StatsWriter::~StatsWriter() {
    if (own_ && file_) std::fclose(file_);
}

bool StatsWriter::Open(const std::string& path, double every) {
    every_ = every;
    next_ = every;
    if (path.empty()) {
        file_ = stderr;
        return true;
    }
    file_ = std::fopen(path.c_str(), "w");
    own_ = file_ != nullptr;
    return file_ != nullptr;
}

void StatsWriter::AfterFrame(eng::Engine& e) {
    // Summed frame times can land just short of a mark, hence the slack. AdvanceMark gets the same
    // slack, or a mark met early would fire again next frame.
    if (every_ <= 0 || !file_ || e.timeExact() + 1e-9 < next_) return;
    const std::string line = StatsLine(SampleStats(e));
    std::fwrite(line.data(), 1, line.size(), file_);
    std::fputc('\n', file_);
    std::fflush(file_);
    AdvanceMark(next_, every_, e.timeExact() + 1e-9);
}

void AdvanceMark(double& next, double every, double now) {
    while (next <= now) {
        const double step = next + every;
        // With next 10, every 10 and now 35 the mark goes 20, 30, 40. At 1e16 adding 0.5 changes
        // nothing, so the mark jumps straight past now.
        if (!(step > next)) {
            next = std::max(now + every, std::nextafter(now, std::numeric_limits<double>::infinity()));
            return;
        }
        next = step;
    }
}

}  // namespace app
