#include "game/houses/HouseGhost.h"

#include "game/houses/HouseController.h"

namespace game {

ENG_COMPONENT(HouseGhost)

void HouseGhost::Awake() {
    house = GetComponent<HouseController>();
    Apply();
}

// Late, after the house and its identity have had their frame step, so the
// frame an unlock happens in is already drawn right. A locked house's ghost
// follows the placeholder, which upgrades switch; an unlocked one shows the
// display and no ghost until an edit locks the house again.
void HouseGhost::LateUpdate() {
    Apply();
    if (const HouseController* h = house.get(); h && h->isHouseUnlock) Sleep();
}

void HouseGhost::Apply() {
    const HouseController* h = house.get();
    if (!h) return;
    const bool locked = !h->isHouseUnlock;
    const GameObject* placeholder = h->baseHouse.get();
    const bool placeholderShown = placeholder && placeholder->activeSelf();
    if (GameObject* g = ghost.get(); g && g->activeSelf() != (locked && !placeholderShown))
        g->SetActive(locked && !placeholderShown);
    if (GameObject* d = display.get(); d && d->activeSelf() != !locked) d->SetActive(!locked);
}

}  // namespace game
