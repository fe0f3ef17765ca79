// The shipped stages, loaded from assets/ as the game loads them and played
// through the real input path: scripted fingers on the touch surface, the
// HUD's buttons, the camera's projection.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/game_driver.h"
#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "engine/io/scene.h"
#include "engine/render/camera.h"
#include "engine/ui/ui.h"
#include "game/cables/CableController.h"
#include "game/cables/ConnectionManager.h"
#include "game/cables/LevelManager.h"
#include "game/economy/ResourceController.h"
#include "game/economy/UpgradeButton.h"
#include "game/houses/HouseController.h"
#include "game/houses/HouseUpgradeManager.h"

using namespace game;

namespace {

constexpr float kDt = 1.0f / 60.0f;
constexpr int kStages = 5;  // build indices 1..5 after the boot scene

// The build booted as the game boots it, no stage loaded yet.
app::GameOptions Unloaded() {
    app::GameOptions o;
    o.scene.reset();
    return o;
}

struct Game {
    app::GameDriver game{Unloaded()};
    Engine& e = game.engine();
    std::vector<std::string> errors;

    Game() {
        e.MakeCurrent();
        EXPECT_TRUE(game.Boot(errors)) << ::testing::PrintToString(errors);
    }
    bool Load(int index) { return game.LoadScene(index, errors); }
    void Step(int frames = 1) { game.Frames(frames); }
    void Wait(float seconds) { game.Wait(seconds); }

    GameObject* Need(const std::string& path) {
        GameObject* go = e.Find(path);
        if (!go) ADD_FAILURE() << "no object at " << path;
        return go;
    }
    template <class T>
    T* Need(const std::string& path) {
        GameObject* go = Need(path);
        T* c = go ? go->GetComponent<T>() : nullptr;
        if (go && !c) ADD_FAILURE() << path << " has no " << typeid(T).name();
        return c;
    }
    // Where a node shows once its house has risen (locked houses wait below
    // the ground).
    Vec2 Risen(const std::string& path) {
        GameObject* go = Need(path);
        if (!go) return Vec2(-1);
        Vec3 w = go->transform()->position();
        w.y = HouseController::kUnlockedHeight;
        return Vec2(Camera::main()->WorldToScreenPoint(w));
    }
    int Houses() {
        int n = 0;
        while (e.Find("House" + std::to_string(n + 1))) ++n;
        return n;
    }
    int Money() { return game.Money(); }
    size_t Landed() { return ConnectionManager::instance->AllCables.size(); }

    // A finger pressed on one node, dragged in small steps to another and
    // lifted, as a player would.
    void Drag(const std::string& from, const std::string& to) {
        EXPECT_TRUE(game.Drag(from, to)) << from << " or " << to << " is not on screen";
    }
    void Press(const std::string& uiPath) { EXPECT_TRUE(game.Press(uiPath)) << "no " << uiPath; }
    // Runs until `done` holds or `limit` seconds pass; the seconds it took.
    template <class F>
    float Until(F done, float limit) {
        float t = 0;
        while (!done() && t < limit) {
            Step();
            t += kDt;
        }
        return t;
    }
};

float DistToSegment(Vec2 p, Vec2 a, Vec2 b) {
    const Vec2 ab = b - a;
    const float t = std::clamp(glm::dot(p - a, ab) / glm::dot(ab, ab), 0.0f, 1.0f);
    return glm::length(p - (a + ab * t));
}

}  // namespace

