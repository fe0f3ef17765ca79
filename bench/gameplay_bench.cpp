// Gameplay CPU per frame on each stage of the build, once the autoplay player
// has landed every cable and then gone idle, so packets flow on every cable:
// wall and CPU time of Engine::Frame (no GL backend: the game's own work),
// plus heap allocations per frame and per landed packet after a warm-up. The
// settings store is on disk, as in the game: the wall time's p99 and maximum
// per frame show any stall a durable write puts on the frame.
#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <execinfo.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <filesystem>
#include <memory>
#include <new>
#include <vector>

#include "app/autoplay_hand.h"
#include "app/game_driver.h"
#include "bench/alloc_counter.h"
#include "engine/core/engine.h"
#include "engine/platform/audio.h"
#include "engine/platform/eventlog.h"
#include "game/energy/EnergyTransition.h"

namespace {
// GRIDLIGHT_ALLOC_TRACE=1: after the warm-up, the call stacks of the
// allocations made in 600 frames of the last stage are printed, most frequent
// first, so a new source of per-frame allocations can be found quickly.
constexpr int kTraceDepth = 14;
constexpr int kTraceMax = 1 << 16;
struct TraceRec {
    void* pc[kTraceDepth];
    int n;
};
TraceRec* gTrace = nullptr;  // set while tracing
std::atomic<int> gTraceCount{0};
thread_local bool gInTrace = false;

void TraceAlloc() {
    if (!gTrace || gInTrace) return;
    gInTrace = true;
    const int i = gTraceCount.fetch_add(1, std::memory_order_relaxed);
    if (i < kTraceMax) gTrace[i].n = backtrace(gTrace[i].pc, kTraceDepth);
    gInTrace = false;
}
}  // namespace

namespace {

// Packets landed so far: every house counts one per normal packet into
// `currentMW` (a boost packet counts two, but no boost is sent once the player
// has gone idle). Each landing also asks for the "pay" cue, which is the
// independent count `PayCalls` keeps beside it.
int64_t Landed(eng::Engine& e) {
    int64_t n = 0;
    std::vector<game::EnergyTransition*> part;
    for (eng::Transform* root : e.roots()) {
        // The list is appended to: each root's houses once.
        part.clear();
        root->gameObject()->GetComponentsInChildren(part);
        for (auto* t : part) n += t->currentMW;
    }
    return n;
}

// Every call for the "pay" cue: the ones that started a voice (the event
// log counts those) and the ones the mixer dropped (too soon after the last,
// or no voice free). Only that cue sounds while packets flow unattended.
int64_t PayCalls(eng::Engine& e) {
    return static_cast<int64_t>(e.Get<eng::EventLog>().Count("sound", "pay")) + e.Get<eng::Audio>().dropped();
}

// The game, played by the autoplay player until it has finished `stages`
// stages; it stays on the last one instead of pressing "next".
struct Game {
    std::filesystem::path dir;
    app::GameDriver game;
    eng::Engine& e;
    bool ok = false;

