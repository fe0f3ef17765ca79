#include "engine/host/window/alsa_device.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace eng::window {

namespace {

// ALSA and its plugins report through this handler: a dozen lines when
// there is no sound card, later an underrun on a busy machine that the
// stream recovers from. A game that is merely silent says so once itself.
// Standard error is not redirected instead: the device opens on a thread
// while the window does, and the window's own errors must still be seen.
void SilentAlsa(const char*, int, const char*, int, const char*, ...) {}

constexpr unsigned kRate = 48000;

}  // namespace

struct AlsaDevice::Impl {
    snd_pcm_t* pcm = nullptr;
    std::unique_ptr<VoiceMixer> mixer;
    unsigned rate = kRate, channels = 1;
    bool floats = true;
    snd_pcm_uframes_t period = kAlsaPeriodFrames, buffer = kAlsaPeriodFrames * kAlsaPeriods;
    std::vector<float> floatBlock;
    std::vector<int16_t> shortBlock;
    std::thread thread;
    std::atomic<bool> stop{false};
    std::atomic<int64_t> written{0}, underruns{0};

    ~Impl() {
        stop.store(true);
        if (thread.joinable()) thread.join();
        if (pcm) {
            snd_pcm_drop(pcm);
            snd_pcm_close(pcm);
        }
    }

    bool Configure() {
        snd_pcm_hw_params_t* hw = nullptr;
        snd_pcm_hw_params_alloca(&hw);
        if (snd_pcm_hw_params_any(pcm, hw) < 0) return false;
        if (snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) < 0) return false;
        // Float goes out as mixed; a device that only takes integers gets
        // int16 (the sum is already within full scale).
        floats = snd_pcm_hw_params_test_format(pcm, hw, SND_PCM_FORMAT_FLOAT) == 0;
        if (snd_pcm_hw_params_set_format(pcm, hw, floats ? SND_PCM_FORMAT_FLOAT : SND_PCM_FORMAT_S16) < 0) return false;
        // Every cue is mono and sounds from the middle: a mono stream is the
        // same sound, and the server or ALSA's plug copies it to each
        // speaker. A device that insists on more channels gets the mix on
        // each.
        if (snd_pcm_hw_params_set_channels_near(pcm, hw, &channels) < 0) return false;
        if (snd_pcm_hw_params_set_rate_near(pcm, hw, &rate, nullptr) < 0) return false;
        // 10 ms a period at whatever rate was granted, two of them held.
        period = rate / 100;
        if (snd_pcm_hw_params_set_period_size_near(pcm, hw, &period, nullptr) < 0) return false;
        buffer = period * kAlsaPeriods;
        if (snd_pcm_hw_params_set_buffer_size_near(pcm, hw, &buffer) < 0) return false;
        if (snd_pcm_hw_params(pcm, hw) < 0) return false;
        snd_pcm_hw_params_get_period_size(hw, &period, nullptr);
        snd_pcm_hw_params_get_buffer_size(hw, &buffer);
        snd_pcm_hw_params_get_channels(hw, &channels);
        snd_pcm_hw_params_get_rate(hw, &rate, nullptr);
        if (period == 0 || channels == 0 || rate == 0) return false;

        snd_pcm_sw_params_t* sw = nullptr;
        snd_pcm_sw_params_alloca(&sw);
        if (snd_pcm_sw_params_current(pcm, sw) < 0) return false;
        // Playing starts with the first period written; the thread wakes
        // when a whole period has room.
        snd_pcm_sw_params_set_start_threshold(pcm, sw, period);
        snd_pcm_sw_params_set_avail_min(pcm, sw, period);
        if (snd_pcm_sw_params(pcm, sw) < 0) return false;

