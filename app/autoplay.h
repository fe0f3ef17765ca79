#pragma once
// The autoplay player: plays a stage the way a person would, through the
// same finger path (scripted touches -> finger list -> UI event system ->
// touch surface -> touch tracker). It looks at the scene as a player looks
// at the screen (which node may draw, what is lit, what the buttons say) and
// changes nothing directly: every effect it has goes through a touch.
//
// One gesture at a time, one finger (0):
//   drag   down on the drawing node, slide over several frames, hold over
//          the target so the cable aims at it, lift;
//   press  down and up on a button's screen centre;
//   tap    down and up on a free spot of the play area (the booster, and
//          the start surface at the beginning of a level).
// Between gestures it pauses a little, as a person does; the pauses and the
// choice of tap spot come from its own random stream, so a seed gives the
// same game every time without touching the game's random numbers.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/math.h"
#include "engine/core/random.h"
#include "engine/input/input.h"
#include "engine/ui/ui.h"

namespace game {
class CableController;
class UpgradeButton;
class BoosterEnergy;
}  // namespace game

namespace app {

// What the player just did, for reports and logs.
struct AutoplayAction {
    enum class Kind { Start, Drag, Tap, Purchase, Next };
    Kind kind = Kind::Tap;
    double time = 0;
    std::string what;  // the drag's nodes, the upgrade's type, the button's path
};

const char* AutoplayActionName(AutoplayAction::Kind k);

class AutoPlayer {
public:
    struct Settings {
        double thinkSeconds = 0.15;  // pause between gestures
        double thinkJitter = 0.1;    // plus up to this much, from the seed
        int dragFrames = 10;         // frames of sliding from node to target
        int holdFrames = 3;          // frames resting over the target before lifting
        double sceneSettleSeconds = 0.5;  // look before acting on a newly loaded scene
        double nextWaitSeconds = 8;  // after pressing next, how long to wait for the load
        // Off for a player that sets a stage up to be watched idle: every tap
        // sends a boosted packet down the whole chain, and on a long chain
        // those are still travelling long after the player has stopped.
        bool tapBooster = true;

        // The player the benches use to set a large stage up fast: no pauses
        // to think, short drags.
        static Settings Quick() {
            Settings s;
            s.thinkSeconds = 0.02;
            s.thinkJitter = 0;
            s.dragFrames = 3;
            s.holdFrames = 2;
            s.sceneSettleSeconds = 0.1;
            return s;
        }
    };

    AutoPlayer(eng::Engine& e, eng::ScriptedInput& fingers, uint64_t seed);
    AutoPlayer(eng::Engine& e, eng::ScriptedInput& fingers, uint64_t seed, Settings s);

    // Call before every frame: queues this frame's touches, if any.
    void BeforeFrame();

    std::function<void(const AutoplayAction&)> onAction;

    int taps() const { return taps_; }
    int drags() const { return drags_; }
    int presses() const { return presses_; }
    // Why it is waiting, in a few words ("saving for StationUpgrade").
    const std::string& status() const { return status_; }

private:
    struct Step {
        enum class Kind { Down, Move, Up, Hold };
        Kind kind;
        eng::Vec2 at{0, 0};
    };
    struct Need;

    void Decide();
    bool TryNext();
    bool TryStart();
    bool TryDraw();
    bool TryPurchases(bool onlyNeeded);
    bool TryBooster();

    void QueueTap(eng::Vec2 at);
    void QueuePress(eng::Vec2 at);
    void Emit(AutoplayAction::Kind k, std::string what);
    void Think();

    // Screen helpers: what a person sees where.
    bool PlayAreaSpot(const eng::GameObject* surface, eng::Vec2& out);
    bool ButtonSpot(const eng::GameObject* button, eng::Vec2& out);
    bool SpotIsFree(eng::Vec2 px) const;

    // What the player sees at one decision, each read at most once: nothing
    // in the scene changes while it decides, and a scene-wide search or a
    // read of the whole screen costs more than the rest of the decision.
    void ForgetGlance();
    const eng::UiScreen& Screen();
    const std::vector<game::CableController*>& Nodes();
    const std::vector<game::UpgradeButton*>& UpgradeButtons();

    eng::Engine& e_;
    eng::ScriptedInput& fingers_;
    eng::Random random_;
    Settings settings_;

    std::vector<Step> gesture_;
    size_t step_ = 0;
    double nextThink_ = 0;
    int sceneSeen_ = -1;
    double sceneSeenAt_ = 0;
    int nextPressedInScene_ = -1;
    double nextPressedAt_ = 0;
    int startTries_ = 0;
    // Drags that lifted without a cable being pulled, so that a target the
    // cable cannot reach is not tried for ever.
    struct DragPair {
        eng::Ref<game::CableController> from, to;
    };
    DragPair lastDrag_;
    std::vector<DragPair> misses_;

    // Every component of a type in the scene, active or not, in hierarchy
    // order: walked again only when one of the type is attached or destroyed
    // (a walk of a 1000-house stage per decision cost more than the game).
    // Each glance keeps the live, enabled ones, as a fresh walk would.
    template <class T>
    struct Kept {
        std::vector<T*> all, live;
        uint64_t edits = ~uint64_t{0};
        int scenes = -1;
        const std::vector<T*>& Read(eng::Engine& e);
    };
    eng::UiScreen screen_;
    Kept<game::CableController> nodes_;
    Kept<game::UpgradeButton> buttons_;
    Kept<game::BoosterEnergy> boosters_;
    bool screenRead_ = false, nodesRead_ = false, buttonsRead_ = false;

    int taps_ = 0, drags_ = 0, presses_ = 0;
    std::string status_;
};

}  // namespace app