// Every stage of the build passes the designer checks, loads, and lays out a
// chain the player can actually play: every node on screen between the money
// counter and the upgrade panel, the chain turning, no straight cable run
// crossing another house, the first house of the unlock order open and rising.
TEST(Stages, EveryStageLoadsWithAPlayableChain) {
    std::vector<std::string> errors;
    EXPECT_TRUE(io::CheckAll(GRIDLIGHT_ASSETS, errors)) << ::testing::PrintToString(errors);

    Game g;
    ASSERT_EQ(static_cast<int>(g.e.build.size()), kStages + 1);
    for (int stage = 1; stage <= kStages; ++stage) {
        SCOPED_TRACE("stage " + std::to_string(stage));
        ASSERT_TRUE(g.Load(stage)) << ::testing::PrintToString(g.errors);
        g.Wait(1.5f);
        const int houses = g.Houses();
        EXPECT_GE(houses, 3);
        EXPECT_LE(houses, 8);
        EXPECT_EQ(LevelManager::instance->maxConnectCount, houses);

        std::vector<std::string> chain = {"Station/Node"};
        for (int i = 1; i <= houses; ++i) chain.push_back("House" + std::to_string(i) + "/Node");
        std::vector<Vec2> px;
        std::vector<Vec2> ground;
        for (const std::string& p : chain) {
            px.push_back(g.Risen(p));
            const Vec3 w = g.Need(p)->transform()->position();
            ground.emplace_back(w.x, w.z);
            EXPECT_GT(px.back().x, 60) << p;
            EXPECT_LT(px.back().x, 1020) << p;
            EXPECT_GT(px.back().y, 560) << p << " under the upgrade panel";
            EXPECT_LT(px.back().y, 1480) << p << " under the station panel";
        }
        bool turns = false;
        for (size_t i = 0; i + 2 < ground.size(); ++i) {
            const Vec2 u = glm::normalize(ground[i + 1] - ground[i]), v = glm::normalize(ground[i + 2] - ground[i + 1]);
            if (std::abs(u.x * v.y - u.y * v.x) > 0.35f) turns = true;
        }
        EXPECT_TRUE(turns) << "the chain runs in one straight line";
        for (size_t i = 0; i + 1 < ground.size(); ++i)
            for (size_t k = 0; k < ground.size(); ++k) {
                if (k == i || k == i + 1) continue;
                EXPECT_GT(DistToSegment(ground[k], ground[i], ground[i + 1]), 1.6f)
                    << chain[k] << " stands on the cable from " << chain[i] << " to " << chain[i + 1];
            }

        const int first = HouseUpgradeManager::instance->houseIDIndex.at(0);
        auto* opened = g.Need<HouseController>("House" + std::to_string(first));
        ASSERT_NE(opened, nullptr);
        EXPECT_TRUE(opened->isHouseUnlock);
        EXPECT_NEAR(opened->transform()->position().y, HouseController::kUnlockedHeight, 1e-3f);
        for (int i = 1; i <= houses; ++i) {
            if (i == first) continue;
            EXPECT_FALSE(g.Need<HouseController>("House" + std::to_string(i))->isHouseUnlock) << i;
        }
        EXPECT_TRUE(g.Need<CableController>("Station/Node")->isCurrentDrawer);
    }
}

// A stage whose listener table is one row short of its button's levels is
// refused before anything loads, naming the table and the button.
TEST(Stages, ShortTableIsRefusedNamingTableAndButton) {
    struct Case {
        const char* what;
        const char* object;     // scene object holding the table
        const char* component;  // its component entry
        const char* table;
        const char* expect;
    };
    const Case cases[] = {
        {"house income", "House2", "HouseUpgradeController", "moneyUpgrade",
         "moneyUpgrade has 3 entries, IncomeButton needs 4"},
        {"station flows", "Station", "StationUpgradeController", "Flows", "Flows has 2 entries, StationButton needs 3"},
        {"unlock order", "Managers", "HouseUpgradeManager", "houseIDIndex",
         "houseIDIndex has 2 entries, UnlockHouseButton needs 3"},
    };
    nlohmann::json scene;
    std::ifstream(std::string(GRIDLIGHT_ASSETS) + "/scenes/stage1.json") >> scene;
    const auto dir = std::filesystem::temp_directory_path() / "gridlight_stages_test";
    std::filesystem::create_directories(dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        nlohmann::json bad = scene;
        bool cut = false;
        for (auto& o : bad["objects"])
            if (o["name"] == c.object)
                for (auto& comp : o["components"])
                    if (comp["type"] == c.component) {
                        comp[c.table].erase(comp[c.table].size() - 1);
                        cut = true;
                    }
        ASSERT_TRUE(cut);
        const std::string file = (dir / "short.json").string();
        std::ofstream(file) << bad.dump(1);

        Game g;
        ASSERT_TRUE(g.Load(1));
        GameObject* before = g.e.Find("Station");
        g.errors.clear();
        EXPECT_FALSE(g.e.LoadSceneFileNow(file, &g.errors));
        bool named = false;
        for (const std::string& line : g.errors)
            if (line.find(c.expect) != std::string::npos) named = true;
        EXPECT_TRUE(named) << ::testing::PrintToString(g.errors);
        EXPECT_EQ(g.e.Find("Station"), before) << "the running stage was touched";
    }
}

