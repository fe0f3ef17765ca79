// The audio service's promises (voice limit, throttle, priorities, mute)
// against a recording device; the same cues mixed into a buffer by the
// native build's own mixer; and that mixer's ALSA output.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/platform/audio.h"
#include "engine/platform/eventlog.h"
#include "engine/host/window/alsa_device.h"
#include "engine/platform/audio_mixer.h"

using namespace eng;

namespace {

struct Recorded {
    struct Start {
        int voice, cue;
        float gain, pitch;
    };
    std::vector<Start> starts;
    int loaded = 0, stops = 0;
    float master = -1;
};

class RecordingDevice : public AudioDevice {
public:
    explicit RecordingDevice(Recorded& r) : r_(r) {}
    void Load(int, const AudioCue&) override { ++r_.loaded; }
    void Start(int voice, int cue, float gain, float pitch) override { r_.starts.push_back({voice, cue, gain, pitch}); }
    void StopAll() override { ++r_.stops; }
    void SetMasterGain(float g) override { r_.master = g; }

private:
    Recorded& r_;
};

std::shared_ptr<AudioCue> Beep(float seconds, int maxVoices = 0, float minInterval = 0, int priority = 0) {
    auto c = std::make_shared<AudioCue>();
    c->sampleRate = 1000;
    c->samples.assign(static_cast<size_t>(seconds * 1000), 0.5f);
    c->maxVoices = maxVoices;
    c->minInterval = minInterval;
    c->priority = priority;
    return c;
}

struct Mixer : ::testing::Test {
    Engine e;
    Recorded rec;
    Audio& audio = e.Get<Audio>();
    void SetUp() override { audio.SetDevice(std::make_unique<RecordingDevice>(rec)); }
    size_t Logged(const std::string& name) { return e.Get<EventLog>().Count("sound", name); }
};

TEST_F(Mixer, TheGameDefinesEveryCueItPlays) {
    for (const char* name : {"ui_press", "refused", "cable_pick", "cable_land", "pay", "boost", "purchase", "house_rise",
                             "stage_won"}) {
        const AudioCue* c = audio.Find(name);
        ASSERT_NE(c, nullptr) << name;
        EXPECT_GT(c->seconds(), 0.02f) << name;
        EXPECT_LT(c->seconds(), 2.0f) << name;  // short: nothing smears over the next touch
        const float peak = std::abs(*std::max_element(c->samples.begin(), c->samples.end(),
                                                      [](float a, float b) { return std::abs(a) < std::abs(b); }));
        EXPECT_NEAR(peak, 1.0f, 1e-3f) << name;
        EXPECT_LT(std::abs(c->samples.back()), 0.01f) << name << " ends in a click";
    }
    EXPECT_EQ(rec.loaded, static_cast<int>(audio.CueNames().size()));
}

TEST_F(Mixer, AFloodOfCuesNeverHoldsMoreThanTheVoiceLimit) {
    audio.Define("hum", Beep(1.0f));
    for (int frame = 0; frame < 120; ++frame) {
        for (int i = 0; i < 10; ++i) audio.Play("hum");
        EXPECT_LE(audio.VoicesPlaying(), Audio::kVoiceLimit);
        e.Frame(1 / 60.f);
    }
    EXPECT_EQ(audio.peakVoices(), Audio::kVoiceLimit);
    for (const auto& s : rec.starts) EXPECT_TRUE(s.voice >= 0 && s.voice < Audio::kVoiceLimit);
    // Each new one took the oldest voice, so every start was heard.
    EXPECT_EQ(rec.starts.size(), 1200u);
}

TEST_F(Mixer, PacketsPayInAPatterNotARoar) {
    // A full stage: a hundred arrivals a second for ten seconds.
    for (int frame = 0; frame < 600; ++frame) {
        for (int i = 0; i < 2; ++i) audio.Play("pay", 0.7f);
        e.Frame(1 / 60.f);
    }
    const AudioCue& pay = *audio.Find("pay");
    const auto heard = static_cast<double>(Logged("pay"));
    EXPECT_LE(heard, 10.0 / pay.minInterval + 1);
    EXPECT_GE(heard, 10.0 / (pay.minInterval + 1 / 60.0) - 1);
    EXPECT_LE(audio.peakVoices(), pay.maxVoices);
    EXPECT_EQ(audio.dropped() + static_cast<int64_t>(heard), 1200);
    // They step through the scale instead of hammering one note.
    std::vector<float> pitches;
    for (const auto& s : rec.starts) pitches.push_back(s.pitch);
    std::sort(pitches.begin(), pitches.end());
    EXPECT_GE(std::unique(pitches.begin(), pitches.end()) - pitches.begin(), 4);
}

TEST_F(Mixer, AFloodDoesNotCutTheFanfare) {
    audio.Define("hum", Beep(1.0f));
    audio.Define("fanfare", Beep(1.0f, 0, 0, 5));
    audio.Play("fanfare");
    const int fanfareVoice = rec.starts.back().voice;
    for (int i = 0; i < 40; ++i) audio.Play("hum");
    for (size_t i = 1; i < rec.starts.size(); ++i) EXPECT_NE(rec.starts[i].voice, fanfareVoice);
    EXPECT_EQ(audio.dropped(), 0);
    // A cue with nothing of lower rank to take is dropped, not forced in.
    audio.Define("rank", Beep(1.0f, 0, 0, 9));
    for (int i = 0; i < Audio::kVoiceLimit; ++i) audio.Play("rank");
    const size_t before = rec.starts.size();
    audio.Play("hum");
    EXPECT_EQ(rec.starts.size(), before);
    EXPECT_EQ(audio.dropped(), 1);
}

TEST_F(Mixer, MuteSilencesAtOnceAndLeavesNoTrace) {
    audio.Define("hum", Beep(1.0f));
    audio.SetMasterVolume(0.5f);
    EXPECT_FLOAT_EQ(rec.master, 0.5f);
    audio.Play("hum");
    audio.SetMuted(true);
    EXPECT_EQ(rec.stops, 1);
    EXPECT_FLOAT_EQ(rec.master, 0.f);
    EXPECT_EQ(audio.VoicesPlaying(), 0);
    for (const char* name : {"hum", "pay", "stage_won", "ui_press"}) audio.Play(name);
    EXPECT_EQ(rec.starts.size(), 1u);
    EXPECT_EQ(Logged("pay") + Logged("stage_won") + Logged("ui_press"), 0u);
    EXPECT_EQ(Logged("hum"), 1u);
    audio.SetMuted(false);
    EXPECT_FLOAT_EQ(rec.master, 0.5f);
    audio.Play("hum");
    EXPECT_EQ(rec.starts.size(), 2u);
}

TEST_F(Mixer, CallersCannotPushItOutOfRange) {
    audio.Define("hum", Beep(1.0f));
    audio.Play("nothing by that name");
    audio.Play("hum", NAN, 1);
    audio.Play("hum", 1, INFINITY);
    audio.Play("hum", 0, 1);
    EXPECT_TRUE(rec.starts.empty());
    audio.Play("hum", 100, 100);
    ASSERT_EQ(rec.starts.size(), 1u);
    EXPECT_LE(rec.starts[0].gain, 4.f);
    EXPECT_LE(rec.starts[0].pitch, 4.f);
    audio.SetMasterVolume(NAN);
    EXPECT_FLOAT_EQ(rec.master, 1.f);
}

// ------------------------------------------------------------ the mixer

constexpr int kRate = 48000;

// A cue of one level held for `frames`: sums and gains read straight off
// the samples.
AudioCue Level(float level, int frames) {
    AudioCue c;
    c.sampleRate = kRate;
    c.samples.assign(static_cast<size_t>(frames), level);
    return c;
}

std::vector<float> Mixed(VoiceMixer& m, int frames) {
    std::vector<float> out(static_cast<size_t>(frames), 123.f);  // no stale value may survive
    m.Mix(out.data(), frames);
    return out;
}

double Energy(VoiceMixer& m, int frames) {
    double sum = 0;
    for (float v : Mixed(m, frames)) sum += static_cast<double>(v) * v;
    return sum / frames;
}

TEST(VoiceMixerTest, TheGamesCuesSoundAndMuteSilencesThemAtOnce) {
    Engine e;
    Audio& audio = e.Get<Audio>();
    auto device = std::make_unique<VoiceMixer>(kRate);
    VoiceMixer* m = device.get();
    audio.SetDevice(std::move(device));
    std::vector<float> silent = Mixed(*m, 480);
    EXPECT_TRUE(std::all_of(silent.begin(), silent.end(), [](float v) { return v == 0; }));

    audio.Play("cable_land");
    EXPECT_GT(Energy(*m, 4800), 1e-4);
    EXPECT_EQ(m->voicesSounding(), 1);

    // A flood of starts never sounds more voices than the service allows.
    for (int i = 0; i < 30; ++i) {
        for (const char* name : {"boost", "purchase", "ui_press", "house_rise"}) audio.Play(name, 1, 1 + 0.01f * i);
        e.Frame(1 / 60.f);
        Mixed(*m, 800);
        EXPECT_LE(m->voicesSounding(), Audio::kVoiceLimit);
    }
    EXPECT_GT(m->voicesSounding(), 1);

    audio.SetMuted(true);
    EXPECT_LT(Energy(*m, 480), 1e-12);
    EXPECT_EQ(m->voicesSounding(), 0);
    audio.Play("stage_won");
    EXPECT_LT(Energy(*m, 4800), 1e-12);
    audio.SetMuted(false);
    audio.Play("stage_won");
    EXPECT_GT(Energy(*m, 4800), 1e-4);
}

// Gains, the master volume and the sum, read off constant cues.
TEST(VoiceMixerTest, VoicesSumAtTheirGainTimesTheMaster) {
    struct Case {
        const char* what;
        std::vector<float> gains;
        float master;
        float expect;
    };
    for (const Case& c : {Case{"one voice", {0.5f}, 1, 0.25f}, Case{"master at half", {0.5f}, 0.5f, 0.125f},
                          Case{"three voices add", {0.5f, 0.25f, 0.25f}, 1, 0.5f},
                          Case{"master at zero", {1, 1}, 0, 0.f}, Case{"a silent voice", {0, 0.5f}, 1, 0.25f}}) {
        SCOPED_TRACE(c.what);
        VoiceMixer m(kRate);
        m.Load(0, Level(0.5f, 4000));
        m.SetMasterGain(c.master);
        for (size_t v = 0; v < c.gains.size(); ++v) m.Start(static_cast<int>(v), 0, c.gains[v], 1);
        for (float v : Mixed(m, 1000)) ASSERT_FLOAT_EQ(v, c.expect);
        // At master zero the voices still run their course in time.
        EXPECT_EQ(m.framesPlayed(0), 1000u);
    }
}

TEST(VoiceMixerTest, AVoiceEndingMidBlockLeavesTheOthersAndThenSilence) {
    VoiceMixer m(kRate);
    m.Load(0, Level(0.5f, 300));
    m.Load(1, Level(0.25f, 700));
    m.Start(0, 0, 1, 1);
    m.Start(5, 1, 1, 1);
    const std::vector<float> a = Mixed(m, 480);
    for (int i = 0; i < 300; ++i) ASSERT_FLOAT_EQ(a[static_cast<size_t>(i)], 0.75f) << i;
    for (int i = 300; i < 480; ++i) ASSERT_FLOAT_EQ(a[static_cast<size_t>(i)], 0.25f) << i;
    EXPECT_EQ(m.voicesSounding(), 1);
    const std::vector<float> b = Mixed(m, 480);
    for (int i = 0; i < 220; ++i) ASSERT_FLOAT_EQ(b[static_cast<size_t>(i)], 0.25f) << i;
    for (int i = 220; i < 480; ++i) ASSERT_EQ(b[static_cast<size_t>(i)], 0.f) << i;
    EXPECT_EQ(m.voicesSounding(), 0);
    EXPECT_FALSE(m.Mix(std::vector<float>(480).data(), 480));
    // A start replaced before the output took it, and a stop, leave nothing.
    m.Start(2, 0, 1, 1);
    m.Start(2, 1, 1, 1);
    EXPECT_FLOAT_EQ(Mixed(m, 10)[0], 0.25f);
    m.Start(3, 0, 1, 1);
    m.StopAll();
    EXPECT_FALSE(m.Mix(std::vector<float>(480).data(), 480));
}

// The clip runs only on blocks whose voices can pass full scale, and there
// it bends only what is above the knee.
TEST(VoiceMixerTest, OnlyASumPastFullScaleIsSoftClipped) {
    struct Case {
        const char* what;
        float level;
        int voices;
        bool clipped;
    };
    for (const Case& c : {Case{"under full scale", 0.3f, 3, false}, Case{"just at full scale", 0.25f, 4, false},
                          Case{"two loud voices", 0.7f, 2, true}, Case{"every voice at full", 1.f, 8, true}}) {
        SCOPED_TRACE(c.what);
        VoiceMixer m(kRate);
        m.Load(0, Level(c.level, 480));
        for (int v = 0; v < c.voices; ++v) m.Start(v, 0, 1, 1);
        const float sum = c.level * static_cast<float>(c.voices);
        const float got = Mixed(m, 480)[100];
        EXPECT_EQ(m.clippedBlocks(), c.clipped ? 1 : 0);
        if (!c.clipped) {
            EXPECT_FLOAT_EQ(got, sum);
        } else {
            EXPECT_LT(got, 1.f);
            EXPECT_GT(got, VoiceMixer::kClipKnee);
        }
    }
    // Louder in stays louder out, and under the knee nothing changes.
    VoiceMixer m(kRate);
    m.Load(0, Level(0.1f, 48));
    float last = 0;
    for (int n = 1; n <= Audio::kVoiceLimit; ++n) {
        m.StopAll();
        for (int v = 0; v < n; ++v) m.Start(v, 0, 1.5f, 1);
        const float got = Mixed(m, 48)[0];
        if (0.15f * static_cast<float>(n) <= VoiceMixer::kClipKnee) {
            EXPECT_FLOAT_EQ(got, 0.15f * static_cast<float>(n));
        }
        EXPECT_GT(got, last);
        last = got;
    }
}

TEST(VoiceMixerTest, OutputsTheMixOnEveryChannelAsFloatOrInt16) {
    VoiceMixer m(kRate);
    m.Load(0, Level(0.5f, 1000));
    m.Start(0, 0, 1, 1);
    std::vector<int16_t> shorts(2 * 1200, 77);
    m.Render(shorts.data(), 1200, 2);  // longer than one scratch block
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(shorts[2 * static_cast<size_t>(i)], 16384) << i;
        ASSERT_EQ(shorts[2 * static_cast<size_t>(i) + 1], 16384) << i;
    }
    for (size_t i = 2000; i < shorts.size(); ++i) ASSERT_EQ(shorts[i], 0) << i;
    m.Load(1, Level(-1.f, 100));
    m.Start(1, 1, 1, 1);
    std::vector<float> floats(3 * 100, 9.f);
    m.Render(floats.data(), 100, 3);
    for (float v : floats) ASSERT_FLOAT_EQ(v, -1.f);
    m.Start(1, 1, 1, 1);
    m.Render(shorts.data(), 1, 2);
    EXPECT_EQ(shorts[0], -32767);
    m.Render(shorts.data(), 600, 2);  // the rest of it, then silence
    EXPECT_TRUE(std::all_of(shorts.begin(), shorts.begin() + 2 * 99, [](int16_t v) { return v == -32767; }));
    EXPECT_TRUE(std::all_of(shorts.begin() + 2 * 99, shorts.begin() + 1200, [](int16_t v) { return v == 0; }));
}

