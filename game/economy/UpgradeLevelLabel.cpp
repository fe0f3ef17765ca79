/*
 * Polls the button each frame and rewrites the label only on a level change.
 */
#include "game/economy/UpgradeLevelLabel.h"

#include "game/economy/UpgradeButton.h"

namespace game {

ENG_COMPONENT(UpgradeLevelLabel)

void UpgradeLevelLabel::Update() {
    const UpgradeButton* b = button.get();
    Text* t = label.get();
    if (!b || !t) return;
    const int32_t level = b->GetUpgradeLevel();
    // Starting at -1 lets level 0 through, giving "LV 1".
    if (level == shownLevel) return;
    shownLevel = level;
    t->text = prefix + std::to_string(level + 1);
}

}  // namespace game
