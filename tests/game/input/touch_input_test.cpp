// The touch tracker driven the way a player drives it: scripted fingers go
// through the finger list and the UI event system to the touch surface.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "engine/ui/ui.h"
#include "game/frame/GameManager.h"
#include "game/input/InputManager.h"
#include "game/input/SimpleController.h"
#include "game/input/TouchSurface.h"

using namespace eng;
using game::InputManager;
using State = InputManager::TouchState;
using Data = InputManager::TouchData;

namespace {

// One event as its listener saw it. The state is copied at the moment of the call because one
// engine frame can move the tracker through several states, so reading it after the frame would
// show just the last one.
struct Raised {
    std::string kind;
    Data data;
    State stateAtRaise;
};

// Canvas with a full-screen touch surface and a button drawn above it.
struct TouchRig {
    Engine e;
    // Bound to the engine declared just above, so the engine has to stay the earlier member:
    // members are initialised in declaration order.
    Input& in = e.Get<Input>();
    InputManager* im = nullptr;
    GameObject* surface = nullptr;
    GameObject* button = nullptr;
    std::vector<Raised> log;
    float dt = 1.0f / 60;

    // With smoothing left at 0, frameDelta is the plain movement since the last step, which lets
    // most tests compare exact pixel distances. The closing frame runs the new objects once before
    // a finger is scripted.
    explicit TouchRig(Vec2 screen = {1080, 1920}, float smoothing = 0) {
        in.SetScreenSize(static_cast<int>(screen.x), static_cast<int>(screen.y));
        e.CreateObject("EventSystem")->AddComponent<EventSystem>();
        GameObject* canvas = e.CreateObject("HUD");
        canvas->AddComponent<Canvas>();
        canvas->AddComponent<game::WorldRaycaster>();
        surface = e.CreateObject("TouchSurface", canvas->transform());
        // Alpha 0 makes the image invisible, yet the tests rely on it still taking presses.
        surface->AddComponent<Image>()->color = {1, 1, 1, 0};
        surface->AddComponent<game::TouchSurface>();
        button = e.CreateObject("Button", canvas->transform());
        auto* rt = button->AddComponent<RectTransform>();
        // Equal anchors pin the button to one point of the canvas, so sizeDelta is its plain size.
        // onButton() computes the same 0.5 and 0.9 fractions, giving (540, 1728) on the default
        // screen; change both together.
        rt->anchorMin = rt->anchorMax = {0.5f, 0.9f};
        rt->sizeDelta = {200, 100};
        button->AddComponent<Image>();
        button->AddComponent<Button>();
        GameObject* mgr = e.CreateObject("InputManager");
        im = mgr->AddComponent<InputManager>();
        im->frameDeltaSmoothing = smoothing;
        // The listeners hold this rig's address, so a rig must stay where it was built and not be
        // copied or moved.
        im->TouchStartEvent.Add([this](Data d) { log.push_back({"start", d, im->touchState}); });
        im->TouchContinueEvent.Add([this](Data d) { log.push_back({"continue", d, im->touchState}); });
        im->TouchEndEvent.Add([this](Data d) { log.push_back({"end", d, im->touchState}); });
        Frame();
    }
    void Frame() { e.Frame(dt); }
    ScriptedInput& s() { return in.scripted(); }
    Vec2 onButton() const {
        return {in.screenSize().x * 0.5f, in.screenSize().y * 0.9f};
    }
    std::vector<std::string> kinds() const {
        std::vector<std::string> k;
        for (const Raised& r : log) k.push_back(r.kind);
        return k;
    }
};

void ExpectVec(const Vec3& got, const Vec3& want, float tol = 1e-5f) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}

// Compares exactly, without a tolerance: a reset is expected to store zeros, not to arrive near
// them.
bool IsZero(const Data& d) {
    return d.initialPos == Vec3(0) && d.currentPos == Vec3(0) && d.absoluteDelta == Vec3(0) &&
           d.frameDelta == Vec3(0);
}

}  // namespace

