// The first stage's guide as a player meets it: the recorded play of stage 1
// from a fresh store, run through the real program, and the guide's hands
// and texts read back from the state dumps, next to the landings and
// purchases those same dumps show.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/runner.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr double kDumpEvery = 0.1;

// What one dump says about the stage and the guide.
struct Moment {
    double time = 0;
    size_t landed = 0;
    int stationLevel = 0, houseLevel = 0;
    bool stationUsable = false, houseUsable = false;
    std::map<std::string, bool> shown;  // hint object name -> active
};

// One object of a dump line, cut out by its path and parsed alone: a dump
// holds the whole stage, and parsing all of it 600 times is most of the run
// under the sanitizers. The runner writes dumps compact, so an object opens
// with {"path":"..." exactly.
std::optional<json> ObjectAt(const std::string& line, const std::string& path) {
    const size_t start = line.find("{\"path\":" + json(path).dump() + ",");
    if (start == std::string::npos) return std::nullopt;
    int depth = 0;
    bool inString = false;
    for (size_t i = start; i < line.size(); ++i) {
        const char c = line[i];
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{') {
            ++depth;
        } else if (c == '}' && --depth == 0) {
            return json::parse(line.substr(start, i + 1 - start));
        }
    }
    return std::nullopt;
}

const char* const kHints[] = {"LineHand",     "DrawLineText",   "TapHand",        "TapText",
                              "StationHand",  "NewHouseHand",   "SecondLineHand", "SecondLineText"};

class TutorialTrace : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("gridlight-tutorial-trace-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "data");
    }
    void TearDown() override { fs::remove_all(dir); }

    // Every dump taken on stage 1, in order.
    std::vector<Moment> Play(double seconds) {
        const std::string dumps = (dir / "dumps.jsonl").string();
        const int rc = app::Run({"--headless", "--data", (dir / "data").string(), "--trace",
                                 std::string(GRIDLIGHT_ASSETS) + "/traces/stage1.jsonl", "--seconds",
                                 std::to_string(seconds), "--dump", dumps, "--dump-every", std::to_string(kDumpEvery)});
        EXPECT_EQ(rc, 0);
        std::vector<Moment> out;
        std::ifstream in(dumps);
        for (std::string line; std::getline(in, line);) {
            const size_t head = line.find(",\"objects\":");
            const json d = json::parse(line.substr(0, head) + "}");
            if (d["scene"]["name"] != "stage1") continue;
            Moment m;
            m.time = d["time"];
            const auto managers = ObjectAt(line, "Managers");
            const auto station = ObjectAt(line, "HUD/Upgrades/StationButton");
            const auto house = ObjectAt(line, "HUD/Upgrades/UnlockHouseButton");
            if (!managers || !station || !house) {
                ADD_FAILURE() << "the dump at " << m.time << " lacks the connection state or the upgrade buttons";
                return {};
            }
            m.landed = managers->at("components").at("ConnectionManager").at("AllCables").size();
            m.stationLevel = station->at("components").at("UpgradeButton").at("upgradeLevel");
            m.houseLevel = house->at("components").at("UpgradeButton").at("upgradeLevel");
            m.stationUsable = station->at("components").at("Button").at("interactable");
            m.houseUsable = house->at("components").at("Button").at("interactable");
            for (const char* h : kHints) {
                const auto hint = ObjectAt(line, std::string("HUD/TutorialHints/") + h);
                if (!hint) {
                    ADD_FAILURE() << "no hint " << h << " in the dump at " << m.time;
                    return {};
                }
                m.shown[h] = hint->at("active");
            }
            out.push_back(std::move(m));
        }
        return out;
    }
    fs::path dir;
};

// The time of the first dump where `pred` holds, or -1.
template <class F>
double FirstWhen(const std::vector<Moment>& ms, F pred) {
    for (const Moment& m : ms)
        if (pred(m)) return m.time;
    return -1;
}

