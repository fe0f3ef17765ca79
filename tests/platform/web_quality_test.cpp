// The browser's drawing quality against measured frame intervals: down when
// frames stay over their time, back up when there is room, and a level that
// fails its trial waits longer before the next one.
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

TEST(QualityGovernor, StepsDownWhileFramesStayLongAndStopsAtTheBottom) {
    QualityGovernor q;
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
    QualityGovernor far;
    Play(far, 60, 1.0);
    EXPECT_EQ(far.level(), 2);
    EXPECT_EQ(far.stepsDown(), 2);
    // A GPU at a frame a second: the bottom within seconds (one frame
    // settling, three in a window), not after half a minute.
    QualityGovernor slow;
    for (int i = 0; i < 4; ++i) slow.Frame(1000, k60);
    EXPECT_EQ(slow.level(), QualityGovernor::kLevels - 1);
}

TEST(QualityGovernor, OneStallOrASteadyCapMovesNothing) {
    QualityGovernor q;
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
    QualityGovernor q;
    Play(q, 60, 10);
    ASSERT_EQ(q.level(), QualityGovernor::kLevels - 1);
    Play(q, k60, 20);
    EXPECT_EQ(q.level(), 0) << "room again: every step back";
    EXPECT_EQ(q.stepsUp(), QualityGovernor::kLevels - 1);

    // A phone that manages level 1 but not 0: each trial at 0 fails, and
    // the wait before the next doubles, so it spends ever less time there.
    QualityGovernor p;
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
    QualityGovernor r;
    for (int i = 0; i < QualityGovernor::kSettleFrames + QualityGovernor::kSlowWindowFrames - 1; ++i) r.Frame(200, k60);
    r.Restart();
    Play(r, k60, 5);
    EXPECT_EQ(r.level(), 0);
    EXPECT_EQ(r.stepsDown(), 0);
}

}  // namespace
