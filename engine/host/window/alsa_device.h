#pragma once
// Sound on the native build: the game's own mixer (VoiceMixer) played
// straight into the system's output through ALSA (libasound). ALSA's
// "default" reaches PulseAudio or PipeWire through their ALSA plugins where
// a sound server runs, and the card itself where none does.
//
// A thread of its own waits until the device has room for one period,
// mixes exactly that period and writes it: the device holds two periods of
// 10 ms, so a cue started by a touch is mixed within 10 ms and heard 10 ms
// after that. When nothing sounds the block is silence (a memset), which
// keeps the stream running and so the latency unchanged the moment a cue
// starts.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/platform/audio_mixer.h"

namespace eng::window {

// 10 ms at 48 kHz: what the device is asked to take per write.
constexpr int kAlsaPeriodFrames = 480;
// Periods the device is asked to hold.
constexpr int kAlsaPeriods = 2;

class AlsaDevice : public AudioDevice {
public:
    ~AlsaDevice() override;
    AlsaDevice(const AlsaDevice&) = delete;
    AlsaDevice& operator=(const AlsaDevice&) = delete;

    // The named ALSA output ("default": the machine's own), set up for 48 kHz
    // in periods of 10 ms, two held, mono if it will take it, float if it
    // will take it. Null when there is none (a server with no sound card):
    // then `why` holds one line, and whatever ALSA printed while trying is
    // swallowed.
    static std::unique_ptr<AlsaDevice> Open(std::string* why = nullptr, const std::string& pcm = "default");

    void Load(int cue, const AudioCue& c) override { mixer_->Load(cue, c); }
    void Start(int voice, int cue, float gain, float pitch) override { mixer_->Start(voice, cue, gain, pitch); }
    void StopAll() override { mixer_->StopAll(); }
    void SetMasterGain(float gain) override { mixer_->SetMasterGain(gain); }

    VoiceMixer& mixer() { return *mixer_; }
    // What the device granted.
    int sampleRate() const;
    int channels() const;
    bool floatSamples() const;
    int periodFrames() const;
    int bufferFrames() const;
    // What the device says lies between the mixer and the speaker now, in
    // ms (-1 if it cannot tell).
    double latencyMs() const;
    // Periods written, and times the stream ran dry and was restarted.
    int64_t periodsWritten() const;
    int64_t underruns() const;

private:
    struct Impl;
    explicit AlsaDevice(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
    VoiceMixer* mixer_ = nullptr;
};

}  // namespace eng::window
