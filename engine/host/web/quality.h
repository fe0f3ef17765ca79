#pragma once
// How much the browser build spends on each frame's pixels, stepped down
// when frames keep missing their time on a slow GPU and back up when there
// is room again.
//
// A phone whose GPU cannot fill 3x its screen with 4x multisampling at the
// display's rate would otherwise play at a few frames a second, every frame
// a long task that keeps touches waiting. The levels give up what costs the
// most fill for the least picture first: multisampling (edges a little
// rougher), then the drawing buffer's size (the browser scales it up; text
// a little softer). Far over its time, it goes down as many levels as the
// pixels say at once. Decisions look at the median frame interval over a
// window of frames, so one stall (a stage load, a collection) moves
// nothing. Stepping up is a trial: a level that misses again right after is
// tried again only after twice as long. Plain code, tested natively.
#include <array>

namespace eng::web {

class QualityGovernor {
public:
    struct Level {
        bool multisample;
        float scale;  // of the drawing buffer's size, against CSS x ratio
    };
    static constexpr int kLevels = 5;
    static const Level& LevelAt(int index);
    // What a level draws, against level 1 (all pixels, no smoothing).
    static double Fill(int index);

    // A window ends after at least this many frames and this long: on a
    // phone at a few frames a second a decision still comes within seconds.
    static constexpr int kWindowFrames = 5;
    static constexpr double kWindowMs = 500;
    // A window of slow frames ends sooner: at a frame a second, five frames
    // after three settling ones would hold each level for eight seconds.
    // Three frames still outvote one stall.
    static constexpr int kSlowWindowFrames = 3;
    static constexpr double kSlowWindowMs = 1500;
    // Over budget: the median interval this much over the one asked for
    // (45 ms at 60 Hz: below ~40 frames a second a drag feels behind).
    static constexpr double kOverFactor = 1.5;
    // Room to go up: within this of the interval asked for.
    static constexpr double kRoomFactor = 1.15;
    // Good windows before trying a level up, at first and at most.
    static constexpr int kFirstTrialAfter = 4;
    static constexpr int kLongestTrialAfter = 64;
    // Frames not counted after a start, a pause or a change of level: the
    // first frames build buffers and programs. Settling also ends once
    // this much time has gone by in it (one frame at least is left out).
    static constexpr int kSettleFrames = 3;
    static constexpr double kSettleMs = 1000;

    // One drawn frame: milliseconds since the previous drawn frame, and the
    // interval the game's frame settings ask for. True when the level changed.
    bool Frame(double intervalMs, double intendedMs);
    // After a pause: the intervals around it say nothing about drawing.
    void Restart();
    // Holds one level (for measuring); -1 lets it adapt again.
    void Pin(int level);

    int level() const { return level_; }
    const Level& current() const { return LevelAt(level_); }
    bool pinned() const { return pinned_; }
    int stepsDown() const { return stepsDown_; }
    int stepsUp() const { return stepsUp_; }
    double lastMedianMs() const { return lastMedianMs_; }

private:
    void StartWindow(int settle);

    int level_ = 0;
    bool pinned_ = false;
    int settle_ = kSettleFrames;
    double settleMs_ = 0;
    std::array<double, 64> intervals_{};
    int count_ = 0;
    double windowMs_ = 0;
    int goodWindows_ = 0;
    int trialAfter_ = kFirstTrialAfter;
    bool trial_ = false;  // just stepped up; a miss now doubles the wait
    int stepsDown_ = 0;
    int stepsUp_ = 0;
    double lastMedianMs_ = 0;
};

// The interval a frame is asked to take, from the engine's settings: every
// n-th refresh with vertical sync n, the cap without it, else every refresh
// (60 Hz assumed; a faster display only makes the budget looser).
double IntendedFrameMs(int vSyncCount, int targetFrameRate);

}  // namespace eng::web
