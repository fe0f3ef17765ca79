#pragma once
// The first of a house's two lamps: its completed tint starts the lamps'
// turns, and its light object is shown while the first lamp's turn runs.
#include "game/houses/HouseLamp.h"

namespace game {

class FirstLamp : public HouseLamp {
public:
    Ref<GameObject> firstLamp;

    FirstLamp();
    template <class V> void Fields(V& v) {
        LampFields(v);
        v("firstLamp", firstLamp);
    }

protected:
    GameObject* LightObject() const override { return firstLamp.get(); }
};

}  // namespace game
