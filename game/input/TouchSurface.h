#pragma once
// The full-screen UI element under the HUD's buttons that hands its presses
// to the touch tracker. A button drawn above it takes its own presses.
#include "engine/ui/ui.h"
#include "game/common.h"

namespace game {

class TouchSurface : public Component, public PointerDownHandler, public PointerUpHandler {
public:
    template <class V> void Fields(V& v) { (void)v; }

    void OnPointerDown(const PointerEventData& data) override;
    void OnPointerUp(const PointerEventData& data) override;
};

// A UI ray caster whose priority among ray casters is the designer's, not
// its canvas's sorting order.
class WorldRaycaster : public GraphicRaycaster {
public:
    template <class V> void Fields(V& v) { v("SortOrder", SortOrder); }

    int sortOrderPriority() const override { return SortOrder; }

private:
    int32_t SortOrder = 0;
};

}  // namespace game
