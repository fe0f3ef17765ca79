#pragma once
// The finger list: every touch on the screen (or the mouse acting as one
// finger), refreshed once per frame at the input step.
//
// Sources report what happened since their last poll as an ordered list of
// down / move / up events. Working from events rather than sampled state is
// what lets a press and a release that fall between two frames still show up
// as a finger (ended) for one frame.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/math.h"

namespace eng {

// One thing a source saw, in the order it saw it. `finger` is the source's
// own key for the contact (a touch identifier, 0 for the mouse).
struct RawTouch {
    enum class Kind { Down, Move, Up };
    Kind kind = Kind::Down;
    int finger = 0;
    Vec2 position{0, 0};       // screen pixels, origin bottom-left, y up
    bool hasPosition = true;   // an Up may leave the finger where it was
};

// The seam every source of touches goes through: the window's mouse, the
// browser's touches, scripted input.
class InputSource {
public:
    virtual ~InputSource() = default;
    // Append everything since the previous poll, oldest first.
    virtual void Poll(std::vector<RawTouch>& out) = 0;
};

// Touches given by code (tests, traces, the autoplay player, and platform
// callbacks that simply forward what they get). Everything queued is applied
// at the next input step, in call order.
class ScriptedInput : public InputSource {
public:
    void Down(int finger, Vec2 position) { queue_.push_back({RawTouch::Kind::Down, finger, position, true}); }
    void Move(int finger, Vec2 position) { queue_.push_back({RawTouch::Kind::Move, finger, position, true}); }
    void Up(int finger) { queue_.push_back({RawTouch::Kind::Up, finger, {0, 0}, false}); }
    void Up(int finger, Vec2 position) { queue_.push_back({RawTouch::Kind::Up, finger, position, true}); }
    void Poll(std::vector<RawTouch>& out) override;
    bool pending() const { return !queue_.empty(); }

private:
    std::vector<RawTouch> queue_;
};

struct Finger {
    // Stable for the whole touch: the smallest number not held by another
    // finger in the list, preferring the source's own key when it is free.
    int id = 0;
    Vec2 screenPosition{0, 0};       // pixels, origin bottom-left, y up
    Vec2 startScreenPosition{0, 0};  // where it pressed
    Vec2 deltaPosition{0, 0};        // movement since the previous frame
    bool began = false;              // pressed since the previous frame
    bool moved = false;              // moved since the previous frame
    bool ended = false;              // lifted; listed for this one frame, then dropped
};

class Input : public Subsystem {
public:
    Input();
    ~Input() override;

    // Fingers in the order they pressed. Empty until touch support is on,
    // as on a device whose touch API has not been enabled; the UI event
    // system reads pointers(), which is always maintained.
    const std::vector<Finger>& fingers() const;
    const std::vector<Finger>& pointers() const { return fingers_; }
    const Finger* FindFinger(int id) const;
    void EnableTouchSupport() { touchSupport_ = true; }
    void DisableTouchSupport() { touchSupport_ = false; }
    bool touchSupportEnabled() const { return touchSupport_; }

    // ---- screen
    int screenWidth() const { return screenWidth_; }
    int screenHeight() const { return screenHeight_; }
    Vec2 screenSize() const { return {static_cast<float>(screenWidth_), static_cast<float>(screenHeight_)}; }
    // Sizes below one pixel are raised to one: widths divide positions.
    void SetScreenSize(int width, int height);

    // ---- sources (polled in the order added)
    InputSource* AddSource(std::unique_ptr<InputSource> s);
    void RemoveSource(InputSource* s);  // its live fingers end at the next refresh
    // The built-in scripted source, created on first use.
    ScriptedInput& scripted();

    // Brings the list up to date: what the sources saw since the previous
    // refresh. The input step does it once a frame, ahead of the UI's.
    void Refresh();

    static constexpr HookOrder kHookOrder = HookOrder::Input;
    void InputStep() override { Refresh(); }

private:
    struct Slot {
        const InputSource* source;  // null once its source was removed
        int key;
    };
    void Apply(const InputSource* src, const RawTouch& t);
    Finger* Live(const InputSource* src, int key);
    int FreeId(int preferred) const;

    std::vector<Finger> fingers_;
    std::vector<Slot> slots_;  // parallel to fingers_
    std::vector<std::unique_ptr<InputSource>> sources_;
    ScriptedInput* scripted_ = nullptr;
    std::vector<RawTouch> scratch_;
    int screenWidth_ = 1080;
    int screenHeight_ = 1920;
    bool touchSupport_ = false;
};

}  // namespace eng
