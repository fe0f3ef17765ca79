// Gameplay CPU per frame on each stage of the build, once the autoplay player
// has landed every cable and then gone idle, so packets flow on every cable:
// wall and CPU time of Engine::Frame (no GL backend: the game's own work),
// plus heap allocations per frame and per landed packet after a warm-up.
#include <benchmark/benchmark.h>

#include "bench/alloc_counter.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <vector>

#include "app/autoplay.h"
#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "engine/io/scene.h"
#include "engine/platform/sqlite_store.h"
#include "engine/render/material.h"
#include "engine/ui/ui.h"
#include "game/energy/EnergyTransition.h"


namespace {

int64_t Landed(eng::Engine& e) {
    int64_t n = 0;
    std::vector<game::EnergyTransition*> part;
    for (eng::Transform* root : e.roots()) {
        root->gameObject()->GetComponentsInChildren(part);
        for (auto* t : part) n += t->currentMW;
    }
    return n;
}

// The game, played by the autoplay player until it has finished `stages`
// stages; it stays on the last one instead of pressing "next".
struct Game {
    std::filesystem::path dir;
    eng::Engine e;
    eng::ScriptedInput queue;
    std::unique_ptr<app::AutoPlayer> player;
    int nexts = 0;
    bool ok = false;

    explicit Game(int stages) {
        dir = std::filesystem::temp_directory_path() / ("gridlight-gameplay-bench-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        e.random().Seed(1);
        e.Set<eng::SettingsStore>(std::make_unique<eng::SqliteStore>((dir / "settings.db").string()));
        auto& input = e.Get<eng::Input>();
        input.SetScreenSize(1080, 1920);
        e.Get<eng::UiSystem>();
        std::vector<std::string> errors;
        const std::string assets = GRIDLIGHT_ASSETS;
        if (!e.Get<eng::Materials>().LoadFile(assets + "/materials.json", errors)) return;
        if (!eng::io::LoadBuild(e, assets, errors) || !e.LoadSceneNow(0, &errors)) return;
        player = std::make_unique<app::AutoPlayer>(e, queue, 1);
        player->onAction = [&](const app::AutoplayAction& a) { nexts += a.kind == app::AutoplayAction::Kind::Next; };
        std::vector<eng::RawTouch> touches;
        for (int i = 0; i < 60 * 60 * 20 && nexts < stages; ++i) {
            player->BeforeFrame();
            touches.clear();
            queue.Poll(touches);
            if (nexts >= stages) break;  // its press on "next" is dropped
            for (auto& t : touches) {
                if (t.kind == eng::RawTouch::Kind::Down) input.scripted().Down(t.finger, t.position);
                else if (t.kind == eng::RawTouch::Kind::Move) input.scripted().Move(t.finger, t.position);
                else input.scripted().Up(t.finger, t.position);
            }
            e.Frame(1.0f / 60);
        }
        ok = nexts >= stages;
    }
    ~Game() {
        player.reset();
        std::filesystem::remove_all(dir);
    }
};

void BM_StageFrame(benchmark::State& state) {
    Game g(static_cast<int>(state.range(0)));
    if (!g.ok) {
        state.SkipWithError("the player did not finish the stage");
        return;
    }
    // Warm-up: every pool and list reaches its steady size.
    for (int i = 0; i < 600; ++i) g.e.Frame(1.0f / 60);
    const long allocs0 = bench::Allocations();
    const int64_t landed0 = Landed(g.e);
    int64_t frames = 0;
    for (auto _ : state) {
        g.e.Frame(1.0f / 60);
        ++frames;
    }
    const double allocs = static_cast<double>(bench::Allocations() - allocs0);
    const double landed = static_cast<double>(Landed(g.e) - landed0);
    state.counters["allocs_per_frame"] = allocs / static_cast<double>(frames);
    state.counters["packets_per_s"] = landed / (static_cast<double>(frames) / 60.0);
    state.counters["allocs_per_packet"] = landed > 0 ? allocs / landed : 0;
    state.counters["objects"] = static_cast<double>(g.e.objectCount());
    state.SetLabel(g.e.activeSceneName());
}
BENCHMARK(BM_StageFrame)->DenseRange(1, 5)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
