#pragma once
// Sound cues. The game asks for a cue by name (`Play("pay", volume, pitch)`);
// this small mixer decides whether it sounds and on which voice, and hands
// it to the platform's device: VoiceMixer (audio_mixer.h) played through
// ALSA in the native window, Web Audio in the page, none headless. Every cue that sounds is recorded in the event log
// ("sound", name, with its volume and pitch), on every platform, so traces
// and tests can hear the game without a speaker.
//
// The mixer keeps to kVoiceLimit voices. Each cue may also hold at most
// `maxVoices` of them and start no sooner than `minInterval` after its last
// start, so a flood of packets makes a patter, not a roar. When every voice
// is busy a new cue takes the one that started first among those of no
// higher priority; if there is none it is dropped. Voice times are game
// time: headless runs stay deterministic, and a device that is asked to
// start a voice still sounding stops it first, so the limit holds on the
// speaker too.
//
// Cues are samples the game synthesises itself: a cue bank registered with
// ENG_AUDIO_CUES fills every Audio when it first needs a cue.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"

namespace eng {

struct AudioCue {
    std::vector<float> samples;  // mono, -1..1
    int sampleRate = 44100;
    float gain = 1;              // its level in the mix
    float minInterval = 0;       // seconds between two starts; closer ones are dropped
    int maxVoices = 0;           // voices it may hold at once (0: any)
    int priority = 0;            // a cue steals only voices of no higher priority
    // Pitch multipliers taken in turn, one per start, on top of the caller's.
    std::vector<float> pitchSteps;
    float seconds() const { return sampleRate > 0 ? static_cast<float>(samples.size()) / sampleRate : 0.f; }
};

// What sounds the cues. Ids are the order of Load calls, from 0; voices are
// 0..Audio::kVoiceLimit-1.
class AudioDevice {
public:
    virtual ~AudioDevice() = default;
    virtual void Load(int cue, const AudioCue& c) = 0;
    // Starts the cue on that voice, stopping whatever it was playing.
    virtual void Start(int voice, int cue, float gain, float pitch) = 0;
    virtual void StopAll() = 0;
    // Master volume, 0 while muted.
    virtual void SetMasterGain(float gain) = 0;
};

class Audio : public Subsystem {
public:
    static constexpr int kVoiceLimit = 8;
    // What every button press sounds, and a press on one that cannot be
    // pressed now; the game's cue bank gives them their sound.
    static constexpr const char* kPressCue = "ui_press";
    static constexpr const char* kRefusedCue = "refused";

    Audio();
    ~Audio() override;

    // Sounds a cue; volume and pitch multiply the cue's own (pitch 2 is an
    // octave up and half as long). Unknown names and muted play are silent
    // and leave no trace.
    void Play(const std::string& name, float volume = 1, float pitch = 1);

    // Muting stops what is playing at once.
    void SetMuted(bool muted);
    bool muted() const { return muted_; }
    void SetMasterVolume(float volume);  // 0..1
    float masterVolume() const { return master_; }

    // Installs the platform's device (null: none) and loads every cue into it.
    void SetDevice(std::unique_ptr<AudioDevice> device);
    AudioDevice* device() const { return device_.get(); }

    void Define(const std::string& name, std::shared_ptr<const AudioCue> cue);
    const AudioCue* Find(const std::string& name);
    std::vector<std::string> CueNames();

    // Voices still sounding now (in game time), the most ever at once, and
    // cues refused by the throttle or the limit since the start.
    int VoicesPlaying() const;
    int peakVoices() const { return peak_; }
    int64_t dropped() const { return dropped_; }

    using CueBank = void (*)(Audio&);
    static bool AddCueBank(CueBank bank);

private:
    struct Entry {
        std::string name;
        std::shared_ptr<const AudioCue> cue;
        double lastStart = -1e9;
        size_t step = 0;
    };
    struct Voice {
        int cue = -1;
        uint64_t serial = 0;  // order of starts: many start within one frame
        double end = -1;      // game time it falls silent
    };
    int PickVoice(int cue, double now) const;
    void EnsureCues();
    void ApplyMaster();

    std::vector<Entry> cues_;
    std::map<std::string, int, std::less<>> byName_;
    Voice voices_[kVoiceLimit];
    std::unique_ptr<AudioDevice> device_;
    float master_ = 1;
    bool muted_ = false;
    bool banksRun_ = false;
    int peak_ = 0;
    int64_t dropped_ = 0;
    uint64_t starts_ = 0;
};

}  // namespace eng

#define ENG_AUDIO_CUES_CAT2(a, b) a##b
#define ENG_AUDIO_CUES_CAT(a, b) ENG_AUDIO_CUES_CAT2(a, b)
// Registers `void fn(eng::Audio&)` to define cues on every new Audio.
#define ENG_AUDIO_CUES(fn) \
    static const bool ENG_AUDIO_CUES_CAT(kAudioCueBank_, __LINE__) = ::eng::Audio::AddCueBank(&fn);
