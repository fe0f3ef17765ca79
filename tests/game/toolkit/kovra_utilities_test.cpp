/*
 * Checks the toolkit's maths helpers against values worked out by hand: an exponential approach
 * for numbers and vectors, an arched path between two points, a red to green ramp and the nearest
 * point on a line. The helpers are called directly, with no engine, scene or frames.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "game/toolkit/KovraUtilities.h"

using game::KovraUtilities;
using eng::Vec3;

TEST(KovraUtilitiesTest, DecayScalar) {
    struct Case {
        float from, to, lambda, dt, expected;
    };
    // The fraction covered is k = 1 - exp(-lambda * dt). 0.693147 is ln 2, so over one second it
    // gives k = 0.5.
    const Case cases[] = {
        {5, 5, 3, 0.1f, 5},
        {10, 10.000001f, 15, 0.016f, 10.000001f},  // close enough: lands exactly
        {0, 1, 0, 0.016f, 0},                      // k = 0
        {0, 1, -2, 0.5f, 0},                       // negative rate clamps to k = 0
        {0, 1, 1e6f, 1, 1},                        // k = 1 jumps
        {0, 1, 0.693147f, 1, 0.5f},                // halfway
    };
    for (const Case& c : cases)
        EXPECT_NEAR(KovraUtilities::Decay(c.from, c.to, c.lambda, c.dt), c.expected, 1e-6f) << c.from << "->" << c.to;
    // Repeated without a tolerance: 10.000001f is the next float above 10, closer than the 1e-6
    // allowed in the loop, so the table alone could not tell arriving from staying put.
    EXPECT_EQ(KovraUtilities::Decay(10.0f, 10.000001f, 15, 0.016f), 10.000001f);
    // The remaining gap after T seconds does not depend on the frame rate.
    float at30 = 0, at120 = 0;
    for (int i = 0; i < 30; ++i) at30 = KovraUtilities::Decay(at30, 1, 4, 1.0f / 30);
    for (int i = 0; i < 120; ++i) at120 = KovraUtilities::Decay(at120, 1, 4, 1.0f / 120);
    EXPECT_NEAR(1 - at30, std::exp(-4.0f), 1e-4f);
    EXPECT_NEAR(at30, at120, 1e-4f);
}

TEST(KovraUtilitiesTest, DecayVectorKeepsSettledAxesExact) {
    // Only x has a gap; y and z must come back as exactly 0.
    Vec3 v = KovraUtilities::Decay(Vec3(0, 0, 0), Vec3(1, 0, 0), 0.693147f, 1);
    EXPECT_NEAR(v.x, 0.5f, 1e-6f);
    EXPECT_EQ(v.y, 0.0f);
    EXPECT_EQ(v.z, 0.0f);
}

TEST(KovraUtilitiesTest, ParabolicLerp) {
    const Vec3 s(0, 0, 0), e(4, 2, 0);
    const float h = 2;
    struct Case {
        float t;
        Vec3 expected;
    };
    // The values fit a straight line held at its ends plus an arch of 2h * t * (1 - t) that is not
    // held. At t = 0.5 the arch adds 1; at 1.5 it adds -3 below the end point.
    const Case cases[] = {
        {0, s}, {1, e}, {0.5f, Vec3(2, 1 + h / 2, 0)}, {1.5f, e - Vec3(0, 1.5f * h, 0)}, {-0.5f, s - Vec3(0, 1.5f * h, 0)}};
    for (const Case& c : cases) {
        Vec3 p = KovraUtilities::ParabolicLerp(s, e, h, c.t);
        EXPECT_NEAR(p.x, c.expected.x, 1e-5f) << c.t;
        EXPECT_NEAR(p.y, c.expected.y, 1e-5f) << c.t;
        EXPECT_NEAR(p.z, c.expected.z, 1e-5f) << c.t;
    }
}

TEST(KovraUtilitiesTest, RedToGreenRamp) {
    struct Case {
        float t, r, g;
    };
    // Green climbs during the first half and red falls during the second, so 0.25 gives half green
    // and 0.75 half red. Values outside 0 to 1 take the colour at the nearer end.
    for (Case c : {Case{-1, 1, 0}, Case{0.25f, 1, 0.5f}, Case{0.5f, 1, 1}, Case{0.75f, 0.5f, 1}, Case{2, 0, 1}}) {
        eng::Color col = KovraUtilities::LerpFromRedToGreen(c.t);
        EXPECT_NEAR(col.r, c.r, 1e-5f) << c.t;
        EXPECT_NEAR(col.g, c.g, 1e-5f) << c.t;
        EXPECT_NEAR(col.b, 0, 1e-5f) << c.t;
        EXPECT_EQ(col.a, 1);
    }
}

TEST(KovraUtilitiesTest, ClosestPointOnLineDoesNotNormalise) {
    EXPECT_EQ(KovraUtilities::ClosestPointOnLine({1, 0, 0}, {0, 0, 0}, {3, 4, 5}), Vec3(3, 0, 0));
    // The direction is used at its full length: the dot product is 6, and 6 times (2, 0, 0) is 12.
    // Callers who want the true projection, 3, must pass a unit vector.
    EXPECT_EQ(KovraUtilities::ClosestPointOnLine({2, 0, 0}, {0, 0, 0}, {3, 4, 5}), Vec3(12, 0, 0));
}
