#pragma once
// The overlay guide: a dark panel with a pulsing unlock hand, a line-drawing
// hand shown by the overlay's controls, and tap hints after the first cable.
#include "engine/ui/ui.h"
#include "game/common.h"
#include "game/input/InputManager.h"

namespace game {

class Test : public Component {
public:
    Ref<RectTransform> unlockHand;
    Ref<GameObject> blackPanel;
    Ref<RectTransform> lineHand;
    Ref<Text> lineDrawText;
    Ref<Text> taptap;
    Ref<RectTransform> taptapHand;
    bool routineControl = false;
    bool tapControl = false;
    float duration = 0;
    bool activatedControl = false;

    template <class V> void Fields(V& v) {
        v("unlockHand", unlockHand);
        v("blackPanel", blackPanel);
        v("lineHand", lineHand);
        v("lineDrawText", lineDrawText);
        v("taptap", taptap);
        v("taptapHand", taptapHand);
        v("routineControl", routineControl);
        v("tapControl", tapControl);
        v("duration", duration);
        v("activatedControl", activatedControl);
    }

    // The overlay's controls call these.
    void StartTutorial();
    void SwitchBlackPanel();
    void ActivePanel();

protected:
    void Start() override;
    void Update() override;

private:
    void TutorialOnStart(InputManager::TouchData data);
};

}  // namespace game
