// Loading a large stage, without playing it: one generated stage
// (tools/make_stages.py --generate N DIR) loaded from the boot scene and
// changed back to it, REPEATS times in one process. Prints one JSON line:
//   houses, objects, repeats, and for each of
//   load (boot -> stage, what a player waits for), prepare (its part before
//   the boot scene goes: read, expand, check in a throwaway engine) and
//   unload (stage -> boot): wall and thread CPU in ms, the first (fresh
//   process, cold heap), median and min, and the page faults and the times
//   the thread was preempted during it (first and median): wall time beyond
//   the CPU time is the thread waiting for a core, not the load's own work.
// scale_bench reports the first load beside the frame; this one is quick
// enough to repeat (a 1000-house stage takes minutes to play through).
//   load_bench DIR [repeats, default 5]
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/game_driver.h"
#include "bench/clocks.h"
#include "engine/core/engine.h"
#include "engine/io/scene.h"
#include "game/houses/HouseController.h"

namespace {

double CpuMs() { return bench::ThreadCpuUs() / 1e3; }
double WallMs() { return bench::WallUs() / 1e3; }

// This thread's page faults and involuntary context switches so far.
struct Stalls {
    double faults = 0, preempted = 0;
    static Stalls Now() {
        rusage u{};
        getrusage(RUSAGE_THREAD, &u);
        return {static_cast<double>(u.ru_minflt + u.ru_majflt), static_cast<double>(u.ru_nivcsw)};
    }
};

struct Timing {
    std::vector<double> wall, cpu, faults, preempted;
    template <class F>
    bool Time(F&& f) {
        const Stalls s0 = Stalls::Now();
        const double w0 = WallMs(), c0 = CpuMs();
        const bool ok = f();
        cpu.push_back(CpuMs() - c0);
        wall.push_back(WallMs() - w0);
        const Stalls s1 = Stalls::Now();
        faults.push_back(s1.faults - s0.faults);
        preempted.push_back(s1.preempted - s0.preempted);
        return ok;
    }
    static double Median(std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v[v.size() / 2];
    }
    static double Min(const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }
    void Print(const char* name, bool last) const {
        std::printf("\"%s\": {\"wall_ms\": {\"first\": %.1f, \"median\": %.1f, \"min\": %.1f}, "
                    "\"cpu_ms\": {\"first\": %.1f, \"median\": %.1f, \"min\": %.1f}, "
                    "\"faults\": {\"first\": %.0f, \"median\": %.0f}, \"preempted\": {\"first\": %.0f, \"median\": %.0f}}%s",
                    name, wall.front(), Median(wall), Min(wall), cpu.front(), Median(cpu), Min(cpu), faults.front(),
                    Median(faults), preempted.front(), Median(preempted), last ? "" : ", ");
    }
};

void PrintErrors(const std::vector<std::string>& errors) {
    for (auto& m : errors) std::fprintf(stderr, "%s\n", m.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: load_bench DIR [repeats]\n");
        return 2;
    }
    const std::string assets = argv[1];
    const int repeats = argc == 3 ? std::atoi(argv[2]) : 5;
    if (repeats <= 0) {
        std::fprintf(stderr, "load_bench: repeats must be a positive count\n");
        return 2;
    }
    app::GameOptions options;
    options.assets = assets;
    options.materials = std::string(GRIDLIGHT_ASSETS) + "/materials.json";
    options.quiet = true;
    app::GameDriver game(options);
    eng::Engine& e = game.engine();
    std::vector<std::string> errors;
    if (!game.Boot(errors)) {
        PrintErrors(errors);
        return 1;
    }
    if (e.sceneCountInBuildSettings() < 2) {
        std::fprintf(stderr, "load_bench: %s has no stage after the boot scene\n", assets.c_str());
        return 1;
    }
    const std::string stage = e.build[1].file;
    Timing load, prepare, unload;
    int houses = 0;
    size_t objects = 0;
    for (int i = 0; i < repeats; ++i) {
        // The preparation alone, into the running engine's loader as a
        // scene change would call it; nothing of it is built.
        if (!prepare.Time([&] { return static_cast<bool>(eng::io::PrepareScene(e, assets, stage, errors)); }) ||
            !load.Time([&] { return game.LoadScene(1, errors); })) {
            PrintErrors(errors);
            return 1;
        }
        // A frame, so the stage's start steps have run before it goes, as
        // they have when a player leaves it.
        game.Frame();
        std::vector<game::HouseIdentity*> found;
        e.ComponentsOfType(found, true);
        houses = static_cast<int>(found.size());
        objects = e.objectCount();
        if (!unload.Time([&] { return game.LoadScene(0, errors); })) {
            PrintErrors(errors);
            return 1;
        }
    }
    std::printf("{\"houses\": %d, \"objects\": %zu, \"repeats\": %d, ", houses, objects, repeats);
    load.Print("load", false);
    prepare.Print("prepare", false);
    unload.Print("unload", true);
    std::printf("}\n");
    return 0;
}
