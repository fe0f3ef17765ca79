/*
 * Drives the guide's hints from touches, control calls and a check of the landed cables made each
 * frame. ActivePanel clears tapControl, and Update sets it again once the dark panel is hidden.
 * The tap hints have their own countdown, which ends by setting activatedControl for good.
 */
#include "game/demo/Test.h"

#include "game/cables/ConnectionManager.h"
#include "game/frame/GameManager.h"
#include "game/tutorial/TutorialHints.h"

namespace game {

using namespace hints;

void Test::Start() {
    tapControl = true;
    if (InputManager* im = InputManager::instance.get()) im->TouchStartEvent.Add(this, &Test::TutorialOnStart);
    PulseScale(unlockHand, 1.5f, 0.35f);
    PulseScale(taptap, 1.5f, 1.0f);
    PulseScale(taptapHand, 1.5f, 1.0f);
}

void Test::Update() {
    if (!tapControl && !Showing(blackPanel)) {
        routineControl = true;
        tapControl = true;
    }
    // Repeated every frame after the countdown, so a panel that SwitchBlackPanel shows later is
    // hidden again on the next Update.
    if (activatedControl) {
        Show(taptap, false);
        Show(taptapHand, false);
        Show(unlockHand, false);
        Show(blackPanel, false);
    }
    if (LandedCables() != 1) return;
    Show(taptap, true);
    Show(taptapHand, true);
    // Runs down only in frames with exactly one landed cable. Once it is spent, the hints shown
    // just above are hidden again within the same call.
    duration -= Time::deltaTime();
    if (duration <= 0) {
        routineControl = false;
        tapControl = true;
        Show(taptap, false);
        Show(taptapHand, false);
        Show(unlockHand, false);
        activatedControl = true;
    }
}

void Test::StartTutorial() {
    if (GameManager* gm = GameManager::instance.get()) gm->StartGame();
}

void Test::SwitchBlackPanel() {
    if (GameManager* gm = GameManager::instance.get()) gm->isLevelActive = true;
    Show(unlockHand, false);
    Show(blackPanel, true);
}

void Test::ActivePanel() {
    Sweep(lineHand, Vec3(-232, -483, 0), Vec3(194, -189, 0), 1.0f);
    PulseScale(lineDrawText, 1.25f, 1.0f);
    tapControl = false;
}

void Test::TutorialOnStart(InputManager::TouchData data) {
    (void)data;
    if (Showing(blackPanel)) Show(blackPanel, false);
}

ENG_COMPONENT(Test)
ENG_BINDABLE(Test, StartTutorial)
ENG_BINDABLE(Test, SwitchBlackPanel)
ENG_BINDABLE(Test, ActivePanel)

}  // namespace game
