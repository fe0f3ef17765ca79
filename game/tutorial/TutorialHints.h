#pragma once
// Small shared pieces of the two guides: showing and hiding hints, and the
// endless back-and-forth tweens that make them pulse and sweep.
#include "engine/tween/tween.h"
#include "engine/ui/ui.h"
#include "game/cables/ConnectionManager.h"
#include "game/common.h"

namespace game::hints {

// Cables landed so far; none on a stage without its connection state.
inline size_t LandedCables() {
    ConnectionManager* cm = ConnectionManager::instance.get();
    return cm ? cm->AllCables.size() : 0;
}

// Missing hints are a scene set-up error; a guide with one missing keeps
// guiding with the others instead of taking the stage down.
inline void Show(Component* c, bool on) {
    if (c) c->gameObject()->SetActive(on);
}
inline void Show(GameObject* go, bool on) {
    if (go) go->SetActive(on);
}
inline bool Showing(const Component* c) { return c && c->gameObject()->activeInHierarchy(); }
inline bool Showing(const GameObject* go) { return go && go->activeInHierarchy(); }

inline TweenRef Loop(TweenRef t) { return t.SetLoops(-1, LoopType::Yoyo); }

// Uniform scale to `to` from the current scale.
inline void PulseScale(Component* c, float to, float seconds) {
    if (c) Loop(Tween::Scale(c->transform(), to, seconds));
}
inline void PulseScale(Component* c, float from, float to, float seconds) {
    if (c) Loop(Tween::Scale(c->transform(), to, seconds).From(from));
}
inline TweenRef Sweep(Component* c, const Vec3& from, const Vec3& to, float seconds) {
    if (!c) return {};
    return Loop(Tween::MoveLocal(c->transform(), to, seconds).From(from));
}

}  // namespace game::hints
