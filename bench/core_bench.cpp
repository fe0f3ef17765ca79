// Cost of one engine frame with 1,000 objects carrying 3 components each, and
// the heap allocations a steady-state frame makes (goal: none).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "engine/core/engine.h"

namespace {
std::atomic<long> gAllocs{0};
}

void* operator new(std::size_t n) {
    gAllocs.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {
using namespace eng;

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
struct Idle : Component {};

void BuildScene(Engine& e, int objects) {
    for (int i = 0; i < objects; ++i) {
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
    long before = gAllocs.load();
    long frames = 0;
    for (auto _ : state) {
        e.Frame(1.0f / 60);
        ++frames;
    }
    state.counters["allocs_per_frame"] = static_cast<double>(gAllocs.load() - before) / static_cast<double>(frames);
    state.counters["components"] = static_cast<double>(e.behaviourCount());
}
BENCHMARK(BM_Frame1000x3)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
