#ifdef __EMSCRIPTEN__
#include "engine/host/web/web_audio.h"

#include <emscripten.h>

// The voices live on the page (web/page.js): the AudioContext can only be
// made and resumed there, inside the player's first gesture, and a game in a
// Worker has no Web Audio at all. So the game hands it each cue's samples
// once and then starts voices by cue id.
// clang-format off
EM_JS(void, gl_audio_load, (int id, const float* data, int n, int rate), {
    if (self.gridlightPage) self.gridlightPage.audioLoad(id, HEAPF32.slice(data >> 2, (data >> 2) + n), rate);
});
EM_JS(void, gl_audio_start, (int voice, int id, float gain, float pitch), {
    if (self.gridlightPage) self.gridlightPage.audioStart(voice, id, gain, pitch);
});
EM_JS(void, gl_audio_stop_all, (), {
    if (self.gridlightPage) self.gridlightPage.audioStopAll();
});
EM_JS(void, gl_audio_master, (float gain), {
    if (self.gridlightPage) self.gridlightPage.audioMaster(gain);
});
EM_JS(void, gl_audio_state, (char* out, int size), {
    var page = self.gridlightPage;
    stringToUTF8(page ? page.audioState() : "null", out, size);
});
// clang-format on

namespace eng::web {

namespace {

class PageAudio : public AudioDevice {
public:
    void Load(int cue, const AudioCue& c) override {
        gl_audio_load(cue, c.samples.data(), static_cast<int>(c.samples.size()), c.sampleRate);
    }
    void Start(int voice, int cue, float gain, float pitch) override { gl_audio_start(voice, cue, gain, pitch); }
    void StopAll() override { gl_audio_stop_all(); }
    void SetMasterGain(float gain) override { gl_audio_master(gain); }
};

}  // namespace

std::unique_ptr<AudioDevice> MakePageAudio() { return std::make_unique<PageAudio>(); }

std::string PageAudioState() {
    char buf[256] = {};
    gl_audio_state(buf, sizeof buf);
    return buf;
}

}  // namespace eng::web
#endif
