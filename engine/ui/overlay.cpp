/*
 * Climbs from an object through its parents and returns the first overlay marker, or null.
 */
#include "engine/ui/overlay.h"

namespace eng {

ENG_COMPONENT(UiOverlay)

const UiOverlay* OverlayOf(const GameObject* go) {
    for (const Transform* t = go ? go->transform() : nullptr; t; t = t->parent())
        if (const auto* o = t->gameObject()->GetComponent<UiOverlay>()) return o;
    return nullptr;
}

}  // namespace eng
