/*
 * Decides whether a requested cue sounds and on which voice, keeping its own books in game time
 * and treating the device as an optional listener. Entry points that need cues first run the
 * registered banks, which fill a list whose index is the cue's id, both here and in the device.
 * Play then passes a request through the mute, range, interval and voice checks before it updates
 * the voice table, starts the device and writes the log. The voice table works the same with no
 * device installed.
 */
#include "engine/platform/audio.h"

#include <algorithm>
#include <cmath>

#include "engine/platform/eventlog.h"

namespace eng {

namespace {
// A static inside the function is built on first call, so banks can register from other files'
// static initialisers whatever order those run in.
std::vector<Audio::CueBank>& Banks() {
    static std::vector<Audio::CueBank> banks;
    return banks;
}
// Three decimals keep the log lines short and the same on every build.
double Rounded(float v) { return std::round(static_cast<double>(v) * 1000.0) / 1000.0; }
}  // namespace

bool Audio::AddCueBank(CueBank bank) {
    Banks().push_back(bank);
    return true;
}

Audio::Audio() = default;

// The banks run when a cue is first needed, not when the subsystem is made:
// making them takes milliseconds, and a HUD that only reads the mute switch
// while a scene loads should not pay for it.
void Audio::EnsureCues() {
    if (banksRun_) return;
    // Set before the banks run: each Define they make calls back into EnsureCues, which would
    // otherwise recurse without end.
    banksRun_ = true;
    for (CueBank bank : Banks()) bank(*this);
}

Audio::~Audio() = default;

void Audio::Define(const std::string& name, std::shared_ptr<const AudioCue> cue) {
    EnsureCues();
    // Turning null away here is what lets the rest of the class dereference an entry's cue
    // unchecked.
    if (!cue) return;
    if (auto it = byName_.find(name); it != byName_.end()) {
        // A redefined name keeps its id, so voices and the device go on referring to the same
        // slot.
        cues_[static_cast<size_t>(it->second)].cue = cue;
        if (device_) device_->Load(it->second, *cue);
        return;
    }
    const int id = static_cast<int>(cues_.size());
    cues_.push_back({name, cue});
    byName_.emplace(name, id);
    if (device_) device_->Load(id, *cue);
}

const AudioCue* Audio::Find(const std::string& name) {
    EnsureCues();
    const auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : cues_[static_cast<size_t>(it->second)].cue.get();
}

std::vector<std::string> Audio::CueNames() {
    EnsureCues();
    std::vector<std::string> out;
    for (const Entry& c : cues_) out.push_back(c.name);
    return out;
}

void Audio::SetDevice(std::unique_ptr<AudioDevice> device) {
    // Runs before the new device is in place, so the loop below loads each cue into it once, in id
    // order.
    if (device) EnsureCues();
    device_ = std::move(device);
    for (Voice& v : voices_) v = Voice{};
    if (!device_) return;
    for (size_t i = 0; i < cues_.size(); ++i) device_->Load(static_cast<int>(i), *cues_[i].cue);
    ApplyMaster();
}

void Audio::ApplyMaster() {
    if (device_) device_->SetMasterGain(muted_ ? 0.f : master_);
}

void Audio::SetMuted(bool muted) {
    if (muted == muted_) return;
    muted_ = muted;
    if (muted_) {
        for (Voice& v : voices_) v = Voice{};
        if (device_) device_->StopAll();
    }
    ApplyMaster();
}

void Audio::SetMasterVolume(float volume) {
    master_ = std::isfinite(volume) ? std::clamp(volume, 0.f, 1.f) : 1.f;
    ApplyMaster();
}

int Audio::VoicesPlaying() const {
    const Engine* e = Engine::CurrentOrNull();
    const double now = e ? e->timeExact() : 0;
    return static_cast<int>(std::count_if(std::begin(voices_), std::end(voices_), [&](const Voice& v) { return v.end > now; }));
}

int Audio::PickVoice(int cue, double now) const {
    const Entry& entry = cues_[static_cast<size_t>(cue)];
    // A cue at its own limit renews its oldest voice rather than taking
    // another cue's.
    if (entry.cue->maxVoices > 0) {
        int own = 0, oldest = -1;
        for (int i = 0; i < kVoiceLimit; ++i) {
            const Voice& v = voices_[i];
            if (v.cue != cue || v.end <= now) continue;
            ++own;
            if (oldest < 0 || v.serial < voices_[oldest].serial) oldest = i;
        }
        // With maxVoices 2 and serials 5 and 9 still sounding, the voice holding 5 is returned.
        if (own >= entry.cue->maxVoices) return oldest;
    }
    for (int i = 0; i < kVoiceLimit; ++i)
        if (voices_[i].end <= now) return i;
    // Reached only when all voices are busy, so each v.cue is a real index and not the -1 of an
    // unused voice.
    int pick = -1;
    for (int i = 0; i < kVoiceLimit; ++i) {
        const Voice& v = voices_[i];
        if (cues_[static_cast<size_t>(v.cue)].cue->priority > entry.cue->priority) continue;
        if (pick < 0 || v.serial < voices_[pick].serial) pick = i;
    }
    return pick;
}

void Audio::Play(const std::string& name, float volume, float pitch) {
    if (muted_) return;
    EnsureCues();
    const auto it = byName_.find(name);
    if (it == byName_.end()) return;
    const int id = it->second;
    Entry& entry = cues_[static_cast<size_t>(id)];
    const AudioCue& cue = *entry.cue;
    Engine* e = Engine::CurrentOrNull();
    const double now = e ? e->timeExact() : 0;
    // Checked before the clamps, since NaN would pass through them.
    if (!std::isfinite(volume) || !std::isfinite(pitch)) return;
    volume = std::clamp(volume, 0.f, 4.f);
    pitch = std::clamp(pitch, 0.25f, 4.f);
    if (volume <= 0 || cue.samples.empty()) return;
    if (now - entry.lastStart < cue.minInterval) {
        ++dropped_;
        return;
    }
    const int voice = PickVoice(id, now);
    if (voice < 0) {
        ++dropped_;
        return;
    }
    entry.lastStart = now;
    // The step advances only for a cue that got a voice, so dropped requests do not skip a pitch
    // in the sequence.
    if (!cue.pitchSteps.empty()) pitch *= cue.pitchSteps[entry.step++ % cue.pitchSteps.size()];
    const float gain = cue.gain * volume;
    // Pitch shortens the voice's time: half a second of samples at pitch 2 frees it after a
    // quarter.
    voices_[voice] = {id, ++starts_, now + cue.seconds() / pitch};
    peak_ = std::max(peak_, VoicesPlaying());
    if (device_) device_->Start(voice, id, gain, pitch);
    if (e) e->Get<EventLog>().RecordFrequent("sound", name, {{"volume", Rounded(volume)}, {"pitch", Rounded(pitch)}});
}

}  // namespace eng
