/*
 * Mixes up to eight voices of pre-resampled cues into the output's blocks, split between two
 * threads. The game's side keeps a buffer for each cue and pitch, and posts starts and stops to
 * one mail slot per voice. The output's side takes the mail at the head of a block, then sums the
 * active voices, bending peaks only when they could pass full scale. The mail lock guards the
 * slots and the record of which buffers the output reads. Buffers dropped from a cue are retired
 * first and freed on the game's side, once neither a slot nor the output refers to them.
 */
#include "engine/platform/audio_mixer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace eng {

namespace {

constexpr uint32_t kAllVoices = (1u << Audio::kVoiceLimit) - 1;

// Four samples at a time through the compilers' vector types (SSE on
// x86-64, NEON on ARM, plain floats where there is neither): -O2 leaves a
// loop of unknown length scalar, and mixing is nearly all this loop.
using Float4 = float __attribute__((vector_size(16)));
// Copies through memcpy because a voice's read position can be any sample, so the pointer need not
// be 16-byte aligned.
Float4 Load4(const float* p) {
    Float4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
void Store4(float* p, Float4 v) { std::memcpy(p, &v, sizeof v); }

// Overwrites out, where AddScaled adds to it; both take eight samples a turn and finish the
// remainder singly. The buffers must not overlap.
void Scaled(float* __restrict out, const float* __restrict src, float g, uint32_t n) {
    uint32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        Store4(out + i, g * Load4(src + i));
        Store4(out + i + 4, g * Load4(src + i + 4));
    }
    for (; i < n; ++i) out[i] = g * src[i];
}
void AddScaled(float* __restrict out, const float* __restrict src, float g, uint32_t n) {
    uint32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        Store4(out + i, Load4(out + i) + g * Load4(src + i));
        Store4(out + i + 4, Load4(out + i + 4) + g * Load4(src + i + 4));
    }
    for (; i < n; ++i) out[i] += g * src[i];
}

// Passes everything under the knee untouched and bends what is above it
// towards full scale, with no corner at the knee (the slope is 1 there), so
// a loud moment is a little rounder instead of a crackle of flat tops.
void SoftClip(float* x, int n) {
    constexpr float knee = VoiceMixer::kClipKnee, room = 1 - knee;
    for (int i = 0; i < n; ++i) {
        const float a = std::abs(x[i]);
        if (a <= knee) continue;
        const float over = a - knee;
        // The result nears 1 but does not pass it: a sample above the knee by exactly room lands
        // halfway between the knee and full scale. The sign is put back from the input.
        x[i] = std::copysign(knee + over * room / (room + over), x[i]);
    }
}

int16_t ToInt16(float v) {
    const float s = std::clamp(v, -1.f, 1.f) * 32767.f;
    // The cast drops the fraction, so half is added away from zero first: 0.5 scales to 16383.5
    // and gives 16384. Full scale gives 32767 on either side, never -32768.
    return static_cast<int16_t>(s + std::copysign(0.5f, s));
}

// The mix is within full scale already (the clip saw to any block that
// could pass it), so four at a time need no clamp: scaled, rounded half
// away from zero, and written to both sides.
using Int4 = int32_t __attribute__((vector_size(16)));
void ToInt16Stereo(int16_t* out, const float* in, int n) {
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const Float4 s = Load4(in + i) * 32767.f;
        Int4 bits;
        std::memcpy(&bits, &s, sizeof bits);
        // Joins each sample's sign bit to the bits of 0.5, a copysign without a branch. The
        // conversion below truncates, so -100.3 becomes -100.8 and then -100.
        const Int4 halfBits = (bits & static_cast<int32_t>(0x80000000u)) | 0x3f000000;  // +-0.5
        Float4 half;
        std::memcpy(&half, &halfBits, sizeof half);
        const Int4 r = __builtin_convertvector(s + half, Int4);
        for (int k = 0; k < 4; ++k) out[2 * (i + k)] = out[2 * (i + k) + 1] = static_cast<int16_t>(r[k]);
    }
    for (; i < n; ++i) out[2 * i] = out[2 * i + 1] = ToInt16(in[i]);
}

}  // namespace

