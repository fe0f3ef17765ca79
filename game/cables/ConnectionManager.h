#pragma once
// Level-wide cable state: the landed cables, the cable-input lock held during
// a pull, and whether the station's capacity allows another cable.
#include <vector>

#include "game/common.h"
#include "game/frame/MonoSingleton.h"

namespace game {

class Cable;

class ConnectionManager : public MonoSingleton<ConnectionManager> {
    // Written by the cable controllers and the booster; nothing reads it.
    bool isBlockBooster = false;

public:
    template <class V> void Fields(V& v) {
        v("isBlockBooster", isBlockBooster, Shown);
        v("controlCable", controlCable);
        v("cableInputControl", cableInputControl);
        v("AllCables", AllCables);
    }

    bool controlCable = false;
    bool cableInputControl = false;
    std::vector<Ref<Cable>> AllCables;

    bool Blocked(bool state) {
        isBlockBooster = state;
        return state;
    }
    void CableCounter();

    void SetBlockBooster(bool b) { isBlockBooster = b; }
    bool IsBlockBooster() const { return isBlockBooster; }

    void Start() override;
};

}  // namespace game
