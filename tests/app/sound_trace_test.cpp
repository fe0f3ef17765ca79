// What a player hears on stage 1, read from the real program's event log:
// the recorded play of the stage gives the cues in the order of its moments,
// and the HUD's sound switch silences all of it, at once and after a relaunch.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/runner.h"
#include "tests/support/files.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

struct Heard {
    double time;
    std::string name;
};

class SoundTrace : public ::testing::Test {
protected:
    fs::path dir = testsupport::Scratch("sound-trace");
    void TearDown() override { fs::remove_all(dir); }

    // Runs the program on the shared data folder; returns the cues heard.
    std::vector<Heard> Run(std::vector<std::string> args, json* dump = nullptr) {
        const std::string events = (dir / "events.jsonl").string(), dumpFile = (dir / "dump.json").string();
        args.insert(args.begin(), {"--headless", "--data", (dir / "data").string(), "--events", events, "--dump", dumpFile});
        EXPECT_EQ(app::Run(args), 0);
        std::vector<Heard> out;
        std::ifstream in(events);
        for (std::string line; std::getline(in, line);) {
            const json j = json::parse(line);
            if (j["kind"] == "sound") out.push_back({j["time"].get<double>(), j["name"].get<std::string>()});
        }
        if (dump) *dump = json::parse(testsupport::ReadBytes(dumpFile));
        return out;
    }
    std::vector<Heard> PlayStageOne(std::vector<std::string> extra = {}) {
        extra.insert(extra.end(), {"--trace", std::string(GRIDLIGHT_ASSETS) + "/traces/stage1.jsonl", "--seconds", "55"});
        return Run(extra);
    }
    void WriteTrace(const std::string& text) { testsupport::WriteBytes(dir / "trace.jsonl", text); }
};

std::vector<std::string> Moments(const std::vector<Heard>& heard) {
    std::vector<std::string> out;
    for (const Heard& h : heard)
        if (h.name != "pay" && h.name != "boost") out.push_back(h.name);
    return out;
}

TEST_F(SoundTrace, StageOneSoundsEachMomentInTurn) {
    const std::vector<Heard> heard = PlayStageOne();
    // The first house rises, the first cable is picked up and lands, three
    // purchases (the third opens a house, which rises), two more cables, and
    // the last landing opens the next stage.
    EXPECT_EQ(Moments(heard), (std::vector<std::string>{
                                  "house_rise", "cable_pick", "cable_land",
                                  "ui_press", "purchase", "ui_press", "purchase", "ui_press", "purchase", "house_rise",
                                  "cable_pick", "cable_land",
                                  "ui_press", "purchase", "house_rise", "cable_pick", "cable_land", "stage_won"}));

    double firstLanding = -1, lastPay = -1;
    int pays = 0, boosts = 0;
    for (const Heard& h : heard) {
        if (h.name == "cable_land" && firstLanding < 0) firstLanding = h.time;
        if (h.name == "pay" || h.name == "boost") {
            // Energy flows, and boosts count, only once the station's cable is in.
            EXPECT_GE(h.time, firstLanding) << h.name;
        }
        if (h.name == "pay") {
            if (lastPay >= 0) {
                EXPECT_GE(h.time - lastPay, 0.09 - 1e-6);
            }
            lastPay = h.time;
            ++pays;
        }
        boosts += h.name == "boost";
    }
    EXPECT_GT(pays, 50);
    EXPECT_GT(boosts, 50);
    // The won fanfare comes with the landing that reached the target.
    double lastLanding = -1, won = -2;
    for (const Heard& h : heard) {
        if (h.name == "cable_land") lastLanding = h.time;
        if (h.name == "stage_won") won = h.time;
    }
    EXPECT_DOUBLE_EQ(won, lastLanding);
}

TEST_F(SoundTrace, APressOnAButtonThePlayerCannotAffordKnocks) {
    WriteTrace(R"({"t": 0.5, "press": "HUD/Upgrades/StationButton"})" "\n");
    const std::vector<Heard> heard = Run({"--scene", "1", "--trace", (dir / "trace.jsonl").string(), "--seconds", "1"});
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back().name, "refused");
    EXPECT_EQ(Moments(heard), (std::vector<std::string>{"house_rise", "refused"}));
}

TEST_F(SoundTrace, TheSwitchMutesEverythingAtOnceAndAfterARelaunch) {
    // Muted before the first cable: the rest of the stage is silent.
    WriteTrace(R"({"t": 0.2, "press": "HUD/SoundSwitch"})" "\n");
    json dump;
    std::vector<Heard> heard = Run({"--scene", "1", "--trace", (dir / "trace.jsonl").string(), "--seconds", "1"}, &dump);
    // The last thing heard is the switch's own tick, as the finger lifts.
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back().name, "ui_press");
    EXPECT_LT(heard.back().time, 0.25);
    EXPECT_EQ(dump["store"]["gl_soundMuted"], 1);

    // Relaunched: the whole recorded stage plays without a sound.
    EXPECT_TRUE(PlayStageOne().empty());

    // Pressed again: the press itself is heard, and so is what follows.
    WriteTrace(R"({"t": 0.5, "press": "HUD/SoundSwitch"})" "\n" R"({"t": 1.0, "press": "HUD/Upgrades/StationButton"})" "\n");
    heard = Run({"--scene", "1", "--trace", (dir / "trace.jsonl").string(), "--seconds", "1.5"}, &dump);
    EXPECT_EQ(Moments(heard), (std::vector<std::string>{"ui_press", "refused"}));
    EXPECT_EQ(dump["store"]["gl_soundMuted"], 0);
}

TEST_F(SoundTrace, MuteOnTheCommandLineSilencesTheRunAndKeepsTheSavedChoice) {
    json dump;
    EXPECT_TRUE(Run({"--mute", "--scene", "1", "--seconds", "1"}, &dump).empty());
    EXPECT_FALSE(dump["store"].contains("gl_soundMuted"));
    bool shown = false;
    for (const json& o : dump["objects"])
        if (o["path"] == "HUD/SoundSwitch") {
            EXPECT_EQ(o["components"]["SoundSwitch"]["muted"], true);
            shown = true;
        }
    EXPECT_TRUE(shown);
    EXPECT_FALSE(Run({"--scene", "1", "--seconds", "1"}).empty());
}

}  // namespace
