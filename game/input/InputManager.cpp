#include "game/input/InputManager.h"

#include "game/toolkit/KovraUtilities.h"

namespace game {

ENG_COMPONENT(InputManager)

namespace {
Vec3 ScreenPos(const Finger& f) { return {f.screenPosition.x, f.screenPosition.y, 0}; }
}  // namespace

void InputManager::Awake() {
    MonoSingleton<InputManager>::Awake();
    engine().Get<Input>().EnableTouchSupport();
    activeFinger = -1;
    touchState = TouchState::None;
    touchData = TouchData{};
    initialTouchPos = Vec3(0);
    trailingTouchPos = Vec3(0);
}

Vec3 InputManager::Normalised(const Vec3& p) const {
    const float w = static_cast<float>(engine().Get<Input>().screenWidth());
    return {p.x / w, p.y / w, 0};
}

InputManager::TouchData InputManager::GenerateTouchData() const {
    TouchData d{};
    if (!HasActiveFinger()) return d;
    // fingerScreenPos is refreshed from the finger before every call.
    const Vec3 c = Normalised(fingerScreenPos);
    d.initialPos = initialTouchPos;
    d.currentPos = c;
    d.absoluteDelta = c - initialTouchPos;
    d.frameDelta = c - trailingTouchPos;
    return d;
}

void InputManager::Track(const Finger& f) {
    activeFinger = f.id;
    touchState = TouchState::Start;
    fingerScreenPos = ScreenPos(f);
    initialTouchPos = Normalised(fingerScreenPos);
    trailingTouchPos = initialTouchPos;
    touchData = GenerateTouchData();
    TouchStartEvent.Raise(touchData);
}

void InputManager::OnPointerDown() {
    if (HasActiveFinger()) return;
    const auto& fingers = engine().Get<Input>().fingers();
    // A press without any listed finger (a mouse click where touch is off)
    // has no position to follow; it starts nothing.
    if (fingers.empty()) return;
    Track(fingers.front());
}

void InputManager::OnPointerDown(int pointerId) {
    if (HasActiveFinger()) return;
    if (const Finger* f = engine().Get<Input>().FindFinger(pointerId)) {
        Track(*f);
        return;
    }
    OnPointerDown();
}

void InputManager::EndTouch() {
    touchData = GenerateTouchData();
    activeFinger = -1;
    touchState = TouchState::End;
    TouchEndEvent.Raise(touchData);
}

void InputManager::OnPointerUp() {
    if (!HasActiveFinger()) return;
    for (const Finger& f : engine().Get<Input>().fingers()) {
        if (f.ended && f.id == activeFinger) {
            fingerScreenPos = ScreenPos(f);
            EndTouch();
            return;
        }
    }
}

void InputManager::Update() {
    if (touchState == TouchState::End) {
        touchState = TouchState::None;
        touchData = TouchData{};
        return;
    }
    if (touchState == TouchState::None) return;

    const Finger* f = engine().Get<Input>().FindFinger(activeFinger);
    if (!f) {
        // The finger went away without its release reaching the surface
        // (the surface was switched off under it). Without this the touch
        // would stay held for good and every later press would be ignored.
        EndTouch();
        return;
    }
    if (touchState == TouchState::Start) touchState = TouchState::Continue;
    fingerScreenPos = ScreenPos(*f);
    touchData = GenerateTouchData();
    TouchContinueEvent.Raise(touchData);
    if (frameDeltaSmoothing > 0) {
        trailingTouchPos =
            KovraUtilities::Decay(trailingTouchPos, touchData.currentPos, 1.0f / frameDeltaSmoothing, Time::deltaTime());
    } else {
        trailingTouchPos = touchData.currentPos;
    }
}

}  // namespace game
