#ifdef __EMSCRIPTEN__
#include "engine/host/web/web_audio.h"

#include <emscripten.h>

// clang-format off
EM_JS(void, gl_audio_install, (), {
    if (Module.gridlightAudio) return;
    var A = Module.gridlightAudio = { ctx: null, master: null, gain: 1, pcm: [], bufs: [], voices: [], started: 0, hidden: false };
    A.buffer = function (id) {
        var p = A.pcm[id];
        if (!p || !A.ctx || !p.data.length) return null;
        var b = A.ctx.createBuffer(1, p.data.length, p.rate);
        b.getChannelData(0).set(p.data);
        return b;
    };
    var quiet = function () {};
    // Made inside the gesture itself: that is what lets it start.
    var unlock = function () {
        try {
            if (!A.ctx) {
                var C = window.AudioContext || window.webkitAudioContext;
                if (!C) return;
                A.ctx = new C({ latencyHint: "interactive" });
                A.master = A.ctx.createGain();
                A.master.gain.value = A.gain;
                A.master.connect(A.ctx.destination);
                A.bufs = A.pcm.map(function (p, i) { return A.buffer(i); });
            }
            if (A.ctx.state !== "running" && !A.hidden) A.ctx.resume().catch(quiet);
        } catch (e) {}
    };
    // The events that count as the player's gesture; a touch counts as it
    // ends, and a context made before that could not start.
    ["pointerup", "touchend", "mousedown", "keydown"].forEach(function (t) {
        window.addEventListener(t, unlock, true);
    });
    document.addEventListener("visibilitychange", function () {
        A.hidden = document.visibilityState === "hidden";
        if (!A.ctx) return;
        try { (A.hidden ? A.ctx.suspend() : A.ctx.resume()).catch(quiet); } catch (e) {}
    });
});
EM_JS(void, gl_audio_load, (int id, const float* data, int n, int rate), {
    var A = Module.gridlightAudio;
    if (!A) return;
    A.pcm[id] = { data: HEAPF32.slice(data >> 2, (data >> 2) + n), rate: rate };
    if (A.ctx) A.bufs[id] = A.buffer(id);
});
EM_JS(void, gl_audio_start, (int voice, int id, float gain, float pitch), {
    var A = Module.gridlightAudio;
    if (!A || !A.ctx || !A.bufs[id]) return;
    try {
        var old = A.voices[voice];
        if (old) { try { old.src.stop(); } catch (e) {} }
        var s = A.ctx.createBufferSource();
        s.buffer = A.bufs[id];
        s.playbackRate.value = pitch;
        var g = A.ctx.createGain();
        g.gain.value = gain;
        s.connect(g);
        g.connect(A.master);
        s.onended = function () {
            g.disconnect();
            if (A.voices[voice] && A.voices[voice].src === s) A.voices[voice] = null;
        };
        s.start();
        A.voices[voice] = { src: s };
        A.started++;
    } catch (e) {}
});
EM_JS(void, gl_audio_stop_all, (), {
    var A = Module.gridlightAudio;
    if (!A) return;
    A.voices.forEach(function (v) { if (v) { try { v.src.stop(); } catch (e) {} } });
    A.voices = [];
});
EM_JS(void, gl_audio_master, (float gain), {
    var A = Module.gridlightAudio;
    if (!A) return;
    A.gain = gain;
    if (A.master) A.master.gain.value = gain;
});
EM_JS(void, gl_audio_state, (char* out, int size), {
    var A = Module.gridlightAudio;
    var c = A && A.ctx;
    stringToUTF8(JSON.stringify({
        context: !!c,
        state: c ? c.state : "none",
        started: A ? A.started : 0,
        sampleRate: c ? c.sampleRate : 0,
        baseLatencyMs: c && c.baseLatency !== undefined ? Math.round(c.baseLatency * 10000) / 10 : null
    }), out, size);
});
// clang-format on

namespace eng::web {

namespace {

class PageAudio : public AudioDevice {
public:
    PageAudio() { gl_audio_install(); }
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
