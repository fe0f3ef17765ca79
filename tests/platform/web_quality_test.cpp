// The browser's drawing quality against measured frame intervals: up from
// the cheapest level while frames keep their time and the browser's share
// would fit, down when frames stay over their time, back up when there is
// room, and a level that fails its trial waits longer before the next one.
#include <gtest/gtest.h>

#include "engine/host/web/quality.h"

namespace {

using eng::web::QualityGovernor;
constexpr double k60 = 1000.0 / 60.0;

// Frames at `ms` each for `seconds`; the level changes seen.
int Play(QualityGovernor& q, double ms, double seconds, double intended = k60) {
    int changes = 0;
    for (double t = 0; t < seconds * 1000; t += ms) changes += q.Frame(ms, intended) ? 1 : 0;
    return changes;
}

// A governor at the top, as a page that has climbed there.
QualityGovernor AtTheTop() {
    QualityGovernor q;
    q.Pin(0);
    q.Pin(-1);
    return q;
}

// A device: each level's frame interval and the browser's share of it.
struct Device {
    const char* name;
    double intervalAt[QualityGovernor::kLevels];
    double browserAt[QualityGovernor::kLevels];
    float scaleFloor = 0;
};

struct Played {
    int changes = 0;
    double msToTop = -1;  // when level 0 was first reached
};

Played PlayDevice(QualityGovernor& q, const Device& d, double seconds) {
    Played r;
    for (double t = 0; t < seconds * 1000;) {
        const double ms = d.intervalAt[q.level()];
        t += ms;
        if (q.Frame(ms, k60, d.browserAt[q.level()])) ++r.changes;
        if (q.level() == 0 && r.msToTop < 0) r.msToTop = t;
    }
    return r;
}

// Where a page ends up from its first frame, and how soon: a phone's GPU
// climbs to full quality within about a second; a browser that reads every
// frame back on the page's thread (in proportion to its pixels) climbs only
// as far as that read fits, without ever trying the level above; a GPU that
// manages level 2 but not 1 tries 1 once in the climb and then ever more
// rarely.
TEST(QualityGovernor, ClimbsFromTheCheapestLevelAsFarAsFramesAndTheBrowserAllow) {
    const double g = k60;
    const Device devices[] = {
        {"phone with a GPU", {g, g, g, g, g}, {1, 1, 1, 1, 1}},
        // Read back at 18 ms per level-1 picture: 2 ms at the bottom, 4.5 ms at
        // level 3; level 2 would be 10 ms, over half the frame.
        {"no GPU, read back per pixel", {g, g, g, g, g}, {36, 18, 10.1, 4.5, 2}},
        {"no GPU, a big read back", {g, g, g, g, g}, {72, 36, 20, 9, 4}},
        {"GPU for level 2 at most", {40, 30, g, g, g}, {1, 1, 1, 1, 1}},
        // A screen of ratio 1: levels 1-4 all draw every CSS pixel, so the
        // climb goes straight to smoothing, and a miss there straight back.
        {"ratio 1, no GPU", {g, g, g, g, g}, {6, 3, 3, 3, 3}, 1.0f},
        {"ratio 1, smoothing too slow", {40, g, g, g, g}, {1, 1, 1, 1, 1}, 1.0f},
    };
    struct Expect {
        int level;
        bool reachesTop;
        int maxChanges;
    };
    // Level 2 at most: two steps, the climb's trial of level 1, then six
    // more in two minutes (after 2, 4, 8, 16, 32 and 32 s), each one window.
    const Expect expect[] = {{0, true, 4}, {3, false, 1}, {QualityGovernor::kLowest, false, 0}, {2, false, 16},
                             {0, true, 1}, {1, true, 14}};
    for (size_t i = 0; i < std::size(devices); ++i) {
        SCOPED_TRACE(devices[i].name);
        QualityGovernor q;
        q.SetScaleFloor(devices[i].scaleFloor);
        EXPECT_EQ(q.level(), QualityGovernor::kLowest);
        EXPECT_FALSE(q.current().multisample);
        const Played r = PlayDevice(q, devices[i], 120);
        EXPECT_EQ(q.level(), expect[i].level);
        EXPECT_EQ(r.msToTop >= 0, expect[i].reachesTop);
        EXPECT_LE(r.changes, expect[i].maxChanges) << "the level flips to and fro";
        EXPECT_EQ(q.stepsUp() - q.stepsDown(), QualityGovernor::kLowest - expect[i].level);
        if (expect[i].reachesTop && expect[i].level == 0) {
            EXPECT_LE(r.msToTop, 1000) << "a GPU that manages it smooths within about a second";
            EXPECT_TRUE(q.current().multisample);
        }
    }
}

TEST(QualityGovernor, StepsDownWhileFramesStayLongAndStopsAtTheBottom) {
    QualityGovernor q = AtTheTop();
    EXPECT_TRUE(q.current().multisample);
    Play(q, 30, 1.0);
    EXPECT_EQ(q.level(), 1) << "a window a little over budget is one step";
    EXPECT_FALSE(q.current().multisample) << "smoothing goes first";
    EXPECT_EQ(q.current().scale, 1.0f);
    Play(q, 60, 30);
    EXPECT_EQ(q.level(), QualityGovernor::kLevels - 1);
    EXPECT_LT(q.current().scale, 1.0f);
    EXPECT_EQ(q.stepsDown(), QualityGovernor::kLevels - 1);

    // Far over: as many levels as the pixels say, in one window. 60 ms at
    // full quality fits at half the pixels without smoothing (level 2).
    QualityGovernor far = AtTheTop();
    Play(far, 60, 1.0);
    EXPECT_EQ(far.level(), 2);
    EXPECT_EQ(far.stepsDown(), 2);
    // A GPU at a frame a second: the bottom within seconds (one frame
    // settling, three in a window), not after half a minute.
    QualityGovernor slow = AtTheTop();
    for (int i = 0; i < 4; ++i) slow.Frame(1000, k60);
    EXPECT_EQ(slow.level(), QualityGovernor::kLevels - 1);
}

TEST(QualityGovernor, OneStallOrASteadyCapMovesNothing) {
    QualityGovernor q = AtTheTop();
    for (int i = 0; i < 600; ++i) q.Frame(i % 60 == 30 ? 2000 : k60, k60);  // a stage load a second
    EXPECT_EQ(q.level(), 0);
    // A cap of 30 a second asks for 33 ms: frames at it are on time.
    Play(q, 1000.0 / 30, 20, eng::web::IntendedFrameMs(0, 30));
    EXPECT_EQ(q.level(), 0);
    EXPECT_DOUBLE_EQ(eng::web::IntendedFrameMs(2, 0), 2 * k60);
    EXPECT_DOUBLE_EQ(eng::web::IntendedFrameMs(0, 0), k60);
    EXPECT_DOUBLE_EQ(eng::web::IntendedFrameMs(0, 240), k60) << "the browser cannot go past the display";
}

TEST(QualityGovernor, StepsBackUpWithRoomAndBacksOffAFailedTrial) {
    QualityGovernor q = AtTheTop();
    Play(q, 60, 10);
    ASSERT_EQ(q.level(), QualityGovernor::kLevels - 1);
    Play(q, k60, 20);
    EXPECT_EQ(q.level(), 0) << "room again: every step back";
    EXPECT_EQ(q.stepsUp(), QualityGovernor::kLevels - 1);

    // A phone that manages level 1 but not 0: each trial at 0 fails, and
    // the wait before the next doubles, so it spends ever less time there.
    QualityGovernor p = AtTheTop();
    auto frameAt = [&p] { return p.level() == 0 ? 40.0 : k60; };
    int trials = 0, framesAtFull = 0;
    for (int i = 0; i < 60 * 120; ++i) {
        const int before = p.level();
        p.Frame(frameAt(), k60);
        if (before == 1 && p.level() == 0) ++trials;
        if (p.level() == 0) ++framesAtFull;
    }
    EXPECT_GE(trials, 2);
    EXPECT_LE(trials, 6) << "trials every few seconds for two minutes";
    EXPECT_LT(framesAtFull, 60 * 10);
}

TEST(QualityGovernor, APinnedLevelHoldsAndARestartForgetsTheWindow) {
    QualityGovernor q;
    q.Pin(2);
    Play(q, 200, 10);
    Play(q, k60, 60);
    EXPECT_EQ(q.level(), 2);
    q.Pin(-1);
    EXPECT_FALSE(q.pinned());
    // Half a window slow, then a pause: the slow half is not counted.
    QualityGovernor r = AtTheTop();
    for (int i = 0; i < QualityGovernor::kSettleFrames + QualityGovernor::kSlowWindowFrames - 1; ++i) r.Frame(200, k60);
    r.Restart();
    Play(r, k60, 5);
    EXPECT_EQ(r.level(), 0);
    EXPECT_EQ(r.stepsDown(), 0);
}

}  // namespace
