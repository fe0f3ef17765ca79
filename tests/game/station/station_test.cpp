/*
 * Checks a stage's station by building a small scene in code, running frames and reading public
 * fields back. A stored level or a purchase event picks one row of the upgrade tables, and that
 * row reaches the station's figures, the visible model, the emitter's times and the cable flag.
 * The tests around it cover the panel that displays those figures, a window glow that depends on
 * time, and the deletion of a saved key when the stage changes. The expected numbers of the stage
 * tests come from the tables filled in StationStage, so a change to a table there must be carried
 * into the assertions.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "engine/platform/store.h"
#include "engine/render/material.h"
#include "engine/render/renderer.h"
#include "engine/ui/ui.h"
#include "game/cables/ConnectionManager.h"
#include "game/economy/UpgradeButton.h"
#include "game/economy/UpgradeManager.h"
#include "game/energy/EjectEnergy.h"
#include "game/frame/GameManager.h"
#include "game/station/SaveNameChanger.h"
#include "game/station/Station.h"
#include "game/station/StationUIController.h"
#include "game/station/StationUpgradeController.h"

using namespace game;

namespace {

// A stage with its flow, the station button, the cable bookkeeping and the
// station: three level models and an emitter on a child node.
struct StationStage {
    Engine e;
    GameManager* flow = nullptr;
    UpgradeButton* button = nullptr;
    ConnectionManager* cables = nullptr;
    Station* station = nullptr;
    StationUpgradeController* upgrade = nullptr;
    EjectEnergy* emitter = nullptr;
    std::vector<GameObject*> models;

    // The stored level goes into Prefs before any object exists, so the components can find it
    // when they wake. The default 0 writes nothing and gives a fresh stage; 2 leads to the third
    // row of the tables.
    void Build(int32_t storedLevel = 0) {
        if (storedLevel) Prefs::SetInt("n_StationUpgradelevel", storedLevel);
        e.BeginBuild();
        std::vector<GameObject*> roots;
        roots.push_back(e.CreateObject("GameManager"));
        flow = roots.back()->AddComponent<GameManager>();
        roots.push_back(e.CreateObject("Upgrades"));
        roots.back()->AddComponent<UpgradeManager>();
        GameObject* b = e.CreateObject("StationButton", roots.back()->transform());
        b->AddComponent<Button>();
        button = b->AddComponent<UpgradeButton>();
        button->upgradeType = UpgradeType::StationUpgrade;
        // Two prices serve three levels, because level 0 is where a fresh stage starts and is not
        // bought.
        button->costs = {100, 250};
        roots.push_back(e.CreateObject("Cables"));
        cables = roots.back()->AddComponent<ConnectionManager>();

        GameObject* go = e.CreateObject("Station");
        roots.push_back(go);
        GameObject* holder = e.CreateObject("Levels", go->transform());
        // models[i] is the i-th child of the holder, so an index into this list is also the level
        // index that the tests compare against.
        for (int i = 0; i < 3; ++i) models.push_back(e.CreateObject("L" + std::to_string(i), holder->transform()));
        emitter = e.CreateObject("Node", go->transform())->AddComponent<EjectEnergy>();
        station = go->AddComponent<Station>();
        station->levelHolder = holder->transform();
        upgrade = go->AddComponent<StationUpgradeController>();
        // Parallel tables with one entry per level. Row 1, for example, is production time 1.5,
        // flow time 0.8, power limit 20, total 200, money 6 and 2 cables, which is what the
        // purchase test expects.
        upgrade->upgradeIndex = {0, 1, 2};
        upgrade->Productions = {2, 1.5f, 1};
        upgrade->Flows = {1, 0.8f, 0.6f};
        upgrade->currentPowers = {10, 20, 30};
        upgrade->TotalPower = {100, 200, 300};
        upgrade->moneyHRs = {5, 6, 7};
        upgrade->cableCount = {1, 2, 3};
        e.EndBuild();
        // Waking comes last, after the references and tables above are filled in. Only the roots
        // are listed; the button, the level models and the emitter hang below them.
        e.AwakeObjects(roots);
    }

    std::vector<bool> ActiveModels() const {
        std::vector<bool> on;
        for (GameObject* m : models) on.push_back(m->activeSelf());
        return on;
    }

    // Stands in for a purchase without any money changing hands. The level is raised first because
    // the event carries the new level: the first call on a fresh stage raises it with 1.
    void Buy() {
        ++button->upgradeLevel;
        button->UpgradeLeveledUpEvent.Raise(button->upgradeLevel);
    }
};

}  // namespace

TEST(Station, ModelChangerShowsOneModelAndPreviewsTheNextTotal) {
    StationStage s;
    s.Build();
    s.e.Frame(0.02f);
    struct Case {
        int32_t index;
        Station::StationLevel level;
        int32_t preview;
    };
    // The preview is the total of the level after the shown one: index 0 gives entry 1, which is
    // 200, and index 1 gives entry 2, which is 300. The order goes up, down, up by two and then
    // repeats an index, so no case depends on climbing one level at a time.
    const Case cases[] = {{1, Station::StationLevel::StationL2, 300},
                          {0, Station::StationLevel::StationL1, 200},
                          {2, Station::StationLevel::StationL3, 300},  // entry 2 again at the last level
                          {2, Station::StationLevel::StationL3, 300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        s.station->ModelChanger(c.index);
        // Starting from all false and setting one entry makes the comparison fail both when the
        // wanted model is hidden and when an old one is still shown.
        std::vector<bool> expected(3, false);
        expected[static_cast<size_t>(c.index)] = true;
        EXPECT_EQ(s.ActiveModels(), expected);
        EXPECT_EQ(s.station->currentStation.get(), s.models[static_cast<size_t>(c.index)]);
        EXPECT_EQ(s.station->stationLevel, c.level);
        EXPECT_EQ(s.station->canvasHourlyPower, c.preview);
    }
    s.station->ModelChanger(3);  // no such model: the station stays as it is
    EXPECT_EQ(s.ActiveModels(), (std::vector<bool>{false, false, true}));
}

// No purchase and no stored level: a single frame is enough to bring row 0 of the tables to the
// station and the emitter.
TEST(Station, FreshStageShowsLevelZeroBeforeTheFirstFrameIsDrawn) {
    StationStage s;
    s.Build();
    s.e.Frame(0.02f);
    EXPECT_EQ(s.ActiveModels(), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(s.station->limitedElectricity, 10);
    EXPECT_EQ(s.station->hourlyElectricityProduction, 100);
    EXPECT_EQ(s.station->hourlyMoney, 5);
    EXPECT_EQ(s.station->currentCableCount, 1);
    EXPECT_FLOAT_EQ(s.emitter->EnergyProductionTime, 2);
    EXPECT_FLOAT_EQ(s.emitter->EnergyFlowTime, 1);
    // The flag is on here although no cable has been connected.
    EXPECT_TRUE(s.cables->controlCable);
}

TEST(Station, PurchaseAppliesItsRowOverWhatPacketsAndLandingsChanged) {
    StationStage s;
    s.Build();
    s.e.Frame(0.02f);
    // The figures move away from row 0 first: 100 + 57 = 157, halved to 78, and money 5 + 40 = 45.
    // The purchase must replace them with 200 and 6; adding the row on top would give 278 and 51.
    s.station->AddProductPower(57);
    s.station->AddMoneyHR(40);
    s.station->HalveProductPower();
    s.Buy();
    EXPECT_EQ(s.ActiveModels(), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(s.station->stationLevel, Station::StationLevel::StationL2);
    EXPECT_EQ(s.station->limitedElectricity, 20);
    EXPECT_EQ(s.station->hourlyElectricityProduction, 200);
    EXPECT_EQ(s.station->hourlyMoney, 6);
    EXPECT_EQ(s.station->currentCableCount, 2);
    EXPECT_EQ(s.upgrade->currentUpgradeIndex, 1);
    EXPECT_FLOAT_EQ(s.emitter->EnergyProductionTime, 1.5f);
    EXPECT_FLOAT_EQ(s.emitter->EnergyFlowTime, 0.8f);
    s.e.Frame(0.02f);  // and the emitter keeps following it
    EXPECT_FLOAT_EQ(s.emitter->EnergyProductionTime, 1.5f);
}

TEST(Station, PurchaseReevaluatesTheCableAllowance) {
    struct Case {
        const char* what;
        size_t connected;
        bool before, after;
    };
    // After one purchase the allowance is 2. Two cables fit, three do not, and with none connected
    // the flag keeps its earlier value, here false.
    const Case cases[] = {
        {"two cables, allowance 1 -> 2", 2, false, true},
        {"three cables stay over allowance 2", 3, false, false},
        {"no cable: the flag is left as it was", 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs its own stage, because a second purchase on the same one would move on
        // to the row with allowance 3.
        StationStage s;
        s.Build();
        s.e.Frame(0.02f);
        // Only the number of entries matters to this check, so the list is resized rather than
        // filled with real connections.
        s.cables->AllCables.resize(c.connected);
        // Written after the first frame, so that start-up cannot replace the starting value the
        // case asks for.
        s.cables->controlCable = c.before;
        s.Buy();
        EXPECT_EQ(s.cables->controlCable, c.after);
    }
}

// No purchase event is raised here, so the third row can only come from the level stored in Prefs.
TEST(Station, RelaunchRestoresTheStoredLevel) {
    StationStage s;
    s.Build(2);
    s.e.Frame(0.02f);
    EXPECT_EQ(s.ActiveModels(), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(s.station->hourlyElectricityProduction, 300);
    EXPECT_EQ(s.station->currentCableCount, 3);
    EXPECT_FLOAT_EQ(s.emitter->EnergyFlowTime, 0.6f);
}

TEST(StationFigures, HourlyFiguresStopAtTheIntegerLimits) {
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    struct Case {
        int32_t start, add, expected;
    };
    // kMax - 5 + 10 would pass the limit by 5 and must stop at kMax instead of wrapping to a
    // negative number. kMax + kMin is the opposite check: the sum -1 is in range, so nothing may
    // be clamped.
    const Case cases[] = {
        {kMax - 5, 10, kMax}, {kMax, kMax, kMax}, {kMin + 5, -10, kMin}, {100, -30, 70}, {kMax, kMin, -1},
    };
    // A station on its own is enough for the arithmetic; there are no tables, cables or frames to
    // change the figures between the calls.
    Engine e;
    Station* s = e.CreateObject("Station")->AddComponent<Station>();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + " + " + std::to_string(c.add));
        // Both figures get the same start, so one table covers both adding methods.
        s->hourlyElectricityProduction = c.start;
        s->hourlyMoney = c.start;
        s->AddProductPower(c.add);
        s->AddMoneyHR(c.add);
        EXPECT_EQ(s->hourlyElectricityProduction, c.expected);
        EXPECT_EQ(s->hourlyMoney, c.expected);
    }
    // -7 / 2 is -3 in integer division, while an arithmetic right shift would give -4. An odd
    // negative number is needed to tell the two apart.
    s->hourlyElectricityProduction = -7;
    s->HalveProductPower();
    EXPECT_EQ(s->hourlyElectricityProduction, -3) << "halving rounds toward zero";
}

TEST(Station, PanelShowsPlainDigitsAndDimsTheCableCounter) {
    StationStage s;
    s.Build();
    GameObject* hud = s.e.CreateObject("StationPanel");
    auto* panel = hud->AddComponent<StationUIController>();
    auto label = [&](const char* n) { return s.e.CreateObject(n, hud->transform())->AddComponent<Text>(); };
    Text* power = label("Power");
    Text* limited = label("Limited");
    Text* money = label("Money");
    Text* total = label("Total");
    Text* current = label("Current");
    Image* picture = s.e.CreateObject("Cables", hud->transform())->AddComponent<Image>();
    panel->powerHRText = power;
    panel->limitedText = limited;
    panel->moneyHRText = money;
    panel->TotalCountText = total;
    panel->CurrentCountText = current;
    panel->cablesMG = picture;
    // This frame lets the station put its level 0 figures in place, so the values written below
    // are the ones the next frame displays.
    s.e.Frame(0.02f);
    s.station->hourlyElectricityProduction = 1234567;
    s.station->limitedElectricity = -42;
    s.station->hourlyMoney = std::numeric_limits<int32_t>::max();
    s.cables->controlCable = false;
    s.e.Frame(0.02f);
    // The digits carry no grouping or shortening, even for seven figures or the largest int32_t.
    EXPECT_EQ(power->text, "1234567");
    EXPECT_EQ(limited->text, "-42");
    EXPECT_EQ(money->text, "2147483647");
    // Text and Image are both read as Graphic, so one loop can check that the picture and the two
    // counters dim together to a quarter alpha.
    for (const Graphic* g : std::initializer_list<const Graphic*>{picture, total, current})
        EXPECT_EQ(g->color, Color(1, 1, 1, 0.25f));
    s.cables->controlCable = true;
    s.e.Frame(0.02f);
    for (const Graphic* g : std::initializer_list<const Graphic*>{picture, total, current})
        EXPECT_EQ(g->color, Color(1, 1, 1, 1));

    panel->StationButtonImages = {"station_1", "station_2"};
    Image* face = s.e.CreateObject("Face", hud->transform())->AddComponent<Image>();
    panel->stationButtonImage = face;
    panel->StationButtonUISwap(1);
    EXPECT_EQ(face->sprite, "station_2");
    // The index counts from zero, so 1 chose the second name. 2 is past the end of the list and
    // must leave the picture as it was.
    panel->StationButtonUISwap(2);
    EXPECT_EQ(face->sprite, "station_2");
}

TEST(StationWindows, GlowClimbsAndFallsOverSevenSeconds) {
    // The glow rises with time up to 3.5 and then falls as 7 - t, so 5 s gives 2. The cycle
    // repeats every 7 s: 10.5 s is 3.5 s into the second one.
    const std::pair<float, float> points[] = {{0, 0}, {1, 1}, {3.5f, 3.5f}, {5, 2}, {7, 0}, {10.5f, 3.5f}};
    for (auto [t, c] : points) EXPECT_NEAR(StationWindowsController::GlowAt(t), c, 1e-5f) << t;

    // Written into the windows' own material, never the shared one.
    Engine e;
    Material shared;
    GameObject* go = e.CreateObject("Windows");
    // The renderer gets its material before the controller is added, because the controller's own
    // copy is checked straight afterwards, with no frame in between.
    go->AddComponent<MeshRenderer>()->SetSharedMaterial(&shared);
    auto* windows = go->AddComponent<StationWindowsController>();
    windows->boostColor = Color(0.2f, 0.4f, 1, 1);
    ASSERT_NE(windows->mat.get(), nullptr);
    ASSERT_NE(windows->mat.get(), &shared);
    // The frame lengths add up. At 3.5 s the boost colour is multiplied by 3.5, alpha included:
    // 0.2 becomes 0.7 and 0.4 becomes 1.4. The second frame reaches 7 s, where the glow is back at
    // 0.
    const std::pair<float, Color> frames[] = {{3.5f, Color(0.7f, 1.4f, 3.5f, 3.5f)}, {3.5f, Color(0, 0, 0, 0)}};
    for (auto [dt, expected] : frames) {
        e.Frame(dt);
        const Color got = windows->mat->GetColor("_EmissionColor");
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], expected[i], 1e-4f) << e.time();
    }
    EXPECT_EQ(shared.GetColor("_EmissionColor"), Color(0, 0, 0, 0));
}

TEST(SaveNameChanger, DeletesItsKeyWhenTheStageIsAboutToChange) {
    Engine e;
    Prefs::SetInt("n_stageCoins", 9);
    Prefs::SetInt("n_Money_count", 300);
    e.BeginBuild();
    GameObject* root = e.CreateObject("Flow");
    auto* flow = root->AddComponent<GameManager>();
    auto* keep = e.CreateObject("Reset", root->transform())->AddComponent<SaveNameChanger>();
    keep->currentSaveName = "n_stageCoins";
    auto* absent = e.CreateObject("Reset2", root->transform())->AddComponent<SaveNameChanger>();
    // A key that was never stored: the deletion must pass over it without creating it.
    absent->currentSaveName = "n_neverStored";
    e.EndBuild();
    e.AwakeObjects({root});
    e.Frame(0.02f);
    EXPECT_TRUE(Prefs::HasKey("n_stageCoins"));
    // The key has to be gone when Raise returns, as no frame runs before the checks. The unrelated
    // money key must survive.
    flow->LevelAboutToChangeEvent.Raise();
    EXPECT_FALSE(Prefs::HasKey("n_stageCoins"));
    EXPECT_FALSE(Prefs::HasKey("n_neverStored"));
    EXPECT_EQ(Prefs::GetInt("n_Money_count"), 300);
}