// Three frames give four events, because the press frame raises both start and continue. The
// second frame adds a continue and the release frame the end, which is why log[3] is the end.
TEST(TouchInput, ATapGivesStartContinueEndWithZeroDeltasAndKeepsTheTapPosition) {
    TouchRig r;
    r.s().Down(0, {540, 960});
    r.Frame();
    r.Frame();
    r.s().Up(0);
    r.Frame();
    ASSERT_EQ(r.kinds(), (std::vector<std::string>{"start", "continue", "continue", "end"}));
    EXPECT_EQ(r.log[0].stateAtRaise, State::Start);
    EXPECT_EQ(r.log[1].stateAtRaise, State::Continue);
    EXPECT_EQ(r.log[3].stateAtRaise, State::End);
    for (const Raised& x : r.log) {
        SCOPED_TRACE(x.kind);
        // Both axes are divided by the screen width, so y may exceed 1 on a tall screen. Here 540
        // / 1080 = 0.5 and 960 / 1080 = 0.889.
        ExpectVec(x.data.initialPos, {0.5f, 960.0f / 1080, 0});
        ExpectVec(x.data.currentPos, x.data.initialPos);
        EXPECT_EQ(x.data.absoluteDelta, Vec3(0));
        EXPECT_EQ(x.data.frameDelta, Vec3(0));
    }
    EXPECT_EQ(r.im->touchState, State::None);  // the release frame's own step reset it
    EXPECT_TRUE(IsZero(r.im->touchData));
    // The raw pixel position outlives the reset: touchData is zeroed while this still holds the
    // tap, also one idle frame later.
    EXPECT_EQ(r.im->fingerScreenPos, Vec3(540, 960, 0));
    r.Frame();
    EXPECT_EQ(r.log.size(), 4u);
    EXPECT_EQ(r.im->fingerScreenPos, Vec3(540, 960, 0));
}

TEST(TouchInput, PositionsAreInScreenWidthsOnEveryScreen) {
    for (Vec2 screen : {Vec2{1080, 1920}, Vec2{720, 1280}, Vec2{1440, 3120}}) {
        SCOPED_TRACE(std::to_string(screen.x) + "x" + std::to_string(screen.y));
        TouchRig r(screen);
        const float w = screen.x;
        // Across the whole width, then the same pixel length upwards.
        r.s().Down(0, {0, 100});
        r.Frame();
        r.s().Move(0, {w, 100});
        r.Frame();
        ExpectVec(r.im->touchData.absoluteDelta, {1, 0, 0});
        ExpectVec(r.im->touchData.currentPos, {1, 100 / w, 0});
        // The finger returns to x = 0 while rising by one width, so the delta is (0, 1) only if it
        // is measured from the press point and not from the previous position at the right edge.
        r.s().Move(0, {0, 100 + w});
        r.Frame();
        ExpectVec(r.im->touchData.absoluteDelta, {0, 1, 0});
        EXPECT_EQ(r.im->fingerScreenPos, Vec3(0, 100 + w, 0));
        r.s().Up(0, {0, 100 + w});
        r.Frame();
        ASSERT_EQ(r.log.back().kind, "end");
        // The end event still carries the full drag; the reset to zero has to come after the
        // listeners ran.
        ExpectVec(r.log.back().data.absoluteDelta, {0, 1, 0});
    }
}

TEST(TouchInput, WithoutSmoothingFrameDeltaIsTheMovementSinceTheLastStep) {
    TouchRig r;
    const float d = 27;  // pixels per frame
    r.s().Down(0, {100, 500});
    r.Frame();  // start, and the first continue in the same step
    for (int i = 1; i <= 5; ++i) {
        r.s().Move(0, {100 + d * static_cast<float>(i), 500});
        r.Frame();
    }
    ASSERT_EQ(r.kinds(), (std::vector<std::string>{"start", "continue", "continue", "continue", "continue",
                                                   "continue", "continue"}));
    EXPECT_EQ(r.log[1].data.frameDelta, Vec3(0));
    // Entry 1 is the motionless continue of the press frame, so entry i belongs to move i - 1.
    // Entry 2, for example, is the first move: 27 / 1080 = 0.025 widths in both deltas.
    for (size_t i = 2; i < r.log.size(); ++i) {
        SCOPED_TRACE(i);
        ExpectVec(r.log[i].data.frameDelta, {d / 1080, 0, 0});
        ExpectVec(r.log[i].data.absoluteDelta, {d * static_cast<float>(i - 1) / 1080, 0, 0});
    }
}