// Reads the input at steps of ratio, so a ratio of 2 halves the length and sounds an octave
// higher. The negated test also turns away a NaN ratio.
std::vector<float> ResampledCue(const std::vector<float>& in, double ratio) {
    if (in.empty() || !(ratio > 0)) return {};
    const auto n = static_cast<int64_t>(in.size());
    // Counts the positions that fall within the input: 5 samples at ratio 2 give 4 / 2 + 1 = 3,
    // read at 0, 2 and 4.
    const auto length = static_cast<size_t>(static_cast<double>(n - 1) / ratio) + 1;
    std::vector<float> out(length);
    const auto at = [&](int64_t i) { return i < 0 || i >= n ? 0.f : in[static_cast<size_t>(i)]; };
    for (size_t i = 0; i < length; ++i) {
        const double x = static_cast<double>(i) * ratio;
        const auto k = static_cast<int64_t>(x);
        const auto t = static_cast<float>(x - static_cast<double>(k));
        const float p0 = at(k - 1), p1 = at(k), p2 = at(k + 1), p3 = at(k + 2);
        // A Catmull-Rom cubic through the four neighbours; at t = 0 it is exactly p1, so whole
        // positions keep their sample. Neighbours outside the input count as silence.
        out[i] = p1 + 0.5f * t * (p2 - p0 + t * (2 * p0 - 5 * p1 + 4 * p2 - p3 + t * (3 * (p1 - p2) + p3 - p0)));
    }
    return out;
}

VoiceMixer::VoiceMixer(int sampleRate) : rate_(sampleRate > 0 ? sampleRate : 48000) {}

VoiceMixer::~VoiceMixer() = default;

// ------------------------------------------------------------ game's thread

const VoiceMixer::Buffer* VoiceMixer::PitchedBuffer(Cue& c, float pitch) {
    ++uses_;
    // The match is relative, so a pitch of 2 reuses a buffer made within 0.0002 of it, and small
    // rounding differences do not cost another resampling.
    for (Pitched& p : c.pitched)
        if (std::abs(p.pitch - pitch) <= 1e-4f * pitch) {
            p.lastUse = uses_;
            return p.buffer.get();
        }
    if (c.samples.empty() || !(pitch > 0)) return nullptr;
    // At the limit the least recently used pitch makes room. It is retired and not freed, as the
    // output may be halfway through it.
    if (c.pitched.size() >= kPitchesPerCue) {
        const auto oldest = std::min_element(c.pitched.begin(), c.pitched.end(),
                                             [](const Pitched& a, const Pitched& b) { return a.lastUse < b.lastUse; });
        Retire(std::move(oldest->buffer));
        c.pitched.erase(oldest);
    }
    auto b = std::make_unique<Buffer>();
    // Folds the change of sample rate into the pitch: a 44100 Hz cue at pitch 2 on a 48000 Hz
    // output steps 1.8375 samples at a time.
    const double ratio = static_cast<double>(pitch) * c.rate / rate_;
    b->pcm = std::abs(ratio - 1) < 1e-9 ? c.samples : ResampledCue(c.samples, ratio);
    // Measured after resampling, because the cubic can overshoot the original samples; Mix relies
    // on this peak to rule out clipping.
    for (float v : b->pcm) b->peak = std::max(b->peak, std::abs(v));
    const Buffer* out = b.get();
    c.pitched.push_back({pitch, uses_, std::move(b)});
    return out;
}

void VoiceMixer::Retire(std::unique_ptr<Buffer> b) {
    if (b) retired_.push_back(std::move(b));
}

void VoiceMixer::FreeRetired() {
    if (retired_.empty()) return;
    std::vector<std::unique_ptr<Buffer>> unused;
    {
        std::lock_guard lock(mailLock_);
        const uint32_t mask = mailMask_.load(std::memory_order_relaxed);
        const auto inUse = [&](const Buffer* b) {
            // A slot counts only while its mask bit is set, as a taken slot still holds its old
            // pointer. TakeMail writes reading_ under this same lock, so a buffer cannot pass from
            // slot to output unseen between the two checks.
            for (int v = 0; v < Audio::kVoiceLimit; ++v)
                if (reading_[v] == b || ((mask >> v) & 1u && mail_[v].buffer == b)) return true;
            return false;
        };
        for (auto& b : retired_)
            if (!inUse(b.get())) unused.push_back(std::move(b));
        std::erase(retired_, nullptr);
    }
    // Freed outside the lock: the output may be waiting to take its mail.
}