    static std::filesystem::path FreshDir() {
        auto d = std::filesystem::temp_directory_path() / ("gridlight-gameplay-bench-" + std::to_string(::getpid()));
        std::filesystem::remove_all(d);
        return d;
    }
    explicit Game(int stages)
        : dir(FreshDir()), game({.storeFile = (dir / "settings.db").string()}), e(game.engine()) {
        std::vector<std::string> errors;
        if (!game.Boot(errors)) return;
        app::AutoplayHand hand(game, 1);
        hand.stopAfterStages = stages;
        for (int i = 0; i < 60 * 60 * 20 && !hand.stopped(); ++i) {
            hand.BeforeFrame();
            if (hand.stopped()) break;  // its press on "next" is dropped
            game.Frame();
        }
        ok = hand.stopped();
    }
    ~Game() { std::filesystem::remove_all(dir); }
};

void BM_StageFrame(benchmark::State& state) {
    Game g(static_cast<int>(state.range(0)));
    if (!g.ok) {
        state.SkipWithError("the player did not finish the stage");
        return;
    }
    // Warm-up: every pool and list reaches its steady size.
    for (int i = 0; i < 600; ++i) g.e.Frame(1.0f / 60);
    // Per frame: wall and this thread's CPU time, and whether the thread
    // slept (a voluntary switch: it waited, on a lock or the disk) or was
    // put off its core for another process (an involuntary one). On a
    // shared machine the second, not the game, makes most of the wall tail;
    // the tail of the frames that kept their core is the game's own.
    constexpr size_t kKept = 1 << 20;
    std::vector<double> wall, cpu, wallKept;
    wall.reserve(kKept);
    cpu.reserve(kKept);
    wallKept.reserve(kKept);
    int64_t slept = 0, preempted = 0;
    double sleptMax = 0;
    auto threadCpu = [] {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
    };
    rusage ru0{}, ru1{};
    getrusage(RUSAGE_THREAD, &ru0);
    const long allocs0 = bench::Allocations();
    const int64_t landed0 = Landed(g.e);
    const int64_t pays0 = PayCalls(g.e);
    int64_t frames = 0;
    for (auto _ : state) {
        const double c0 = threadCpu();
        const auto t0 = std::chrono::steady_clock::now();
        g.e.Frame(1.0f / 60);
        const auto t1 = std::chrono::steady_clock::now();
        const double c1 = threadCpu();
        getrusage(RUSAGE_THREAD, &ru1);
        const bool sleptNow = ru1.ru_nvcsw != ru0.ru_nvcsw, preemptedNow = ru1.ru_nivcsw != ru0.ru_nivcsw;
        ru0 = ru1;
        slept += sleptNow;
        preempted += preemptedNow;
        const double w = std::chrono::duration<double, std::micro>(t1 - t0).count();
        if (sleptNow) sleptMax = std::max(sleptMax, w);
        if (wall.size() < kKept) {
            wall.push_back(w);
            cpu.push_back(c1 - c0);
            if (!preemptedNow) wallKept.push_back(w);
        }
        ++frames;
    }
    auto p99 = [](std::vector<double>& v) { return v[std::min(v.size() - 1, v.size() * 99 / 100)]; };
    for (auto* v : {&wall, &cpu, &wallKept}) std::sort(v->begin(), v->end());
    if (!wall.empty()) {
        state.counters["wall_p99_us"] = p99(wall);
        state.counters["wall_max_us"] = wall.back();
        state.counters["cpu_p99_us"] = p99(cpu);
        state.counters["cpu_max_us"] = cpu.back();
    }
    if (!wallKept.empty()) {
        state.counters["kept_core_wall_p99_us"] = p99(wallKept);
        state.counters["kept_core_wall_max_us"] = wallKept.back();
    }
    state.counters["frames_slept"] = static_cast<double>(slept);
    state.counters["slept_wall_max_us"] = sleptMax;
    state.counters["frames_preempted"] = static_cast<double>(preempted);
    const double allocs = static_cast<double>(bench::Allocations() - allocs0);
    const double landed = static_cast<double>(Landed(g.e) - landed0);
    state.counters["allocs_per_frame"] = allocs / static_cast<double>(frames);
    state.counters["packets_per_s"] = landed / (static_cast<double>(frames) / 60.0);
    state.counters["pay_calls_per_s"] = static_cast<double>(PayCalls(g.e) - pays0) / (static_cast<double>(frames) / 60.0);
    state.counters["allocs_per_packet"] = landed > 0 ? allocs / landed : 0;
    state.counters["objects"] = static_cast<double>(g.e.objectCount());
    state.SetLabel(g.e.activeSceneName());
}
BENCHMARK(BM_StageFrame)->DenseRange(1, 5)->Unit(benchmark::kMicrosecond);

std::string Symbolize(void* pc) {
    Dl_info info{};
    if (!dladdr(pc, &info) || !info.dli_fname) return "?";
    // One before the return address, so the line is the call's.
    const auto off = reinterpret_cast<uintptr_t>(pc) - reinterpret_cast<uintptr_t>(info.dli_fbase) - 1;
    char cmd[1024];
    std::snprintf(cmd, sizeof cmd, "addr2line -C -f -e '%s' 0x%lx 2>/dev/null", info.dli_fname,
                  static_cast<unsigned long>(off));
    std::string out;
    if (FILE* f = popen(cmd, "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, f)) {
            buf[std::strcspn(buf, "\n")] = 0;
            if (!out.empty()) out += "  ";
            out += buf;
        }
        pclose(f);
    }
    return out.empty() ? "?" : out;
}

int TraceAllocations() {
    Game g(5);
    if (!g.ok) return 1;
    for (int i = 0; i < 600; ++i) g.e.Frame(1.0f / 60);
    std::vector<TraceRec> recs(kTraceMax);
    void* warm[4];
    backtrace(warm, 4);  // its first call loads the unwinder
    gTrace = recs.data();
    bench::gOnAllocation = TraceAlloc;
    constexpr int kFrames = 600;
    for (int i = 0; i < kFrames; ++i) g.e.Frame(1.0f / 60);
    bench::gOnAllocation = nullptr;
    gTrace = nullptr;
    const int n = std::min(gTraceCount.load(), kTraceMax);
    std::map<std::vector<void*>, int> stacks;
    for (int i = 0; i < n; ++i) ++stacks[std::vector<void*>(recs[i].pc + 1, recs[i].pc + recs[i].n)];
    std::vector<std::pair<int, std::vector<void*>>> order;
    for (auto& [k, c] : stacks) order.emplace_back(c, k);
    std::sort(order.begin(), order.end(), [](auto& a, auto& b) { return a.first > b.first; });
    std::printf("%d allocations in %d frames (%.2f per frame), %zu distinct stacks\n", n, kFrames,
                static_cast<double>(n) / kFrames, order.size());
    for (auto& [c, k] : order) {
        std::printf("\n%d x\n", c);
        for (void* pc : k) std::printf("    %s\n", Symbolize(pc).c_str());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (const char* t = std::getenv("GRIDLIGHT_ALLOC_TRACE"); t && *t == '1') return TraceAllocations();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
