#pragma once
// How much the browser build spends on each frame's pixels: it starts at
// the cheapest level and climbs while frames keep their time, steps down
// when they keep missing it on a slow GPU, and back up when there is room.
//
// A phone whose GPU cannot fill 3x its screen with 4x multisampling at the
// display's rate would otherwise play at a few frames a second, every frame
// a long task that keeps touches waiting. Starting at the top and stepping
// down took seconds of such frames before the first decision; the first
// frames at one drawing pixel per CSS pixel cost any GPU little, so a
// fast one is at full quality a few short windows later and a slow one
// never draws a frame it cannot afford. The levels give up what costs the
// most fill for the least picture first: multisampling (edges a little
// rougher), then the drawing buffer's size (the browser scales it up; text
// a little softer). Far over its time, it goes down as many levels as the
// pixels say at once. Decisions look at the median frame interval over a
// window of frames, so one stall (a stage load, a collection) moves
// nothing. Every step up is a trial: a level that misses right after is
// tried again only after twice as long, so the level never flips to and fro.
// Plain code, tested natively.
#include <array>

namespace eng::web {

class QualityGovernor {
public:
    struct Level {
        bool multisample;
        float scale;  // of the drawing buffer's size, against CSS x ratio
    };
    static constexpr int kLevels = 5;
    static constexpr int kLowest = kLevels - 1;
    static const Level& LevelAt(int index);
    // What a level draws, against level 1 (all pixels, no smoothing).
    double Fill(int index) const;
    // The smallest scale a level really draws at: the page never draws
    // below one pixel per CSS pixel, so on a screen of ratio 1 every level
    // but the smoothed one draws the same. Levels that draw the same are
    // passed over, and the costs they predict follow what is drawn.
    void SetScaleFloor(float floor) { floor_ = floor; }
    float scaleFloor() const { return floor_; }

    // A window ends after at least this many frames and this long: on a
    // phone at a few frames a second a decision still comes within seconds.
    static constexpr int kWindowFrames = 5;
    static constexpr double kWindowMs = 500;
    // A window of slow frames ends sooner: at a frame a second, five frames
    // after three settling ones would hold each level for eight seconds.
    // Three frames still outvote one stall.
    static constexpr int kSlowWindowFrames = 3;
    static constexpr double kSlowWindowMs = 1500;
    // While climbing from the start (until the first miss), a window is
    // this short and one good one steps up: at 60 Hz a level takes about
    // 150 ms with its settling frames, the top about 0.6 s after the first
    // frame.
    static constexpr int kClimbWindowFrames = 6;
    static constexpr double kClimbWindowMs = 90;
    // Over budget: the median interval this much over the one asked for
    // (45 ms at 60 Hz: below ~40 frames a second a drag feels behind).
    static constexpr double kOverFactor = 1.5;
    // Room to go up: within this of the interval asked for.
    static constexpr double kRoomFactor = 1.15;
    // The browser's own share of a shown frame (compositing; without a GPU,
    // reading the whole picture back on the page's thread) grows with the
    // pixels. A level up is tried only when that share, scaled by the next
    // level's fill, stays within this part of the interval asked for: the
    // rest is the game's own frame and the player's input.
    static constexpr double kBrowserShare = 0.5;
    // Good windows before trying a level up once the climb is over, at
    // first and at most.
    static constexpr int kFirstTrialAfter = 4;
    static constexpr int kLongestTrialAfter = 64;
    // Frames not counted after a start, a pause or a change of level: the
    // first frames build buffers and programs. Settling also ends once
    // this much time has gone by in it (one frame at least is left out).
    static constexpr int kSettleFrames = 3;
    static constexpr double kSettleMs = 1000;

    // One shown frame: milliseconds since the previous shown frame, the
    // interval the game's frame settings ask for, and the time the browser
    // spent on the page's thread presenting a frame (0 when not measured).
    // True when the level changed.
    bool Frame(double intervalMs, double intendedMs, double browserMs = 0);
    // After a pause: the intervals around it say nothing about drawing.
    void Restart();
    // Holds one level (for measuring); -1 lets it adapt again from there.
    void Pin(int level);

    int level() const { return level_; }
    const Level& current() const { return LevelAt(level_); }
    bool pinned() const { return pinned_; }
    bool climbing() const { return climbing_; }
    int stepsDown() const { return stepsDown_; }
    int stepsUp() const { return stepsUp_; }
    double lastMedianMs() const { return lastMedianMs_; }
    double lastBrowserMs() const { return lastBrowserMs_; }

private:
    void StartWindow(int settle);

    int level_ = kLowest;
    float floor_ = 0;
    bool pinned_ = false;
    bool climbing_ = true;
    int settle_ = kSettleFrames;
    double settleMs_ = 0;
    std::array<double, 64> intervals_{};
    std::array<double, 64> browser_{};
    int count_ = 0;
    double windowMs_ = 0;
    int goodWindows_ = 0;
    int trialAfter_ = kFirstTrialAfter;
    bool trial_ = false;  // just stepped up; a miss now doubles the wait
    int stepsDown_ = 0;
    int stepsUp_ = 0;
    double lastMedianMs_ = 0;
    double lastBrowserMs_ = 0;
};

// The interval a frame is asked to take, from the engine's settings: every
// n-th refresh with vertical sync n, the cap without it, else every refresh
// (60 Hz assumed; a faster display only makes the budget looser).
double IntendedFrameMs(int vSyncCount, int targetFrameRate);

}  // namespace eng::web
