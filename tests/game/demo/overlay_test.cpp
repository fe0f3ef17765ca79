// The demo overlay guide (Test): its controls, touches and the first cable
// run its hands, panel and tap hints.
#include <gtest/gtest.h>

#include "game/demo/Test.h"
#include "tests/game/fixtures/hint_stage.h"

using namespace hinttest;

namespace {

// Builds the guide with every reference assigned by hand. The panel and both tap hints start
// hidden, while the unlock hand starts visible.
struct Overlay : Stage {
    Test* t;
    GameObject* panel;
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
        // Length of the tap hint countdown in seconds; the run times in the tests below are chosen
        // around it.
        t->duration = 2;
    }
};

TEST(TutorialOverlay, ControlsTouchAndFirstCableRunTheSequence) {
    Overlay o;
    // The first frame raises tapControl; nothing has been touched yet.
    o.e.Frame(0.02f);
    EXPECT_TRUE(o.t->tapControl);
    o.Run(0.1f);
    EXPECT_NE(o.t->unlockHand->transform()->localScale().x, 1) << "the unlock hand pulses";

    Stage::Call(o.t, "StartTutorial");
    EXPECT_TRUE(o.gm->isLevelActive);

    // Cleared so that the next check proves SwitchBlackPanel sets it again by itself.
    o.gm->isLevelActive = false;
    Stage::Call(o.t, "SwitchBlackPanel");
    EXPECT_TRUE(o.gm->isLevelActive);
    EXPECT_FALSE(IsShown(o.t->unlockHand));
    EXPECT_TRUE(o.panel->activeInHierarchy());

    Stage::Call(o.t, "ActivePanel");
    EXPECT_FALSE(o.t->tapControl);
    // ActivePanel puts the line hand at its starting point. Half a second later its x must have
    // grown, which shows that it is moving.
    EXPECT_EQ(o.t->lineHand->transform()->localPosition(), Vec3(-232, -483, 0));
    o.Run(0.5f);
    EXPECT_FALSE(o.t->tapControl) << "held while the panel shows";
    EXPECT_GT(o.t->lineHand->transform()->localPosition().x, -232);

    o.TouchStart();
    EXPECT_FALSE(o.panel->activeInHierarchy()) << "a touch hides the overlay";
    EXPECT_TRUE(o.t->routineControl);
    EXPECT_TRUE(o.t->tapControl);

    // One landed cable is the condition for the tap hints, and they appear on the next frame.
    o.Land();
    o.e.Frame(0.02f);
    EXPECT_TRUE(IsShown(o.t->taptap));
    EXPECT_TRUE(IsShown(o.t->taptapHand));
    // With the 0.02 frame above this makes 1.92 seconds, still short of the duration of 2. The
    // further 0.1 below passes it, and the hints go away.
    o.Run(1.9f);
    EXPECT_TRUE(IsShown(o.t->taptap));
    EXPECT_FALSE(o.t->activatedControl);
    o.Run(0.1f);
    EXPECT_TRUE(o.t->activatedControl);
    EXPECT_FALSE(o.t->routineControl);
    EXPECT_FALSE(IsShown(o.t->taptap));
    EXPECT_FALSE(IsShown(o.t->taptapHand));

    // Once done, the overlay stays hidden whatever turns it back on.
    o.panel->SetActive(true);
    // Both objects are switched on from outside, and one frame must be enough to hide them again.
    o.t->unlockHand->gameObject()->SetActive(true);
    o.e.Frame(0.02f);
    EXPECT_FALSE(o.panel->activeInHierarchy());
    EXPECT_FALSE(IsShown(o.t->unlockHand));
}

TEST(TutorialOverlay, TouchesOnlyEverHideThePanel) {
    Overlay o;
    o.e.Frame(0.02f);
    // A touch hides and does not toggle: with the panel already off, a toggle would show it here.
    o.TouchStart();
    EXPECT_FALSE(o.panel->activeInHierarchy()) << "hidden stays hidden";
    o.panel->SetActive(true);
    o.TouchStart();
    EXPECT_FALSE(o.panel->activeInHierarchy());
    o.TouchStart();
    EXPECT_FALSE(o.panel->activeInHierarchy());
    EXPECT_TRUE(IsShown(o.t->unlockHand)) << "touches leave the hands alone";
}

TEST(TutorialOverlay, TapHintsWaitForExactlyOneCable) {
    Overlay o;
    // Three seconds outlast the countdown of 2, so one wrongly started without a cable would have
    // finished by now.
    o.Run(3);
    EXPECT_FALSE(IsShown(o.t->taptap));
    EXPECT_FALSE(o.t->activatedControl);
    o.Land();
    // The second cable lands before the next Run, so that run begins with two cables and the
    // condition of exactly one no longer holds.
    o.Land();
    o.Run(3);
    EXPECT_FALSE(IsShown(o.t->taptap)) << "two cables: no tap hint and no countdown";
    EXPECT_FALSE(o.t->activatedControl);
}

}  // namespace
