#pragma once
// The autoplay player's hand on the game: the player queues its touches on a
// queue of its own, and each frame they are passed on to the game's input.
// That is the one place they can be recorded, and where the player is cut
// off: after a number of finished stages (its press on "next" dropped, so
// the game stays on that stage), when a condition holds, or after a time
// (once its finger is up).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/autoplay.h"
#include "app/game_driver.h"

namespace app {

class AutoplayHand {
public:
    AutoplayHand(GameDriver& game, uint64_t seed, AutoPlayer::Settings settings = {});

    // Everything the player does, before the hand decides whether it counts.
    std::function<void(const AutoplayAction&)> onAction;
    int stopAfterStages = 0;       // 0: it never stops for stages
    std::optional<double> until;   // game seconds after which it stops touching
    // Checked each frame once the player has acted: from the moment it holds
    // the player is stopped for good, this frame's touches dropped.
    std::function<bool()> stopWhen;

    // Call before every frame: the player acts and its touches reach the
    // game. Returns the touches passed on (none once it has stopped).
    const std::vector<eng::RawTouch>& BeforeFrame();

    // Stopped for good, after its stages or its stop condition.
    bool stopped() const { return stopped_; }
    bool fingerDown() const { return fingerDown_; }
    int stagesDone() const { return stagesDone_; }
    AutoPlayer& player() { return *player_; }

private:
    GameDriver& game_;
    eng::ScriptedInput queue_;
    std::unique_ptr<AutoPlayer> player_;
    std::vector<eng::RawTouch> touches_;
    bool stopped_ = false, fingerDown_ = false;
    int stagesDone_ = 0;
};

}  // namespace app
