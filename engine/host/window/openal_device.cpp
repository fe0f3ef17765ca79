#include "engine/host/window/openal_device.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace eng::window {

namespace {

// The libraries under OpenAL (ALSA above all) print a dozen lines when
// there is no sound card; a game that is merely silent should print one.
class QuietStderr {
public:
    QuietStderr() {
        std::fflush(stderr);
        saved_ = dup(2);
        const int null = open("/dev/null", O_WRONLY);
        if (saved_ >= 0 && null >= 0) dup2(null, 2);
        if (null >= 0) close(null);
    }
    ~QuietStderr() {
        std::fflush(stderr);
        if (saved_ >= 0) {
            dup2(saved_, 2);
            close(saved_);
        }
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_ = -1;
};

constexpr ALCint kRate = 48000;
// Newer OpenAL Soft takes the update length from ALC_REFRESH; Debian's
// 1.19 ignores it (it mixes 1024-frame updates and holds three: a cue is
// heard 46-70 ms after its touch) and reads the length and count only from
// its config, hence the settings below.
constexpr ALCint kRefresh = kRate / kOpenAlUpdateFrames;

// Two updates of 10 ms in the device: the one being heard and the one mixed
// next. A cue started in a frame is mixed into the next update, so it
// reaches the speaker 10-20 ms later. Float samples skip OpenAL's dithering
// and integer conversion (about 6 us of every 1/60 s). Every cue is mono
// and sounds from the middle, so a mono stream carries the very same sound
// and the sound server copies it to each speaker; OpenAL mixes one channel
// instead of a three-channel ambisonic field that it then decodes to two.

// OpenAL Soft gives each side of a stereo output 0.596 of a centred mono
// source; a mono output gives it whole, and the server copies it to both
// speakers. Scaling by that keeps each speaker as loud as in stereo.
constexpr float kMonoLevel = 0.596f;

// OpenAL Soft reads its config once, at the first ALC call of the process,
// from the file ALSOFT_CONF names. The settings live in an anonymous memory
// file, so nothing is written to disk; a player who points ALSOFT_CONF at a
// file of their own keeps it. Call Configure() before the first ALC call and
// Read() after it.
class OpenAlConfig {
public:
    // True when these settings are the ones in use.
    static bool Configure() {
        static const bool ours = [] {
            const char* own = std::getenv("ALSOFT_CONF");
            if (own && *own) return false;
            fd_ = memfd_create("gridlight-alsoft.conf", MFD_CLOEXEC);
            if (fd_ < 0) return false;
            const std::string text = Text();
            if (write(fd_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
                Read();
                return false;
            }
            return setenv("ALSOFT_CONF", ("/proc/self/fd/" + std::to_string(fd_)).c_str(), 1) == 0;
        }();
        return ours;
    }
    // The library has read it: the name goes, so that a process this one
    // starts does not inherit a descriptor number that means nothing there.
    static void Read() {
        if (fd_ < 0) return;
        unsetenv("ALSOFT_CONF");
        close(fd_);
        fd_ = -1;
    }

private:
    static std::string Text() {
        return "frequency = " + std::to_string(kRate) + "\nperiod_size = " + std::to_string(kOpenAlUpdateFrames) +
               "\nperiods = 2\nsample-type = float32\nchannels = mono\n";
    }
    static inline int fd_ = -1;
};

// What the mixer costs, for the window and the loopback alike: no output
// limiter (a look-ahead compressor, most of 36 us of every 1/60 s, for cue
// levels that are set to stay under full scale anyway), no effect sends,
// no HRTF.
constexpr ALCint kCheap[] = {ALC_OUTPUT_LIMITER_SOFT, ALC_FALSE, ALC_MAX_AUXILIARY_SENDS, 0, ALC_HRTF_SOFT, ALC_FALSE};

// A cue played `ratio` times as fast, by cubic (Catmull-Rom) interpolation:
// made once per pitch, so the mixer only ever copies.
std::vector<float> Resampled(const std::vector<float>& in, double ratio) {
    if (in.empty() || !(ratio > 0)) return {};
    const auto n = static_cast<int64_t>(in.size());
    const auto length = static_cast<size_t>(static_cast<double>(n - 1) / ratio) + 1;
    std::vector<float> out(length);
    const auto at = [&](int64_t i) { return i < 0 || i >= n ? 0.f : in[static_cast<size_t>(i)]; };
    for (size_t i = 0; i < length; ++i) {
        const double x = static_cast<double>(i) * ratio;
        const auto k = static_cast<int64_t>(x);
        const auto t = static_cast<float>(x - static_cast<double>(k));
        const float p0 = at(k - 1), p1 = at(k), p2 = at(k + 1), p3 = at(k + 2);
        out[i] = p1 + 0.5f * t * (p2 - p0 + t * (2 * p0 - 5 * p1 + 4 * p2 - p3 + t * (3 * (p1 - p2) + p3 - p0)));
    }
    return out;
}

}  // namespace

struct OpenAlDevice::Impl {
    // One cue's buffers: its samples at the device's rate and at each pitch
    // asked for so far.
    struct Cue {
        std::vector<float> samples;
        int rate = 0;
        struct Pitched {
            float pitch;
            ALuint buffer;
        };
        std::vector<Pitched> pitched;
    };
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    LPALCRENDERSAMPLESSOFT render = nullptr;
    int rate = 0;
    bool floats = false;
    bool mono = false;
    std::vector<Cue> cues;
    ALuint sources[Audio::kVoiceLimit] = {};
    bool sourcesMade = false;

