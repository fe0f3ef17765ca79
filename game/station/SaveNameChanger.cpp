/*
 * Subscribes to GameManager's level-about-to-change event in Start, deletes one settings key when
 * it fires, and unsubscribes in OnDestroy so that no handler outlives the component.
 */
#include "game/station/SaveNameChanger.h"

#include "engine/platform/store.h"
#include "game/frame/GameManager.h"

namespace game {

ENG_COMPONENT(SaveNameChanger)

void SaveNameChanger::Start() {
    if (GameManager* gm = GameManager::instance.get())
        gm->LevelAboutToChangeEvent.Add(this, &SaveNameChanger::OnAboutChange);
}

void SaveNameChanger::OnDestroy() {
    if (GameManager* gm = GameManager::instance.get())
        gm->LevelAboutToChangeEvent.Remove(this, &SaveNameChanger::OnAboutChange);
}

void SaveNameChanger::OnAboutChange() {
    // An empty name means no key is deleted.
    if (!currentSaveName.empty()) Prefs::DeleteKey(currentSaveName);
}

}  // namespace game
