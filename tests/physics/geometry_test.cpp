// Box-box overlap: the answer must not depend on which box comes first, and
// the shortcuts for a centre inside the other box must agree with the
// separating-axis test they skip.
#include <gtest/gtest.h>

#include "engine/physics/geometry.h"

using namespace eng;

namespace {

// Pitch is applied first and yaw second, because the yaw quaternion is on the left. The three axes
// stay unit length and perpendicular, so the half extents are measured along the turned axes, not
// the world ones.
Obb Box(const Vec3& centre, const Vec3& half, float yawDegrees = 0, float pitchDegrees = 0) {
    const Quat q = glm::angleAxis(glm::radians(yawDegrees), kUp) * glm::angleAxis(glm::radians(pitchDegrees), kRight);
    Obb b;
    b.center = centre;
    b.axis[0] = q * kRight;
    b.axis[1] = q * kUp;
    b.axis[2] = q * kForward;
    b.half = half;
    return b;
}

struct OverlapCase {
    const char* what;
    Obb a, b;
    bool overlap;
};

// Rows sit close to the limits. For the yawed corner, the unit box reaches sqrt(2) = 1.414 along
// x: a small box at 1.5 starts at 1.45 and misses, one at 1.4 starts at 1.35 and overlaps.
// Touching faces, 2 = 1 + 1, count as overlap.
const OverlapCase kOverlapCases[] = {
    {"packet deep inside a house volume", Box({0.3f, 0, 0.2f}, Vec3(0.2f)), Box({0, 0, 0}, {1, 1.2f, 1}), true},
    {"packet inside a yawed volume", Box({0.9f, 0, 0}, Vec3(0.1f)), Box({0, 0, 0}, {1, 1, 0.3f}, 45), false},
    {"packet inside a yawed volume, along its length", Box({0.6f, 0, -0.6f}, Vec3(0.1f)), Box({0, 0, 0}, {1, 1, 0.3f}, 45),
     true},
    {"small box just off a yawed volume's corner", Box({1.5f, 0, 0}, Vec3(0.05f)), Box({0, 0, 0}, {1, 1, 1}, 45),
     false},
    {"small box over a yawed volume's corner", Box({1.4f, 0, 0}, Vec3(0.05f)), Box({0, 0, 0}, {1, 1, 1}, 45), true},
    {"faces touching", Box({2, 0, 0}, Vec3(1)), Box({0, 0, 0}, Vec3(1)), true},
    {"apart along one axis", Box({2.01f, 0, 0}, Vec3(1)), Box({0, 0, 0}, Vec3(1)), false},
    {"crossed bars, no centre inside the other", Box({0, 0, 0}, {3, 0.2f, 0.2f}), Box({0, 0, 0.5f}, {0.2f, 0.2f, 3}, 30),
     true},
};

class BoxOverlapTable : public ::testing::TestWithParam<OverlapCase> {};

// A failure in just one of the two orders points at a shortcut that treats its arguments
// differently.
TEST_P(BoxOverlapTable, SameAnswerEitherWayRound) {
    const OverlapCase& c = GetParam();
    EXPECT_EQ(ObbOverlap(c.a, c.b), c.overlap) << c.what;
    EXPECT_EQ(ObbOverlap(c.b, c.a), c.overlap) << c.what << " (reversed)";
}

INSTANTIATE_TEST_SUITE_P(Cases, BoxOverlapTable, ::testing::ValuesIn(kOverlapCases));

}  // namespace
