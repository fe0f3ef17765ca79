// Our tweens against tweeny (the yardstick) on the same work: N concurrent
// tweens of a float or of a transform's local position, same curve, advanced
// one frame per iteration; and heap allocations per tween created once the
// pools are warm. See bench/README.md for the figures and how to read them.
#include <benchmark/benchmark.h>
#include <tweeny/tweeny.h>

#include <cstdlib>
#include <new>
#include <vector>

#include "engine/core/engine.h"
#include "engine/tween/tween.h"

// ---------------------------------------------------------------- allocation count

namespace {
// Gate for the counting operator new below. It is opened just around the code being measured, so
// set-up, teardown and the benchmark library's own allocations stay out of gAllocs.
bool gCounting = false;
size_t gAllocs = 0;
}  // namespace

// Replacing the global operator covers the whole program, so allocations made inside the engine
// and inside tweeny are counted by the same rule.
void* operator new(std::size_t n) {
    if (gCounting) ++gAllocs;
    // malloc(0) may return null, which would be taken for out of memory here, so a request for
    // zero bytes asks for one.
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// Goes through the single-object form, so an array allocation is counted once.
void* operator new[](std::size_t n) { return operator new(n); }
// The memory came from malloc, so each delete form has to be replaced as well and end in free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace eng;

// The curves both libraries have: 0 OutQuad (our default), 1 OutBack, 2 InOutCubic.
Ease OurEase(int64_t i) {
    // The index is the benchmark's second argument. TweenyEase must map each index to the same
    // curve, or the two sides would be timed on different work.
    switch (i) {
        case 1: return Ease::OutBack;
        case 2: return Ease::InOutCubic;
        default: return Ease::OutQuad;
    }
}

template <class Tw>
void TweenyEase(Tw& t, int64_t i) {
    switch (i) {
        case 1: t.via(tweeny::easing::backOut); break;
        case 2: t.via(tweeny::easing::cubicInOut); break;
        default: t.via(tweeny::easing::quadraticOut); break;
    }
}

// Long enough that no tween ends while the benchmark runs: 100000 s of 16 ms frames.
constexpr float kSeconds = 100000.f;
// The same length as kSeconds in tweeny's unit: 100000 s * 1000 = 100000000 ms. kFrame and
// kFrameMs have to agree in the same way, 0.016 s against 16 ms.
constexpr uint32_t kMillis = 100000000;
constexpr float kFrame = 0.016f;
constexpr int32_t kFrameMs = 16;

// An engine with n root objects. The engine owns them, so the pointers in transforms hold just as
// long as the Scene does.
struct Scene {
    Engine engine;
    std::vector<Transform*> transforms;
    explicit Scene(size_t n) {
        transforms.reserve(n);
        for (size_t i = 0; i < n; ++i) transforms.push_back(engine.CreateObject("Packet")->transform());
    }
};

// Turns the run into time per tween per frame. The rate flag makes the counter n * iterations /
// seconds and kInvert flips it, so 5000 tweens stepped in 50 us read as 10 ns.
void PerTween(benchmark::State& state, size_t n) {
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
    state.counters["per_tween"] =
        benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}

// ---------------------------------------------------------------- float tweens

void FloatUpdate_Ours(benchmark::State& state) {
    const auto n = static_cast<size_t>(state.range(0));
    Scene scene(n);
    Tweens& tweens = scene.engine.Get<Tweens>();
    tweens.SetCapacity(static_cast<int>(n), 0);
    std::vector<float> out(n);
    // Each setter keeps a pointer into out, which is given its full size beforehand and must not
    // be resized while the tweens live.
    for (size_t i = 0; i < n; ++i)
        Tween::Float(scene.transforms[i], 0, 1, kSeconds, [p = &out[i]](float v) { *p = v; })
            .SetEase(OurEase(state.range(1)));
    for (auto _ : state) {
        // Steps the tween subsystem directly instead of calling Engine::Frame, so no other
        // subsystem's work is in the timing.
        tweens.TweenStep(kFrame);
        // Nothing reads out afterwards. These two calls make the compiler treat the values as
        // used, so the writes cannot be dropped.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    PerTween(state, n);
}

void FloatUpdate_Tweeny(benchmark::State& state) {
    const auto n = static_cast<size_t>(state.range(0));
    std::vector<tweeny::tween<float>> tweens;
    tweens.reserve(n);
    std::vector<float> out(n);
    for (size_t i = 0; i < n; ++i) {
        auto t = tweeny::from(0.f).to(1.f).during(kMillis);
        TweenyEase(t, state.range(1));
        tweens.push_back(std::move(t));
    }
    for (auto _ : state) {
        // The int32_t argument selects tweeny's overload that advances by milliseconds; a float
        // would be taken as a share of the whole tween.
        for (size_t i = 0; i < n; ++i) out[i] = tweens[i].step(kFrameMs);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    PerTween(state, n);
}

// ---------------------------------------------------------------- float fields

// A fade as the UI does it: one float member of a component per object. Ours
// writes the member straight through Tween::FloatField; tweeny's side stores
// step()'s result into the same member.
struct Fade : Component {
    float alpha = 1;
};

// The base constructor has filled transforms by the time this body runs, so each object gets one
// Fade and fades[i] belongs to transforms[i].
struct FadeScene : Scene {
    std::vector<Fade*> fades;
    explicit FadeScene(size_t n) : Scene(n) {
        fades.reserve(n);
        for (Transform* t : transforms) fades.push_back(t->gameObject()->AddComponent<Fade>());
    }
};

void FieldUpdate_Ours(benchmark::State& state) {
    const auto n = static_cast<size_t>(state.range(0));
    FadeScene scene(n);
    Tweens& tweens = scene.engine.Get<Tweens>();
    tweens.SetCapacity(static_cast<int>(n), 0);
    for (Fade* f : scene.fades) Tween::FloatField(f, &f->alpha, 0, 1, kSeconds).SetEase(OurEase(state.range(1)));
    for (auto _ : state) {
        tweens.TweenStep(kFrame);
        benchmark::ClobberMemory();
    }
    PerTween(state, n);
}

// Builds the same FadeScene as our side, so both write to members spread over separate components
// and differ only in how the value is computed and stored.
void FieldUpdate_Tweeny(benchmark::State& state) {
    const auto n = static_cast<size_t>(state.range(0));
    FadeScene scene(n);
    std::vector<tweeny::tween<float>> tweens;
    tweens.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        auto t = tweeny::from(0.f).to(1.f).during(kMillis);
        TweenyEase(t, state.range(1));
        tweens.push_back(std::move(t));
    }
    for (auto _ : state) {
        for (size_t i = 0; i < n; ++i) scene.fades[i]->alpha = tweens[i].step(kFrameMs);
        benchmark::ClobberMemory();
    }
    PerTween(state, n);
}

// ---------------------------------------------------------------- position tweens

void PositionUpdate_Ours(benchmark::State& state) {
    const auto n = static_cast<size_t>(state.range(0));
    Scene scene(n);
    Tweens& tweens = scene.engine.Get<Tweens>();
    tweens.SetCapacity(static_cast<int>(n), 0);
    for (size_t i = 0; i < n; ++i)
        Tween::MoveLocal(scene.transforms[i], Vec3(float(i), 1, 2), kSeconds).SetEase(OurEase(state.range(1)));
    for (auto _ : state) {
        tweens.TweenStep(kFrame);
        benchmark::ClobberMemory();
    }
    PerTween(state, n);
}

void PositionUpdate_Tweeny(benchmark::State& state) {
    const auto n = static_cast<size_t>(state.range(0));
    Scene scene(n);
    std::vector<tweeny::tween<float, float, float>> tweens;
    tweens.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        // tweeny takes its start values when the tween is built, so the current position is read
        // here.
        const Vec3 p = scene.transforms[i]->localPosition();
        auto t = tweeny::from(p.x, p.y, p.z).to(float(i), 1.f, 2.f).during(kMillis);
        TweenyEase(t, state.range(1));
        tweens.push_back(std::move(t));
    }
    for (auto _ : state) {
        for (size_t i = 0; i < n; ++i) {
            // With three values of one type, step returns them as an array. Writing through
            // SetLocalPosition keeps the cost of the transform's setter in the measurement.
            const auto& v = tweens[i].step(kFrameMs);
            scene.transforms[i]->SetLocalPosition(Vec3(v[0], v[1], v[2]));
        }
        benchmark::ClobberMemory();
    }
    PerTween(state, n);
}

// ---------------------------------------------------------------- allocations per tween created

// Each iteration creates a burst of tweens as the game does (a position tween
// with a completion handler and a float tween per packet), after a first burst
// has warmed the pools, and lets them finish.
void AllocsPerTween_Ours(benchmark::State& state) {
    const size_t n = 5000;
    Scene scene(n);
    Tweens& tweens = scene.engine.Get<Tweens>();
    std::vector<float> out(n);
    int completed = 0;
    auto burst = [&] {
        for (size_t i = 0; i < n; ++i) {
            Transform* t = scene.transforms[i];
            Tween::MoveLocal(t, Vec3(1, 2, 3), 0.1f).SetEase(Ease::InOutCubic).OnComplete([&completed, t] {
                ++completed;
                benchmark::DoNotOptimize(t);
            });
            Tween::Float(t, 0, 1, 0.1f, [p = &out[i]](float v) { *p = v; });
        }
    };
    // Runs outside the count: the first burst fills the pools, and the step after it ends those
    // tweens so that their storage is there for the next burst.
    burst();
    tweens.TweenStep(1);
    size_t allocs = 0, made = 0;
    for (auto _ : state) {
        gAllocs = 0;
        gCounting = true;
        burst();
        gCounting = false;
        allocs += gAllocs;
        // Two tweens per packet, so a burst makes 2 * 5000 = 10000, the number the allocations are
        // divided by.
        made += 2 * n;
        // One second is well past the 0.1 s length, so the burst finishes before the next one
        // starts. The step is not counted, only the creation.
        tweens.TweenStep(1);
    }
    state.counters["allocs_per_tween"] = static_cast<double>(allocs) / static_cast<double>(made);
}

void AllocsPerTween_Tweeny(benchmark::State& state) {
    const size_t n = 5000;
    Scene scene(n);
    std::vector<tweeny::tween<float, float, float>> moves;
    std::vector<tweeny::tween<float>> floats;
    // Reserved once and later only cleared, which keeps the capacity, so growth of these two
    // vectors never shows up as an allocation per tween.
    moves.reserve(n);
    floats.reserve(n);
    int completed = 0;
    size_t allocs = 0, made = 0;
    for (auto _ : state) {
        moves.clear();
        floats.clear();
        gAllocs = 0;
        gCounting = true;
        for (size_t i = 0; i < n; ++i) {
            const Vec3 p = scene.transforms[i]->localPosition();
            auto m = tweeny::from(p.x, p.y, p.z).to(1.f, 2.f, 3.f).during(100u).via(tweeny::easing::cubicInOut);
            // Stands in for the completion handler of our side by testing the progress on a step.
            // Returning false keeps the callback attached; true would make tweeny drop it.
            m.onStep([&completed](tweeny::tween<float, float, float>& t, float, float, float) {
                if (t.progress() >= 1.f) ++completed;
                return false;
            });
            moves.push_back(std::move(m));
            floats.push_back(tweeny::from(0.f).to(1.f).during(100u).via(tweeny::easing::quadraticOut));
        }
        gCounting = false;
        allocs += gAllocs;
        made += 2 * n;
    }
    state.counters["allocs_per_tween"] = static_cast<double>(allocs) / static_cast<double>(made);
}

// Registers six runs per benchmark, two counts times three curves. The order matters: the bodies
// read the count as range(0) and the curve as range(1).
void Sizes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"tweens", "ease"});
    for (int64_t n : {5000, 64000})
        for (int64_t e : {0, 1, 2}) b->Args({n, e});
}

}  // namespace

BENCHMARK(FloatUpdate_Ours)->Apply(Sizes);
BENCHMARK(FloatUpdate_Tweeny)->Apply(Sizes);
BENCHMARK(FieldUpdate_Ours)->Apply(Sizes);
BENCHMARK(FieldUpdate_Tweeny)->Apply(Sizes);
BENCHMARK(PositionUpdate_Ours)->Apply(Sizes);
BENCHMARK(PositionUpdate_Tweeny)->Apply(Sizes);
// A fixed count, so the average always covers the same 20 bursts, 200000 tweens, instead of
// however many the library would choose.
BENCHMARK(AllocsPerTween_Ours)->Iterations(20);
BENCHMARK(AllocsPerTween_Tweeny)->Iterations(20);

BENCHMARK_MAIN();
