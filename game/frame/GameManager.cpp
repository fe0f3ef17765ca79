#include "game/frame/GameManager.h"

#include <algorithm>

#include "engine/platform/sdk.h"
#include "engine/platform/store.h"

namespace game {

ENG_COMPONENT(GameManager)
ENG_BINDABLE(GameManager, EndGame)

void GameManager::Awake() {
    MonoSingleton::Awake();
    if (!Prefs::HasKey(cumulativeStagePlayedKey)) Prefs::SetInt(cumulativeStagePlayedKey, 1);
    if (!Prefs::HasKey(lastPlayedStageKey)) Prefs::SetInt(lastPlayedStageKey, engine().activeSceneBuildIndex());
    engine().app.targetFrameRate = 999;
    engine().app.vSyncCount = 0;
    engine().app.neverSleep = true;
}

void GameManager::StartGame() {
    isLevelActive = true;
    LevelStartedEvent.Raise();
    engine().Get<PublisherSdk>().LevelStarted(GetTotalStagePlayed());
}

void GameManager::EndGame(bool success) {
    isLevelActive = false;
    isLevelSuccessful = success;
    LevelEndedEvent.Raise();
    if (success)
        LevelSuccessEvent.Raise();
    else
        LevelFailedEvent.Raise();
}

void GameManager::NextStage() {
    engine().Get<PublisherSdk>().LevelCompleted();
    // The new level number and stage and the upgrades the old stage drops
    // reach the disk together: a kill in between would open the next stage
    // with the old stage's upgrades, or the old stage with the next number.
    PrefsUnit unit;
    const int32_t level = GetTotalStagePlayed();
    Prefs::SetInt(cumulativeStagePlayedKey, level == INT32_MAX ? level : level + 1);
    int32_t next;
    if (Prefs::GetInt(randomizeStagesKey, 0) != 0) {
        next = RandomStage();
    } else {
        const int32_t current = engine().activeSceneBuildIndex();
        if (current + 1 == engine().sceneCountInBuildSettings()) {
            next = RandomStage();
            Prefs::SetInt(randomizeStagesKey, 1);
        } else {
            next = current + 1;
        }
    }
    Prefs::SetInt(lastPlayedStageKey, next);
    LevelAboutToChangeEvent.Raise();
    engine().LoadScene(next);
}

// Stages 1 and 2 teach the game and are not replayed. A build too small to
// leave anything after them replays every stage instead of asking for a
// scene that does not exist.
int32_t GameManager::RandomStage() {
    const int32_t count = engine().sceneCountInBuildSettings();
    return engine().random().Range(count >= 4 ? 3 : 1, count);
}

void GameManager::RestartStage() {
    engine().Get<PublisherSdk>().LevelFailed();
    // Every upgrade of the stage goes back to level 0 at once, never some of them.
    PrefsUnit unit;
    LevelAboutToChangeEvent.Raise();
    engine().LoadScene(engine().activeSceneBuildIndex());
}

// The count starts at one when a player first opens a stage; a stored zero
// or negative count (an edited or damaged store) would show "LEVEL -3" and
// report it to the publisher, so it reads as the first level.
int32_t GameManager::GetTotalStagePlayed() { return std::max<int32_t>(1, Prefs::GetInt(cumulativeStagePlayedKey, 1)); }

}  // namespace game
