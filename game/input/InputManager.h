#pragma once
// Follows one finger from its press on the touch surface until it lifts and
// turns it into start / continue / end events. Positions are in screen
// widths so that a drag means the same on every phone.
#include <functional>

#include "engine/input/input.h"
#include "game/common.h"
#include "game/frame/MonoSingleton.h"

namespace game {

class InputManager : public MonoSingleton<InputManager> {
public:
    enum class TouchState : int32_t { Start = 0, Continue = 1, End = 2, None = 3 };

    // Plain value record: making one and handing it to the handlers never
    // touches the heap, so a continue event per frame costs nothing.
    struct TouchData {
        Vec3 initialPos{0, 0, 0};
        Vec3 currentPos{0, 0, 0};
        Vec3 absoluteDelta{0, 0, 0};
        Vec3 frameDelta{0, 0, 0};
    };
    using TouchDelegate = std::function<void(TouchData)>;

    float frameDeltaSmoothing = 0;
    Event<TouchData> TouchStartEvent;
    Event<TouchData> TouchContinueEvent;
    Event<TouchData> TouchEndEvent;
    // Debug Info
    TouchState touchState = TouchState::None;
    Vec3 fingerScreenPos{0, 0, 0};
    TouchData touchData{};

    template <class V> void Fields(V& v) {
        v("frameDeltaSmoothing", frameDeltaSmoothing);
        v("TouchStartEvent", TouchStartEvent, Hidden);
        v("TouchContinueEvent", TouchContinueEvent, Hidden);
        v("TouchEndEvent", TouchEndEvent, Hidden);
        v("touchState", touchState, Shown);
        v("fingerScreenPos", fingerScreenPos, Shown);
        v("touchData.initialPos", touchData.initialPos, Shown);
        v("touchData.currentPos", touchData.currentPos, Shown);
        v("touchData.absoluteDelta", touchData.absoluteDelta, Shown);
        v("touchData.frameDelta", touchData.frameDelta, Shown);
        v("initialTouchPos", initialTouchPos, Shown);
        v("trailingTouchPos", trailingTouchPos, Shown);
        v("activeFinger", activeFinger, Shown);
    }

    // Begins tracking the first listed finger, unless one is tracked already.
    void OnPointerDown();
    // Same, but tracks the finger that made this press: with another finger
    // already resting on a button, "the first listed finger" would be that
    // one, and the touch would follow the wrong finger and never end.
    void OnPointerDown(int pointerId);
    // Ends the tracked touch if its finger has lifted.
    void OnPointerUp();

    bool HasActiveFinger() const { return activeFinger >= 0; }

protected:
    void Awake() override;
    void Update() override;

private:
    TouchData GenerateTouchData() const;
    void Track(const Finger& f);
    void EndTouch();
    Vec3 Normalised(const Vec3& screenPos) const;

    Vec3 initialTouchPos{0, 0, 0};
    Vec3 trailingTouchPos{0, 0, 0};
    // The engine's finger id, -1 for none.
    int32_t activeFinger = -1;
};

}  // namespace game

ENG_ENUM(game::InputManager::TouchState, Start, Continue, End, None)