        const size_t samples = static_cast<size_t>(period) * channels;
        if (floats)
            floatBlock.resize(samples);
        else
            shortBlock.resize(samples);
        return true;
    }

    void Recover(long err) {
        if (err == -EPIPE) underruns.fetch_add(1, std::memory_order_relaxed);
        if (snd_pcm_recover(pcm, static_cast<int>(err), 1) < 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));  // gone for now: try again shortly
    }

    // Wait for room for a period, mix it, write it. Mixing only once there
    // is room is what keeps a new cue one period from the speaker: a block
    // mixed ahead would wait a period more before it was written.
    void Run() {
        using Clock = std::chrono::steady_clock;
        // ALSA's null output (and a misconfigured one) says it has room at
        // once, every time; nothing may be written faster than the sound
        // would play, or this thread would spin a core.
        auto since = Clock::now();
        int64_t sinceFrames = 0;
        const auto frames = static_cast<snd_pcm_sframes_t>(period);
        while (!stop.load(std::memory_order_relaxed)) {
            const snd_pcm_sframes_t avail = snd_pcm_avail_update(pcm);
            if (avail < 0) {
                Recover(avail);
                since = Clock::now();
                sinceFrames = 0;
                continue;
            }
            if (avail < frames) {
                const int w = snd_pcm_wait(pcm, 50);
                if (w < 0) Recover(w);
                continue;
            }
            const double ahead = static_cast<double>(sinceFrames - static_cast<int64_t>(buffer)) / rate -
                                 std::chrono::duration<double>(Clock::now() - since).count() * 1.01;
            if (ahead > 0) {
                std::this_thread::sleep_for(std::chrono::duration<double>(ahead));
                continue;
            }
            const void* data = nullptr;
            if (floats) {
                mixer->Render(floatBlock.data(), static_cast<int>(period), static_cast<int>(channels));
                data = floatBlock.data();
            } else {
                mixer->Render(shortBlock.data(), static_cast<int>(period), static_cast<int>(channels));
                data = shortBlock.data();
            }
            const snd_pcm_sframes_t n = snd_pcm_writei(pcm, data, period);
            if (n < 0) {
                Recover(n);
                since = Clock::now();
                sinceFrames = 0;
                continue;
            }
            sinceFrames += n;
            written.fetch_add(1, std::memory_order_relaxed);
        }
    }
};

AlsaDevice::AlsaDevice(std::unique_ptr<Impl> impl) : impl_(std::move(impl)), mixer_(impl_->mixer.get()) {}

AlsaDevice::~AlsaDevice() = default;

std::unique_ptr<AlsaDevice> AlsaDevice::Open(std::string* why, const std::string& name) {
    auto impl = std::make_unique<Impl>();
    snd_lib_error_set_handler(&SilentAlsa);
    const int err = snd_pcm_open(&impl->pcm, name.c_str(), SND_PCM_STREAM_PLAYBACK, 0);
    const bool configured = err >= 0 && impl->Configure();
    if (err < 0 || !configured) {
        if (why) *why = err < 0 ? "no sound device" : "the sound device would not start";
        return nullptr;
    }
    impl->mixer = std::make_unique<VoiceMixer>(static_cast<int>(impl->rate));
    Impl* raw = impl.get();
    std::unique_ptr<AlsaDevice> d(new AlsaDevice(std::move(impl)));
    raw->thread = std::thread([raw] { raw->Run(); });
    return d;
}

int AlsaDevice::sampleRate() const { return static_cast<int>(impl_->rate); }
int AlsaDevice::channels() const { return static_cast<int>(impl_->channels); }
bool AlsaDevice::floatSamples() const { return impl_->floats; }
int AlsaDevice::periodFrames() const { return static_cast<int>(impl_->period); }
int AlsaDevice::bufferFrames() const { return static_cast<int>(impl_->buffer); }
int64_t AlsaDevice::periodsWritten() const { return impl_->written.load(std::memory_order_relaxed); }
int64_t AlsaDevice::underruns() const { return impl_->underruns.load(std::memory_order_relaxed); }

double AlsaDevice::latencyMs() const {
    snd_pcm_sframes_t delay = 0;
    if (snd_pcm_delay(impl_->pcm, &delay) < 0) return -1;
    return static_cast<double>(delay) * 1000.0 / impl_->rate;
}

}  // namespace eng::window
