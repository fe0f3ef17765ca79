#include "game/toolkit/StackPopulator.h"

#include <algorithm>

#include "engine/render/renderer.h"

namespace game {

GameObject* StackPopulator::CreateCube() {
    // A unit cube at the origin; the stack pulls it to its slot.
    GameObject* cube = engine().CreateObject("Cube");
    cube->AddComponent<MeshFilter>()->meshPath = "Primitives/Cube";
    cube->AddComponent<MeshRenderer>();
    return cube;
}

void StackPopulator::Start() {
    stack = GetComponent<StackController>();
    if (!stack) return;
    // Cubes beyond the stack's limit are still made; the stack refuses them
    // and they stay where they were created.
    for (int32_t i = 0; i < elementCount; ++i) stack->Push(CreateCube()->transform());
}

void StackPopulator::OnValidate() {
    StackController* s = stack.get();
    if (!s) return;
    elementCount = std::clamp(elementCount, 0, std::max(0, s->elementLimit));
    while (s->GetElementCount() > elementCount) {
        if (Transform* popped = s->Pop()) engine().Destroy(popped->gameObject());
    }
    while (s->GetElementCount() < elementCount) {
        GameObject* cube = CreateCube();
        if (!s->Push(cube->transform())) {
            engine().Destroy(cube);
            break;
        }
    }
}

ENG_COMPONENT(StackPopulator)

}  // namespace game