// The first move of the game through the real input path: a finger dragged
// from the station's node to the first house lands a cable, and the packets
// that then flow pay the house's money into the purse.
TEST(Stages, DragFromStationToFirstHouseLandsACableAndEarns) {
    Game g;
    ASSERT_TRUE(g.Load(1)) << ::testing::PrintToString(g.errors);
    g.Wait(1.0f);
    const int start = g.Money();
    g.Drag("Station/Node", "House1/Node");
    g.Wait(1.2f);
    ASSERT_EQ(g.Landed(), 1u);
    EXPECT_TRUE(g.Need<CableController>("Station/Node")->isConnected);
    EXPECT_TRUE(g.Need<CableController>("House1")->isCurrentDrawer);
    g.Wait(3.0f);
    const int after = g.Money();
    EXPECT_GT(after, start);
    g.Wait(3.0f);
    EXPECT_GT(g.Money(), after) << "packets stopped paying";
}

// The guide's hands point at the nodes and buttons they are about: the first
// line from the station to House1, the second (a fixed sweep) from House1 to
// House2.
TEST(Stages, FirstStageHandsPointAtItsNodes) {
    Game g;
    ASSERT_TRUE(g.Load(1)) << ::testing::PrintToString(g.errors);
    g.Step();
    const auto at = [&](const std::string& p) { return g.Risen(p); };
    const Vec2 centre(540, 960);
    const auto local = [&](const std::string& p) {
        const Vec3 l = g.Need(p)->transform()->localPosition();
        return centre + Vec2(l.x, l.y);
    };
    EXPECT_LT(glm::length(local("HUD/TutorialHints/LineStart") - at("Station/Node")), 40.0f);
    EXPECT_LT(glm::length(local("HUD/TutorialHints/LineEnd") - at("House1/Node")), 40.0f);
    // The second-line hand sweeps from (-225, 160) to (170, -10) off the centre.
    EXPECT_LT(glm::length(centre + Vec2(-225, 160) - at("House1/Node")), 60.0f);
    EXPECT_LT(glm::length(centre + Vec2(170, -10) - at("House2/Node")), 60.0f);
}

// Stage 1 played the way the guide asks: first line, station upgrade, new
// house, second line, new house, third line. It completes, needs the
// upgrades to do so, and the guide's order of moves without a single boost
// tap takes two to four minutes of game time (an attentive player who taps
// and buys income gets there in one to two).
TEST(Stages, FirstStagePlaysThroughWithItsUpgrades) {
    Game g;
    ASSERT_TRUE(g.Load(1)) << ::testing::PrintToString(g.errors);
    g.Wait(1.0f);
    auto* next = g.Need<Button>("HUD/Game/NextButton");
    auto* station = g.Need<Button>("HUD/Upgrades/StationButton");
    auto* unlock = g.Need<Button>("HUD/Upgrades/UnlockHouseButton");
    float played = 1.0f;
    g.Drag("Station/Node", "House1/Node");
    played += g.Until([&] { return g.Landed() == 1; }, 3);
    ASSERT_EQ(g.Landed(), 1u);

    played += g.Until([&] { return station->interactable; }, 300);
    ASSERT_TRUE(station->interactable) << "station upgrade never affordable";
    g.Press("HUD/Upgrades/StationButton");
    played += g.Until([&] { return unlock->interactable; }, 300);
    ASSERT_TRUE(unlock->interactable) << "second house never affordable";
    g.Press("HUD/Upgrades/UnlockHouseButton");
    g.Wait(1.0f);  // the house rises
    played += 1.0f;
    g.Drag("House1/Node", "House2/Node");
    played += g.Until([&] { return g.Landed() == 2; }, 3);
    ASSERT_EQ(g.Landed(), 2u);
    EXPECT_FALSE(next->interactable);

    played += g.Until([&] { return unlock->interactable; }, 300);
    ASSERT_TRUE(unlock->interactable) << "third house never affordable";
    g.Press("HUD/Upgrades/UnlockHouseButton");
    g.Wait(1.0f);
    played += 1.0f;
    g.Drag("House2/Node", "House3/Node");
    played += g.Until([&] { return g.Landed() == 3; }, 3);
    ASSERT_EQ(g.Landed(), 3u);
    EXPECT_TRUE(next->interactable);
    RecordProperty("stage1_seconds", std::to_string(played));
    EXPECT_GE(played, 90.0f) << "stage 1 is over before the upgrades matter";
    EXPECT_LE(played, 240.0f) << "stage 1 drags on";
}

