#include "game/cables/LevelManager.h"

#include <algorithm>

#include "engine/platform/audio.h"

namespace game {

void LevelManager::Start() {
    colorDurations = maxColorDurations;
    if (Image* outline = buttonOutline.get()) outline->gameObject()->SetActive(false);
}

void LevelManager::ControlConnections() {
    Button* button = nextButton.get();
    if (static_cast<int32_t>(Connected.size()) == maxConnectCount) {
        // Checked again on every landing and binding: the fanfare is for the opening.
        if (button && !button->interactable) engine().Get<Audio>().Play("stage_won");
        if (button) button->interactable = true;
        if (Image* outline = buttonOutline.get()) outline->gameObject()->SetActive(true);
    } else if (button) {
        button->interactable = false;
    }
}

void LevelManager::Update() {
    Image* outline = buttonOutline.get();
    if (!outline || !outline->gameObject()->activeInHierarchy()) return;
    // Without colours there is nothing to glide toward; the outline keeps
    // the colour it has.
    if (outLineColor.empty()) return;
    if (index < 0 || index >= static_cast<int32_t>(outLineColor.size())) index = 0;

    const float dt = Time::deltaTime();
    colorDurations -= dt;
    const float t = std::clamp(dt * 10.0f, 0.0f, 1.0f);
    const Color target = outLineColor[static_cast<size_t>(index)];
    outline->color = outline->color + (target - outline->color) * t;
    if (colorDurations <= 0) {
        colorDurations = maxColorDurations;
        ++index;
    }
    if (index == static_cast<int32_t>(outLineColor.size())) index = 0;
}

ENG_COMPONENT(LevelManager)
ENG_BINDABLE(LevelManager, AllCablesConnect)

}  // namespace game
