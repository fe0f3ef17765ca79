#pragma once
// The two clocks the scale and load benches read: this thread's CPU time,
// which other processes on a shared machine disturb least, and wall time.
#include <time.h>

#include <chrono>

namespace bench {

inline double ThreadCpuUs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

inline double WallUs() {
    using namespace std::chrono;
    return duration<double, std::micro>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace bench
