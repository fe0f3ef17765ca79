// The mixer's promises (voice limit, throttle, priorities, mute) against a
// recording device, and the same cues through OpenAL Soft's loopback device,
// the mixer the native window plays through.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/platform/audio.h"
#include "engine/platform/eventlog.h"
#include "engine/host/window/openal_device.h"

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

// ---------------------------------------------------------------- OpenAL

double Energy(window::OpenAlDevice& d, int frames) {
    std::vector<float> buf(static_cast<size_t>(frames));
    d.Render(buf.data(), frames);
    double sum = 0;
    for (float v : buf) sum += static_cast<double>(v) * v;
    return sum / static_cast<double>(buf.size());
}

TEST(OpenAl, TheGamesCuesSoundThroughTheRealMixerAndMuteSilencesThem) {
    std::string why;
    auto device = window::OpenAlDevice::OpenLoopback(48000, &why);
    if (!device) GTEST_SKIP() << why;
    window::OpenAlDevice* d = device.get();
    Engine e;
    Audio& audio = e.Get<Audio>();
    audio.SetDevice(std::move(device));
    EXPECT_LT(Energy(*d, 4800), 1e-9);

    audio.Play("cable_land");
    EXPECT_EQ(d->voicesSounding(), 1);
    EXPECT_GT(Energy(*d, 4800), 1e-4);

    for (int i = 0; i < 30; ++i) {
        audio.Play("boost");
        audio.Play("purchase");
        audio.Play("ui_press");
        e.Frame(1 / 60.f);
    }
    EXPECT_LE(d->voicesSounding(), Audio::kVoiceLimit);

    audio.SetMuted(true);
    EXPECT_EQ(d->voicesSounding(), 0);
    audio.Play("stage_won");
    EXPECT_LT(Energy(*d, 4800), 1e-9);
    audio.SetMuted(false);
    audio.Play("stage_won");
    EXPECT_GT(Energy(*d, 4800), 1e-4);
}

// Each pitch is a buffer of its own, resampled once, so OpenAL only copies
// as it mixes; the cue must still come out at that pitch and length,
// whatever rate it was made at, and a cue played at more pitches than it
// keeps buffers for still sounds right.
TEST(OpenAl, APitchedCueSoundsAtItsPitchAndLength) {
    std::string why;
    auto d = window::OpenAlDevice::OpenLoopback(48000, &why);
    if (!d) GTEST_SKIP() << why;
    struct Case {
        int rate;
        float pitch;
    };
    int played = 0;
    for (const Case c : {Case{48000, 1.f}, Case{48000, 1.5f}, Case{48000, 0.84f}, Case{24000, 1.f}, Case{24000, 1.26f}}) {
        SCOPED_TRACE(::testing::Message() << c.rate << " Hz at pitch " << c.pitch);
        AudioCue tone;
        tone.sampleRate = c.rate;
        const int n = c.rate / 5;  // 0.2 s of 600 Hz
        for (int i = 0; i < n; ++i) tone.samples.push_back(0.5f * std::sin(2 * 3.14159265f * 600 * i / c.rate));
        d->Load(0, tone);
        d->Start(0, 0, 1, c.pitch);
        std::vector<float> out(48000);
        d->Render(out.data(), 48000);
        int last = -1, crossings = 0;
        for (int i = 0; i < 48000; ++i)
            if (std::abs(out[i]) > 1e-3f) last = i;
        for (int i = 1; i <= last; ++i)
            if ((out[i - 1] < 0) != (out[i] < 0)) ++crossings;
        const double seconds = 0.2 / c.pitch;
        EXPECT_NEAR(last + 1, seconds * 48000, 48);
        EXPECT_NEAR(crossings / 2.0 / seconds, 600.0 * c.pitch, 600.0 * c.pitch * 0.02);
        ++played;
    }
    EXPECT_EQ(played, 5);
    // One buffer per pitch asked for, however often; past the share OpenAL
    // resamples the cue's own buffer instead.
    const size_t own = d->pitchedBuffers(0);
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < 40; ++i) d->Start(0, 0, 1, 1.0f + 0.01f * static_cast<float>(i));
    EXPECT_LE(d->pitchedBuffers(0), 16u);
    EXPECT_GT(d->pitchedBuffers(0), own);
    std::vector<float> out(4800);
    d->Render(out.data(), 4800);
    EXPECT_GT(*std::max_element(out.begin(), out.end()), 0.1f);
}

TEST(OpenAl, NoSoundCardMeansSilenceAndAtMostOneLine) {
    // On a machine with a sound card this opens it; either way nothing the
    // audio libraries say reaches the game's standard error.
    ::testing::internal::CaptureStderr();
    std::string why;
    auto device = window::OpenAlDevice::OpenDefault(&why);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "");
    if (!device) {
        EXPECT_FALSE(why.empty());
        EXPECT_EQ(why.find('\n'), std::string::npos);
    } else {
        EXPECT_GT(device->updateFrames(), 0);
    }
}

// The window's device as configured: two updates of 10 ms, so a cue leaves
// for the speaker 10-20 ms after its touch. Run against OpenAL Soft's null
// device (ALSOFT_DRIVERS=null, its own ctest entry), which keeps the settings
// it is given; a sound server may grant others.
TEST(OpenAl, TheWindowsDeviceHoldsTwoUpdatesOfTenMilliseconds) {
    const char* drivers = std::getenv("ALSOFT_DRIVERS");
    if (!drivers || std::string(drivers) != "null") GTEST_SKIP() << "runs with ALSOFT_DRIVERS=null";
    std::string why;
    auto d = window::OpenAlDevice::OpenDefault(&why);
    ASSERT_NE(d, nullptr) << why;
    EXPECT_EQ(d->sampleRate(), 48000);
    EXPECT_EQ(d->updateFrames(), window::kOpenAlUpdateFrames);
    // What it holds behind the update being mixed: one update (and its
    // clock's millisecond).
    EXPECT_GE(d->latencyMs(), 9.5);
    EXPECT_LE(d->latencyMs(), 12.0);
    // The settings' name is gone once read: a process this one started
    // would find nothing behind it.
    EXPECT_EQ(std::getenv("ALSOFT_CONF"), nullptr);
}

}  // namespace
