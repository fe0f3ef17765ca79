#pragma once
// The shipped build, set up the way the headless runner sets it up, with the
// autoplay player touching through its own queue so that a test can stop it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/autoplay.h"
#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "engine/io/scene.h"
#include "engine/platform/sqlite_store.h"
#include "engine/platform/store.h"
#include "engine/render/material.h"
#include "engine/ui/ui.h"

namespace longrun {

class RealGame : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("gridlight-longrun-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        e.random().Seed(1);
        e.Set<eng::SettingsStore>(std::make_unique<eng::SqliteStore>((dir / "settings.db").string()));
        input = &e.Get<eng::Input>();
        input->SetScreenSize(1080, 1920);
        e.Get<eng::UiSystem>();
        std::vector<std::string> errors;
        const std::string assets = GRIDLIGHT_ASSETS;
        ASSERT_TRUE(e.Get<eng::Materials>().LoadFile(assets + "/materials.json", errors));
        ASSERT_TRUE(eng::io::LoadBuild(e, assets, errors)) << (errors.empty() ? "" : errors[0]);
        ASSERT_TRUE(e.LoadSceneNow(0, &errors)) << (errors.empty() ? "" : errors[0]);
        player = std::make_unique<app::AutoPlayer>(e, queue, 1);
        player->onAction = [this](const app::AutoplayAction& a) {
            if (a.kind == app::AutoplayAction::Kind::Next) ++nextPresses;
        };
    }
    void TearDown() override {
        player.reset();
        std::filesystem::remove_all(dir);
    }

    // One frame; the player's touches reach the game only while it plays.
    void Frame(float dt) {
        if (playing) {
            player->BeforeFrame();
            std::vector<eng::RawTouch> touches;
            queue.Poll(touches);
            // The press on "next" of the stage the player should stay on is
            // still queued here: dropping it keeps the stage.
            if (stopAfterStages > 0 && nextPresses >= stopAfterStages) {
                playing = false;
                touches.clear();
            }
            for (const eng::RawTouch& t : touches) {
                if (t.kind == eng::RawTouch::Kind::Down) input->scripted().Down(t.finger, t.position);
                else if (t.kind == eng::RawTouch::Kind::Move) input->scripted().Move(t.finger, t.position);
                else input->scripted().Up(t.finger, t.position);
            }
        }
        e.Frame(dt);
    }
    void Run(double seconds, float dt) {
        const auto n = static_cast<int64_t>(seconds / dt);
        for (int64_t i = 0; i < n; ++i) Frame(dt);
    }

    std::filesystem::path dir;
    eng::Engine e;
    eng::Input* input = nullptr;
    eng::ScriptedInput queue;
    std::unique_ptr<app::AutoPlayer> player;
    bool playing = true;
    int nextPresses = 0;
    int stopAfterStages = 0;
};

}  // namespace longrun