    ~Impl() {
        if (context) {
            alcMakeContextCurrent(context);
            if (sourcesMade) {
                for (ALuint s : sources) alSourceStop(s);
                alDeleteSources(Audio::kVoiceLimit, sources);
            }
            for (Cue& c : cues)
                for (const Cue::Pitched& p : c.pitched) alDeleteBuffers(1, &p.buffer);
            alcMakeContextCurrent(nullptr);
            alcDestroyContext(context);
        }
        if (device) alcCloseDevice(device);
    }
    // One context per device, current whenever this device is used (a test
    // may hold two).
    void Use() const { alcMakeContextCurrent(context); }
    bool MakeSources() {
        Use();
        alGetError();
        alGenSources(Audio::kVoiceLimit, sources);
        if (alGetError() != AL_NO_ERROR) return false;
        sourcesMade = true;
        floats = alIsExtensionPresent("AL_EXT_FLOAT32") == AL_TRUE;
        for (ALuint s : sources) {
            // Not placed in space: every cue sounds from the middle.
            alSourcei(s, AL_SOURCE_RELATIVE, AL_TRUE);
            alSource3f(s, AL_POSITION, 0, 0, 0);
        }
        return true;
    }
    // The buffer that plays cue `c` at `pitch` with the source's own pitch
    // at 1, made on first use; null when the cue already has its share.
    static constexpr size_t kPitchesPerCue = 16;
    ALuint Pitched(Cue& c, float pitch) {
        for (const Cue::Pitched& p : c.pitched)
            if (std::abs(p.pitch - pitch) <= 1e-4f * pitch) return p.buffer;
        if (c.pitched.size() >= kPitchesPerCue || c.samples.empty()) return 0;
        const double ratio = static_cast<double>(pitch) * c.rate / rate;
        const std::vector<float> pcm = std::abs(ratio - 1) < 1e-9 ? c.samples : Resampled(c.samples, ratio);
        ALuint b = 0;
        alGenBuffers(1, &b);
        if (floats) {
            alBufferData(b, AL_FORMAT_MONO_FLOAT32, pcm.data(), static_cast<ALsizei>(pcm.size() * sizeof(float)), rate);
        } else {
            std::vector<int16_t> shorts(pcm.size());
            for (size_t i = 0; i < pcm.size(); ++i)
                shorts[i] = static_cast<int16_t>(std::lround(std::clamp(pcm[i], -1.f, 1.f) * 32767.f));
            alBufferData(b, AL_FORMAT_MONO16, shorts.data(), static_cast<ALsizei>(shorts.size() * sizeof(int16_t)), rate);
        }
        c.pitched.push_back({pitch, b});
        return b;
    }
    void ReadBack() {
        ALCint r = 0;
        alcGetIntegerv(device, ALC_FREQUENCY, 1, &r);
        rate = r > 0 ? r : kRate;
    }
};

OpenAlDevice::OpenAlDevice(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

OpenAlDevice::~OpenAlDevice() = default;

std::unique_ptr<OpenAlDevice> OpenAlDevice::OpenDefault(std::string* why) {
    auto impl = std::make_unique<Impl>();
    // Asked for mono; OpenAL 1.19 cannot say what it got (JACK, or a raw ALSA
    // card without mono, would give stereo, a little quieter than asked).
    impl->mono = OpenAlConfig::Configure();
    {
        QuietStderr quiet;
        impl->device = alcOpenDevice(nullptr);
        OpenAlConfig::Read();
        if (impl->device) {
            const ALCint attrs[] = {ALC_FREQUENCY, kRate, ALC_REFRESH, kRefresh, kCheap[0], kCheap[1], kCheap[2],
                                    kCheap[3], kCheap[4], kCheap[5], 0};
            impl->context = alcCreateContext(impl->device, attrs);
        }
    }
    if (!impl->device || !impl->context || !impl->MakeSources()) {
        if (why) *why = impl->device ? "the sound device would not start" : "no sound device";
        return nullptr;
    }
    impl->ReadBack();
    std::unique_ptr<OpenAlDevice> d(new OpenAlDevice(std::move(impl)));
    ALCint refresh = 0;
    alcGetIntegerv(d->impl_->device, ALC_REFRESH, 1, &refresh);
    d->rate_ = d->impl_->rate;
    // OpenAL reports rate / update rounded down: round back to the update.
    d->updateFrames_ = refresh > 0 ? static_cast<int>(std::lround(d->rate_ / static_cast<double>(refresh) / 4)) * 4 : 0;
    return d;
}

std::unique_ptr<OpenAlDevice> OpenAlDevice::OpenLoopback(int sampleRate, std::string* why, bool openAlDefaults) {
    OpenAlConfig::Configure();
    auto fail = [&](const char* line) {
        if (why) *why = line;
        return nullptr;
    };
    const bool loopback = alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback");
    OpenAlConfig::Read();
    if (!loopback) return fail("OpenAL has no loopback device");
    auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    auto impl = std::make_unique<Impl>();
    impl->render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (!open || !impl->render) return fail("OpenAL has no loopback device");
    impl->device = open(nullptr);
    if (!impl->device) return fail("the loopback device would not open");
    const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT, openAlDefaults ? ALC_STEREO_SOFT : ALC_MONO_SOFT,
                            ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                            ALC_FREQUENCY, sampleRate, kCheap[0], openAlDefaults ? ALC_TRUE : kCheap[1], kCheap[2],
                            openAlDefaults ? 2 : kCheap[3], kCheap[4], openAlDefaults ? ALC_DONT_CARE_SOFT : kCheap[5],
                            0};
    impl->context = alcCreateContext(impl->device, attrs);
    if (!impl->context || !impl->MakeSources()) return fail("the loopback device would not start");
    impl->rate = sampleRate;
    impl->mono = !openAlDefaults;
    std::unique_ptr<OpenAlDevice> d(new OpenAlDevice(std::move(impl)));
    d->rate_ = sampleRate;
    return d;
}

int OpenAlDevice::channels() const { return impl_->mono ? 1 : 2; }

void OpenAlDevice::Render(float* out, int frames) {
    if (!impl_->render) return;
    impl_->Use();
    impl_->render(impl_->device, out, frames);
}

void OpenAlDevice::Load(int cue, const AudioCue& c) {
    if (cue < 0) return;
    impl_->Use();
    const auto id = static_cast<size_t>(cue);
    if (impl_->cues.size() <= id) impl_->cues.resize(id + 1);
    Impl::Cue& slot = impl_->cues[id];
    // A buffer still attached to a source cannot be deleted.
    for (ALuint s : impl_->sources) {
        ALint b = 0;
        alGetSourcei(s, AL_BUFFER, &b);
        for (const Impl::Cue::Pitched& p : slot.pitched)
            if (static_cast<ALuint>(b) == p.buffer) {
                alSourceStop(s);
                alSourcei(s, AL_BUFFER, 0);
            }
    }
    for (const Impl::Cue::Pitched& p : slot.pitched) alDeleteBuffers(1, &p.buffer);
    slot.pitched.clear();
    slot.samples = c.samples;
    slot.rate = c.sampleRate > 0 ? c.sampleRate : impl_->rate;
    // Its own pitch and every step it takes are ready before the first play.
    impl_->Pitched(slot, 1.f);
    for (float step : c.pitchSteps)
        if (step > 0) impl_->Pitched(slot, step);
}

void OpenAlDevice::Start(int voice, int cue, float gain, float pitch) {
    if (voice < 0 || voice >= Audio::kVoiceLimit || cue < 0 || static_cast<size_t>(cue) >= impl_->cues.size()) return;
    impl_->Use();
    Impl::Cue& c = impl_->cues[static_cast<size_t>(cue)];
    ALuint buffer = impl_->Pitched(c, pitch);
    float sourcePitch = 1;
    if (!buffer) {
        // Past its share of pitches: OpenAL resamples this one as it plays.
        buffer = impl_->Pitched(c, 1.f);
        sourcePitch = pitch;
    }
    if (!buffer) return;
    const ALuint s = impl_->sources[voice];
    alSourceStop(s);
    alSourcei(s, AL_BUFFER, static_cast<ALint>(buffer));
    alSourcef(s, AL_GAIN, gain * (impl_->mono ? kMonoLevel : 1.f));
    alSourcef(s, AL_PITCH, sourcePitch);
    alSourcePlay(s);
}

void OpenAlDevice::StopAll() {
    impl_->Use();
    alSourceStopv(Audio::kVoiceLimit, impl_->sources);
}

void OpenAlDevice::SetMasterGain(float gain) {
    impl_->Use();
    alListenerf(AL_GAIN, gain);
}

int OpenAlDevice::voicesSounding() const {
    impl_->Use();
    int n = 0;
    for (ALuint s : impl_->sources) {
        ALint state = 0;
        alGetSourcei(s, AL_SOURCE_STATE, &state);
        if (state == AL_PLAYING) ++n;
    }
    return n;
}

double OpenAlDevice::latencyMs() const {
    auto get = reinterpret_cast<LPALCGETINTEGER64VSOFT>(alcGetProcAddress(impl_->device, "alcGetInteger64vSOFT"));
    if (!get || !alcIsExtensionPresent(impl_->device, "ALC_SOFT_device_clock")) return -1;
    ALCint64SOFT v[2] = {0, 0};
    get(impl_->device, ALC_DEVICE_CLOCK_LATENCY_SOFT, 2, v);
    return static_cast<double>(v[1]) / 1e6;
}

int OpenAlDevice::framesPlayed(int voice) const {
    if (voice < 0 || voice >= Audio::kVoiceLimit) return 0;
    impl_->Use();
    ALint offset = 0;
    alGetSourcei(impl_->sources[voice], AL_SAMPLE_OFFSET, &offset);
    return offset;
}

size_t OpenAlDevice::pitchedBuffers(int cue) const {
    if (cue < 0 || static_cast<size_t>(cue) >= impl_->cues.size()) return 0;
    return impl_->cues[static_cast<size_t>(cue)].pitched.size();
}

}  // namespace eng::window
