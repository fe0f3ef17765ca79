// Cost of one engine frame with 1,000 objects carrying 3 components each, and
// the heap allocations a steady-state frame makes (goal: none).
#include <benchmark/benchmark.h>

#include "bench/alloc_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include "engine/core/engine.h"


namespace {
using namespace eng;

// Gives the frame real transform work: each update composes a small turn about the up axis onto
// the current local rotation, so the pose keeps changing.
struct Spinner : Component {
    float speed = 1;
    void Update() override {
        transform()->SetLocalRotation(transform()->localRotation() * glm::angleAxis(speed * Time::deltaTime(), kUp));
    }
};
struct Counter : Component {
    int32_t n = 0;
    void Update() override { ++n; }
    void LateUpdate() override { n += 2; }
};
// Overrides no callback, so it adds to the component count without adding update work of its own.
struct Idle : Component {};

void BuildScene(Engine& e, int objects) {
    for (int i = 0; i < objects; ++i) {
        // Every tenth object is a root and the next nine become its children: 1,000 objects make
        // 100 roots. Index 0 passes null, so a root exists before back() is read.
        GameObject* go = e.CreateObject("Obj", i % 10 ? e.roots().back() : nullptr);
        go->AddComponent<Spinner>();
        go->AddComponent<Counter>();
        go->AddComponent<Idle>();
    }
}

void BM_Frame1000x3(benchmark::State& state) {
    Engine e;
    BuildScene(e, 1000);
    for (int i = 0; i < 3; ++i) e.Frame(1.0f / 60);  // warm up: start steps
    // Read after the warm-up, so allocations from building and starting the scene stay out of the
    // per-frame figure.
    long before = bench::Allocations();
    long frames = 0;
    for (auto _ : state) {
        e.Frame(1.0f / 60);
        ++frames;
    }
    // Dividing as doubles keeps rare allocations visible: 5 over 1,000 frames shows 0.005, not 0.
    state.counters["allocs_per_frame"] = static_cast<double>(bench::Allocations() - before) / static_cast<double>(frames);
    state.counters["components"] = static_cast<double>(e.behaviourCount());
}
BENCHMARK(BM_Frame1000x3)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