// frameDelta is here the distance from a follower to the finger. Each frame leaves exp(-dt /
// smoothing) of it, which is exp(-1/12), about 0.92, for 0.2 s at 60 frames per second.
TEST(TouchInput, WithSmoothingFrameDeltaLeadsAFollowerThatClosesWithItsTimeConstant) {
    const float smoothing = 0.2f;
    TouchRig r({1080, 1920}, smoothing);
    r.s().Down(0, {100, 500});
    r.Frame();
    r.s().Move(0, {316, 500});  // 0.2 screen widths, then the finger rests
    r.Frame();
    // Taken after the jump frame, so firstRest - 1 is the jump's own continue and later entries
    // are those of the resting finger.
    const size_t firstRest = r.log.size();
    for (int i = 0; i < 30; ++i) r.Frame();
    // The first continue after the jump carries the whole lead.
    ExpectVec(r.log[firstRest - 1].data.frameDelta, {0.2f, 0, 0});
    const float keep = std::exp(-r.dt / smoothing);
    for (size_t i = firstRest; i < r.log.size(); ++i) {
        SCOPED_TRACE(i);
        const float prev = r.log[i - 1].data.frameDelta.x;
        const float now = r.log[i].data.frameDelta.x;
        EXPECT_NEAR(now, prev * keep, 1e-4f);
        EXPECT_EQ(r.log[i].data.absoluteDelta.x, r.log[firstRest - 1].data.absoluteDelta.x);
    }
    // After 30 resting frames the lead is 0.2 * exp(-2.5), about 0.016: under the bound, but not
    // yet gone.
    EXPECT_LT(r.log.back().data.frameDelta.x, 0.02f);
    EXPECT_GT(r.log.back().data.frameDelta.x, 0.0f);
}

// Both changes are queued before the frame runs, so the touch is over before the tracker's step
// could raise a continue. The start must still be reported, and always paired with its end.
TEST(TouchInput, PressAndReleaseBeforeOneStepGiveStartAndEndOnly) {
    TouchRig r;
    r.s().Down(0, {300, 400});
    r.s().Up(0);
    r.Frame();
    EXPECT_EQ(r.kinds(), (std::vector<std::string>{"start", "end"}));
    EXPECT_EQ(r.im->touchState, State::None);
    EXPECT_FALSE(r.im->HasActiveFinger());
    r.Frame();
    EXPECT_EQ(r.log.size(), 2u);
    // The next touch is tracked normally.
    r.s().Down(0, {10, 10});
    r.Frame();
    EXPECT_EQ(r.kinds(), (std::vector<std::string>{"start", "end", "start", "continue"}));
    EXPECT_EQ(r.im->touchState, State::Continue);
}

TEST(TouchInput, ASecondFingerNeitherStartsNorEndsAnything) {
    TouchRig r;
    r.s().Down(0, {100, 100});
    r.Frame();
    r.s().Down(1, {900, 1500});
    r.Frame();
    r.s().Move(0, {200, 100});
    // The second finger lifts while the first is still down and moving; an end here would mean
    // that releases are not matched to the finger being tracked.
    r.s().Up(1);
    r.Frame();
    EXPECT_EQ(r.kinds(), (std::vector<std::string>{"start", "continue", "continue", "continue"}));
    EXPECT_EQ(r.im->touchState, State::Continue);
    EXPECT_EQ(r.im->fingerScreenPos, Vec3(200, 100, 0));
    r.s().Up(0);
    r.Frame();
    EXPECT_EQ(r.kinds().back(), "end");
}

// The second frame has to raise end, start and continue in that order. There is a single
// touchData, so the old touch must be closed before the new finger's position overwrites it.
TEST(TouchInput, ANewPressInTheReleaseFrameStartsATouchThatContinuesAtOnce) {
    TouchRig r;
    r.s().Down(0, {100, 100});
    r.Frame();
    r.s().Up(0);
    r.s().Down(1, {700, 800});
    r.Frame();
    EXPECT_EQ(r.kinds(), (std::vector<std::string>{"start", "continue", "end", "start", "continue"}));
    EXPECT_EQ(r.im->touchState, State::Continue);
    ExpectVec(r.im->touchData.initialPos, {700.0f / 1080, 800.0f / 1080, 0});
}

