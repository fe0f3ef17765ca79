#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/runner.h"
#include "engine/platform/sqlite_store.h"

namespace fs = std::filesystem;

// The game flow through the real program: boot, stage 1, start presses,
// restart and a completed stage, with the progress kept in a real store.
class FlowE2E : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("gridlight-flow-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    int Run(std::vector<std::string> args, const std::string& trace = "") {
        args.insert(args.begin(), {"--headless", "--data", (dir / "data").string(), "--events",
                                   (dir / "e.jsonl").string(), "--dump", (dir / "d.json").string()});
        if (!trace.empty()) {
            std::ofstream(dir / "t.jsonl") << trace;
            args.push_back("--trace");
            args.push_back((dir / "t.jsonl").string());
        }
        return app::Run(args);
    }
    std::vector<nlohmann::json> Events(const std::string& name) {
        std::vector<nlohmann::json> out;
        std::ifstream in(dir / "e.jsonl");
        for (std::string line; std::getline(in, line);) {
            auto j = nlohmann::json::parse(line);
            if (j["name"] == name) out.push_back(j);
        }
        return out;
    }
    nlohmann::json Dump() {
        std::ifstream in(dir / "d.json");
        return nlohmann::json::parse(in);
    }
    fs::path dir;
};

TEST_F(FlowE2E, FirstRunStartsLevelOnceAndRestartKeepsTheKeys) {
    ASSERT_EQ(Run({"--seconds", "3"}, "{\"t\": 1.0, \"press\": \"HUD/TouchSurface\"}\n"
                                      "{\"t\": 1.5, \"press\": \"HUD/TouchSurface\"}\n"),
              0);
    auto started = Events("level_started");
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0]["level"], 1);
    EXPECT_EQ(Events("gameplay_started").size(), 1u);
    const auto store = Dump()["store"];
    EXPECT_EQ(store["n_lastPlayedStage"], 1);
    EXPECT_EQ(store["n_cumulativeStages"], 1);
    EXPECT_EQ(store["n_Money_count"], 0);

    // Restart from the game panel: the stage loads again, no key changes.
    ASSERT_EQ(Run({"--seconds", "4"}, "{\"t\": 1.0, \"press\": \"HUD/Game/RestartButton\"}\n"), 0);
    EXPECT_EQ(Events("level_failed").size(), 1u);
    auto after = Dump();
    EXPECT_EQ(after["scene"]["index"], 1);
    EXPECT_EQ(after["store"]["n_lastPlayedStage"], 1);
    EXPECT_EQ(after["store"]["n_cumulativeStages"], 1);
}

TEST_F(FlowE2E, CompletedStageMovesOnAndARelaunchKeepsStageAndMoney) {
    // The autoplay player completes stage 1 through real input and continues.
    ASSERT_EQ(Run({"--seconds", "150", "--autoplay", "--dt", "0.05"}), 0);
    auto first = Dump();
    ASSERT_GE(first["store"]["n_cumulativeStages"].get<int>(), 2);
    EXPECT_EQ(Events("level_completed").size() + 1, first["store"]["n_cumulativeStages"].get<size_t>());
    const int stage = first["store"]["n_lastPlayedStage"];
    // The count on screen at the end, which may be newer than the last
    // throttled write: quitting must save it.
    int money = -1;
    for (auto& o : first["objects"])
        if (o["components"].contains("ResourceController") &&
            o["components"]["ResourceController"]["resourceType"] == "Money")
            money = o["components"]["ResourceController"]["resourceCount"];
    EXPECT_GT(money, 0);

    // A second run on the same store opens the stored stage with the money.
    ASSERT_EQ(Run({"--seconds", "1"}), 0);
    auto second = Dump();
    EXPECT_EQ(second["scene"]["index"], stage);
    EXPECT_EQ(second["store"]["n_Money_count"], money);
}

TEST_F(FlowE2E, ADevelopmentRunLeavesThePlayersProgressAlone) {
    {
        eng::SqliteStore player((dir / "data" / "settings.db").string());
        player.SetInt("n_Money_count", 562);
        player.SetInt("n_lastPlayedStage", 2);
        player.SetInt("n_cumulativeStages", 2);
    }
    // The development run plays with the editor's starting money and saves it, in its own store.
    ASSERT_EQ(Run({"--dev", "--seconds", "1"}), 0);
    EXPECT_NE(Dump()["store"]["n_Money_count"], 562);
    EXPECT_TRUE(fs::exists(dir / "data" / "dev" / "settings.db"));

    ASSERT_EQ(Run({"--seconds", "1"}), 0);
    auto after = Dump();
    EXPECT_EQ(after["scene"]["index"], 2);
    EXPECT_EQ(after["store"]["n_Money_count"], 562);
    EXPECT_EQ(after["store"]["n_cumulativeStages"], 2);
}