// Each pitch is resampled once to the output's rate, so mixing only copies;
// the cue must still come out at that pitch and length, whatever rate it
// was made at.
TEST(VoiceMixerTest, APitchedCueSoundsAtItsPitchAndLength) {
    struct Case {
        int rate;
        float pitch;
    };
    VoiceMixer m(kRate);
    for (const Case c : {Case{48000, 1.f}, Case{48000, 1.5f}, Case{48000, 0.84f}, Case{24000, 1.f}, Case{24000, 1.26f}}) {
        SCOPED_TRACE(::testing::Message() << c.rate << " Hz at pitch " << c.pitch);
        AudioCue tone;
        tone.sampleRate = c.rate;
        const int n = c.rate / 5;  // 0.2 s of 600 Hz
        for (int i = 0; i < n; ++i) tone.samples.push_back(0.5f * std::sin(2 * 3.14159265f * 600 * i / c.rate));
        m.Load(0, tone);
        m.Start(0, 0, 1, c.pitch);
        const std::vector<float> out = Mixed(m, 48000);
        int last = -1, crossings = 0;
        for (int i = 0; i < 48000; ++i)
            if (std::abs(out[static_cast<size_t>(i)]) > 1e-3f) last = i;
        for (int i = 1; i <= last; ++i)
            if ((out[static_cast<size_t>(i) - 1] < 0) != (out[static_cast<size_t>(i)] < 0)) ++crossings;
        const double seconds = 0.2 / c.pitch;
        EXPECT_NEAR(last + 1, seconds * 48000, 48);
        EXPECT_NEAR(crossings / 2.0 / seconds, 600.0 * c.pitch, 600.0 * c.pitch * 0.02);
    }
}

