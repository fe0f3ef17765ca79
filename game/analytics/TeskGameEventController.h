#pragma once
// Waits for the publisher SDK to finish starting.
#include "game/common.h"

namespace game {

class TeskGameEventController : public Component {
public:
    template <class V>
    void Fields(V&) {}

protected:
    void Awake() override;
    void OnDisable() override;

private:
    void OnInitialized();
};

}  // namespace game