TEST(TouchInput, AButtonAboveTheSurfaceTakesItsPress) {
    TouchRig r;
    r.s().Down(0, r.onButton());
    r.Frame();
    r.s().Up(0);
    r.Frame();
    // Neither the press nor the release may leave a trace, so a lone end event would fail this
    // too.
    EXPECT_TRUE(r.log.empty());
    EXPECT_EQ(r.im->touchState, State::None);
}

TEST(TouchInput, TheTouchFollowsTheFingerThatPressedTheSurface) {
    // A finger resting on a button comes first in the list; the surface's
    // press belongs to the second one.
    TouchRig r;
    r.s().Down(0, r.onButton());
    r.Frame();
    r.s().Down(1, {300, 300});
    r.Frame();
    // Both fingers move in the same frame. A tracker that just read the first entry of the list
    // would report (545, 1728) instead of (400, 300).
    r.s().Move(0, r.onButton() + Vec2(5, 0));
    r.s().Move(1, {400, 300});
    r.Frame();
    EXPECT_EQ(r.im->fingerScreenPos, Vec3(400, 300, 0));
    r.s().Up(1);
    r.Frame();
    EXPECT_EQ(r.kinds().back(), "end");
}

TEST(TouchInput, AFingerThatVanishesWithoutAReleaseEndsTheTouch) {
    TouchRig r;
    r.s().Down(0, {300, 300});
    r.Frame();
    r.surface->SetActive(false);  // its release can no longer reach the tracker
    r.s().Up(0, {350, 300});
    r.Frame();
    r.Frame();
    EXPECT_EQ(r.kinds().back(), "end");
    r.Frame();
    EXPECT_EQ(r.im->touchState, State::None);
    r.surface->SetActive(true);
    // Clearing the log leaves just the new touch to check, proving that the lost finger left
    // nothing behind that blocks the next press.
    r.log.clear();
    r.s().Down(0, {500, 500});
    r.Frame();
    EXPECT_EQ(r.kinds(), (std::vector<std::string>{"start", "continue"}));
}

TEST(TouchInput, WorldRaycasterPriorityIsTheDesignersSortOrder) {
    // Two canvases: the touch surface canvas draws on top by sorting order,
    // but the other canvas's ray caster is given the higher priority.
    TouchRig r;
    GameObject* other = r.e.CreateObject("Overlay");
    other->AddComponent<Canvas>()->sortingOrder = -5;
    auto* rc = other->AddComponent<game::WorldRaycaster>();
    GameObject* blocker = r.e.CreateObject("Blocker", other->transform());
    blocker->AddComponent<Image>();
    blocker->AddComponent<Button>();
    r.s().Down(0, {300, 300});
    r.s().Up(0);
    r.Frame();
    EXPECT_EQ(r.kinds(), (std::vector<std::string>{"start", "end"}));
    // The field is found by its name and written through an untyped pointer, so the cast must
    // match its real type, int32_t. With priority 10 the blocker's canvas wins the second tap, and
    // the log stays at two entries.
    game::VisitFields(rc, [](const FieldInfo& f) {
        if (std::string(f.name) == "SortOrder") *static_cast<int32_t*>(f.ptr) = 10;
    });
    r.s().Down(0, {300, 300});
    r.s().Up(0);
    r.Frame();
    EXPECT_EQ(r.log.size(), 2u);
}

// ---------------------------------------------------------------- test tools

namespace {
// The rig plus a walker, a readout label and the game flow they read.
struct ToolsRig : TouchRig {
    game::SimpleController* walker;
    game::InputTestInfoCanvas* info;
    Text* label;
    // The base constructor has already run its frame, so these later objects need one of their
    // own. The speeds and the label are set before it, so that frame already sees them.
    ToolsRig() {
        e.CreateObject("GameManager")->AddComponent<game::GameManager>();
        GameObject* w = e.CreateObject("Walker");
        walker = w->AddComponent<game::SimpleController>();
        walker->movementSpeed = 20;
        walker->rotationSpeed = 10;
        GameObject* l = e.CreateObject("Info");
        label = l->AddComponent<Text>();
        info = l->AddComponent<game::InputTestInfoCanvas>();
        info->infoText = label;
        Frame();
    }
};
}  // namespace