// A cue played at ever new pitches (a purchase at each level) keeps a
// bounded set of buffers, and giving one up never pulls it from under a
// voice still playing it (the sanitizer build reads freed memory loudly).
TEST(VoiceMixerTest, NewPitchesReplaceOldOnesButNeverUnderAPlayingVoice) {
    VoiceMixer m(kRate);
    m.Load(0, Level(0.25f, kRate));
    m.Start(0, 0, 1, 0.5f);  // two seconds long at this pitch
    Mixed(m, 480);
    for (int i = 0; i < 40; ++i) {
        m.Start(1, 0, 1, 1.0f + 0.01f * static_cast<float>(i));
        Mixed(m, 48);
    }
    EXPECT_EQ(m.pitchedBuffers(0), VoiceMixer::kPitchesPerCue);
    // Voice 0 still plays its (long given up) buffer to the end.
    const std::vector<float> out = Mixed(m, 480);
    EXPECT_FLOAT_EQ(out[0], 0.25f + 0.25f);
    EXPECT_GT(m.framesPlayed(0), 480u + 40 * 48);
    // Reloading a cue while it plays is as safe.
    m.Load(0, Level(0.4f, 100));
    EXPECT_FLOAT_EQ(Mixed(m, 10)[0], 0.5f);
    m.Start(2, 0, 1, 1);
    EXPECT_FLOAT_EQ(Mixed(m, 10)[0], 0.9f);
}

