#pragma once
// How an element of the UI is meant to sit among the others. By default an
// element keeps clear of its neighbours (other than its own parents and
// children) and of the world's station and houses; the screen audit holds
// every element to that. An element that is there to lie over things, a
// pointing hand, a flying coin or the screen fader, says so here, for itself
// and everything below it.
#include "engine/core/reflect.h"

namespace eng {

class UiOverlay : public Component {
public:
    bool overHud = true;     // may lie over other elements of the UI
    bool overWorld = true;   // may lie over the station and the houses

    template <class V> void Fields(V& v) {
        v("overHud", overHud);
        v("overWorld", overWorld);
    }
};

// The nearest UiOverlay at or above the object, or null.
const UiOverlay* OverlayOf(const GameObject* go);

}  // namespace eng
