// What sound costs per frame, and how long a touch waits for its cue.
//
// The mixing is the game's own mixer (VoiceMixer), which the window's ALSA
// output runs on a thread of its own; here it runs on the benchmark's
// thread, in the window's periods of 480 frames, written out in the output's
// sample format: one frame's worth of audio, 1/60 s at 48 kHz, with 0, 1, 4
// or every voice sounding. `out` picks the format: 0 float mono (what ALSA's
// plug and the sound servers take), 1 int16 stereo (a card that takes
// nothing else). The game's side is its cue calls: at the largest stage
// about 187 packets arrive a second, three calls a frame, nearly all of
// them refused by the pay cue's throttle.
//
// BM_TouchToCue needs a sound card (it is skipped without one): what runs on
// ALSA's null output instead has no clock to wait on.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/host/window/alsa_device.h"
#include "engine/platform/audio.h"
#include "engine/platform/audio_mixer.h"

namespace {

constexpr int kRate = 48000;
constexpr int kFramesPerGameFrame = kRate / 60;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to) { return std::chrono::duration<double>(to - from).count(); }

// The mixing is timed in this thread's CPU time: on a machine busy with
// other work, wall time would count the time other processes held the core.
// Reading the clock costs a little itself; that much is taken off each span.
double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}
double ClockCost() {
    static const double cost = [] {
        std::vector<double> spans;
        for (int i = 0; i < 1001; ++i) {
            const double a = ThreadSeconds();
            spans.push_back(ThreadSeconds() - a);
        }
        std::nth_element(spans.begin(), spans.begin() + 500, spans.end());
        return spans[500];
    }();
    return cost;
}
double Span(double from, double to) { return std::max(0.0, to - from - ClockCost()); }

// One game frame of audio as the window's output mixes it: whole periods,
// 1.67 of them a frame on average, in the output's format.
struct Periods {
    bool shorts = false;
    std::vector<float> f = std::vector<float>(eng::window::kAlsaPeriodFrames);
    std::vector<int16_t> s = std::vector<int16_t>(static_cast<size_t>(eng::window::kAlsaPeriodFrames) * 2);
    int owed = 0;
    void RenderFrame(eng::VoiceMixer& m) {
        for (owed += kFramesPerGameFrame; owed >= eng::window::kAlsaPeriodFrames; owed -= eng::window::kAlsaPeriodFrames) {
            if (shorts)
                m.Render(s.data(), eng::window::kAlsaPeriodFrames, 2);
            else
                m.Render(f.data(), eng::window::kAlsaPeriodFrames, 1);
        }
        benchmark::DoNotOptimize(f.data());
        benchmark::DoNotOptimize(s.data());
    }
};

// Making the game's cues: once per run, when the first Audio is made
// (first here, before any other benchmark has made one).
void BM_SynthesiseCues(benchmark::State& state) {
    for (auto _ : state) {
        eng::Engine e;
        benchmark::DoNotOptimize(e.Get<eng::Audio>().Find("pay"));
    }
}
BENCHMARK(BM_SynthesiseCues)->Iterations(1)->Unit(benchmark::kMillisecond);

// An engine whose sound goes to the game's mixer, as in the window.
struct Rig {
    eng::Engine e;
    eng::VoiceMixer* m = nullptr;
    Rig() {
        auto mixer = std::make_unique<eng::VoiceMixer>(kRate);
        m = mixer.get();
        e.Get<eng::Audio>().SetDevice(std::move(mixer));
    }
};

void BM_MixOneGameFrame(benchmark::State& state) {
    Rig rig;
    eng::VoiceMixer* m = rig.m;
    Periods periods;
    periods.shorts = state.range(1) != 0;
    const auto voices = static_cast<int>(state.range(0));
    double sounding = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        // Keep that many voices sounding (cues 0..7: every cue the game has),
        // starting them again as they end; only the mixing is timed.
        if (m->voicesSounding() < voices)
            for (int i = 0; i < voices; ++i) m->Start(i, i % 8, 0.5f, 1.0f + 0.05f * static_cast<float>(i));
        const double t0 = ThreadSeconds();
        periods.RenderFrame(*m);
        state.SetIterationTime(Span(t0, ThreadSeconds()));
        sounding += m->voicesSounding();
        ++frames;
    }
    // As many as asked for, on average (a voice ending mid-frame counts as gone).
    state.counters["voices"] = sounding / static_cast<double>(std::max<int64_t>(frames, 1));
}
BENCHMARK(BM_MixOneGameFrame)
    ->ArgsProduct({{0, 1, 4, eng::Audio::kVoiceLimit}, {0, 1}})
    ->ArgNames({"voices", "out"})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// The first start of a cue at a pitch it has not been played at (a purchase