// The game's thread starts, stops and reloads while the output mixes on its
// own: nothing may be read after it is freed, and nothing may tear.
TEST(VoiceMixerTest, TheGameAndTheOutputThreadShareItSafely) {
    VoiceMixer m(kRate);
    for (int c = 0; c < 3; ++c) m.Load(c, Level(0.1f * static_cast<float>(c + 1), 200 + 100 * c));
    std::atomic<bool> done{false};
    std::atomic<int64_t> blocks{0}, torn{0};
    std::thread output([&] {
        std::vector<float> block(96);
        while (!done.load()) {
            m.Mix(block.data(), 96);
            for (float v : block)
                if (!std::isfinite(v) || std::abs(v) >= 1.f) torn.fetch_add(1);
            blocks.fetch_add(1);
        }
    });
    for (int i = 0; i < 20000; ++i) {
        m.Start(i % Audio::kVoiceLimit, i % 3, 0.3f, 1.0f + 0.003f * static_cast<float>(i % 50));
        if (i % 97 == 0) m.StopAll();
        if (i % 500 == 0) m.Load(i % 3, Level(0.2f, 150));
        if (i % 1000 == 0)
            while (blocks.load() < i / 1000) std::this_thread::yield();  // the output keeps up at least now and then
    }
    done.store(true);
    output.join();
    EXPECT_GT(blocks.load(), 0);
    EXPECT_EQ(torn.load(), 0);
}

