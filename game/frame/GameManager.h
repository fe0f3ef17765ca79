#pragma once
// The level flow of a stage: starts and ends the level, moves on to the next
// stage or restarts this one, and keeps the run's progress in the store.
#include <string>

#include "game/common.h"
#include "game/frame/MonoSingleton.h"

namespace game {

class GameManager : public MonoSingleton<GameManager> {
public:
    static inline const std::string lastPlayedStageKey = "n_lastPlayedStage";
    static inline const std::string randomizeStagesKey = "n_randomizeStages";
    static inline const std::string cumulativeStagePlayedKey = "n_cumulativeStages";

    bool isLevelActive = false;
    bool isLevelSuccessful = false;
    Event<> LevelStartedEvent;
    Event<> LevelEndedEvent;
    Event<> LevelSuccessEvent;
    Event<> LevelFailedEvent;
    Event<> LevelAboutToChangeEvent;

    template <class V>
    void Fields(V& v) {
        v("isLevelActive", isLevelActive, Hidden);
        v("isLevelSuccessful", isLevelSuccessful, Hidden);
        v("LevelStartedEvent", LevelStartedEvent);
        v("LevelEndedEvent", LevelEndedEvent);
        v("LevelSuccessEvent", LevelSuccessEvent);
        v("LevelFailedEvent", LevelFailedEvent);
        v("LevelAboutToChangeEvent", LevelAboutToChangeEvent);
    }

    void StartGame();
    void EndGame(bool success);
    void NextStage();
    void RestartStage();
    int32_t GetTotalStagePlayed();

protected:
    void Awake() override;

private:
    int32_t RandomStage();
};

}  // namespace game
