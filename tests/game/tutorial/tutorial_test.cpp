/*
 * Checks which tutorial hint is visible at each point of play, on two levels. One fixture wires
 * the tutorial component to bare hint widgets and drives it directly, for the details of countdown
 * and tweens. The other boots the real first stage and plays it with drags, presses and purse
 * changes. Both reduce what is visible to a map from a short name to shown or hidden; the stage
 * walk compares that whole map, so a hint that lingers fails just as one that is absent. Its steps
 * are cumulative, each starting from the cables, levels and money the step before left behind.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/game_driver.h"
#include "engine/input/input.h"
#include "engine/io/scene.h"
#include "engine/platform/store.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/tween/tween.h"
#include "engine/ui/ui.h"
#include "game/cables/Cable.h"
#include "game/cables/ConnectionManager.h"
#include "game/economy/ResourceController.h"
#include "game/economy/UpgradeButton.h"
#include "game/frame/GameManager.h"
#include "game/input/InputManager.h"
#include "game/input/TouchSurface.h"
#include "game/tutorial/TutorialManager.h"
#include "tests/game/fixtures/hint_stage.h"

using namespace hinttest;

namespace {

// The markers and the tap time set here are the inputs to the numbers the tests expect: a sweep
// from (-100, 0) to (300, 200), and a countdown from 3. Change them and those expectations must
// change too.
struct Guide : Stage {
    TutorialManager* tm;
    Guide() {
        tm = e.CreateObject("Tutorial")->AddComponent<TutorialManager>();
        tm->lineHand = Rect("LineHand");
        tm->lineHand->gameObject()->AddComponent<Image>();
        tm->taptapHand = Rect("TapHand", false);
        tm->stationUpgradeHand = Rect("StationHand");
        tm->newHouseUpgHand = Rect("NewHouseHand");
        tm->taptapText = Label("TapText", false);
        tm->drawLineText = Label("DrawLineText");
        tm->stationUpgBtn = Btn("StationButton");
        tm->newHouseBtn = Btn("NewHouseButton");
        tm->secondLineText = Label("SecondLineText");
        tm->secondLineHand = Rect("SecondLineHand");
        tm->startPos = Rect("Start");
        tm->startPos->transform()->SetLocalPosition(Vec3(-100, 0, 0));
        tm->endPos = Rect("End");
        tm->endPos->transform()->SetLocalPosition(Vec3(300, 200, 0));
        tm->taptapDuration = 3;
    }
    // A hint made of a hand and a text reads true only when both are shown, so false can also mean
    // that one of the two is still visible.
    std::map<std::string, bool> Hints() const {
        return {{"line", IsShown(tm->lineHand)},
                {"drawText", IsShown(tm->drawLineText)},
                {"tap", IsShown(tm->taptapHand) && IsShown(tm->taptapText)},
                {"station", IsShown(tm->stationUpgradeHand)},
                {"newHouse", IsShown(tm->newHouseUpgHand)},
                {"second", IsShown(tm->secondLineHand) && IsShown(tm->secondLineText)}};
    }
};

// ------------------------------------------------------------ stage 1

// The shipped first stage, played through the real input path: fingers on
// the nodes' screen points, presses on the HUD's buttons, money through the
// purse the buttons read.
struct FirstStage {
    // Used only to count time in Until, as the length of one Step; it does not set the frame
    // length the driver runs at.
    static constexpr float kDt = 1.0f / 60.0f;
    app::GameDriver game{StageOne()};
    // Refers to the engine reached through game, so game has to stay declared above it: members
    // are initialised in declaration order.
    Engine& e = game.engine();
    std::vector<std::string> errors;
    TutorialManager* tm = nullptr;
    Button* stationBtn = nullptr;
    Button* newHouseBtn = nullptr;

    static app::GameOptions StageOne() {
        app::GameOptions o;
        o.scene = 1;
        return o;
    }
    FirstStage() {
        e.MakeCurrent();
        // EXPECT rather than ASSERT, because a fatal assertion returns from the function and
        // cannot be used in a constructor. The message is built only on failure, after Boot has
        // had the chance to fill errors.
        EXPECT_TRUE(game.Boot(errors)) << ::testing::PrintToString(errors);
        tm = Need<TutorialManager>("Tutorial");
        stationBtn = Need<Button>("HUD/Upgrades/StationButton");
        newHouseBtn = Need<Button>("HUD/Upgrades/UnlockHouseButton");
    }

    // A missing object and a missing component both record a non-fatal failure and give null, so
    // the test runs on. Money and Level use the result at once and therefore need their paths to
    // exist.
    template <class T>
    T* Need(const std::string& path) {
        GameObject* go = e.Find(path);
        T* c = go ? go->GetComponent<T>() : nullptr;
        if (!c) ADD_FAILURE() << "no " << typeid(T).name() << " at " << path;
        return c;
    }
    void Step(int frames = 1) { game.Frames(frames); }
    void Wait(float seconds) { game.Wait(seconds); }
    // Polls before each frame and once more at the end, so a condition met by the very last frame
    // still counts. A limit of 3 allows about 180 frames. The predicate is called repeatedly and
    // should have no side effects.
    template <class F>
    bool Until(F done, float limit) {
        for (float t = 0; !done() && t < limit; t += kDt) Step();
        return done();
    }
    size_t Landed() const { return ConnectionManager::instance->AllCables.size(); }
    ResourceController* Money() { return Need<ResourceController>("HUD/Money"); }
    int Level(const std::string& button) { return Need<UpgradeButton>(button)->upgradeLevel; }

    // Pressed on one node, slid to the other in small steps, lifted; then
    // the pull is given time to land.
    void Drag(const std::string& from, const std::string& to) {
        EXPECT_TRUE(game.Drag(from, to)) << from << " or " << to << " is not on screen";
    }
    // ASSERT leaves only this helper; the caller carries on and has to look for the fatal failure
    // itself.
    void Press(const std::string& uiPath) { ASSERT_TRUE(game.Press(uiPath)) << uiPath; }

    // Uses the state in the hierarchy, so a hint under an inactive parent counts as hidden.
    bool Shown(const std::string& hint) {
        GameObject* go = e.Find("HUD/TutorialHints/" + hint);
        if (!go) ADD_FAILURE() << "no hint " << hint;
        return go && go->activeInHierarchy();
    }
    // The two "Part" entries are true when exactly one half of a pair is visible. Without them a
    // hand left behind without its text would look the same as a fully hidden hint.
    std::map<std::string, bool> Hints() {
        return {{"line", Shown("LineHand")},
                {"drawText", Shown("DrawLineText")},
                {"tap", Shown("TapHand") && Shown("TapText")},
                {"tapPart", Shown("TapHand") != Shown("TapText")},
                {"station", Shown("StationHand")},
                {"newHouse", Shown("NewHouseHand")},
                {"second", Shown("SecondLineHand") && Shown("SecondLineText")},
                {"secondPart", Shown("SecondLineHand") != Shown("SecondLineText")}};
    }
};

// Holds the same keys as FirstStage::Hints, since map equality compares keys as well as values. A
// misspelled name here adds an entry instead of setting one, which makes the comparison fail.
std::map<std::string, bool> Only(std::initializer_list<const char*> on) {
    std::map<std::string, bool> m = {{"line", false},    {"drawText", false}, {"tap", false},    {"tapPart", false},
                                     {"station", false}, {"newHouse", false}, {"second", false}, {"secondPart", false}};
    for (const char* k : on) m[k] = true;
    return m;
}

// The player's road through the first stage, one step at a time, with what
// the guide shows after it. The money for each purchase is put in the purse
// just before it, so each step is the one thing that changed.
TEST(TutorialStage, PhasesFollowLandingsAndPurchases) {
    FirstStage g;
    ASSERT_NE(g.tm, nullptr);
    ASSERT_FLOAT_EQ(g.tm->taptapDuration, 3) << "the walk below relies on the stage's tap time";
    const int stationPrice = g.Need<UpgradeButton>("HUD/Upgrades/StationButton")->costs.at(0);
    const int housePrice = g.Need<UpgradeButton>("HUD/Upgrades/UnlockHouseButton")->costs.at(0);
    ASSERT_LT(stationPrice, housePrice) << "a purse between the two prices affords only the station";
    // Sets the purse to an absolute amount by applying the difference: with 70 in it and 200
    // wanted it adds 130. Income earned during earlier waits therefore cannot shift a step's
    // starting money.
    const auto purse = [&](int amount) { g.Money()->ModifyResource(amount - g.Money()->GetResource()); };

    struct Step {
        const char* moment;
        std::function<void()> act;
        std::map<std::string, bool> hints;
    };
    // The lambdas capture the fixture, the prices and purse by reference and run in list order;
    // moving or dropping a step changes the state that later ones rely on.
    const std::vector<Step> steps = {
        {"level start", [&] { g.Wait(1.0f); }, Only({"line", "drawText"})},
        {"first cable lands",
         [&] {
             g.Drag("Station/Node", "House1/Node");
             ASSERT_TRUE(g.Until([&] { return g.Landed() == 1; }, 3));
             // One more frame after the landing, so the hints read next do not depend on whether
             // the guide ran before or after the cable landed within that frame.
             g.Step();
         },
         Only({"tap"})},
        {"tap hint nearly over", [&] { g.Wait(2.7f); }, Only({"tap"})},
        {"tap hint over",
         [&] {
             // Together with the 2.7 seconds of the step before, this makes 3.1, just past the tap
             // time of 3.
             g.Wait(0.4f);
             // An exact value, not merely below zero: a countdown that simply ran past its end
             // would leave a small fraction instead.
             EXPECT_EQ(g.tm->taptapDuration, -1);
         },
         Only({})},
        {"station upgrade affordable",
         [&] {
             // Checked before the money goes in, which shows that the purse change is what brings
             // the station hand up.
             EXPECT_FALSE(g.stationBtn->interactable);
             // Halfway between the prices: at 100 and 300 this gives 200, enough for the station
             // and short of the house.
             purse(stationPrice + (housePrice - stationPrice) / 2);
             g.Step();
         },
         Only({"station"})},
        {"new house affordable too",
         [&] {
             // Covers both purchases, as no money is added before the house is bought two steps
             // later.
             purse(housePrice + stationPrice + 50);
             g.Step();
             EXPECT_FALSE(g.newHouseBtn->interactable) << "taken away while the station hand shows";
             g.Press("HUD/Upgrades/UnlockHouseButton");
             EXPECT_EQ(g.Level("HUD/Upgrades/UnlockHouseButton"), 0) << "a locked button sold the house";
         },
         Only({"station"})},
        {"station upgrade bought",
         [&] {
             g.Press("HUD/Upgrades/StationButton");
             EXPECT_EQ(g.Level("HUD/Upgrades/StationButton"), 1);
             EXPECT_TRUE(g.newHouseBtn->interactable) << "given back once the station hand is gone";
         },
         Only({"newHouse"})},
        {"new house bought",
         [&] {
             g.Press("HUD/Upgrades/UnlockHouseButton");
             EXPECT_EQ(g.Level("HUD/Upgrades/UnlockHouseButton"), 1);
         },
         Only({"second"})},
        {"second cable lands",
         [&] {
             g.Wait(1.0f);  // the house rises
             g.Drag("House1/Node", "House2/Node");
             ASSERT_TRUE(g.Until([&] { return g.Landed() == 2; }, 3));
             g.Step();
         },
         Only({})},
        {"third house bought",
         [&] {
             // Index 1 is the price of the next house, one level having been sold already.
             purse(g.Need<UpgradeButton>("HUD/Upgrades/UnlockHouseButton")->costs.at(1));
             g.Press("HUD/Upgrades/UnlockHouseButton");
             EXPECT_EQ(g.Level("HUD/Upgrades/UnlockHouseButton"), 2);
         },
         Only({})},
        // The stage is complete; nothing asks for a line that is drawn.
        {"third cable lands",
         [&] {
             g.Wait(1.0f);
             g.Drag("House2/Node", "House3/Node");
             ASSERT_TRUE(g.Until([&] { return g.Landed() == 3; }, 3));
             // A full second instead of one frame, so a hint that came up late would be seen as
             // well.
             g.Wait(1.0f);
         },
         Only({})},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.moment);
        s.act();
        // An ASSERT inside a step's lambda returns only from that lambda. Stopping here keeps the
        // later steps from running on a stage that never reached the state they need.
        if (::testing::Test::HasFatalFailure()) return;
        EXPECT_EQ(g.Hints(), s.hints);
    }
}

// While the station hand shows, the new-house button must not sell even in
// a frame where arriving income has just made it affordable again: income
// lands in the physics step, before the finger's lift is routed.
TEST(TutorialStage, NewHouseStaysLockedWhileIncomeArrives) {
    FirstStage g;
    g.Wait(1.0f);
    g.Drag("Station/Node", "House1/Node");
    ASSERT_TRUE(g.Until([&] { return g.Landed() == 1; }, 3));
    // Given while the tap hint's time has barely begun; the station hand is expected one frame
    // later without waiting for that countdown.
    g.Money()->ModifyResource(5000);
    g.Step();
    ASSERT_TRUE(g.Shown("StationHand"));
    // Read after the 5000 went in, so a higher figure at the end can only come from income.
    const int before = g.Money()->GetResource();
    // Lifts on every other frame for several seconds of packets arriving.
    for (int i = 0; i < 600 && g.Level("HUD/Upgrades/UnlockHouseButton") == 0; ++i)
        g.Press("HUD/Upgrades/UnlockHouseButton");
    EXPECT_GT(g.Money()->GetResource(), before) << "no income arrived while pressing";
    EXPECT_EQ(g.Level("HUD/Upgrades/UnlockHouseButton"), 0);
    EXPECT_FALSE(g.tm->newhouseHandControl);
    EXPECT_TRUE(g.Shown("StationHand"));
}

TEST(TutorialManager, SecondCableFreezesTheTapCountdown) {
    Guide g;
    g.Land();
    g.Run(1);
    g.Land();
    // Longer than the 2 seconds left on the countdown (3 less the 1 already run), so a countdown
    // still running would have hidden the hint by now.
    g.Run(5);
    EXPECT_TRUE(g.Hints()["tap"]) << "the countdown runs only while one cable has landed";
    EXPECT_NEAR(g.tm->taptapDuration, 2, 0.05f);
    // The frozen countdown cannot end the tap hint, so moving on to the station hand has to hide
    // it.
    Stage::Call(g.tm, "StationHandControl");
    g.e.Frame(0.02f);
    EXPECT_FALSE(g.Hints()["tap"]);
}

TEST(TutorialManager, HintsAnimateAndOnlyOwnTweensDieOnStageChange) {
    Guide g;
    // Start step: the "from" values are in place at once, whatever the hints
    // were placed at; a very short first frame barely moves them on.
    g.tm->stationUpgradeHand->transform()->SetLocalScale(Vec3(3));
    g.e.Frame(0.0001f);
    EXPECT_NEAR(g.tm->stationUpgradeHand->transform()->localScale().x, 0.5f, 1e-3f);
    EXPECT_NEAR(g.tm->secondLineHand->transform()->localPosition().x, -225, 0.1f);
    EXPECT_NEAR(g.tm->secondLineHand->transform()->localPosition().y, 160, 0.1f);
    EXPECT_NEAR(g.tm->lineHand->transform()->localPosition().x, -100, 0.1f);
    g.Run(0.5f);
    // Linear sweep from the start marker to the end marker, blinking.
    const Vec3 p = g.tm->lineHand->transform()->localPosition();
    // Half a second covers half the sweep: x goes from -100 by 200 of its 400, y from 0 by 100 of
    // its 200. One full sweep thus takes about a second.
    EXPECT_NEAR(p.x, 100, 2);
    EXPECT_NEAR(p.y, 100, 2);
    const float alpha = g.tm->lineHand->GetComponent<Image>()->color.a;
    EXPECT_LT(alpha, 1);
    EXPECT_GT(alpha, 0.25f);
    g.Run(1.0f);
    EXPECT_NEAR(g.tm->lineHand->transform()->localPosition().x, 100, 2) << "swings back: yoyo";
    EXPECT_GT(g.tm->drawLineText->transform()->localScale().x, 1);

    // Gives the guide's own transform a tween that the stage change can kill. Its 10 seconds are
    // far from over at the check, so it cannot have ended by itself.
    Tween::MoveLocal(g.tm->transform(), Vec3(5, 0, 0), 10);
    Tweens& tw = g.e.Get<Tweens>();
    g.gm->LevelAboutToChangeEvent.Raise();
    EXPECT_FALSE(tw.IsTweening(g.tm->transform()));
    EXPECT_TRUE(tw.IsTweening(g.tm->lineHand->transform()));
    EXPECT_TRUE(tw.IsTweening(g.tm->taptapText->transform()));
}

TEST(TutorialManager, StageWithoutConnectionStateShowsTheFirstHint) {
    Guide g;
    // Removed before this test runs a frame. With no connection state to read, the guide is
    // expected to behave as if no cable had landed.
    g.cm->gameObject()->SetActive(false);
    Destroy(g.cm->gameObject());
    g.Run(0.5f);
    EXPECT_TRUE(g.Hints()["line"]);
    EXPECT_FALSE(g.Hints()["tap"]);
}

}  // namespace
