#pragma once
// The shipped build, booted the way the headless runner boots it, with the
// autoplay player's hand on it so that a test can stop it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/autoplay_hand.h"
#include "app/game_driver.h"

namespace longrun {

class RealGame : public ::testing::Test {
protected:
    RealGame()
        : dir(FreshDir()), game({.storeFile = (dir / "settings.db").string()}), e(game.engine()), hand(game, 1) {}
    void SetUp() override {
        std::vector<std::string> errors;
        ASSERT_TRUE(game.Boot(errors)) << (errors.empty() ? "" : errors[0]);
    }
    ~RealGame() override { std::filesystem::remove_all(dir); }

    // One frame; the player's touches reach the game until it stops.
    void Frame(float dt) {
        hand.BeforeFrame();
        e.Frame(dt);
    }
    void Run(double seconds, float dt) {
        const auto n = static_cast<int64_t>(seconds / dt);
        for (int64_t i = 0; i < n; ++i) Frame(dt);
    }

    std::filesystem::path dir;
    app::GameDriver game;
    eng::Engine& e;
    app::AutoplayHand hand;

private:
    static std::filesystem::path FreshDir() {
        const auto d = std::filesystem::temp_directory_path() /
                       ("gridlight-longrun-" + std::to_string(::getpid()) + "-" +
                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(d);
        std::filesystem::create_directories(d);
        return d;
    }
};

}  // namespace longrun