// Every stage after the first (whose guide sets the order of the moves, see
// above) can be finished by a plain player that draws the next cable when it
// can, opens the next house when it can afford it and upgrades the station
// when the cable capacity runs out. It never taps for boosts nor buys income,
// so it takes several times as long as an attentive player: four to thirteen
// minutes, the taps and the income being what shortens a stage.
TEST(Stages, LaterStagesCompleteForAPlainPlayer) {
    for (int stage = 2; stage <= kStages; ++stage) {
        SCOPED_TRACE("stage " + std::to_string(stage));
        Game g;
        ASSERT_TRUE(g.Load(stage)) << ::testing::PrintToString(g.errors);
        const int houses = g.Houses();
        auto* next = g.Need<Button>("HUD/Game/NextButton");
        auto* station = g.Need<Button>("HUD/Upgrades/StationButton");
        auto* unlock = g.Need<Button>("HUD/Upgrades/UnlockHouseButton");
        float played = 0;
        while (!next->interactable && played < 1500) {
            const int k = static_cast<int>(g.Landed()) + 1;
            auto* house = g.Need<HouseController>("House" + std::to_string(k));
            const bool risen = house->isHouseUnlock &&
                               std::abs(house->transform()->position().y - HouseController::kUnlockedHeight) < 1e-3f;
            if (risen && ConnectionManager::instance->controlCable) {
                g.Drag(k == 1 ? "Station/Node" : "House" + std::to_string(k - 1) + "/Node", "House" + std::to_string(k) + "/Node");
                const size_t want = static_cast<size_t>(k);
                played += 22 * kDt + g.Until([&] { return g.Landed() == want; }, 3);
                ASSERT_EQ(g.Landed(), want) << "drag to House" << k << " did not land";
                continue;
            }
            if (!house->isHouseUnlock && unlock->interactable) {
                g.Press("HUD/Upgrades/UnlockHouseButton");
                played += 2 * kDt;
            } else if (!ConnectionManager::instance->controlCable && station->interactable) {
                g.Press("HUD/Upgrades/StationButton");
                played += 2 * kDt;
            }
            g.Wait(0.25f);
            played += 0.25f;
        }
        RecordProperty("stage" + std::to_string(stage) + "_seconds", std::to_string(played));
        EXPECT_TRUE(next->interactable) << "not complete after " << played << " s with " << g.Landed() << " of "
                                        << houses << " cables";
        EXPECT_GE(played, 240.0f) << "over before the upgrades matter";
        EXPECT_LE(played, 800.0f) << "drags on even without taps";
    }
}

// Every figure on the HUD moves with the game: the level tags with their
// buttons, the cable row with the landings and the station's level.
TEST(Stages, LevelTagsAndCableRowFollowTheGame) {
    Game g;
    ASSERT_TRUE(g.Load(2)) << ::testing::PrintToString(g.errors);
    g.Step(2);
    const auto text = [&](const std::string& p) { return g.Need<Text>(p)->text; };
    EXPECT_EQ(text("HUD/Upgrades/StationButton/Level"), "LV 1");
    EXPECT_EQ(text("HUD/StationPanel/CurrentCount"), "0");
    EXPECT_EQ(text("HUD/StationPanel/TotalCount"), "/ 2") << "count 1: a second cable may still be drawn";
    EXPECT_EQ(g.e.Find("HUD/StationPanel/CanvasHR"), nullptr) << "a figure nothing writes is not shown";

    g.Wait(1.0f);
    g.Drag("Station/Node", "House1/Node");
    g.Until([&] { return g.Landed() == 1; }, 3);
    g.Step();
    EXPECT_EQ(text("HUD/StationPanel/CurrentCount"), "1");

    g.Need<ResourceController>("HUD/Money")->SetResource(100000);
    g.Step();
    g.Press("HUD/Upgrades/StationButton");
    g.Step();
    EXPECT_EQ(text("HUD/Upgrades/StationButton/Level"), "LV 2");
    EXPECT_EQ(text("HUD/Upgrades/IncomeButton/Level"), "LV 1");
    EXPECT_EQ(text("HUD/StationPanel/TotalCount"), "/ 3");
    g.Press("HUD/Upgrades/StationButton");
    g.Step();
    EXPECT_EQ(text("HUD/Upgrades/StationButton/Level"), "LV 3");
    EXPECT_EQ(text("HUD/Upgrades/StationButton/Price"), "MAX");

}
