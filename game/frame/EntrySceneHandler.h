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
    Routine OpenLastPlayedStage();
};

}  // namespace game
