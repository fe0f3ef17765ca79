#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/autoplay.h"
#include "app/report.h"
#include "app/runner.h"
#include "tests/game/fixtures/grid_scene.h"
#include "tests/support/files.h"

namespace fs = std::filesystem;

namespace {

using testsupport::Scratch;
using testsupport::ReadBytes;


// Enough of XML to tell a browser-openable file from a broken one: one root,
// every tag closed in order, attributes quoted, no bare '<' or '&' in text.
bool WellFormedXml(const std::string& s, std::string& why) {
    std::vector<std::string> open;
    size_t i = 0;
    bool rootSeen = false;
    auto entityOk = [&](size_t at) {
        const size_t semi = s.find(';', at);
        if (semi == std::string::npos || semi - at > 8) return false;
        const std::string name = s.substr(at + 1, semi - at - 1);
        return name == "amp" || name == "lt" || name == "gt" || name == "quot" || name == "apos" ||
               (!name.empty() && name[0] == '#');
    };
    while (i < s.size()) {
        if (s[i] == '&' && !entityOk(i)) return why = "bad entity at " + std::to_string(i), false;
        if (s[i] != '<') {
            if (open.empty() && !std::isspace(static_cast<unsigned char>(s[i])))
                return why = "text outside the root at " + std::to_string(i), false;
            ++i;
            continue;
        }
        const size_t end = s.find('>', i);
        if (end == std::string::npos) return why = "unclosed tag", false;
        std::string tag = s.substr(i + 1, end - i - 1);
        i = end + 1;
        if (tag.starts_with("?")) continue;  // declaration
        if (tag.starts_with("/")) {
            if (open.empty() || open.back() != tag.substr(1)) return why = "mismatched </" + tag.substr(1) + ">", false;
            open.pop_back();
            continue;
        }
        const bool selfClosing = tag.ends_with("/");
        if (selfClosing) tag.pop_back();
        const size_t nameEnd = tag.find_first_of(" \n\t");
        const std::string name = tag.substr(0, nameEnd);
        if (name.empty() || tag.find('<') != std::string::npos) return why = "bad tag " + tag, false;
        // Attributes: name="value" pairs, values without '<'.
        size_t a = nameEnd == std::string::npos ? tag.size() : nameEnd;
        while (a < tag.size()) {
            while (a < tag.size() && std::isspace(static_cast<unsigned char>(tag[a]))) ++a;
            if (a >= tag.size()) break;
            const size_t eq = tag.find('=', a);
            if (eq == std::string::npos || eq + 1 >= tag.size() || tag[eq + 1] != '"')
                return why = "unquoted attribute in <" + name + ">", false;
            const size_t close = tag.find('"', eq + 2);
            if (close == std::string::npos) return why = "open attribute in <" + name + ">", false;
            a = close + 1;
        }
        if (open.empty()) {
            if (rootSeen) return why = "second root <" + name + ">", false;
            rootSeen = true;
        }
        if (!selfClosing) open.push_back(name);
    }
    if (!open.empty()) return why = "<" + open.back() + "> never closed", false;
    return rootSeen || (why = "no root", false);
}

size_t CountOf(const std::string& s, const std::string& what) {
    size_t n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

// ---------------------------------------------------------------- on a scene built in code

class AutoplayGridTest : public gridtest::GridScene {
protected:
    void Play(app::AutoPlayer& player, float seconds) {
        for (int i = 0; i < static_cast<int>(seconds / gridtest::kDt); ++i) {
            player.BeforeFrame();
            e.Frame(gridtest::kDt);
        }
    }
};

// The player lands every cable through touches alone: a drag from the
// station, then from the house it reached, and the stage is complete.
TEST_F(AutoplayGridTest, LandsEachCableThroughRealTouchesAndCompletesTheStage) {
    BuildRow(2);
    level->maxConnectCount = 2;
    app::AutoPlayer player(e, fingers(), 5);
    std::vector<std::string> drags;
    player.onAction = [&](const app::AutoplayAction& a) {
        if (a.kind == app::AutoplayAction::Kind::Drag) drags.push_back(a.what);
    };
    Play(player, 8);

    EXPECT_TRUE(nodes[0].cable->isConnected);
    EXPECT_TRUE(nodes[1].cable->isConnected);
    EXPECT_TRUE(nodes[2].cable->isCurrentDrawer);
    EXPECT_EQ(level->Connected.size(), 2u);
    EXPECT_TRUE(nextButton->interactable);
    // Nearest open node first, and no wasted drags.
    ASSERT_EQ(drags.size(), 2u);
    EXPECT_EQ(drags[0], "Station -> House1");
    EXPECT_EQ(drags[1], "House1 -> House2");
    EXPECT_EQ(heavyPulses, 2);
}

// Booster taps wait for the station's cable; once it is in, taps send
// boosted packets at the booster's own pace.
TEST_F(AutoplayGridTest, TapsTheBoosterOnlyOnceTheStationCableHasLanded) {
    BuildRow(1);
    level->maxConnectCount = 1;
    app::AutoPlayer player(e, fingers(), 9);
    int tapsBeforeLanding = 0;
    player.onAction = [&](const app::AutoplayAction& a) {
        if (a.kind == app::AutoplayAction::Kind::Tap && !nodes[0].cable->isConnected) ++tapsBeforeLanding;
    };
    Play(player, 5);
    EXPECT_TRUE(nodes[0].cable->isConnected);
    EXPECT_EQ(tapsBeforeLanding, 0);
    // About four seconds of taps with a half-second cooldown.
    EXPECT_GE(player.taps(), 5);
    EXPECT_LE(player.taps(), 9);
    EXPECT_EQ(lightPulses, player.taps());  // every tap was a counted, sending tap
}

// A player set not to tap (the scale bench's, watching an idle stage) still
// lands its cable, and sends no boosted packet once it has nothing to touch.
TEST_F(AutoplayGridTest, LeavesTheBoosterAloneWhenToldTo) {
    BuildRow(1);
    level->maxConnectCount = 1;
    app::AutoPlayer::Settings quiet;
    quiet.tapBooster = false;
    app::AutoPlayer player(e, fingers(), 9, quiet);
    Play(player, 5);
    EXPECT_TRUE(nodes[0].cable->isConnected);
    EXPECT_EQ(player.taps(), 0);
    const int pulses = lightPulses;
    Play(player, 3);
    EXPECT_EQ(lightPulses, pulses);
}

// ---------------------------------------------------------------- the real build

namespace {
struct RunOutput {
    int rc = -1;
    std::string report, svg, events;
};

RunOutput RunBuild(const fs::path& dir, const std::string& tag, double seconds, int seed) {
    RunOutput out;
    const fs::path data = dir / ("data-" + tag);
    const fs::path report = dir / ("r-" + tag + ".json");
    const fs::path events = dir / ("e-" + tag + ".jsonl");
    out.rc = app::Run({"--headless", "--autoplay", "--seconds", std::to_string(seconds), "--seed",
                       std::to_string(seed), "--data", data.string(), "--events", events.string(), "--report",
                       report.string()});
    out.report = ReadBytes(report);
    out.svg = ReadBytes(dir / ("r-" + tag + ".svg"));
    out.events = ReadBytes(events);
    return out;
}
}  // namespace

// The whole build, played from the boot scene: every stage completes in
// build order, then play goes on among the later stages with the level
// number rising by one each time; the report and its chart say the same.
TEST(AutoplayBuildTest, PlaysEveryStageThenRandomStagesAndReportsThem) {
    const fs::path dir = Scratch("autoplay");
    const RunOutput run = RunBuild(dir, "a", 900, 3);
    ASSERT_EQ(run.rc, 0);

    std::vector<int> levels;
    std::istringstream lines(run.events);
    for (std::string line; std::getline(lines, line);) {
        const auto j = nlohmann::json::parse(line);
        if (j["name"] == "level_started") levels.push_back(j["level"].get<int>());
    }
    ASSERT_GE(levels.size(), 7u);
    for (size_t i = 0; i < levels.size(); ++i) EXPECT_EQ(levels[i], static_cast<int>(i) + 1);

    const auto r = nlohmann::json::parse(run.report);
    const auto& stages = r["stages"];
    // The run may end in a stage that has loaded but not yet been started.
    ASSERT_GE(stages.size(), levels.size());
    ASSERT_LE(stages.size(), levels.size() + 1);
    const int count = static_cast<int>(stages.size());
    for (int i = 0; i < count; ++i) {
        const auto& s = stages[static_cast<size_t>(i)];
        SCOPED_TRACE(s.dump().substr(0, 200));
        for (const char* key : {"buildIndex", "name", "level", "timeToComplete", "money", "packetsSent", "packets",
                                "taps", "purchases", "completed"})
            EXPECT_TRUE(s.contains(key)) << key;
        EXPECT_EQ(s["level"], i + 1);
        const int build = s["buildIndex"];
        if (i < 5) {
            EXPECT_EQ(build, i + 1);  // the build in order
        } else {
            EXPECT_GE(build, 3);      // then drawn from the third stage on
        }
        if (i + 1 == count) continue;  // the stage the run ended in
        EXPECT_TRUE(s["completed"]);
        EXPECT_GT(s["timeToComplete"].get<double>(), 0);
        EXPECT_GT(s["packetsSent"].get<int>(), 0);
        EXPECT_GT(s["taps"].get<int>(), 0);
        EXPECT_FALSE(s["purchases"].empty());
        double last = -1;
        for (const auto& sample : s["money"]) {
            EXPECT_GE(sample[0].get<double>(), last);
            last = sample[0];
        }
        for (const auto& p : s["purchases"]) {
            EXPECT_GT(p["price"].get<int>(), 0);
            EXPECT_GE(p["level"].get<int>(), 1);
        }
    }

    std::string why;
    EXPECT_TRUE(WellFormedXml(run.svg, why)) << why;
    EXPECT_EQ(CountOf(run.svg, "<polyline"), stages.size());
    EXPECT_NE(run.svg.find("seconds since the stage loaded"), std::string::npos);
    EXPECT_NE(run.svg.find("level 1: stage1 (scene 1)"), std::string::npos);
    fs::remove_all(dir);
}

TEST(AutoplayBuildTest, SameSeedPlaysTheSameGame) {
    const fs::path dir = Scratch("autoplay-seed");
    const RunOutput a = RunBuild(dir, "a", 60, 11);
    const RunOutput b = RunBuild(dir, "b", 60, 11);
    ASSERT_EQ(a.rc, 0);
    ASSERT_EQ(b.rc, 0);
    EXPECT_FALSE(a.report.empty());
    EXPECT_EQ(a.report, b.report);
    EXPECT_EQ(a.events, b.events);
    fs::remove_all(dir);
}

TEST(PacingReportTest, ChartSitsBesideTheReport) {
    const std::pair<std::string, std::string> cases[] = {
        {"r.json", "r.svg"},       {"out/r.json", "out/r.svg"}, {"out/r", "out/r.svg"},
        {"a.b/r", "a.b/r.svg"},    {".report", ".report.svg"},  {"r.svg", "r.svg.svg"},
    };
    for (const auto& [json, svg] : cases) EXPECT_EQ(app::PacingReport::SvgPathFor(json), svg) << json;
}

TEST(PacingReportTest, UnwritableReportIsRefusedBeforeTheRun) {
    EXPECT_EQ(app::Run({"--headless", "--autoplay", "--seconds", "1", "--report", "/nonexistent/dir/r.json"}), 2);
}