void VoiceMixer::Post(int voice, Take t) {
    std::lock_guard lock(mailLock_);
    // One slot per voice, so a second start before the output's next block replaces the first.
    mail_[voice] = t;
    mailMask_.fetch_or(1u << voice, std::memory_order_release);
}

void VoiceMixer::Load(int cue, const AudioCue& c) {
    if (cue < 0) return;
    const auto id = static_cast<size_t>(cue);
    // Ids skipped over get empty cues, for which PitchedBuffer returns null and Start does
    // nothing.
    if (cues_.size() <= id) cues_.resize(id + 1);
    Cue& slot = cues_[id];
    // A voice still playing the old sound plays it out; the buffer goes
    // once nothing reads it.
    for (Pitched& p : slot.pitched) Retire(std::move(p.buffer));
    slot.pitched.clear();
    slot.samples = c.samples;
    slot.rate = c.sampleRate > 0 ? c.sampleRate : rate_;
    // Its own pitch and every step it takes are ready before the first play.
    PitchedBuffer(slot, 1.f);
    for (float step : c.pitchSteps)
        if (step > 0) PitchedBuffer(slot, step);
    FreeRetired();
}

void VoiceMixer::Start(int voice, int cue, float gain, float pitch) {
    if (voice < 0 || voice >= Audio::kVoiceLimit || cue < 0 || static_cast<size_t>(cue) >= cues_.size()) return;
    const Buffer* b = PitchedBuffer(cues_[static_cast<size_t>(cue)], pitch);
    if (!b) return;
    // Posted before the clean-up, so a buffer that only this slot's previous mail was holding can
    // be freed right away.
    Post(voice, {b, std::isfinite(gain) ? gain : 0.f});
    FreeRetired();
}

void VoiceMixer::StopAll() {
    std::lock_guard lock(mailLock_);
    // An empty take tells the output to silence that voice, and it also overwrites any start still
    // waiting there.
    for (Take& t : mail_) t = {};
    mailMask_.store(kAllVoices, std::memory_order_release);
}

void VoiceMixer::SetMasterGain(float gain) {
    master_.store(std::isfinite(gain) ? std::max(gain, 0.f) : 0.f, std::memory_order_relaxed);
}

size_t VoiceMixer::pitchedBuffers(int cue) const {
    return cue < 0 || static_cast<size_t>(cue) >= cues_.size() ? 0 : cues_[static_cast<size_t>(cue)].pitched.size();
}

// ---------------------------------------------------------- output's thread

void VoiceMixer::TakeMail() {
    if (mailMask_.load(std::memory_order_acquire) == 0) return;
    // Never wait on the game: what is not taken now is taken next block.
    std::unique_lock lock(mailLock_, std::try_to_lock);
    if (!lock.owns_lock()) return;
    const uint32_t mask = mailMask_.load(std::memory_order_relaxed);
    // Clearing the lowest set bit each turn visits only voices with mail: mask 5 gives voice 0,
    // then voice 2.
    for (uint32_t m = mask; m; m &= m - 1) {
        const int v = std::countr_zero(m);
        const Take t = mail_[v];
        // Stays set after the sound ends, until the voice's next mail, so the buffer is kept at
        // least that long.
        reading_[v] = t.buffer;
        const uint32_t bit = 1u << v;
        if (t.buffer && !t.buffer->pcm.empty()) {
            playing_[v] = {t.buffer->pcm.data(), static_cast<uint32_t>(t.buffer->pcm.size()), 0, t.gain, t.buffer->peak};
            active_ |= bit;
        } else {
            playing_[v] = {};
            active_ &= ~bit;
        }
        played_[v].store(0, std::memory_order_relaxed);
    }
    // Cleared while the lock is still held; after unlocking, this could wipe the bit of a start
    // posted in between.
    mailMask_.store(0, std::memory_order_relaxed);
}

