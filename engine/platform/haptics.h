#pragma once
// Haptic pulses. Every pulse is recorded in the event log ("haptic",
// "light" / "heavy"); a platform that can vibrate installs `backend`.
#include <functional>

#include "engine/core/engine.h"

namespace eng {

class Haptics : public Subsystem {
public:
    enum class Pulse { Light, Heavy };
    void Light() { Play(Pulse::Light); }
    void Heavy() { Play(Pulse::Heavy); }
    std::function<void(Pulse)> backend;

private:
    void Play(Pulse p);
};

}  // namespace eng
