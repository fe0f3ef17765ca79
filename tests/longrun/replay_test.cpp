#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/replay.h"
#include "app/runner.h"

namespace fs = std::filesystem;

namespace {

using Hashes = std::vector<std::pair<int64_t, uint64_t>>;

class ReplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("gridlight-replay-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // A fresh data folder per run: the store is part of the state.
    Hashes RunHashed(std::vector<std::string> args, const std::string& name) {
        const fs::path out = dir / (name + ".hashes");
        args.insert(args.end(), {"--headless", "--dt", "0.05", "--data", (dir / name).string(), "--hash-every-frame",
                                 out.string()});
        EXPECT_EQ(app::Run(args), 0) << name;
        Hashes h;
        EXPECT_TRUE(app::ReadFrameHashes(out.string(), h)) << name;
        return h;
    }
    fs::path dir;
};

// The autoplay player's touches, written as a trace and played back without
// the player, give the same state on every frame.
TEST_F(ReplayTest, RecordedAutoplayReplaysFrameForFrame) {
    const std::string trace = (dir / "play.jsonl").string();
    const Hashes recorded = RunHashed({"--autoplay", "--seconds", "30", "--record-trace", trace}, "record");
    ASSERT_EQ(recorded.size(), 600u);
    const Hashes replayed = RunHashed({"--seconds", "30", "--trace", trace}, "replay");
    EXPECT_EQ(app::FirstDivergingFrame(recorded, replayed), -1);

    // The hashes see the game: a trace missing one touch of the player's
    // parts ways with the recording, and not before that touch.
    std::ifstream in(trace);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    ASSERT_GT(lines.size(), 20u) << "the player hardly touched the game";
    size_t cut = lines.size() / 2;
    while (cut < lines.size() && lines[cut].find("\"down\"") == std::string::npos) ++cut;
    ASSERT_LT(cut, lines.size());
    const double cutTime = nlohmann::json::parse(lines[cut])["t"].get<double>();
    {
        std::ofstream out(dir / "doctored.jsonl");
        for (size_t i = 0; i < lines.size(); ++i)
            if (i != cut) out << lines[i] << "\n";
    }
    const Hashes doctored = RunHashed({"--seconds", "30", "--trace", (dir / "doctored.jsonl").string()}, "doctored");
    const int64_t diverged = app::FirstDivergingFrame(recorded, doctored);
    ASSERT_NE(diverged, -1);
    EXPECT_GE(static_cast<double>(diverged), cutTime / 0.05 - 1);
}

TEST(FrameHashesTest, FirstDivergingFrame) {
    const Hashes a{{1, 10}, {2, 20}, {3, 30}};
    struct Case {
        Hashes b;
        int64_t expected;
    } cases[] = {
        {{{1, 10}, {2, 20}, {3, 30}}, -1},
        {{{1, 10}, {2, 21}, {3, 30}}, 2},
        {{{1, 10}, {2, 20}}, 3},                      // one run stopped early
        {{{1, 10}, {2, 20}, {3, 30}, {4, 40}}, 4},
        {{}, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(app::FirstDivergingFrame(a, c.b), c.expected);
}

// Told to stop after a stage, the player leaves the game on that stage with
// its packets flowing, instead of moving on.
TEST(IdleOptionTest, PlayerStopsOnItsFirstCompletedStage) {
    const fs::path dir = fs::temp_directory_path() / ("gridlight-idleopt-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    ASSERT_EQ(app::Run({"--headless", "--autoplay", "--autoplay-stages", "1", "--seconds", "90", "--dt", "0.05",
                        "--data", (dir / "data").string(), "--dump", (dir / "dump.json").string()}),
              0);
    std::ifstream in(dir / "dump.json");
    const auto dump = nlohmann::json::parse(in);
    EXPECT_EQ(dump["scene"]["name"], "stage1");
    EXPECT_EQ(dump["store"]["n_cumulativeStages"], 1);
    EXPECT_GT(dump["store"].value("n_Money_count", 0), 0);
    fs::remove_all(dir);
}

}  // namespace
