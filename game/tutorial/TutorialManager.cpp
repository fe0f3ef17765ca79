#include "game/tutorial/TutorialManager.h"

#include "game/cables/ConnectionManager.h"
#include "game/frame/GameManager.h"
#include "game/tutorial/TutorialHints.h"

namespace game {

using namespace hints;

void TutorialManager::Start() {
    if (GameManager* gm = GameManager::instance.get()) gm->LevelAboutToChangeEvent.Add(this, &TutorialManager::OnTweenKill);

    Show(secondLineHand, false);
    Show(secondLineText, false);
    Show(stationUpgradeHand, false);
    Show(newHouseUpgHand, false);

    if (RectTransform* hand = lineHand.get()) {
        if (Image* img = hand->GetComponent<Image>()) {
            // The blink tweens the image itself, so killing this component's
            // own tweens leaves it running.
            img->color.a = 1;
            Ref<Image> ref(img);
            Loop(Tween::Float(img, 1.0f, 0.25f, 1.0f, [ref](float a) {
                if (Image* i = ref.get()) i->color.a = a;
            }));
        }
        if (startPos && endPos)
            Sweep(hand, startPos->transform()->localPosition(), endPos->transform()->localPosition(), 1.0f)
                .SetEase(Ease::Linear);
    }
    PulseScale(drawLineText, 1.25f, 1.0f);
    PulseScale(secondLineText, 1.25f, 1.0f);
    PulseScale(taptapText, 1.5f, 1.0f);
    PulseScale(taptapHand, 1.5f, 1.0f);
    PulseScale(stationUpgradeHand, 0.5f, 1.25f, 0.75f);
    PulseScale(newHouseUpgHand, 0.5f, 1.25f, 0.75f);
    Sweep(secondLineHand, Vec3(-225, 160, 0), Vec3(170, -10, 0), 1.0f);
}

void TutorialManager::Update() {
    const size_t n = LandedCables();

    if (n == 1) {
        UITextHandControl(true);
        if (taptapActive && taptapDuration > 0) {
            taptapDuration -= Time::deltaTime();
            if (taptapDuration <= 0) {
                Show(taptapHand, false);
                Show(taptapText, false);
                taptapDuration = -1;
            }
        }
    }
    if (stationUpgBtn && stationUpgBtn->interactable && n == 1) Show(stationUpgradeHand, true);
    if (stationHandControl) {
        Show(stationUpgradeHand, false);
        Show(taptapHand, false);
        Show(taptapText, false);
    }
    if (newHouseBtn && newHouseBtn->interactable && stationHandControl) Show(newHouseUpgHand, true);
    if (newhouseHandControl) {
        Show(newHouseUpgHand, false);
        if (stationHandControl) {
            Show(secondLineHand, true);
            Show(secondLineText, true);
        }
    }
    // Once the second line is drawn the hint has nothing left to ask for;
    // hiding it only at exactly two cables let the third one bring "draw the
    // next line" back over the finished chain for good.
    if (n >= 2) {
        Show(secondLineHand, false);
        Show(secondLineText, false);
    }
    // The new-house button would otherwise compete with the station hand.
    if (Showing(stationUpgradeHand) && newHouseBtn) newHouseBtn->interactable = false;
}

void TutorialManager::UITextHandControl(bool state) {
    Show(lineHand, !state);
    Show(drawLineText, !state);
    if (taptapActive) return;
    Show(taptapHand, state);
    Show(taptapText, state);
    taptapActive = state;
}

void TutorialManager::OnTweenKill() { Tween::Kill(transform()); }

ENG_COMPONENT(TutorialManager)
ENG_BINDABLE(TutorialManager, StationHandControl)
ENG_BINDABLE(TutorialManager, NewHouseHandControl)

}  // namespace game
