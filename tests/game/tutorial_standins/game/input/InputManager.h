/*
 * Gives touch input one shared manager whose event carries positions and deltas; Fields visits
 * nothing, so no field is exposed by name.
 */
#pragma once
#include "game/common.h"
#include "game/frame/MonoSingleton.h"

namespace game {

class InputManager : public MonoSingleton<InputManager> {
public:
    struct TouchData {
        Vec3 initialPos{0, 0, 0};
        Vec3 currentPos{0, 0, 0};
        Vec3 absoluteDelta{0, 0, 0};
        Vec3 frameDelta{0, 0, 0};
    };
    Event<TouchData> TouchStartEvent;
    template <class V> void Fields(V& v) { (void)v; }
};

}  // namespace game
