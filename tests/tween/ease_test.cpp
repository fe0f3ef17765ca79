#include <gtest/gtest.h>

#include <array>

#include "engine/tween/ease.h"

using namespace eng;

namespace {

// Expected values worked out from the textbook curve formulas (Penner's, with
// the bounce built from four parabolas of 7.5625 and 2.75).
struct Row {
    Ease ease;
    float overshoot;
    std::array<double, 5> at;  // t = 0, 0.2, 0.5, 0.7, 1
};

constexpr std::array<float, 5> kT{0.f, 0.2f, 0.5f, 0.7f, 1.f};

const Row kRows[] = {
    {Ease::Linear, kDefaultOvershoot, {0, 0.2, 0.5, 0.7, 1}},
    {Ease::InQuad, kDefaultOvershoot, {0, 0.04, 0.25, 0.49, 1}},
    {Ease::OutQuad, kDefaultOvershoot, {0, 0.36, 0.75, 0.91, 1}},
    {Ease::InOutQuad, kDefaultOvershoot, {0, 0.08, 0.5, 0.82, 1}},
    {Ease::InCubic, kDefaultOvershoot, {0, 0.008, 0.125, 0.343, 1}},
    {Ease::OutCubic, kDefaultOvershoot, {0, 0.488, 0.875, 0.973, 1}},
    {Ease::InOutCubic, kDefaultOvershoot, {0, 0.032, 0.5, 0.892, 1}},
    {Ease::InExpo, kDefaultOvershoot, {0, 0.00390625, 0.03125, 0.125, 1}},
    {Ease::OutExpo, kDefaultOvershoot, {0, 0.75, 0.96875, 0.9921875, 1}},
    {Ease::InOutExpo, kDefaultOvershoot, {0, 0.0078125, 0.5, 0.96875, 1}},
    {Ease::InBack, kDefaultOvershoot, {0, -0.04645056, -0.0876975, 0.09286774, 1}},
    {Ease::OutBack, kDefaultOvershoot, {0, 0.7058022, 1.087697, 1.0802, 1}},
    {Ease::InOutBack, kDefaultOvershoot, {0, -0.09255566, 0.5, 1.078833, 1}},
    {Ease::InBounce, kDefaultOvershoot, {0, 0.06, 0.234375, 0.319375, 1}},
    {Ease::OutBounce, kDefaultOvershoot, {0, 0.3025, 0.765625, 0.930625, 1}},
    {Ease::InOutBounce, kDefaultOvershoot, {0, 0.11375, 0.5, 0.955, 1}},
    // The overshoot changes the back curves only: 2 is the icon pulse's value,
    // 0 turns the back curves into plain cubics.
    {Ease::OutBack, 2.f, {0, 0.744, 1.125, 1.099, 1}},
    {Ease::InBack, 0.f, {0, 0.008, 0.125, 0.343, 1}},
    {Ease::OutCubic, 5.f, {0, 0.488, 0.875, 0.973, 1}},
};

TEST(Ease, CurvesMatchTheirFormulasAtFixedPoints) {
    for (const Row& r : kRows) {
        for (size_t i = 0; i < kT.size(); ++i)
            EXPECT_NEAR(EaseValue(r.ease, kT[i], r.overshoot), r.at[i], 2e-6)
                << EnumLabel(r.ease) << " s=" << r.overshoot << " t=" << kT[i];
    }
}

}  // namespace
