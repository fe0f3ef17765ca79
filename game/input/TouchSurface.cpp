/*
 * Forwards a press to InputManager with its pointer id, and a release without one, because the
 * manager remembers the tracked finger.
 */
#include "game/input/TouchSurface.h"

#include "game/input/InputManager.h"

namespace game {

ENG_COMPONENT(TouchSurface)
ENG_COMPONENT(WorldRaycaster)

void TouchSurface::OnPointerDown(const PointerEventData& data) {
    InputManager::instance->OnPointerDown(data.pointerId);
}

void TouchSurface::OnPointerUp(const PointerEventData& data) {
    (void)data;
    InputManager::instance->OnPointerUp();
}

}  // namespace game
