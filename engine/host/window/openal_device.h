#pragma once
// Sound on the native build through OpenAL Soft (Debian's libopenal): it
// mixes on its own thread with its own resampler (our pitch), talks to
// PulseAudio, PipeWire or ALSA, whichever the machine has, and has a
// loopback device that renders into memory, so tests and benchmarks run the
// very mixer the player hears on machines with no sound card.
#include <memory>
#include <string>

#include "engine/platform/audio.h"

namespace eng::window {

class OpenAlDevice : public AudioDevice {
public:
    ~OpenAlDevice() override;
    OpenAlDevice(const OpenAlDevice&) = delete;
    OpenAlDevice& operator=(const OpenAlDevice&) = delete;

    void Load(int cue, const AudioCue& c) override;
    void Start(int voice, int cue, float gain, float pitch) override;
    void StopAll() override;
    void SetMasterGain(float gain) override;

    // The machine's default output, mixing in updates of about 10 ms.
    // Null when there is none (a server with no sound card): then `why`
    // holds one line, and whatever the audio libraries printed while trying
    // is swallowed.
    static std::unique_ptr<OpenAlDevice> OpenDefault(std::string* why = nullptr);
    // A device that plays into memory: Render() pulls stereo float frames.
    static std::unique_ptr<OpenAlDevice> OpenLoopback(int sampleRate, std::string* why = nullptr);
    void Render(float* stereo, int frames);

    int sampleRate() const { return rate_; }
    // Frames mixed per update as the device reports it (0 if unknown).
    int updateFrames() const { return updateFrames_; }
    int voicesSounding() const;

private:
    struct Impl;
    explicit OpenAlDevice(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
    int rate_ = 0;
    int updateFrames_ = 0;
};

}  // namespace eng::window
