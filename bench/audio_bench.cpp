// What sound costs per frame. The mixing is OpenAL Soft's own work (on its
// thread in the game; here rendered on the benchmark's thread through the
// loopback device, the same mixer): one frame's worth of audio, 1/60 s at
// 48 kHz, with 1, 4 or every voice sounding. The game's side is its cue
// calls: at the largest stage about 187 packets arrive a second, three calls
// a frame, nearly all of them refused by the pay cue's throttle.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/platform/audio.h"
#include "engine/host/window/openal_device.h"

namespace {

constexpr int kRate = 48000;
constexpr int kFramesPerGameFrame = kRate / 60;

// Making the game's cues: once per run, when the first Audio is made
// (first here, before any other benchmark has made one).
void BM_SynthesiseCues(benchmark::State& state) {
    for (auto _ : state) {
        eng::Engine e;
        benchmark::DoNotOptimize(e.Get<eng::Audio>().Find("pay"));
    }
}
BENCHMARK(BM_SynthesiseCues)->Iterations(1)->Unit(benchmark::kMillisecond);

// An engine whose sound goes to OpenAL's loopback device (d: null, with
// `why`, where this OpenAL has none).
struct Rig {
    eng::Engine e;
    std::string why;
    eng::window::OpenAlDevice* d = nullptr;
    Rig() {
        auto device = eng::window::OpenAlDevice::OpenLoopback(kRate, &why);
        d = device.get();
        if (d) e.Get<eng::Audio>().SetDevice(std::move(device));
    }
};

void BM_MixOneGameFrame(benchmark::State& state) {
    Rig rig;
    if (!rig.d) {
        state.SkipWithError(rig.why.c_str());
        return;
    }
    eng::window::OpenAlDevice* d = rig.d;
    std::vector<float> out(static_cast<size_t>(kFramesPerGameFrame) * 2);
    const auto voices = static_cast<int>(state.range(0));
    int64_t frames = 0;
    for (auto _ : state) {
        // Keep that many voices sounding (cues 0..7: every cue the game has),
        // starting them again as they end.
        if (d->voicesSounding() < voices) {
            state.PauseTiming();
            for (int i = 0; i < voices; ++i) d->Start(i, static_cast<int>(i % 8), 0.5f, state.range(1) ? 1.0f : 1.0f + 0.05f * i);
            state.ResumeTiming();
        }
        d->Render(out.data(), kFramesPerGameFrame);
        benchmark::DoNotOptimize(out.data());
        ++frames;
    }
    state.counters["voices"] = voices;
}
BENCHMARK(BM_MixOneGameFrame)->ArgsProduct({{1, 4, eng::Audio::kVoiceLimit}, {0, 1}})->ArgNames({"voices", "unpitched"})->Unit(benchmark::kMicrosecond);

// One game frame of sound at the largest stage, both sides together: the
// packets' cue calls (187 arrivals a second, spread evenly over the frames;
// the pay cue's throttle refuses most of them) and the mixing of whatever is
// sounding then. `voices` is the average number sounding.
void BM_StageFiveSound(benchmark::State& state) {
    Rig rig;
    if (!rig.d) {
        state.SkipWithError(rig.why.c_str());
        return;
    }
    eng::window::OpenAlDevice* d = rig.d;
    eng::Audio& audio = rig.e.Get<eng::Audio>();
    std::vector<float> out(static_cast<size_t>(kFramesPerGameFrame) * 2);
    double owed = 0, voices = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        for (owed += 187.0 / 60; owed >= 1; owed -= 1) audio.Play("pay", 0.7f);
        d->Render(out.data(), kFramesPerGameFrame);
        benchmark::DoNotOptimize(out.data());
        state.PauseTiming();
        voices += d->voicesSounding();
        ++frames;
        rig.e.Frame(1.0f / 60);
        state.ResumeTiming();
    }
    state.counters["voices"] = voices / static_cast<double>(frames);
}
BENCHMARK(BM_StageFiveSound)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
