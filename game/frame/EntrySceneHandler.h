#pragma once
// The boot scene's handler: survives every load and, a moment after launch,
// opens the stage the player reached last time.
#include "game/common.h"
#include "game/frame/MonoSingleton.h"

namespace game {

class EntrySceneHandler : public MonoSingleton<EntrySceneHandler> {
public:
    template <class V>
    void Fields(V&) {}

protected:
    void Awake() override;
    void Start() override;

private:
    // Tweens the pool holds without growing (there are no sequences; the
    // same count is given for them).
    static constexpr int kTweenCapacity = 5000;
    Routine OpenLastPlayedStage();
};

}  // namespace game
