#pragma once
// Starts the level at the player's first press on the start surface.
#include "game/common.h"

namespace game {

class GameStarter : public Component {
public:
    template <class V>
    void Fields(V& v) {
        v("ready", ready, Shown);
    }

    void OnPointerDown(const PointerEventData* data);

protected:
    void Start() override;

private:
    bool ready = false;
};

}  // namespace game