// at a new level): the cue is resampled once, on the game's thread.
void BM_FirstStartAtANewPitch(benchmark::State& state) {
    Rig rig;
    eng::Audio& audio = rig.e.Get<eng::Audio>();
    const eng::AudioCue& purchase = *audio.Find("purchase");
    const std::vector<std::string> names = audio.CueNames();
    const int id = static_cast<int>(std::find(names.begin(), names.end(), "purchase") - names.begin());
    std::vector<float> block(eng::window::kAlsaPeriodFrames);
    for (auto _ : state) {
        rig.m->Load(id, purchase);  // forgets the pitches made so far
        rig.m->Mix(block.data(), eng::window::kAlsaPeriodFrames);  // lets the old ones go
        const double t0 = ThreadSeconds();
        rig.m->Start(0, id, 0.6f, 1.12f);
        state.SetIterationTime(Span(t0, ThreadSeconds()));
    }
    state.counters["cue_s"] = purchase.seconds();
}
BENCHMARK(BM_FirstStartAtANewPitch)->UseManualTime()->Unit(benchmark::kMicrosecond);

// One game frame of sound at the largest stage, both sides together: the
// packets' cue calls (187 arrivals a second, spread evenly over the frames;
// the pay cue's throttle refuses most of them, and every fifth is a boost
// packet, lower) and the mixing of whatever is sounding then. `voices` is
// the average number sounding.
void BM_StageFiveSound(benchmark::State& state) {
    Rig rig;
    eng::VoiceMixer* m = rig.m;
    eng::Audio& audio = rig.e.Get<eng::Audio>();
    Periods periods;
    periods.shorts = state.range(0) != 0;
    double owed = 0, voices = 0;
    int64_t frames = 0, packets = 0;
    double game = 0, mixing = 0;
    for (auto _ : state) {
        const double t0 = ThreadSeconds();
        for (owed += 187.0 / 60; owed >= 1; owed -= 1) {
            const bool boost = ++packets % 5 == 0;
            audio.Play("pay", boost ? 1.0f : 0.7f, boost ? 0.84f : 1.0f);
        }
        const double t1 = ThreadSeconds();
        periods.RenderFrame(*m);
        const double t2 = ThreadSeconds();
        state.SetIterationTime(Span(t0, t1) + Span(t1, t2));
        game += Span(t0, t1);
        mixing += Span(t1, t2);
        voices += m->voicesSounding();
        ++frames;
        rig.e.Frame(1.0f / 60);
    }
    state.counters["voices"] = voices / static_cast<double>(frames);
    // Per frame, in us: the cue calls on the game's thread, and the mixing.
    state.counters["game_us"] = game / static_cast<double>(frames) * 1e6;
    state.counters["mix_us"] = mixing / static_cast<double>(frames) * 1e6;
}
BENCHMARK(BM_StageFiveSound)->Arg(0)->Arg(1)->ArgName("out")->UseManualTime()->Unit(benchmark::kMicrosecond);

// From a touch (a cue started) to the cue leaving for the speaker, on the
// machine's own output. A start waits for the output's next period (0 to
// one period, by where in the period it lands), then behind what the device
// already holds. Each iteration starts the cue at a fresh phase and times
// the wait until the mixer has taken it; the device's own report of what it
// holds then is added. `period_ms` and `device_ms` are what it runs with.
void BM_TouchToCue(benchmark::State& state) {
    std::string why;
    auto d = eng::window::AlsaDevice::Open(&why);
    if (!d) {
        state.SkipWithError(why.c_str());
        return;
    }
    eng::AudioCue click;
    click.sampleRate = kRate;
    click.samples.assign(kRate / 5, 0.25f);
    d->Load(0, click);
    const double period = d->periodFrames() / static_cast<double>(d->sampleRate());
    double worst = 0, sum = 0, device = 0;
    int64_t n = 0;
    uint32_t seed = 12345;
    for (auto _ : state) {
        // A touch lands anywhere within a period.
        seed = seed * 1664525u + 1013904223u;
        std::this_thread::sleep_for(std::chrono::duration<double>(period * 1.5 * (seed >> 8) / 16777216.0));
        const auto t0 = Clock::now();
        d->Start(0, 0, 0.1f, 1.0f);
        while (d->mixer().framesPlayed(0) == 0 && Seconds(t0, Clock::now()) < 0.5) std::this_thread::yield();
        const double held = std::max(0.0, d->latencyMs() / 1000);
        const double wait = Seconds(t0, Clock::now()) + held;
        state.SetIterationTime(wait);
        worst = std::max(worst, wait);
        sum += wait;
        device += held;
        ++n;
        d->StopAll();
        while (d->mixer().framesPlayed(0) != 0 && Seconds(t0, Clock::now()) < 1) std::this_thread::yield();
    }
    state.counters["period_ms"] = period * 1000;
    state.counters["buffer_ms"] = d->bufferFrames() * 1000.0 / d->sampleRate();
    state.counters["device_ms"] = device / static_cast<double>(n) * 1000;
    state.counters["mean_ms"] = sum / static_cast<double>(n) * 1000;
    state.counters["worst_ms"] = worst * 1000;
}
BENCHMARK(BM_TouchToCue)->Iterations(60)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
