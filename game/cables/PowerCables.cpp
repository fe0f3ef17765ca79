#include "game/cables/PowerCables.h"

namespace game {

void PowerCables::Start() {
    GameObject* root = cableRoot.get();
    if (!root) return;
    // The designers place the holder at the spot they want the clones, so its
    // local position is the world spot all clones share.
    const Vec3 spot = transform()->localPosition();
    for (int32_t i = 0; i < maxCableCount; ++i) {
        GameObject* clone = engine().Instantiate(root, spot, Quat(1, 0, 0, 0), transform());
        EnergyCables.push_back(clone);
    }
}

ENG_COMPONENT(PowerCables)

}  // namespace game
