#pragma once
// The native build's own mixer: the voices the audio service starts, summed
// into blocks of samples for an output to play. It sits behind Audio as its
// device; an output (the window's ALSA stream) pulls blocks from it on its
// own thread, and tests and benchmarks pull them straight into a buffer.
//
// Cheap by construction. Every cue is mono; each pitch it is played at is
// resampled to the output's rate once, on the game's thread, the first time
// it is asked for, so mixing a voice is one multiply-add per sample. A block
// with nothing sounding is a memset and touches no voice. Each buffer knows
// its peak, so a block whose voices cannot add up past full scale skips the
// soft clip altogether.
//
// Threads: Load, Start, StopAll and SetMasterGain belong to the game's
// thread, Mix and Render to the output's. Starts and stops travel through a
// mailbox of one slot per voice (a later start on a voice replaces one the
// output has not taken yet, as it would have cut it anyway), which the
// output only try-locks: it never waits on the game. Buffers the game no
// longer needs are freed on the game's thread once no voice can be reading
// them.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/platform/audio.h"

namespace eng {

class VoiceMixer : public AudioDevice {
public:
    // Pitches kept resampled per cue; a cue asked for more gives up the one
    // it started longest ago.
    static constexpr size_t kPitchesPerCue = 16;
    // Where the soft clip starts bending: below it a sample passes as is.
    static constexpr float kClipKnee = 0.8f;

    explicit VoiceMixer(int sampleRate);
    ~VoiceMixer() override;
    VoiceMixer(const VoiceMixer&) = delete;
    VoiceMixer& operator=(const VoiceMixer&) = delete;

    void Load(int cue, const AudioCue& c) override;
    void Start(int voice, int cue, float gain, float pitch) override;
    void StopAll() override;
    void SetMasterGain(float gain) override;

    // The output's side. Mix writes the next `frames` mono samples and says
    // whether anything sounded (false: `out` is silence). Render writes the
    // same sound interleaved on each of `channels`, as float or as int16.
    bool Mix(float* out, int frames);
    void Render(float* out, int frames, int channels);
    void Render(int16_t* out, int frames, int channels);

    int sampleRate() const { return rate_; }
    // As of the last block mixed (any thread).
    int voicesSounding() const;
    // How far the output has taken the voice's current cue, in frames.
    uint32_t framesPlayed(int voice) const;
    // Blocks whose sum could pass full scale and went through the clip.
    int64_t clippedBlocks() const { return clipped_.load(std::memory_order_relaxed); }
    // Resampled buffers held for a cue: one per pitch played lately.
    size_t pitchedBuffers(int cue) const;

private:
    struct Buffer {
        std::vector<float> pcm;
        float peak = 0;
    };
    struct Pitched {
        float pitch;
        uint64_t lastUse;
        std::unique_ptr<Buffer> buffer;
    };
    struct Cue {
        std::vector<float> samples;
        int rate = 0;
        std::vector<Pitched> pitched;
    };
    // What the output plays on a voice (data null: nothing).
    struct Take {
        const Buffer* buffer = nullptr;
        float gain = 0;
    };
    struct Playing {
        const float* data = nullptr;
        uint32_t length = 0, pos = 0;
        float gain = 0, peak = 0;
    };

    const Buffer* PitchedBuffer(Cue& c, float pitch);
    void Retire(std::unique_ptr<Buffer> b);
    void FreeRetired();
    void Post(int voice, Take t);
    void TakeMail();
    void MixInto(int frames, int channels, bool asFloat, void* dst);

    const int rate_;
    // Game thread.
    std::vector<Cue> cues_;
    std::vector<std::unique_ptr<Buffer>> retired_;
    uint64_t uses_ = 0;

    // Shared: guarded by mailLock_; mailMask_ says which slots are full so
    // that the output need not lock when there is nothing new.
    std::mutex mailLock_;
    Take mail_[Audio::kVoiceLimit];
    // What the output took last on each voice (it writes this while it
    // holds the lock): a buffer named here or in the mail may still be read.
    const Buffer* reading_[Audio::kVoiceLimit] = {};
    std::atomic<uint32_t> mailMask_{0};
    std::atomic<float> master_{1.f};

    // Output thread.
    Playing playing_[Audio::kVoiceLimit];
    uint32_t active_ = 0;
    static constexpr int kScratch = 512;
    float scratch_[kScratch];

    // Published by the output for anyone to read.
    std::atomic<uint32_t> activeSeen_{0};
    std::atomic<uint32_t> played_[Audio::kVoiceLimit] = {};
    std::atomic<int64_t> clipped_{0};
};

// A cue played `ratio` times as fast (cubic interpolation), for the mixer
// to copy without resampling as it plays.
std::vector<float> ResampledCue(const std::vector<float>& in, double ratio);

}  // namespace eng
