// The frame and the load at scale: one generated stage (tools/make_stages.py
// --generate N DIR), loaded, played to completion by a quick autoplay player,
// then left idle so that with no boosts exactly one packet a second reaches
// every connected house. Prints one JSON line:
//   houses, objects, load_ms, frames, cpu_us / wall_us {mean, p99, max},
//   allocs_per_frame, peak_rss_kb, setup_frames, and after the timed frames
//   the work itself over 120 more frames (means per frame): packets in
//   flight, tweens alive, components whose frame step is called (and by
//   class), pose changes and distinct transforms changed
// Run one stage per process (scripts/bench.sh does), so the peak memory is
// that stage's. No GL backend: the game's own work, as in gameplay_bench.
// Every touch start is also a booster tap (the station's node sends a
// boosted packet down the whole chain, one every 0.35 s at most), so the
// setup leaves boosted packets travelling for up to one second per house
// after the player stops: at 1000 houses they double the work of an idle
// frame for the next quarter of an hour. The bench therefore runs the stage
// on until the last boosted packet has left (`drain_frames`) before it times
// anything; --no-drain times straight after the warm-up, as the bench did
// before (and taps the booster in the setup as the player does).
//   scale_bench [--no-drain] DIR [measured frames, default 1800]
//   scale_bench --plain N   load and unload of a scene of N plain objects
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/autoplay_hand.h"
#include "app/game_driver.h"
#include "bench/clocks.h"
#include "bench/alloc_counter.h"
#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "engine/io/scene.h"
#include "engine/platform/store.h"
#include "engine/render/material.h"
#include "engine/tween/tween.h"
#include "engine/ui/ui.h"
#include "game/energy/Power.h"
#include "game/houses/HouseController.h"

namespace {

using bench::ThreadCpuUs;
using bench::WallUs;

struct Spread {
    double mean = 0, p99 = 0, max = 0;
};

Spread SpreadOf(std::vector<double> v) {
    Spread s;
    if (v.empty()) return s;
    double sum = 0;
    for (double x : v) sum += x;
    s.mean = sum / static_cast<double>(v.size());
    std::sort(v.begin(), v.end());
    s.p99 = v[std::min(v.size() - 1, static_cast<size_t>(static_cast<double>(v.size()) * 0.99))];
    s.max = v.back();
    return s;
}

// The live components of a type on the active objects of the scene.
template <class T, class Keep>
int CountInScene(eng::Engine& e, Keep&& keep) {
    int n = 0;
    std::vector<T*> part;
    for (eng::Transform* root : e.roots()) {
        part.clear();
        root->gameObject()->GetComponentsInChildren(part);
        for (const T* c : part) n += keep(c) ? 1 : 0;
    }
    return n;
}

int Houses(eng::Engine& e) {
    return CountInScene<game::HouseIdentity>(e, [](const game::HouseIdentity*) { return true; });
}

// What one steady frame has to do, counted outside the timed frames so the
// walk over the scene costs them nothing.
struct Work {
    double packets = 0, boosted = 0, tweens = 0, steppers = 0, poseChanges = 0, transformsChanged = 0;
    std::map<std::string, double> steppersByClass;
};

void CountTree(eng::Transform* t, uint64_t since, Work& w, double share) {
    eng::GameObject* go = t->gameObject();
    if (t->changeStamp() > since) w.transformsChanged += share;
    for (auto& c : go->components()) {
        if (c->destroying()) continue;
        if (const auto* p = c->As<game::Power>()) {
            w.packets += share;
            if (p->currentPower == game::Power::ElectricalCurrent::Boost) w.boosted += share;
        }
        if ((c->frameSteps() & eng::detail::kUpdateStep) && !c->frameStepsIdle() && c->started() &&
            c->isActiveAndEnabled()) {
            w.steppers += share;
            const std::string& n = c->TypeName();
            w.steppersByClass[n.empty() ? "(unregistered)" : n] += share;
        }
    }
    for (eng::Transform* ch : t->children()) CountTree(ch, since, w, share);
}

Work MeasureWork(eng::Engine& e, int frames) {
    Work w;
    const double share = 1.0 / frames;
    for (int i = 0; i < frames; ++i) {
        const uint64_t clock0 = eng::Transform::clock();
        e.Frame(1.0f / 60);
        w.poseChanges += static_cast<double>(eng::Transform::clock() - clock0) * share;
        w.tweens += static_cast<double>(e.Get<eng::Tweens>().ActiveCount()) * share;
        for (eng::Transform* root : e.roots()) CountTree(root, clock0, w, share);
    }
    return w;
}

// Boosted packets in flight (the packet template under the station's node is
// never Boost).
int BoostedInFlight(eng::Engine& e) {
    return CountInScene<game::Power>(
        e, [](const game::Power* p) { return p->currentPower == game::Power::ElectricalCurrent::Boost; });
}

}  // namespace