// ------------------------------------------------------------ ALSA

TEST(Alsa, NoSoundCardMeansSilenceAndAtMostOneLine) {
    // On a machine with a sound card this opens it; either way nothing the
    // audio libraries say reaches the game's standard error.
    ::testing::internal::CaptureStderr();
    std::string why;
    auto device = window::AlsaDevice::Open(&why);
    auto missing = window::AlsaDevice::Open(&why, "no_such_output");
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "");
    EXPECT_EQ(missing, nullptr);
    EXPECT_EQ(why, "no sound device");
    if (device) {
        EXPECT_GT(device->periodFrames(), 0);
    }
}

// The output as the window sets it up, on ALSA's null output (there on any
// machine with libasound, sound card or not): 10 ms periods, two held, and a
// thread that mixes what the game starts without running ahead of time.
TEST(Alsa, TheWindowsOutputHoldsTwoPeriodsOfTenMillisecondsAndPlaysOnTime) {
    std::string why;
    const auto t0 = std::chrono::steady_clock::now();
    auto d = window::AlsaDevice::Open(&why, "null");
    ASSERT_NE(d, nullptr) << why;
    EXPECT_EQ(d->sampleRate(), 48000);
    EXPECT_EQ(d->periodFrames(), window::kAlsaPeriodFrames);
    EXPECT_EQ(d->bufferFrames(), window::kAlsaPeriodFrames * window::kAlsaPeriods);
    EXPECT_EQ(d->channels(), 1);
    EXPECT_TRUE(d->floatSamples());

    Engine e;
    Audio& audio = e.Get<Audio>();
    window::AlsaDevice* raw = d.get();
    audio.SetDevice(std::move(d));
    audio.Play("cable_land");
    const auto waited = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(); };
    while (raw->mixer().framesPlayed(0) == 0 && waited() < 5) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GT(raw->mixer().framesPlayed(0), 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Never more than real time (and its slack) plus what the device holds,
    // however fast the null output takes it.
    const double seconds = waited();
    EXPECT_LE(raw->periodsWritten(), static_cast<int64_t>(seconds * 100 * 1.02) + window::kAlsaPeriods + 1);
    EXPECT_GT(raw->periodsWritten(), 0);
    audio.SetDevice(nullptr);  // stops the thread and closes the output
}

}  // namespace
