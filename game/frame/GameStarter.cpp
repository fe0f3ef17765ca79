/*
 * Turns the first press after Start into one StartGame call; the flag drops first, so further
 * presses do nothing.
 */
#include "game/frame/GameStarter.h"

#include "game/frame/GameManager.h"

namespace game {

ENG_COMPONENT(GameStarter)
ENG_BINDABLE(GameStarter, OnPointerDown)

void GameStarter::Start() { ready = true; }

void GameStarter::OnPointerDown(const PointerEventData*) {
    if (!ready) return;
    ready = false;
    if (GameManager* gm = GameManager::instance) gm->StartGame();
}

}  // namespace game