// Each dump's hints against what the guide's table asks for, given what the
// player has done by then: the table is worked out from the landings and the
// purchases in the dumps, never from the guide's own flags.
TEST_F(TutorialTrace, HintsFollowTheRecordedPlayOfStageOne) {
    const std::vector<Moment> ms = Play(60);
    ASSERT_FALSE(ms.empty()) << "the trace never reached stage 1";

    const double firstCable = FirstWhen(ms, [](const Moment& m) { return m.landed >= 1; });
    const double stationBought = FirstWhen(ms, [](const Moment& m) { return m.stationLevel >= 1; });
    const double houseBought = FirstWhen(ms, [](const Moment& m) { return m.houseLevel >= 1; });
    const double secondCable = FirstWhen(ms, [](const Moment& m) { return m.landed >= 2; });
    const double thirdCable = FirstWhen(ms, [](const Moment& m) { return m.landed >= 3; });
    // The recording walks the whole table, in its order, with time between.
    ASSERT_GT(firstCable, ms.front().time);
    ASSERT_GT(stationBought, firstCable + 3) << "the tap hint's time runs out before the station upgrade";
    ASSERT_GE(houseBought, stationBought);
    ASSERT_GT(secondCable, houseBought);
    ASSERT_GT(thirdCable, secondCable);
    ASSERT_LT(thirdCable + 3, ms.back().time);

    bool stationOffered = false;  // the station button was usable while one cable was in
    bool houseOffered = false;    // the new-house button was usable after the station upgrade
    double stationOfferedAt = -1, houseOfferedAt = -1;
    std::map<std::string, std::vector<double>> changes, wrong;
    std::vector<double> unlockedUnderStationHand;
    const Moment* prev = nullptr;
    for (const Moment& m : ms) {
        const bool stationDone = m.stationLevel >= 1, houseDone = m.houseLevel >= 1;
        if (m.stationUsable && m.landed == 1 && !stationOffered) {
            stationOffered = true;
            stationOfferedAt = m.time;
        }
        if (m.houseUsable && stationDone && !houseOffered) {
            houseOffered = true;
            houseOfferedAt = m.time;
        }
        // The tap hint's three seconds are counted in frames from the landing,
        // so the dump straddling the end may show it either way.
        const double sinceCable = m.time - firstCable;
        const bool tapEnding = m.landed == 1 && std::abs(sinceCable - 3) <= kDumpEvery;

        const std::map<std::string, bool> want = {
            {"LineHand", m.landed == 0},
            {"DrawLineText", m.landed == 0},
            {"TapHand", m.landed == 1 && !stationDone && sinceCable < 3},
            {"TapText", m.landed == 1 && !stationDone && sinceCable < 3},
            {"StationHand", stationOffered && !stationDone},
            {"NewHouseHand", houseOffered && !houseDone},
            {"SecondLineHand", stationDone && houseDone && m.landed < 2},
            {"SecondLineText", stationDone && houseDone && m.landed < 2},
        };
        for (const auto& [hint, on] : want) {
            if (tapEnding && (hint == "TapHand" || hint == "TapText")) continue;
            if (m.shown.at(hint) != on) wrong[hint].push_back(m.time);
        }
        if (m.shown.at("StationHand") && m.houseUsable) unlockedUnderStationHand.push_back(m.time);
        if (prev)
            for (const char* h : kHints)
                if (prev->shown.at(h) != m.shown.at(h)) changes[h].push_back(m.time);
        prev = &m;
    }

    // Each hint comes and goes once, at the moment its row of the table says.
    for (const auto& [hint, times] : wrong)
        ADD_FAILURE() << hint << " is shown or hidden against the table in " << times.size()
                      << " dumps, first at t=" << times.front();
    if (!unlockedUnderStationHand.empty())
        ADD_FAILURE() << "the new-house button is usable under the station hand at t="
                      << unlockedUnderStationHand.front();

    // A hint switches in the frame its cause shows or the one after, which a
    // dump may catch a period late.
    const auto at = [](const std::vector<double>& when, size_t i, double t, const char* what) {
        ASSERT_GT(when.size(), i) << what;
        EXPECT_GE(when[i], t - 1e-6) << what;
        EXPECT_LE(when[i], t + 2 * kDumpEvery) << what;
    };
    ASSERT_EQ(changes["LineHand"].size(), 1u);
    at(changes["LineHand"], 0, firstCable, "LineHand 0");
    ASSERT_EQ(changes["TapHand"].size(), 2u);
    at(changes["TapHand"], 0, firstCable, "TapHand 0");
    at(changes["TapHand"], 1, firstCable + 3, "TapHand 1");
    ASSERT_EQ(changes["StationHand"].size(), 2u);
    at(changes["StationHand"], 0, stationOfferedAt, "StationHand 0");
    at(changes["StationHand"], 1, stationBought, "StationHand 1");
    ASSERT_EQ(changes["NewHouseHand"].size(), 2u);
    at(changes["NewHouseHand"], 0, houseOfferedAt, "NewHouseHand 0");
    at(changes["NewHouseHand"], 1, houseBought, "NewHouseHand 1");
    ASSERT_EQ(changes["SecondLineText"].size(), 2u) << "the second-line hint came back after its cable";
    at(changes["SecondLineText"], 0, houseBought, "SecondLineText 0");
    at(changes["SecondLineText"], 1, secondCable, "SecondLineText 1");
}

}  // namespace
