#pragma once
// Tries a stack out: fills it with cubes and, while the game runs in the
// editor, keeps their number in step with elementCount.
#include "game/common.h"
#include "game/toolkit/StackController.h"

namespace game {

class StackPopulator : public Component {
public:
    int32_t elementCount = 0;

    template <class V> void Fields(V& v) {
        v("elementCount", elementCount);
        v("stack", stack, Shown);
    }

    void Start() override;
    void OnValidate() override;

private:
    Ref<StackController> stack;

    GameObject* CreateCube();
};

}  // namespace game
