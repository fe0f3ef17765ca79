// The game's sounds, synthesised when the first Audio is made (a few
// milliseconds, once per run): no sample files to download or license.
//
// They are meant to sit together: soft sine and bell tones around one key
// (C major), short attacks so a touch is answered at once, quick decays so
// nothing smears over the next touch, and levels set so the frequent ones
// (packets paying, UI presses) stay under the rare ones (landing, purchase,
// the stage won).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

#include "engine/platform/audio.h"

namespace game {

namespace {

constexpr int kRate = 48000;
constexpr double kTau = 2 * std::numbers::pi;

enum class Wave { Sine, Triangle, Soft, Bell };

// One voice of a cue: a tone gliding from `from` to `to` Hz, starting at
// `at` seconds, with an attack and an exponential decay (`decay` is the
// time to fall to 1/e).
struct Tone {
    double at = 0, from = 440, to = 440, attack = 0.004, decay = 0.1, level = 1;
    Wave wave = Wave::Sine;
    double glide = 0.05;  // time constant of the pitch glide
};

// A sine oscillator that turns a phasor by one step per sample: no sin()
// per sample, which is most of the cost of making the cues otherwise.
struct Phasor {
    double c = 1, s = 0, stepC = 1, stepS = 0;
    void SetFrequency(double hz) {
        stepC = std::cos(kTau * hz / kRate);
        stepS = std::sin(kTau * hz / kRate);
    }
    double Next() {
        const double nc = c * stepC - s * stepS;
        s = s * stepC + c * stepS;
        c = nc;
        return s;
    }
};

double Shape(Wave w, double s) {
    switch (w) {
        case Wave::Sine:
        case Wave::Bell: return s;
        case Wave::Triangle: return std::asin(std::clamp(s, -1.0, 1.0)) * (2 / std::numbers::pi);
        // A square with its edges rounded off: warm, not buzzy.
        case Wave::Soft: return std::tanh(2.5 * s) / std::tanh(2.5);
    }
    return s;
}

void AddTone(std::vector<double>& out, const Tone& t) {
    const auto start = static_cast<size_t>(t.at * kRate);
    // Six decays: below -50 dB, silence for the ear.
    const auto length = static_cast<size_t>((t.attack + 6 * t.decay) * kRate);
    if (out.size() < start + length) out.resize(start + length, 0.0);
    // Exponentials step by one factor per sample too.
    const auto per = [](double timeConstant) { return std::exp(-1.0 / (timeConstant * kRate)); };
    const double glideStep = per(t.glide), decayStep = per(t.decay);
    const double strikeStep = per(t.decay * 0.35), ringStep = per(t.decay * 0.15);
    const bool glides = t.from != t.to;
    double glide = 1, decay = 1, strike = 1, ring = 1;
    Phasor base, second, third;
    base.SetFrequency(t.from);
    second.SetFrequency(t.from * 2.76);
    third.SetFrequency(t.from * 5.40);
    for (size_t i = 0; i < length; ++i) {
        const double time = static_cast<double>(i) / kRate;
        if (glides) {
            const double f = t.to + (t.from - t.to) * glide;
            glide *= glideStep;
            base.SetFrequency(f);
        }
        double v = Shape(t.wave, base.Next());
        double env = 1;
        if (time < t.attack) {
            env = time / t.attack;
        } else {
            env = decay;
            decay *= decayStep;
        }
        if (t.wave == Wave::Bell) {
            // Inharmonic partials that die away first: the strike of a bell.
            v += 0.45 * second.Next() * strike + 0.2 * third.Next() * ring;
            strike *= strikeStep;
            ring *= ringStep;
            v /= 1.65;
        }
        out[start + i] += t.level * env * v;
    }
}

// A breath of filtered noise: `bright` 0..1 from a dull thud to a hiss;
// `rise` sweeps the brightness up over the sound.
void AddNoise(std::vector<double>& out, double at, double seconds, double level, double bright, double rise,
              double attack) {
    const auto start = static_cast<size_t>(at * kRate);
    const auto length = static_cast<size_t>(seconds * kRate);
    if (out.size() < start + length) out.resize(start + length, 0.0);
    uint32_t seed = 0x2545f491u;
    double low = 0, lowIn = 0;
    for (size_t i = 0; i < length; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const double white = static_cast<double>(seed >> 8) / 8388608.0 - 1.0;
        const double time = static_cast<double>(i) / kRate;
        const double k = std::clamp(bright + rise * time / seconds, 0.02, 0.95);
        low += k * (white - low);
        // Brighter noise loses its rumble as well.
        const double v = low - (bright > 0.5 ? lowIn : 0.0);
        lowIn += 0.02 * (low - lowIn);
        const double left = 1.0 - time / seconds;
        const double env = std::min(1.0, time / attack) * left * left;
        out[start + i] += level * env * v;
    }
}

std::shared_ptr<eng::AudioCue> Finish(std::vector<double>& mix, float gain) {
    auto cue = std::make_shared<eng::AudioCue>();
    double peak = 0;
    for (double v : mix) peak = std::max(peak, std::abs(v));
    const double scale = peak > 0 ? 1.0 / peak : 0.0;
    // The tail below -50 dB is silence that would only hold a voice.
    while (!mix.empty() && std::abs(mix.back()) * scale < 0.003) mix.pop_back();
    // A few milliseconds of fade at the end: no click where it stops.
    const size_t fade = std::min<size_t>(mix.size(), kRate / 200);
    cue->samples.resize(mix.size());
    for (size_t i = 0; i < mix.size(); ++i) {
        double v = mix[i] * scale;
        if (i + fade >= mix.size()) v *= static_cast<double>(mix.size() - i) / static_cast<double>(fade);
        cue->samples[i] = static_cast<float>(v);
    }
    cue->sampleRate = kRate;
    cue->gain = gain;
    return cue;
}

// Notes of C major, in Hz.
constexpr double C5 = 523.25, E5 = 659.26, G5 = 783.99, C6 = 1046.5, E6 = 1318.5, G6 = 1568.0, C7 = 2093.0;

struct Bank {
    std::shared_ptr<eng::AudioCue> ui, pick, land, pay, boost, purchase, refused, rise, won;
};

Bank Synthesise() {
    Bank b;
    {  // a soft tick under the finger
        std::vector<double> m;
        AddTone(m, {.from = 1500, .to = 950, .attack = 0.001, .decay = 0.012, .glide = 0.01});
        AddNoise(m, 0, 0.02, 0.25, 0.8, 0, 0.001);
        b.ui = Finish(m, 0.30f);
        b.ui->minInterval = 0.04f;
        b.ui->maxVoices = 2;
    }
    {  // the cable lifts out of its socket: a pluck that rises
        std::vector<double> m;
        AddTone(m, {.from = 392, .to = 784, .attack = 0.003, .decay = 0.05, .wave = Wave::Triangle, .glide = 0.03});
        AddTone(m, {.from = 784, .to = 1568, .attack = 0.003, .decay = 0.03, .level = 0.3, .glide = 0.03});
        b.pick = Finish(m, 0.45f);
        b.pick->maxVoices = 1;
        b.pick->priority = 1;
    }
    {  // it lands: a round thump with a metallic click of the plug
        std::vector<double> m;
        AddTone(m, {.from = 180, .to = 55, .attack = 0.002, .decay = 0.09, .glide = 0.04});
        AddTone(m, {.at = 0.004, .from = 1400, .to = 1400, .attack = 0.001, .decay = 0.035, .level = 0.35,
                    .wave = Wave::Bell});
        AddNoise(m, 0, 0.05, 0.5, 0.3, -0.2, 0.001);
        b.land = Finish(m, 0.85f);
        b.land->priority = 2;
    }
    {  // a packet pays: a small coin, stepping through the scale as they come
        std::vector<double> m;
        AddTone(m, {.from = G6, .to = G6, .attack = 0.002, .decay = 0.03, .wave = Wave::Bell});
        AddTone(m, {.at = 0.045, .from = C7, .to = C7, .attack = 0.002, .decay = 0.06, .level = 0.8, .wave = Wave::Bell});
        b.pay = Finish(m, 0.22f);
        b.pay->minInterval = 0.09f;
        b.pay->maxVoices = 3;
        b.pay->pitchSteps = {1.0f, 1.1225f, 1.2599f, 1.4983f, 1.2599f, 1.1225f};
    }
    {  // the booster: a rising swoosh that ends in a spark
        std::vector<double> m;
        AddNoise(m, 0, 0.32, 0.5, 0.05, 0.6, 0.06);
        AddTone(m, {.from = 220, .to = 880, .attack = 0.05, .decay = 0.09, .level = 0.6, .glide = 0.12});
        AddTone(m, {.at = 0.16, .from = E6, .to = E6, .attack = 0.002, .decay = 0.07, .level = 0.5, .wave = Wave::Bell});
        b.boost = Finish(m, 0.55f);
        b.boost->maxVoices = 2;
        b.boost->priority = 1;
    }
    {  // a purchase: three bells up the chord, and a glitter
        std::vector<double> m;
        AddTone(m, {.from = C6, .to = C6, .attack = 0.002, .decay = 0.09, .wave = Wave::Bell});
        AddTone(m, {.at = 0.07, .from = E6, .to = E6, .attack = 0.002, .decay = 0.09, .wave = Wave::Bell});
        AddTone(m, {.at = 0.14, .from = G6, .to = G6, .attack = 0.002, .decay = 0.15, .wave = Wave::Bell});
        AddNoise(m, 0.12, 0.2, 0.12, 0.9, 0, 0.01);
        b.purchase = Finish(m, 0.6f);
        b.purchase->priority = 2;
    }
    {  // not enough money: two low, soft knocks going down
        std::vector<double> m;
        AddTone(m, {.from = 196, .to = 196, .attack = 0.004, .decay = 0.03, .wave = Wave::Soft});
        AddTone(m, {.at = 0.09, .from = 165, .to = 165, .attack = 0.004, .decay = 0.04, .wave = Wave::Soft});
        b.refused = Finish(m, 0.35f);
        b.refused->minInterval = 0.12f;
        b.refused->maxVoices = 1;
        b.refused->priority = 1;
    }
    {  // a house rises out of the ground and settles with a pop
        std::vector<double> m;
        AddTone(m, {.from = 130, .to = 392, .attack = 0.12, .decay = 0.18, .level = 0.7, .wave = Wave::Triangle,
                    .glide = 0.25});
        AddNoise(m, 0, 0.6, 0.25, 0.08, 0.25, 0.2);
        AddTone(m, {.at = 0.62, .from = G5, .to = G5, .attack = 0.002, .decay = 0.1, .level = 0.6, .wave = Wave::Bell});
        b.rise = Finish(m, 0.5f);
        b.rise->maxVoices = 2;
        b.rise->priority = 2;
    }
    {  // the stage won: an arpeggio up to the octave, its last note held
        std::vector<double> m;
        const double notes[] = {C5, E5, G5, C6};
        for (int i = 0; i < 4; ++i)
            AddTone(m, {.at = 0.11 * i, .from = notes[i], .to = notes[i], .attack = 0.003, .decay = i == 3 ? 0.3 : 0.16,
                        .wave = Wave::Bell});
        AddTone(m, {.at = 0.33, .from = E6, .to = E6, .attack = 0.01, .decay = 0.25, .level = 0.35});
        AddTone(m, {.at = 0.33, .from = G6, .to = G6, .attack = 0.01, .decay = 0.25, .level = 0.25});
        b.won = Finish(m, 0.75f);
        b.won->priority = 3;
    }
    return b;
}

void DefineCues(eng::Audio& audio) {
    static const Bank bank = Synthesise();
    audio.Define("ui_press", bank.ui);
    audio.Define("cable_pick", bank.pick);
    audio.Define("cable_land", bank.land);
    audio.Define("pay", bank.pay);
    audio.Define("boost", bank.boost);
    audio.Define("purchase", bank.purchase);
    audio.Define("refused", bank.refused);
    audio.Define("house_rise", bank.rise);
    audio.Define("stage_won", bank.won);
}

}  // namespace

ENG_AUDIO_CUES(DefineCues)

}  // namespace game
