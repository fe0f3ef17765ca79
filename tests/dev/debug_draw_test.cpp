// Debug lines: what is kept for the overlay to draw, and for how long.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "engine/dev/debug_draw.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"

namespace devtest {
namespace {

using namespace eng;

class DebugLines : public ::testing::Test {
protected:
    void SetUp() override {
        e.MakeCurrent();
        // Lines are kept only while this is on, so each test starts with it set.
        dd.enabled = true;
    }
    Engine e;
    // A reference into the engine, so e has to stay declared above it: members are initialised in
    // order of declaration.
    DebugDraw& dd = e.Get<DebugDraw>();
};

TEST_F(DebugLines, FrameShapesLastTheirFrameAndTimedOnesTheirSeconds) {
    e.Frame(0.1f);
    dd.Line({0, 0, 0}, {1, 0, 0}, {1, 0, 0, 1});
    // With 0.25 s to live and frames of 0.1 s, this line is still there after 0.1 and 0.2 s and
    // gone at 0.3 s. The line above has no duration and goes at the next frame.
    dd.Line({0, 0, 0}, {0, 1, 0}, {0, 1, 0, 1}, 0.25f);
    EXPECT_EQ(dd.Lines().size(), 2u);  // drawn after the frame they were added in
    e.Frame(0.1f);
    ASSERT_EQ(dd.Lines().size(), 1u);
    EXPECT_EQ(dd.Lines()[0].color, Color(0, 1, 0, 1));
    e.Frame(0.1f);
    EXPECT_EQ(dd.Lines().size(), 1u);
    e.Frame(0.1f);  // 0.3 s after it was added
    EXPECT_TRUE(dd.Lines().empty());
}

TEST_F(DebugLines, NothingIsKeptWhileTheToolsAreOff) {
    dd.enabled = false;
    dd.Line({0, 0, 0}, {1, 0, 0}, {1, 1, 1, 1}, 10);
    dd.WireSphere({0, 0, 0}, 1, {1, 1, 1, 1}, 10);
    // No frame has run, so the list is empty because of the switch and not because the ten seconds
    // ran out.
    EXPECT_TRUE(dd.Lines().empty());
}

// The twelve edges of a turned box join its eight corners, each corner to three.
TEST_F(DebugLines, AWireBoxIsTheTwelveEdgesOfTheTurnedBox) {
    const Quat turn = EulerDegrees({0, 90, 0});
    dd.WireBox({10, 0, 0}, {2, 4, 6}, turn, {1, 1, 1, 1});
    const auto& lines = dd.Lines();
    ASSERT_EQ(lines.size(), 12u);
    // Counts how many edges end at each corner. Coordinates are rounded to whole numbers so that
    // float error from the turn cannot split one corner into two keys.
    std::map<std::tuple<int, int, int>, int> ends;
    for (const DebugLine& l : lines) {
        const float len = glm::length(l.b - l.a);
        // Compares the length with the nearest even number, as the sides are 2, 4 and 6. The next
        // check limits it to those three, since 0 or 8 would pass here.
        EXPECT_NEAR(len, std::round(len / 2) * 2, 1e-4f);
        EXPECT_TRUE(std::round(len) == 2 || std::round(len) == 4 || std::round(len) == 6) << len;
        for (Vec3 p : {l.a, l.b}) ++ends[{static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y)),
                                          static_cast<int>(std::lround(p.z))}];
    }
    ASSERT_EQ(ends.size(), 8u);
    for (auto& [corner, n] : ends) {
        // Turned a quarter about y: the 6 deep side now runs along x.
        EXPECT_EQ(std::abs(std::get<0>(corner) - 10), 3);
        EXPECT_EQ(std::abs(std::get<1>(corner)), 2);
        EXPECT_EQ(std::abs(std::get<2>(corner)), 1);
        // Twelve edges have 24 ends, shared by eight corners, so three meet at each.
        EXPECT_EQ(n, 3);
    }
}

TEST_F(DebugLines, CollidersShowAsTheBoxesTheQueriesSeeTriggersInTheirColour) {
    GameObject* crate = e.CreateObject("Crate");
    crate->transform()->SetPosition({0, 0, 5});
    crate->transform()->SetLocalScale({2, 2, 2});
    crate->AddComponent<BoxCollider>();
    // The zone has no pose of its own and takes place and scale from the crate, so both boxes
    // coincide and one distance check serves for both.
    GameObject* zone = e.CreateObject("Zone", crate->transform());
    auto* trigger = zone->AddComponent<BoxCollider>();
    trigger->isTrigger = true;
    GameObject* off = e.CreateObject("Off");
    off->AddComponent<BoxCollider>();
    off->SetActive(false);
    e.CreateObject("Disabled")->AddComponent<BoxCollider>()->SetEnabled(false);

    std::vector<DebugLine> lines;
    DebugDraw::ColliderLines(e, lines);
    // Two boxes of twelve edges each: the collider on the inactive object and the disabled one add
    // nothing.
    ASSERT_EQ(lines.size(), 24u);
    EXPECT_TRUE(dd.Lines().empty()) << "the boxes are not the game's lines to keep";
    int triggers = 0;
    for (const DebugLine& l : lines) {
        // The comparison adds 1 for a trigger's line and 0 otherwise, so one trigger box gives 12.
        triggers += l.color == DebugDraw::kTriggerColor;
        // Both boxes are the unit box scaled by 2 around (0, 0, 5).
        for (Vec3 p : {l.a, l.b}) EXPECT_NEAR(glm::length(p - Vec3(0, 0, 5)), std::sqrt(3.f), 1e-4f);
    }
    EXPECT_EQ(triggers, 12);
}

TEST_F(DebugLines, AFrameKeepsABoundedNumberOfLines) {
    // Ten lines more than the limit: the surplus is not stored but counted in dropped(). The next
    // frame empties the list and sets that count back to 0.
    for (size_t i = 0; i < DebugDraw::kMaxLines + 10; ++i) dd.Line({0, 0, 0}, {1, 1, 1}, {1, 1, 1, 1});
    EXPECT_EQ(dd.Lines().size(), DebugDraw::kMaxLines);
    EXPECT_EQ(dd.dropped(), 10u);
    e.Frame(0.1f);
    EXPECT_TRUE(dd.Lines().empty());
    EXPECT_EQ(dd.dropped(), 0u);
}

}  // namespace
}  // namespace devtest
