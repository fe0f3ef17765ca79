// A held, moving finger: one continue event per frame through the touch
// tracker to three handlers, and the heap allocations that steady drag
// makes per frame on the tracker's side (goal: none).
#include <benchmark/benchmark.h>

#include "bench/alloc_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "engine/ui/ui.h"
#include "game/input/InputManager.h"
#include "game/input/TouchSurface.h"


namespace {
using namespace eng;
using game::InputManager;

struct Listener : Component {
    float sum = 0;
    void OnContinue(InputManager::TouchData d) { sum += d.frameDelta.x + d.absoluteDelta.y; }
};

void BM_HeldTouchFrame(benchmark::State& state) {
    Engine e;
    e.MakeCurrent();
    Input& in = e.Get<Input>();
    e.CreateObject("EventSystem")->AddComponent<EventSystem>();
    GameObject* canvas = e.CreateObject("HUD");
    canvas->AddComponent<Canvas>();
    canvas->AddComponent<GraphicRaycaster>();
    GameObject* surface = e.CreateObject("TouchSurface", canvas->transform());
    surface->AddComponent<Image>();
    surface->AddComponent<game::TouchSurface>();
    auto* im = surface->AddComponent<InputManager>();
    im->frameDeltaSmoothing = 0.1f;
    for (int i = 0; i < 3; ++i) {
        auto* l = e.CreateObject("Listener")->AddComponent<Listener>();
        im->TouchContinueEvent.Add(l, &Listener::OnContinue);
    }
    in.scripted().Down(0, {540, 900});
    for (int i = 0; i < 3; ++i) e.Frame(1.0f / 60);
    // Whole frames (input refresh and UI routing included), and the record
    // handed to the handlers on its own.
    long frameAllocs = 0;
    long eventAllocs = 0;
    long frames = 0;
    float x = 540;
    for (auto _ : state) {
        x = x > 1000 ? 100 : x + 3;
        in.scripted().Move(0, {x, 900});
        long before = bench::Allocations();
        e.Frame(1.0f / 60);
        frameAllocs += bench::Allocations() - before;
        before = bench::Allocations();
        im->TouchContinueEvent.Raise(im->touchData);
        eventAllocs += bench::Allocations() - before;
        ++frames;
    }
    state.counters["allocs_per_frame"] = static_cast<double>(frameAllocs) / static_cast<double>(frames);
    state.counters["allocs_per_event"] = static_cast<double>(eventAllocs) / static_cast<double>(frames);
}
BENCHMARK(BM_HeldTouchFrame);
}  // namespace

BENCHMARK_MAIN();
