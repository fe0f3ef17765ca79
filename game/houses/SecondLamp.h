#pragma once
// The second of a house's two lamps: its light object is shown while the
// second lamp's turn runs.
#include "game/houses/HouseLamp.h"

namespace game {

class SecondLamp : public HouseLamp {
public:
    Ref<GameObject> secondLamp;

    SecondLamp();
    template <class V> void Fields(V& v) {
        LampFields(v);
        v("secondLamp", secondLamp);
    }

protected:
    GameObject* LightObject() const override { return secondLamp.get(); }
};

}  // namespace game
