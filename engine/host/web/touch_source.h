#pragma once
// Browser touches (and the mouse when there is no touch) as a finger source.
//
// Positions arrive in CSS pixels from the canvas's top-left corner and leave
// as the engine's screen pixels (the canvas's backing store, origin
// bottom-left, y up). Each touch keeps the browser's identifier as its key, so
// two fingers stay two fingers however their events interleave. A cancelled
// touch (the browser took the gesture, a call came in) ends like a lift.
#include <vector>

#include "engine/input/input.h"

namespace eng::web {

class BrowserTouchSource : public InputSource {
public:
    // The canvas's box in CSS pixels and its drawing buffer in pixels.
    void SetViewport(float cssWidth, float cssHeight, int pixelWidth, int pixelHeight);

    void TouchStart(long id, float cssX, float cssY);
    void TouchMove(long id, float cssX, float cssY);
    void TouchEnd(long id, float cssX, float cssY);
    void TouchCancel(long id);

    // The mouse acts as one finger, and only while no touch is down: a
    // device with both never turns one press into two fingers.
    void MouseDown(float cssX, float cssY);
    void MouseMove(float cssX, float cssY);
    void MouseUp(float cssX, float cssY);

    // The page lost the user (hidden, blurred): every finger lifts where it is.
    void ReleaseAll();

    void Poll(std::vector<RawTouch>& out) override;

    Vec2 ToScreen(float cssX, float cssY) const;
    size_t liveTouches() const { return touches_.size(); }
    bool mouseDown() const { return mouseDown_; }

private:
    static constexpr int kMouseKey = -1;
    static int KeyOf(long id) { return static_cast<int>(id & 0x7fffffff); }
    bool Live(int key) const;
    void Forget(int key);

    std::vector<RawTouch> queue_;
    std::vector<int> touches_;  // keys of the touches that are down
    bool mouseDown_ = false;
    float cssWidth_ = 1, cssHeight_ = 1;
    int pixelWidth_ = 1, pixelHeight_ = 1;
};

}  // namespace eng::web
