#pragma once
// Sound on the native build through OpenAL Soft (Debian's libopenal): it
// mixes on its own thread, talks to PulseAudio, PipeWire or ALSA, whichever
// the machine has, and has a loopback device that renders into memory, so
// tests and benchmarks run the very mixer the player hears on machines with
// no sound card.
//
// Kept cheap: every cue is loaded as float samples at the device's rate and,
// for each pitch it is played at, once more already resampled, so each
// sounding voice is a plain copy and add in OpenAL's mixer; the output
// limiter, effect sends and HRTF are off; the output is mono (every cue
// sounds from the middle anyway). And quick: OpenAL Soft is set to
// two updates of kOpenAlUpdateFrames in the device (see docs/sound.md).
#include <cstddef>
#include <memory>
#include <string>

#include "engine/platform/audio.h"

namespace eng::window {

// 10 ms at 48 kHz: what the device mixes per update.
constexpr int kOpenAlUpdateFrames = 480;

class OpenAlDevice : public AudioDevice {
public:
    ~OpenAlDevice() override;
    OpenAlDevice(const OpenAlDevice&) = delete;
    OpenAlDevice& operator=(const OpenAlDevice&) = delete;

    void Load(int cue, const AudioCue& c) override;
    void Start(int voice, int cue, float gain, float pitch) override;
    void StopAll() override;
    void SetMasterGain(float gain) override;

    // The machine's default output, mixing in updates of 10 ms, two queued.
    // Null when there is none (a server with no sound card): then `why`
    // holds one line, and whatever the audio libraries printed while trying
    // is swallowed.
    static std::unique_ptr<OpenAlDevice> OpenDefault(std::string* why = nullptr);
    // A device that plays into memory: Render() pulls float frames of
    // channels() samples. It mixes as the window does, in mono;
    // `openAlDefaults` leaves OpenAL Soft's own settings instead (stereo,
    // output limiter on), for benchmarks to compare.
    static std::unique_ptr<OpenAlDevice> OpenLoopback(int sampleRate, std::string* why = nullptr,
                                                      bool openAlDefaults = false);
    void Render(float* out, int frames);
    int channels() const;

    int sampleRate() const { return rate_; }
    // Frames mixed per update as the device reports it (0 if unknown).
    int updateFrames() const { return updateFrames_; }
    int voicesSounding() const;
    // What the device says lies between the mixer and the speaker, in ms
    // (-1 if it cannot tell).
    double latencyMs() const;
    // How far the mixer has taken a voice's cue, in its frames.
    int framesPlayed(int voice) const;
    // Buffers made for a cue: one per pitch it has been played at.
    size_t pitchedBuffers(int cue) const;

private:
    struct Impl;
    explicit OpenAlDevice(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
    int rate_ = 0;
    int updateFrames_ = 0;
};

}  // namespace eng::window
