/*
 * Drives two tutorial components, TutorialManager and Test, through a small scene built in code
 * and checks which hints show after each player action. Stage builds the managers, canvas and
 * touch surface; Guide and Overlay add one component each and wire its hint objects. Tests act by
 * landing cables, calling bound operations, scripting touches or changing fields directly, then
 * advance the engine by fixed time steps. The components are observed through those frames, so a
 * check on a frame-driven change must come after Frame or Run, while checks straight after Call or
 * Raise test an immediate effect.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/input/input.h"
#include "engine/platform/store.h"
#include "engine/tween/tween.h"
#include "engine/ui/ui.h"
#include "game/cables/Cable.h"
#include "game/cables/ConnectionManager.h"
#include "game/frame/GameManager.h"
#include "game/input/InputManager.h"
#include "game/input/TouchSurface.h"
#include "game/tutorial/Test.h"
#include "game/tutorial/TutorialManager.h"

using namespace game;

namespace {

// A stage's managers and a canvas of hints, built in code.
class Stage {
public:
    // The settings store goes in before any component is added, so the managers are created with
    // it already in place.
    Stage() {
        e.Set<SettingsStore>(std::make_unique<MemoryStore>());
        gm = e.CreateObject("GameManager")->AddComponent<GameManager>();
        cm = e.CreateObject("ConnectionManager")->AddComponent<ConnectionManager>();
        input = e.CreateObject("InputManager")->AddComponent<InputManager>();
        e.CreateObject("EventSystem")->AddComponent<EventSystem>();
        canvas = e.CreateObject("Canvas")->transform();
        canvas->gameObject()->AddComponent<Canvas>();
        canvas->gameObject()->AddComponent<WorldRaycaster>();
        GameObject* surface = e.CreateObject("TouchSurface", canvas);
        surface->AddComponent<Image>()->color = {1, 1, 1, 0};
        surface->AddComponent<TouchSurface>();
    }

    RectTransform* Rect(const std::string& name, bool active = true) {
        GameObject* go = e.CreateObject(name, canvas);
        go->SetActive(active);
        return go->AddComponent<RectTransform>();
    }
    Text* Label(const std::string& name, bool active = true) {
        GameObject* go = e.CreateObject(name, canvas);
        go->SetActive(active);
        go->AddComponent<RectTransform>();
        return go->AddComponent<Text>();
    }
    Button* Btn(const std::string& name) {
        Button* b = e.CreateObject(name, canvas)->AddComponent<Button>();
        // Buttons start unusable, so a test decides when an upgrade becomes affordable by setting
        // this flag itself.
        b->interactable = false;
        return b;
    }

    // A cable lands: the connection state records one more.
    void Land() {
        // The name uses the count before the push, so the first cable is Cable0 and the second
        // Cable1.
        Cable* c = e.CreateObject("Cable" + std::to_string(cm->AllCables.size()))->AddComponent<Cable>();
        cm->AllCables.push_back(c);
    }
    // A press on a control whose binding calls this operation.
    static void Call(Component* c, const char* op) {
        // The operation is looked up by name on the component's registered type, so a renamed
        // operation fails here at run time, not at compile time. A failed ASSERT leaves only this
        // function; the calling test carries on.
        const TypeInfo* t = Registry::Get().Of(c);
        ASSERT_NE(t, nullptr);
        const BindableOp* o = t->FindOp(op);
        ASSERT_NE(o, nullptr) << op;
        o->call(c, nullptr);
    }
    // A finger presses the touch surface and lifts.
    void TouchStart() {
        // Press and lift fall in separate frames, so the engine sees the finger down for one whole
        // frame before it goes up. A touch therefore costs 0.04 s of game time.
        e.Get<Input>().scripted().Down(0, {540, 300});
        e.Frame(0.02f);
        e.Get<Input>().scripted().Up(0);
        e.Frame(0.02f);
    }
    void Run(float seconds, float dt = 0.02f) {
        // Adding 0.5 rounds to the nearest frame count, where a plain cast could lose a frame to
        // float error: 0.1 / 0.02 may come out just under 5 and must still give 5 frames.
        const int frames = static_cast<int>(seconds / dt + 0.5f);
        for (int i = 0; i < frames; ++i) e.Frame(dt);
    }

    Engine e;
    GameManager* gm;
    ConnectionManager* cm;
    InputManager* input;
    Transform* canvas;
};

// Asks for the state in the hierarchy, so an object that is itself active still counts as hidden
// under an inactive parent.
bool Shown(const Component* c) { return c->gameObject()->activeInHierarchy(); }

struct Guide : Stage {
    TutorialManager* tm;
    // Wires the fields the manager works on but runs no frame, so a test can still change
    // durations or positions before the manager's first update. The tap hand and its text start
    // inactive; the other hints start active, and it is up to the manager to hide the ones that
    // are not due.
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
    std::map<std::string, bool> Hints() const {
        // Hints made of a hand and a text count as shown only when both are. A false entry
        // therefore means at least one of the two is hidden, not necessarily both.
        return {{"line", Shown(tm->lineHand)},
                {"drawText", Shown(tm->drawLineText)},
                {"tap", Shown(tm->taptapHand) && Shown(tm->taptapText)},
                {"station", Shown(tm->stationUpgradeHand)},
                {"newHouse", Shown(tm->newHouseUpgHand)},
                {"second", Shown(tm->secondLineHand) && Shown(tm->secondLineText)}};
    }
};

// The player's road through the first stage, one step at a time, with what
// the guide shows after it.
TEST(TutorialManager, PhasesFollowLandingsAndUpgrades) {
    Guide g;
    g.tm->taptapDuration = 100;  // the tap hint outlives this walk
    struct Step {
        const char* moment;
        std::function<void()> act;
        std::map<std::string, bool> hints;
    };
    // Steps build on the state left by the earlier ones, so their order matters. For example, the
    // new house button has to be enabled a second time, because the manager switches it off while
    // the station hand shows. The lambdas hold g by reference and must not outlive it.
    const std::vector<Step> steps = {
        {"level start", [] {},
         {{"line", true}, {"drawText", true}, {"tap", false}, {"station", false}, {"newHouse", false}, {"second", false}}},
        {"first cable", [&] { g.Land(); },
         {{"line", false}, {"drawText", false}, {"tap", true}, {"station", false}, {"newHouse", false}, {"second", false}}},
        {"station upgrade affordable", [&] { g.tm->stationUpgBtn->interactable = true; },
         {{"line", false}, {"drawText", false}, {"tap", true}, {"station", true}, {"newHouse", false}, {"second", false}}},
        {"new house affordable too", [&] { g.tm->newHouseBtn->interactable = true; },
         {{"line", false}, {"drawText", false}, {"tap", true}, {"station", true}, {"newHouse", false}, {"second", false}}},
        {"station upgrade pressed", [&] { Stage::Call(g.tm, "StationHandControl"); },
         {{"line", false}, {"drawText", false}, {"tap", false}, {"station", false}, {"newHouse", false}, {"second", false}}},
        {"new house usable again", [&] { g.tm->newHouseBtn->interactable = true; },
         {{"line", false}, {"drawText", false}, {"tap", false}, {"station", false}, {"newHouse", true}, {"second", false}}},
        {"new house pressed", [&] { Stage::Call(g.tm, "NewHouseHandControl"); },
         {{"line", false}, {"drawText", false}, {"tap", false}, {"station", false}, {"newHouse", false}, {"second", true}}},
        {"second cable", [&] { g.Land(); },
         {{"line", false}, {"drawText", false}, {"tap", false}, {"station", false}, {"newHouse", false}, {"second", false}}},
        // Hidden only while exactly two cables have landed.
        {"third cable", [&] { g.Land(); },
         {{"line", false}, {"drawText", false}, {"tap", false}, {"station", false}, {"newHouse", false}, {"second", true}}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.moment);
        s.act();
        // Five frames of 0.02 s let the manager react to the action before the hints are compared.
        g.Run(0.1f);
        EXPECT_EQ(g.Hints(), s.hints);
        // Matched by the text of the step, so renaming that step without changing this string
        // would silently skip the check.
        if (std::string(s.moment) == "new house affordable too") {
            EXPECT_FALSE(g.tm->newHouseBtn->interactable) << "taken away while the station hand shows";
        }
    }
    EXPECT_TRUE(g.tm->newHouseBtn->interactable) << "left alone once the station hand is gone";
}

TEST(TutorialManager, TapHintShowsOnceForItsDuration) {
    Guide g;
    g.Run(0.5f);
    g.Land();
    // This frame already counts towards the 3 s. With the next 2.9 s the hint has run 2.92 s and
    // still shows; another 0.2 s makes 3.12 s and it is gone.
    g.e.Frame(0.02f);
    EXPECT_TRUE(g.Hints()["tap"]) << "in the first frame with a landed cable";
    g.Run(2.9f);
    EXPECT_TRUE(g.Hints()["tap"]);
    g.Run(0.2f);
    EXPECT_FALSE(g.Hints()["tap"]);
    // An exact -1 marks the countdown as finished; the field does not just keep falling with each
    // frame. taptapActive stays true as well, and the hint does not return while the one cable
    // remains.
    EXPECT_EQ(g.tm->taptapDuration, -1);
    g.Run(5);
    EXPECT_FALSE(g.Hints()["tap"]) << "never comes back";
    EXPECT_TRUE(g.tm->taptapActive);
}

TEST(TutorialManager, SecondCableFreezesTheTapCountdown) {
    Guide g;
    g.Land();
    // One second of the 3 is used up, leaving about 2. The 5 s after the second cable would be
    // more than enough to finish a running countdown, so a value still near 2 shows that it
    // stopped.
    g.Run(1);
    g.Land();
    g.Run(5);
    EXPECT_TRUE(g.Hints()["tap"]) << "the countdown runs only while one cable has landed";
    EXPECT_NEAR(g.tm->taptapDuration, 2, 0.05f);
    Stage::Call(g.tm, "StationHandControl");
    g.e.Frame(0.02f);
    EXPECT_FALSE(g.Hints()["tap"]);
}

TEST(TutorialManager, HintsAnimateAndOnlyOwnTweensDieOnStageChange) {
    Guide g;
    // Start step: the "from" values are in place at once, whatever the hints
    // were placed at; a very short first frame barely moves them on.
    g.tm->stationUpgradeHand->transform()->SetLocalScale(Vec3(3));
    // So short a frame starts the tweens with almost no progress. The line hand covers 400 units
    // in a second, so it moves about 0.04 here, inside the 0.1 tolerance.
    g.e.Frame(0.0001f);
    EXPECT_NEAR(g.tm->stationUpgradeHand->transform()->localScale().x, 0.5f, 1e-3f);
    EXPECT_NEAR(g.tm->secondLineHand->transform()->localPosition().x, -225, 0.1f);
    EXPECT_NEAR(g.tm->secondLineHand->transform()->localPosition().y, 160, 0.1f);
    EXPECT_NEAR(g.tm->lineHand->transform()->localPosition().x, -100, 0.1f);
    g.Run(0.5f);
    // Linear sweep from the start marker to the end marker, blinking.
    const Vec3 p = g.tm->lineHand->transform()->localPosition();
    // Half a second is half of the one-second sweep: x goes halfway from -100 to 300 and y halfway
    // from 0 to 200, so both are near 100.
    EXPECT_NEAR(p.x, 100, 2);
    EXPECT_NEAR(p.y, 100, 2);
    const float alpha = g.tm->lineHand->GetComponent<Image>()->color.a;
    EXPECT_LT(alpha, 1);
    EXPECT_GT(alpha, 0.25f);
    g.Run(1.0f);
    EXPECT_NEAR(g.tm->lineHand->transform()->localPosition().x, 100, 2) << "swings back: yoyo";
    EXPECT_GT(g.tm->drawLineText->transform()->localScale().x, 1);

    // A ten-second tween cannot end by itself before the check, so its absence after the event
    // means the manager killed it. No frame runs in between, so the kill has to happen inside
    // Raise.
    Tween::MoveLocal(g.tm->transform(), Vec3(5, 0, 0), 10);
    Tweens& tw = g.e.Get<Tweens>();
    g.gm->LevelAboutToChangeEvent.Raise();
    EXPECT_FALSE(tw.IsTweening(g.tm->transform()));
    EXPECT_TRUE(tw.IsTweening(g.tm->lineHand->transform()));
    EXPECT_TRUE(tw.IsTweening(g.tm->taptapText->transform()));
}

TEST(TutorialManager, StageWithoutConnectionStateShowsTheFirstHint) {
    Guide g;
    // The connection manager goes away before the first frame, so the tutorial's updates all run
    // without it. Land would use the destroyed manager, so it must not be called after this.
    g.cm->gameObject()->SetActive(false);
    Destroy(g.cm->gameObject());
    g.Run(0.5f);
    EXPECT_TRUE(g.Hints()["line"]);
    EXPECT_FALSE(g.Hints()["tap"]);
}

// ---------------------------------------------------------------- overlay

struct Overlay : Stage {
    Test* t;
    GameObject* panel;
    // The panel starts hidden and the unlock hand visible. The 2 s duration is what the timings in
    // the tests below are measured against.
    Overlay() {
        t = e.CreateObject("Overlay")->AddComponent<Test>();
        t->unlockHand = Rect("UnlockHand");
        panel = e.CreateObject("BlackPanel", canvas);
        panel->SetActive(false);
        t->blackPanel = panel;
        t->lineHand = Rect("LineHand");
        t->lineDrawText = Label("LineDrawText");
        t->taptap = Label("TapText", false);
        t->taptapHand = Rect("TapHand", false);
        t->duration = 2;
    }
};

TEST(TutorialOverlay, ControlsTouchAndFirstCableRunTheSequence) {
    Overlay o;
    o.e.Frame(0.02f);
    EXPECT_TRUE(o.t->tapControl);
    o.Run(0.1f);
    EXPECT_NE(o.t->unlockHand->transform()->localScale().x, 1) << "the unlock hand pulses";

    Stage::Call(o.t, "StartTutorial");
    EXPECT_TRUE(o.gm->isLevelActive);

    // Reset by hand, so that the next check proves SwitchBlackPanel sets the flag too and does not
    // merely see what StartTutorial left.
    o.gm->isLevelActive = false;
    Stage::Call(o.t, "SwitchBlackPanel");
    EXPECT_TRUE(o.gm->isLevelActive);
    EXPECT_FALSE(Shown(o.t->unlockHand));
    EXPECT_TRUE(o.panel->activeInHierarchy());

    Stage::Call(o.t, "ActivePanel");
    EXPECT_FALSE(o.t->tapControl);
    EXPECT_EQ(o.t->lineHand->transform()->localPosition(), Vec3(-232, -483, 0));
    o.Run(0.5f);
    EXPECT_FALSE(o.t->tapControl) << "held while the panel shows";
    EXPECT_GT(o.t->lineHand->transform()->localPosition().x, -232);

    // The panel has to be showing at this point: hiding it is what lets tapControl become true
    // again after ActivePanel cleared it.
    o.TouchStart();
    EXPECT_FALSE(o.panel->activeInHierarchy()) << "a touch hides the overlay";
    EXPECT_TRUE(o.t->routineControl);
    EXPECT_TRUE(o.t->tapControl);

    o.Land();
    // The countdown starts with this frame: 0.02 + 1.9 = 1.92 s is still short of the 2 s
    // duration, and the last 0.1 s takes it to 2.02 s, past the end.
    o.e.Frame(0.02f);
    EXPECT_TRUE(Shown(o.t->taptap));
    EXPECT_TRUE(Shown(o.t->taptapHand));
    o.Run(1.9f);
    EXPECT_TRUE(Shown(o.t->taptap));
    EXPECT_FALSE(o.t->activatedControl);
    o.Run(0.1f);
    EXPECT_TRUE(o.t->activatedControl);
    EXPECT_FALSE(o.t->routineControl);
    EXPECT_FALSE(Shown(o.t->taptap));
    EXPECT_FALSE(Shown(o.t->taptapHand));

    // Once done, the overlay stays hidden whatever turns it back on.
    o.panel->SetActive(true);
    o.t->unlockHand->gameObject()->SetActive(true);
    o.e.Frame(0.02f);
    EXPECT_FALSE(o.panel->activeInHierarchy());
    EXPECT_FALSE(Shown(o.t->unlockHand));
}

TEST(TutorialOverlay, TouchesOnlyEverHideThePanel) {
    Overlay o;
    o.e.Frame(0.02f);
    // The panel is already hidden here. A touch that toggled it would bring it up now, and again
    // on the last touch of this test.
    o.TouchStart();
    EXPECT_FALSE(o.panel->activeInHierarchy()) << "hidden stays hidden";
    o.panel->SetActive(true);
    o.TouchStart();
    EXPECT_FALSE(o.panel->activeInHierarchy());
    o.TouchStart();
    EXPECT_FALSE(o.panel->activeInHierarchy());
    EXPECT_TRUE(Shown(o.t->unlockHand)) << "touches leave the hands alone";
}

TEST(TutorialOverlay, TapHintsWaitForExactlyOneCable) {
    Overlay o;
    // Three seconds is longer than the 2 s duration, so a countdown that ran without a cable would
    // have finished and set activatedControl.
    o.Run(3);
    EXPECT_FALSE(Shown(o.t->taptap));
    EXPECT_FALSE(o.t->activatedControl);
    o.Land();
    // Both cables land with no frame between them, so the overlay goes straight from none to two
    // and never sees exactly one. A frame in between would start the tap hint.
    o.Land();
    o.Run(3);
    EXPECT_FALSE(Shown(o.t->taptap)) << "two cables: no tap hint and no countdown";
    EXPECT_FALSE(o.t->activatedControl);
}

}  // namespace