// --plain N: a scene of N plain objects (a cube each, in rows), loaded and
// then replaced by an empty scene: load and unload time in ms.
int PlainObjects(int n) {
    const auto dir = std::filesystem::temp_directory_path() / ("gridlight-scale-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string file = (dir / "plain.json").string(), empty = (dir / "empty.json").string();
    {
        std::string text = "{\"objects\": [";
        char buf[256];
        for (int i = 0; i < n; ++i) {
            std::snprintf(buf, sizeof buf,
                          "%s{\"name\": \"Obj%d\", \"position\": [%d, 0, %d], \"components\": "
                          "[{\"type\": \"MeshFilter\", \"mesh\": \"Primitives/Cube\"}, "
                          "{\"type\": \"MeshRenderer\", \"material\": \"ground\"}]}",
                          i ? ", " : "", i, i % 100, i / 100);
            text += buf;
        }
        text += "]}\n";
        FILE* f = std::fopen(file.c_str(), "w");
        FILE* g = std::fopen(empty.c_str(), "w");
        if (!f || !g) return 1;
        std::fputs(text.c_str(), f);
        std::fputs("{\"objects\": []}\n", g);
        std::fclose(f);
        std::fclose(g);
    }
    double loadMs = 0, unloadMs = 0;
    {
        eng::Engine e;
        e.Set<eng::SettingsStore>(std::make_unique<eng::MemoryStore>());
        std::vector<std::string> errors;
        const std::string shipped = GRIDLIGHT_ASSETS;
        e.Get<eng::Materials>().LoadFile(shipped + "/materials.json", errors);
        eng::io::InstallLoader(e, shipped);
        const double t0 = WallUs();
        const bool ok = e.LoadSceneFileNow(file, &errors);
        const double t1 = WallUs();
        const bool ok2 = ok && e.LoadSceneFileNow(empty, &errors);
        unloadMs = (WallUs() - t1) / 1000;
        loadMs = (t1 - t0) / 1000;
        if (!ok || !ok2) {
            for (auto& m : errors) std::fprintf(stderr, "%s\n", m.c_str());
            return 1;
        }
    }
    std::filesystem::remove_all(dir);
    std::printf("{\"objects\": %d, \"load_ms\": %.1f, \"unload_ms\": %.1f}\n", n, loadMs, unloadMs);
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--plain") return PlainObjects(std::atoi(argv[2]));
    const bool drain = !(argc > 1 && std::string(argv[1]) == "--no-drain");
    if (!drain) {
        --argc;
        ++argv;
    }
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: scale_bench [--no-drain] DIR [frames] | scale_bench --plain OBJECTS\n");
        return 2;
    }
    const std::string assets = argv[1];
    const int measured = argc == 3 ? std::atoi(argv[2]) : 1800;
    if (measured <= 0) {
        std::fprintf(stderr, "scale_bench: frames must be a positive count\n");
        return 2;
    }
    // The memory store: the figures are the game's growth with the stage,
    // not the disk's (gameplay_bench times the store on disk).
    app::GameOptions options;
    options.assets = assets;
    options.materials = std::string(GRIDLIGHT_ASSETS) + "/materials.json";
    options.scene.reset();  // its load is timed below
    app::GameDriver game(options);
    eng::Engine& e = game.engine();
    std::vector<std::string> errors;
    if (!game.Boot(errors)) {
        for (auto& m : errors) std::fprintf(stderr, "%s\n", m.c_str());
        return 1;
    }
    const double load0 = WallUs();
    if (!game.LoadScene(1, errors)) {
        for (auto& m : errors) std::fprintf(stderr, "%s\n", m.c_str());
        return 1;
    }
    const double loadMs = (WallUs() - load0) / 1000;

    // A quick player: no pauses to think, short drags. It stays on the stage
    // instead of pressing "next".
    app::AutoPlayer::Settings quick = app::AutoPlayer::Settings::Quick();
    // Its presses and drags still tap the booster; taps of its own would
    // only lengthen the drain.
    quick.tapBooster = !drain;
    auto hand = std::make_unique<app::AutoplayHand>(game, 1, quick);
    hand->stopAfterStages = 1;
    const int houses = Houses(e);
    int setup = 0;
    const int setupLimit = 60 * (120 + 4 * houses);
    for (; setup < setupLimit && !hand->stopped(); ++setup) {
        hand->BeforeFrame();
        if (hand->stopped()) break;
        game.Frame();
    }
    if (!hand->stopped()) {
        std::fprintf(stderr, "scale_bench: the player did not finish %s in %d frames (%s)\n",
                     e.activeSceneName().c_str(), setup, hand->player().status().c_str());
        return 1;
    }
    hand.reset();
    // Until the setup's boosted packets have left the chain: a packet takes
    // one flow time (1 s) per cable, and the chain has one cable per house.
    int drained = 0;
    if (drain) {
        const int drainLimit = 60 * (30 + 2 * houses);
        while (drained < drainLimit && BoostedInFlight(e) > 0) {
            for (int i = 0; i < 60; ++i) e.Frame(1.0f / 60);
            drained += 60;
        }
        if (drained >= drainLimit) {
            std::fprintf(stderr, "scale_bench: boosted packets still in flight after %d frames\n", drained);
            return 1;
        }
    }
    // Warm-up: every pool and list reaches its steady size.
    for (int i = 0; i < 600; ++i) e.Frame(1.0f / 60);

    // A profiler attached from here on sees the steady frame only.
    std::fprintf(stderr, "scale_bench: steady from here (pid %d)\n", static_cast<int>(::getpid()));
    std::vector<double> cpu, wall;
    cpu.reserve(static_cast<size_t>(measured));
    wall.reserve(static_cast<size_t>(measured));
    const long allocs0 = bench::Allocations();
    for (int i = 0; i < measured; ++i) {
        const double c0 = ThreadCpuUs(), w0 = WallUs();
        e.Frame(1.0f / 60);
        const double w1 = WallUs(), c1 = ThreadCpuUs();
        cpu.push_back(c1 - c0);
        wall.push_back(w1 - w0);
    }
    const double allocs = static_cast<double>(bench::Allocations() - allocs0) / measured;
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    const size_t objects = e.objectCount();  // at the end of the timed frames, as before
    const Work work = MeasureWork(e, 120);
    const Spread c = SpreadOf(cpu), w = SpreadOf(wall);
    // Per unit of the frame's own work (a frame step called or a tween
    // alive), so that a stage whose houses have more to do is not read as a
    // slower frame.
    const double units = work.steppers + work.tweens;
    const double nsPerUnit = units > 0 ? c.mean * 1000 / units : 0;
    std::string byClass;
    for (auto& [name, n] : work.steppersByClass) {
        char buf[160];
        std::snprintf(buf, sizeof buf, "%s\"%s\": %.1f", byClass.empty() ? "" : ", ", name.c_str(), n);
        byClass += buf;
    }
    std::printf("{\"houses\": %d, \"objects\": %zu, \"load_ms\": %.2f, \"frames\": %d, "
                "\"cpu_us\": {\"mean\": %.2f, \"p99\": %.2f, \"max\": %.2f}, "
                "\"wall_us\": {\"mean\": %.2f, \"p99\": %.2f, \"max\": %.2f}, "
                "\"cpu_us_per_house\": %.3f, \"cpu_ns_per_unit\": %.1f, "
                "\"allocs_per_frame\": %.3f, \"peak_rss_kb\": %ld, \"setup_frames\": %d, \"drain_frames\": %d, "
                "\"work\": {\"packets\": %.1f, \"boosted_packets\": %.1f, \"tweens\": %.1f, \"frame_steps\": %.1f, "
                "\"pose_changes\": %.1f, \"transforms_changed\": %.1f, \"frame_steps_by_class\": {%s}}}\n",
                houses, objects, loadMs, measured, c.mean, c.p99, c.max, w.mean,
                w.p99, w.max, houses > 0 ? c.mean / houses : 0.0, nsPerUnit, allocs, ru.ru_maxrss, setup, drained,
                work.packets, work.boosted, work.tweens, work.steppers,
                work.poseChanges, work.transformsChanged, byClass.c_str());
    return 0;
}
