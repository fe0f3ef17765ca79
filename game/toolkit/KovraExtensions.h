#pragma once
// Small additions to lists, colliders, materials and renderers that the
// toolkit and the game share.
#include <functional>
#include <utility>

#include "engine/physics/collider.h"
#include "game/common.h"
#include "game/toolkit/KovraShaderType.h"

namespace eng {
class Material;
class Renderer;
}  // namespace eng

namespace game {

class KovraExtensions {
public:
    using FadeCallback = std::function<void(Renderer*)>;

    // Fisher-Yates from the front, on the engine's global generator: a list
    // of n >= 2 elements takes exactly n - 1 draws, shorter lists none.
    // Works on anything with size() and operator[].
    template <class List>
    static void Shuffle(List& list) {
        const int n = static_cast<int>(list.size());
        Random& rng = Engine::Current().random();
        for (int i = 0; i < n - 1; ++i) {
            const int j = rng.Range(i, n);
            using std::swap;
            swap(list[static_cast<size_t>(i)], list[static_cast<size_t>(j)]);
        }
    }

    // A uniformly drawn element, or the element type's empty value for an
    // empty list.
    template <class List>
    static auto GetRandom(const List& list) -> std::decay_t<decltype(list[0])> {
        using T = std::decay_t<decltype(list[0])>;
        if (list.size() == 0) return T{};
        const int i = Engine::Current().random().Range(0, static_cast<int>(list.size()));
        return list[static_cast<size_t>(i)];
    }

    // Draws like GetRandom, then removes the first element equal to the one
    // drawn (so of two equal elements the earlier one goes).
    template <class List>
    static auto PopRandom(List& list) -> std::decay_t<decltype(list[0])> {
        auto item = GetRandom(list);
        // An empty list drew nothing. A drawn element is always removed, even
        // one that equals the empty value, so a pop never leaves what it popped.
        if (list.size() == 0) return item;
        for (auto it = list.begin(); it != list.end(); ++it)
            if (*it == item) {
                list.erase(it);
                break;
            }
        return item;
    }

    // The component on the collider's rigid body's object (not the
    // collider's own); none and false without a rigid body.
    template <class T>
    static bool TryGetRigidbodyComponent(const Collider* collider, T*& component) {
        component = nullptr;
        Rigidbody* body = collider ? collider->attachedRigidbody() : nullptr;
        if (!body) return false;
        component = body->gameObject()->template GetComponent<T>();
        return component != nullptr;
    }

    // Changes only the shader: queue and values stay as they are.
    static void SetKovraShader(Material* material, KovraShaderType type);

    // Fades the renderer's own material instance from its current "_alpha"
    // to `to` over `duration` seconds on the transparent toon shader, back
    // to the opaque one when it ends at 1 or above. The fade runs on the
    // GameManager, so it outlives the renderer's object being switched off.
    static void Fade(Renderer* renderer, float to, float duration, FadeCallback callback = {});
    static void FadeOutAndDestroy(Renderer* renderer, float duration);

private:
    static Routine FadeRoutine(Ref<Renderer> renderer, float from, float to, float duration,
                               FadeCallback callback = {});
    static void AfterFadingOut(Renderer* renderer);
};

}  // namespace game
