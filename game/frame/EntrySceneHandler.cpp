#include "game/frame/EntrySceneHandler.h"

#include "engine/platform/store.h"
#include "engine/tween/tween.h"
#include "game/frame/GameManager.h"

namespace game {

ENG_COMPONENT(EntrySceneHandler)

void EntrySceneHandler::Awake() {
    MonoSingleton::Awake();
    // Pre-sizes the tween pool for the busiest stage (a burst of packets and
    // money icons) once, at boot, so that no stage grows it while it plays.
    engine().Get<Tweens>().SetCapacity(kTweenCapacity, kTweenCapacity);
    if (!IsStray()) engine().DontDestroyOnLoad(gameObject());
}

void EntrySceneHandler::Start() { StartRoutine(OpenLastPlayedStage()); }

Routine EntrySceneHandler::OpenLastPlayedStage() {
    engine().app.targetFrameRate = 999;
    engine().app.vSyncCount = 0;
    engine().app.neverSleep = true;
    co_await Wait(0.25);
    int32_t stage = Prefs::HasKey(GameManager::lastPlayedStageKey) ? Prefs::GetInt(GameManager::lastPlayedStageKey)
                                                                    : engine().activeSceneBuildIndex() + 1;
    // A stored index from a build with more stages (or a damaged value) would
    // leave the player on the boot screen for good; the first stage always exists.
    if (stage < 1 || stage >= engine().sceneCountInBuildSettings()) stage = 1;
    engine().LoadScene(stage);
}

}  // namespace game
