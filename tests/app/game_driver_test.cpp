// The driver everything boots the game through: what it refuses to start,
// and that its gestures and frame budget do exactly what they say.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/game_driver.h"
#include "game/economy/ResourceController.h"

namespace {

TEST(GameDriver, ABootThatCannotStartSaysWhy) {
    struct Case {
        const char* what;
        app::GameOptions options;
    };
    const Case cases[] = {
        {"a build index past the build", {.scene = 99}},
        {"a scene file that is not there", {.sceneFile = "/nonexistent/stage.json"}},
        {"an assets folder without a build", {.assets = "/nonexistent"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The table is const, so each case is copied before quiet is set on it.
        app::GameOptions o = c.options;
        o.quiet = true;
        app::GameDriver game(o);
        std::vector<std::string> errors;
        EXPECT_FALSE(game.Boot(errors));
        EXPECT_FALSE(errors.empty()) << "refused without a reason";
    }
}

// A gesture with either end missing has to be refused as a whole. Station exists, as the first
// ScreenPoint shows, so the two Drag calls fail on the missing node alone, once as the start and
// once as the end.
TEST(GameDriver, GesturesOnWhatIsNotThereTouchNothing) {
    app::GameDriver game({.scene = 1});
    std::vector<std::string> errors;
    ASSERT_TRUE(game.Boot(errors)) << ::testing::PrintToString(errors);
    game.Frames(3);
    eng::Vec2 px;
    EXPECT_TRUE(game.ScreenPoint("Station", px));
    EXPECT_FALSE(game.ScreenPoint("NoSuchNode", px));
    EXPECT_FALSE(game.Drag("NoSuchNode", "Station"));
    EXPECT_FALSE(game.Drag("Station", "NoSuchNode"));
    EXPECT_FALSE(game.Press("HUD/NoSuchButton"));
    EXPECT_EQ(game.framesPlayed(), 3) << "a refused gesture played frames";
    // The frame count is compared before this extra frame. The frame then gives a queued touch the
    // chance to reach the input, where the next check would see it.
    game.Frame();
    EXPECT_TRUE(game.input().pointers().empty()) << "a refused gesture left a touch queued";
}

TEST(GameDriver, TheFrameLimitBoundsGesturesButNotSingleFrames) {
    app::GameDriver game({.scene = 1, .frameLimit = 5});
    std::vector<std::string> errors;
    ASSERT_TRUE(game.Boot(errors)) << ::testing::PrintToString(errors);
    // Ten frames are asked for and the limit cuts them to 5. Wait and Tap then find the budget
    // spent and add nothing, while Frame ignores the limit and makes it 6, a count the engine has
    // to share.
    game.Frames(10);
    EXPECT_EQ(game.framesPlayed(), 5);
    game.Wait(1);
    game.Tap({540, 960});
    EXPECT_EQ(game.framesPlayed(), 5);
    game.Frame();
    EXPECT_EQ(game.framesPlayed(), 6);
    EXPECT_EQ(game.engine().frameCount(), 6);
}

TEST(GameDriver, MoneyIsThePurseTheHudShows) {
    app::GameDriver game({.scene = 1});
    std::vector<std::string> errors;
    ASSERT_TRUE(game.Boot(errors)) << ::testing::PrintToString(errors);
    game.Frame();
    eng::GameObject* hud = game.engine().Find("HUD/Money");
    ASSERT_NE(hud, nullptr);
    auto* purse = hud->GetComponent<game::ResourceController>();
    ASSERT_NE(purse, nullptr);
    // ModifyResource takes a change, not a total, so the present amount is subtracted first: a
    // purse holding 34 would be passed 1200. The result is 1234 whatever the stage starts with.
    purse->ModifyResource(1234 - purse->GetResource());
    EXPECT_EQ(game.Money(), 1234);
}

}  // namespace
