#pragma once
// Sound in the page through Web Audio: each cue becomes an AudioBuffer, each
// start a buffer source (its playbackRate the pitch) through a gain into
// one master gain. Browsers let a page make sound only after a touch, so the
// AudioContext is made and resumed in the first touch, click or key press
// (cues before it are not queued); it is suspended while the page is hidden.
// Browser builds only.
#ifdef __EMSCRIPTEN__
#include <memory>
#include <string>

#include "engine/platform/audio.h"

namespace eng::web {

std::unique_ptr<AudioDevice> MakePageAudio();
// {"context", "state", "started", "sampleRate", "baseLatencyMs"} for the page tests.
std::string PageAudioState();

}  // namespace eng::web
#endif
