/*
 * Holds the hint objects and the state that decides which of them are visible. Start hides the
 * later hints and sets the looping tweens going; Update then picks what to show each frame from
 * the landed cable count, the buttons' interactable state and the two flags.
 */
#pragma once
// The first-level guide: hands and pulsing texts that follow the landed
// cables, the upgrade buttons and two flags the buttons' bindings raise.
#include "engine/ui/ui.h"
#include "game/common.h"
#include "game/frame/MonoSingleton.h"

namespace game {

class TutorialManager : public MonoSingleton<TutorialManager> {
public:
    bool stationHandControl = false;
    // The second-line hints appear only when this and stationHandControl are both set, and fewer
    // than two cables have landed.
    bool newhouseHandControl = false;
    Ref<RectTransform> lineHand;
    Ref<RectTransform> taptapHand;
    Ref<RectTransform> stationUpgradeHand;
    Ref<RectTransform> newHouseUpgHand;
    Ref<Text> taptapText;
    Ref<Text> drawLineText;
    Ref<Button> stationUpgBtn;
    Ref<Button> newHouseBtn;
    Ref<Text> secondLineText;
    Ref<RectTransform> secondLineHand;
    // The local positions of startPos and endPos bound the lineHand sweep; without both there is
    // no sweep.
    Ref<RectTransform> startPos;
    Ref<RectTransform> endPos;
    // Seconds left for the tap hints, counted down only while exactly one cable is landed; set to
    // -1 once spent.
    float taptapDuration = 0;
    // Once set, UITextHandControl leaves the tap hints alone, so they stay hidden after their time
    // runs out.
    bool taptapActive = false;

    template <class V> void Fields(V& v) {
        v("stationHandControl", stationHandControl);
        v("newhouseHandControl", newhouseHandControl);
        v("lineHand", lineHand);
        v("taptapHand", taptapHand);
        v("stationUpgradeHand", stationUpgradeHand);
        v("newHouseUpgHand", newHouseUpgHand);
        v("taptapText", taptapText);
        v("drawLineText", drawLineText);
        v("stationUpgBtn", stationUpgBtn);
        v("newHouseBtn", newHouseBtn);
        v("secondLineText", secondLineText);
        v("secondLineHand", secondLineHand);
        v("startPos", startPos);
        v("endPos", endPos);
        v("taptapDuration", taptapDuration);
        v("taptapActive", taptapActive);
    }

    // Bound to the station-upgrade button.
    void StationHandControl() { stationHandControl = true; }
    // Bound to the new-house button.
    void NewHouseHandControl() { newhouseHandControl = true; }

protected:
    void Start() override;
    void Update() override;

private:
    void UITextHandControl(bool state);
    void OnTweenKill();
};

}  // namespace game
