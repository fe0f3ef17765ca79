// The colour the page paints around the canvas is worked out from the scene;
// it has to be the colour the renderer actually draws at the edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "app/edge_colour.h"
#include "app/game_driver.h"
#include "engine/render/gl/gl_renderer.h"

namespace {

// Portrait size of the test picture, given both to the driver's options and to the renderer, so
// the worked-out colour and the drawn one belong to the same canvas.
constexpr int kW = 390, kH = 844;

// The picture's edge pixels at the same 32 places, median per channel.
std::array<int, 3> DrawnEdgeColour(eng::Engine& e) {
    std::vector<uint8_t> rgba;
    std::string err;
    EXPECT_TRUE(eng::gl::RenderToPixels(e, kW, kH, rgba, &err)) << err;
    // A failed render only records a failure and carries on, so this check stops the sampler from
    // reading past a short buffer. A full picture is 390 * 844 * 4 = 1316640 bytes.
    if (rgba.size() < static_cast<size_t>(kW * kH * 4)) return {-1, -1, -1};
    std::array<std::vector<int>, 3> ch;
    auto at = [&](int x, int y) {
        const size_t i = (static_cast<size_t>(y) * kW + static_cast<size_t>(x)) * 4;
        for (size_t k = 0; k < 3; ++k) ch[k].push_back(rgba[i + k]);
    };
    for (int i = 0; i < 8; ++i) {
        // Samples sit at the middle of each eighth, which keeps them off the corners: for i = 0, f
        // is 0.0625 and gives y = 52 and x = 24; for i = 7 they are 791 and 365.
        const double f = (i + 0.5) / 8;
        at(0, static_cast<int>(f * kH));
        at(kW - 1, static_cast<int>(f * kH));
        at(static_cast<int>(f * kW), 0);
        at(static_cast<int>(f * kW), kH - 1);
    }
    std::array<int, 3> out{};
    for (size_t k = 0; k < 3; ++k) {
        // Four sides of eight samples give 32 values a channel, so index 16 is the upper of the
        // two middle ones. nth_element puts just that value in its place, without a full sort, and
        // each channel is handled alone.
        std::nth_element(ch[k].begin(), ch[k].begin() + 16, ch[k].end());
        out[k] = ch[k][16];
    }
    return out;
}

TEST(EdgeColour, MatchesWhatTheRendererDrawsAtTheEdges) {
    struct Case {
        int scene;
        int frames;  // 0: under the stage's fade-in
    };
    // Scene 1 is taken at three ages, since the colour has to follow the stage's fade and not just
    // its settled look.
    const Case cases[] = {{0, 120}, {1, 0}, {1, 20}, {1, 180}, {3, 180}, {5, 180}};
    for (const Case& c : cases) {
        SCOPED_TRACE("scene " + std::to_string(c.scene) + " after " + std::to_string(c.frames) + " frames");
        app::GameDriver game({.screenWidth = kW, .screenHeight = kH, .quiet = true, .scene = c.scene});
        std::vector<std::string> errors;
        ASSERT_TRUE(game.Boot(errors)) << ::testing::PrintToString(errors);
        game.Frames(c.frames);
        std::array<int, 3> worked{};
        ASSERT_TRUE(app::EdgeColour(game.engine(), worked));
        const std::array<int, 3> drawn = DrawnEdgeColour(game.engine());
        for (size_t k = 0; k < 3; ++k)
            EXPECT_NEAR(worked[k], drawn[k], 6) << "channel " << k << ": worked out "
                                                << ::testing::PrintToString(worked) << ", drawn "
                                                << ::testing::PrintToString(drawn);
    }
}

TEST(EdgeColour, NothingWithoutACamera) {
    eng::Engine e;
    std::array<int, 3> rgb{};
    EXPECT_FALSE(app::EdgeColour(e, rgb));
}

}  // namespace