bool VoiceMixer::Mix(float* out, int frames) {
    TakeMail();
    if (frames <= 0) return false;
    if (active_ == 0) {
        std::memset(out, 0, static_cast<size_t>(frames) * sizeof(float));
        activeSeen_.store(0, std::memory_order_relaxed);
        return false;
    }
    const float master = master_.load(std::memory_order_relaxed);
    const auto want = static_cast<uint32_t>(frames);
    float bound = 0;
    bool first = true;
    // Walks a copy of the mask, so a voice that ends can clear its bit in active_ inside the loop.
    for (uint32_t m = active_; m; m &= m - 1) {
        const int v = std::countr_zero(m);
        Playing& p = playing_[v];
        const uint32_t n = std::min(want, p.length - p.pos);
        const float g = p.gain * master;
        if (first) {
            Scaled(out, p.data + p.pos, g, n);
            // The first voice overwrites the block in place of a separate clear, so the part past
            // its end must be zeroed for later voices to add to.
            if (n < want) std::memset(out + n, 0, (want - n) * sizeof(float));
            first = false;
        } else {
            AddScaled(out, p.data + p.pos, g, n);
        }
        // Adds up the loudest each voice could be, from its whole buffer's peak. Gains times peaks
        // of 0.6 and 0.3 cannot pass 1 and skip the clip; 0.8 and 0.5 might, so that block goes
        // through it.
        bound += std::abs(g) * p.peak;
        p.pos += n;
        played_[v].store(p.pos, std::memory_order_relaxed);
        if (p.pos >= p.length) active_ &= ~(1u << v);
    }
    activeSeen_.store(active_, std::memory_order_relaxed);
    if (bound > 1) {
        SoftClip(out, frames);
        clipped_.fetch_add(1, std::memory_order_relaxed);
    }
    return true;
}

void VoiceMixer::MixInto(int frames, int channels, bool asFloat, void* dst) {
    const auto ch = static_cast<size_t>(std::max(channels, 1));
    for (int done = 0; done < frames;) {
        // Works in pieces of at most kScratch frames; each Mix call looks for mail, so a long
        // request can pick up a start partway.
        const int n = std::min(kScratch, frames - done);
        const bool sounded = Mix(scratch_, n);
        const size_t at = static_cast<size_t>(done) * ch, count = static_cast<size_t>(n) * ch;
        if (asFloat) {
            float* o = static_cast<float*>(dst) + at;
            if (!sounded) {
                std::memset(o, 0, count * sizeof(float));
            } else if (ch == 2) {
                for (int i = 0; i < n; ++i) o[2 * i] = o[2 * i + 1] = scratch_[i];
            } else {
                for (int i = 0; i < n; ++i)
                    for (size_t c = 0; c < ch; ++c) o[static_cast<size_t>(i) * ch + c] = scratch_[i];
            }
        } else {
            int16_t* o = static_cast<int16_t*>(dst) + at;
            if (!sounded) {
                std::memset(o, 0, count * sizeof(int16_t));
            } else if (ch == 2) {
                ToInt16Stereo(o, scratch_, n);
            } else {
                for (int i = 0; i < n; ++i) {
                    const int16_t s = ToInt16(scratch_[i]);
                    for (size_t c = 0; c < ch; ++c) o[static_cast<size_t>(i) * ch + c] = s;
                }
            }
        }
        done += n;
    }
}

void VoiceMixer::Render(float* out, int frames, int channels) {
    if (channels <= 1) {
        // Mono floats are mixed straight into the caller's buffer, with no pass through scratch_.
        Mix(out, frames);
        return;
    }
    MixInto(frames, channels, true, out);
}

void VoiceMixer::Render(int16_t* out, int frames, int channels) { MixInto(frames, channels, false, out); }

// Reads the copy Mix publishes after each block, leaving active_ itself to the output's thread.
int VoiceMixer::voicesSounding() const { return std::popcount(activeSeen_.load(std::memory_order_relaxed)); }

uint32_t VoiceMixer::framesPlayed(int voice) const {
    // Counted in output frames of the pitched buffer. It holds its last value once the sound ends
    // and returns to 0 when the voice's next mail is taken.
    return voice < 0 || voice >= Audio::kVoiceLimit ? 0 : played_[voice].load(std::memory_order_relaxed);
}

}  // namespace eng