// The input is the drag divided by 0.1 and cut to length 1, with screen y becoming world z. A drag
// of (0.3, -0.4) is 0.5 long and so becomes (0.6, 0, -0.8), keeping its direction.
TEST(InputTools, TheDragSetsTheWalkersInputUpToATenthOfTheScreen) {
    const struct {
        Vec2 drag;  // in screen widths
        Vec3 expect;
    } cases[] = {
        {{0.05f, 0}, {0.5f, 0, 0}},
        {{0, 0.3f}, {0, 0, 1}},
        {{-0.03f, 0.04f}, {-0.3f, 0, 0.4f}},
        {{0.3f, -0.4f}, {0.6f, 0, -0.8f}},  // longer than a tenth: scaled, not clipped per axis
    };
    for (const auto& c : cases) {
        ToolsRig r;
        r.s().Down(0, {540, 900});
        r.Frame();
        r.s().Move(0, Vec2{540, 900} + c.drag * 1080.0f);
        r.Frame();
        ExpectVec(r.walker->TargetInput(), c.expect, 1e-4f);
        r.s().Up(0);
        r.Frame();
        EXPECT_EQ(r.walker->TargetInput(), Vec3(0));
    }
}

TEST(InputTools, TheWalkerSlowsAfterReleaseAndNeverLeavesItsSquare) {
    ToolsRig r;
    r.s().Down(0, {540, 900});
    r.Frame();
    // About 0.33 widths, well past the tenth that gives full input, held for 180 frames or 3 s so
    // that the walker surely reaches the edge.
    r.s().Move(0, {540 + 300, 900 + 200});
    for (int i = 0; i < 180; ++i) r.Frame();
    const Vec3 p = r.walker->transform()->position();
    EXPECT_EQ(p.x, 4.0f);  // held against the edge
    EXPECT_LE(std::abs(p.z), 4.0f);
    r.s().Up(0);
    r.Frame();
    float last = glm::length(r.walker->SmoothInput());
    for (int i = 0; i < 30; ++i) {
        r.Frame();
        const float now = glm::length(r.walker->SmoothInput());
        // The smoothed input keeps exp(-10 / 60), about 0.85, of its length per frame; the 10
        // equals the rotationSpeed set by the rig.
        EXPECT_NEAR(now, last * std::exp(-10 * r.dt), 1e-3f);
        last = now;
    }
    // At most about 0.007 is left after the first 30 frames; 120 more shrink it by exp(-20), far
    // below the 0.001 cutoff. That allows the exact comparison of positions below.
    for (int i = 0; i < 120; ++i) r.Frame();
    const Vec3 rest = r.walker->transform()->position();
    r.Frame();
    EXPECT_EQ(r.walker->transform()->position(), rest);  // below 0.001 it stands still
}

TEST(InputTools, TheReadoutPrintsTheTrackerAtEveryEvent) {
    ToolsRig r;
    // The label is already filled in before the first touch, with the tracker's zero values.
    EXPECT_EQ(r.label->text,
              "isLevelActive: False\n\ntouchState:\n    None\nfingerScreenPos:\n    (0, 0, 0)\n"
              "initialPos:\n    (0.000, 0.000, 0.000)\ncurrentPos:\n    (0.000, 0.000, 0.000)\n"
              "absoluteDelta:\n    (0.000, 0.000, 0.000)\nframeDelta:\n    (0.000, 0.000, 0.000)\n");
    game::GameManager::instance->StartGame();
    r.s().Down(0, {540, 960});
    r.Frame();
    // The 0.4 pixel step left is about -0.0004 widths. It must print as 0.000 without a minus
    // sign, and 539.6 must round to 540. The rise of 540 pixels gives the 0.500.
    r.s().Move(0, {539.6f, 1500});
    r.Frame();
    EXPECT_EQ(r.label->text,
              "isLevelActive: True\n\ntouchState:\n    Continue\nfingerScreenPos:\n    (540, 1500, 0)\n"
              "initialPos:\n    (0.500, 0.889, 0.000)\ncurrentPos:\n    (0.500, 1.389, 0.000)\n"
              "absoluteDelta:\n    (0.000, 0.500, 0.000)\nframeDelta:\n    (0.000, 0.500, 0.000)\n");
}
