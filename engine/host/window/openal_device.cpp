#include "engine/host/window/openal_device.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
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

// 100 updates a second: 10 ms of mixing ahead of the speaker per update.
constexpr ALCint kRefresh = 100;
constexpr ALCint kRate = 48000;

}  // namespace

struct OpenAlDevice::Impl {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    LPALCRENDERSAMPLESSOFT render = nullptr;
    std::vector<ALuint> buffers;
    ALuint sources[Audio::kVoiceLimit] = {};
    bool sourcesMade = false;

    ~Impl() {
        if (context) {
            alcMakeContextCurrent(context);
            if (sourcesMade) {
                for (ALuint s : sources) alSourceStop(s);
                alDeleteSources(Audio::kVoiceLimit, sources);
            }
            if (!buffers.empty()) alDeleteBuffers(static_cast<ALsizei>(buffers.size()), buffers.data());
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
        for (ALuint s : sources) {
            // Not placed in space: every cue sounds from the middle.
            alSourcei(s, AL_SOURCE_RELATIVE, AL_TRUE);
            alSource3f(s, AL_POSITION, 0, 0, 0);
        }
        return true;
    }
};

OpenAlDevice::OpenAlDevice(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

OpenAlDevice::~OpenAlDevice() = default;

std::unique_ptr<OpenAlDevice> OpenAlDevice::OpenDefault(std::string* why) {
    auto impl = std::make_unique<Impl>();
    {
        QuietStderr quiet;
        impl->device = alcOpenDevice(nullptr);
        if (impl->device) {
            const ALCint attrs[] = {ALC_FREQUENCY, kRate, ALC_REFRESH, kRefresh, 0};
            impl->context = alcCreateContext(impl->device, attrs);
        }
    }
    if (!impl->device || !impl->context || !impl->MakeSources()) {
        if (why) *why = impl->device ? "the sound device would not start" : "no sound device";
        return nullptr;
    }
    std::unique_ptr<OpenAlDevice> d(new OpenAlDevice(std::move(impl)));
    ALCint rate = 0, refresh = 0;
    alcGetIntegerv(d->impl_->device, ALC_FREQUENCY, 1, &rate);
    alcGetIntegerv(d->impl_->device, ALC_REFRESH, 1, &refresh);
    d->rate_ = rate;
    d->updateFrames_ = refresh > 0 ? rate / refresh : 0;
    return d;
}

std::unique_ptr<OpenAlDevice> OpenAlDevice::OpenLoopback(int sampleRate, std::string* why) {
    auto fail = [&](const char* line) {
        if (why) *why = line;
        return nullptr;
    };
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) return fail("OpenAL has no loopback device");
    auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    auto impl = std::make_unique<Impl>();
    impl->render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (!open || !impl->render) return fail("OpenAL has no loopback device");
    impl->device = open(nullptr);
    if (!impl->device) return fail("the loopback device would not open");
    const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                            ALC_FREQUENCY, sampleRate, 0};
    impl->context = alcCreateContext(impl->device, attrs);
    if (!impl->context || !impl->MakeSources()) return fail("the loopback device would not start");
    std::unique_ptr<OpenAlDevice> d(new OpenAlDevice(std::move(impl)));
    d->rate_ = sampleRate;
    return d;
}

void OpenAlDevice::Render(float* stereo, int frames) {
    if (!impl_->render) return;
    impl_->Use();
    impl_->render(impl_->device, stereo, frames);
}

void OpenAlDevice::Load(int cue, const AudioCue& c) {
    if (cue < 0) return;
    impl_->Use();
    const auto id = static_cast<size_t>(cue);
    if (impl_->buffers.size() <= id) {
        const size_t had = impl_->buffers.size();
        impl_->buffers.resize(id + 1, 0);
        alGenBuffers(static_cast<ALsizei>(id + 1 - had), impl_->buffers.data() + had);
    }
    std::vector<int16_t> pcm(c.samples.size());
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<int16_t>(std::lround(std::clamp(c.samples[i], -1.f, 1.f) * 32767.f));
    // A buffer still attached to a source cannot be refilled.
    for (ALuint s : impl_->sources) {
        ALint b = 0;
        alGetSourcei(s, AL_BUFFER, &b);
        if (static_cast<ALuint>(b) == impl_->buffers[id]) {
            alSourceStop(s);
            alSourcei(s, AL_BUFFER, 0);
        }
    }
    alBufferData(impl_->buffers[id], AL_FORMAT_MONO16, pcm.data(), static_cast<ALsizei>(pcm.size() * sizeof(int16_t)),
                 c.sampleRate);
}

void OpenAlDevice::Start(int voice, int cue, float gain, float pitch) {
    if (voice < 0 || voice >= Audio::kVoiceLimit || cue < 0 || static_cast<size_t>(cue) >= impl_->buffers.size()) return;
    impl_->Use();
    const ALuint s = impl_->sources[voice];
    alSourceStop(s);
    alSourcei(s, AL_BUFFER, static_cast<ALint>(impl_->buffers[static_cast<size_t>(cue)]));
    alSourcef(s, AL_GAIN, gain);
    alSourcef(s, AL_PITCH, pitch);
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

}  // namespace eng::window
