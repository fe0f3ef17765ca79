/*
 * Runs the autoplay player against a private touch queue and, each frame, forwards what it queued
 * to the game until a stage count, a condition or a time limit cuts it off.
 */
#include "app/autoplay_hand.h"

namespace app {

AutoplayHand::AutoplayHand(GameDriver& game, uint64_t seed, AutoPlayer::Settings settings)
    : game_(game), player_(std::make_unique<AutoPlayer>(game.engine(), queue_, seed, settings)) {
    player_->onAction = [this](const AutoplayAction& a) {
        if (onAction) onAction(a);
        // Its press on "next" is still only queued: dropping it keeps the stage.
        if (a.kind == AutoplayAction::Kind::Next && stopAfterStages > 0 && ++stagesDone_ >= stopAfterStages)
            stopped_ = true;
    };
}

const std::vector<eng::RawTouch>& AutoplayHand::BeforeFrame() {
    touches_.clear();
    if (stopped_) return touches_;
    // A drag under way at the limit plays on to its lift; stopping mid-drag would leave the game
    // with a finger held down.
    if (until && game_.engine().timeExact() >= *until && !fingerDown_) return touches_;
    player_->BeforeFrame();
    queue_.Poll(touches_);
    if (stopWhen && stopWhen()) stopped_ = true;
    if (stopped_) {
        touches_.clear();
        return touches_;
    }
    game_.Feed(touches_);
    for (const eng::RawTouch& t : touches_)
        if (t.finger == 0) fingerDown_ = t.kind != eng::RawTouch::Kind::Up;
    return touches_;
}

}  // namespace app
