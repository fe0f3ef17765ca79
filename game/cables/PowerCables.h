#pragma once
// Lays out the stage's spare cables: clones of one template made before the
// first frame.
#include <vector>

#include "game/common.h"
#include "game/frame/MonoSingleton.h"

namespace game {

class PowerCables : public MonoSingleton<PowerCables> {
public:
    std::vector<Ref<GameObject>> EnergyCables;
    Ref<GameObject> cableRoot;
    int32_t maxCableCount = 0;

    template <class V> void Fields(V& v) {
        v("EnergyCables", EnergyCables);
        v("cableRoot", cableRoot);
        v("maxCableCount", maxCableCount);
    }

    void Start() override;
};

}  // namespace game
