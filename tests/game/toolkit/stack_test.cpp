/*
 * Checks a stack whose elements follow a root object, and a helper that fills such a stack with
 * cubes. StackWorld builds the stack without pushing anything; a test then sets the movement,
 * pushes elements and runs frames, which is when elements move towards their slots. The first slot
 * is the root and each further one lies one padding along the axis from the element below. Pushing
 * and removing also raise events and can start a wave of scale bounces, so the tests watch the
 * event order and the number of running routines as well as positions.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/tween/tween.h"
#include "game/toolkit/StackController.h"
#include "game/toolkit/StackPopulator.h"

using namespace game;

namespace {

// A stack on an object of its own, following a root at the origin.
struct StackWorld {
    Engine e;
    Transform* root = nullptr;
    StackController* stack = nullptr;

    // With the axis straight up, a padding of 1 and the root at the origin, element i comes to
    // rest at height i.
    explicit StackWorld(int32_t limit = 8) {
        root = e.CreateObject("Root")->transform();
        stack = e.CreateObject("Stack")->AddComponent<StackController>();
        stack->stackRoot = root;
        stack->stackAxis = Vec3(0, 1, 0);
        stack->space = Space::World;
        stack->elementPadding = 1;
        stack->elementLimit = limit;
    }
    // Only creates and places the object; the caller still has to push it onto the stack.
    Transform* Add(const std::string& name, const Vec3& at = Vec3(0)) {
        Transform* t = e.CreateObject(name)->transform();
        t->SetPosition(at);
        return t;
    }
    void Run(float seconds, float dt) {
        // Rounding matters because a quotient such as 0.49 / 0.001 can fall just below 490 in
        // floating point, and plain truncation would then lose a frame.
        const int frames = static_cast<int>(std::lround(seconds / dt));
        for (int i = 0; i < frames; ++i) e.Frame(dt);
    }
    // Every axis jumps straight onto its target in one frame.
    void Snap() {
        // With a rate this large, the share of the gap that is left after one frame is zero in
        // float precision.
        stack->elementConfig.decayLambda = 1e9f;
        stack->elementConfig.rotationCoeff = 1e9f;
        stack->elementConfig.xAxisMovement = MovementType::Decay;
        stack->elementConfig.yAxisMovement = MovementType::Decay;
        stack->elementConfig.zAxisMovement = MovementType::Decay;
    }
};

void ExpectNear(const Vec3& a, const Vec3& b, float tol, const std::string& what) {
    EXPECT_NEAR(a.x, b.x, tol) << what;
    EXPECT_NEAR(a.y, b.y, tol) << what;
    EXPECT_NEAR(a.z, b.z, tol) << what;
}

// Each law, on one axis at a time, against its closed form. The element
// starts 4 units below (or beside) its slot at the root.
struct LawCase {
    const char* name;
    MovementType law;
    int axis;
    ElementConfig config;
    std::function<float(float)> gap;  // signed gap (slot - position) after t seconds, from 4
};

TEST(StackController, EachMovementLawFollowsItsClosedForm) {
    const float g = 100, d = 1;  // a lively spring: overshoots and swings back
    // The frequency of the damped swing, about 9.99 radians per second here. It is real only while
    // g is larger than d * d / 4, so other spring values must keep to that for the closed form
    // below to hold.
    const float w = std::sqrt(g - d * d / 4);
    // In each configuration the first two numbers drive the spring, the third is the MoveTowards
    // speed and the fourth the Decay rate. The movement types are assigned per axis in the loop.
    const std::vector<LawCase> cases = {
        {"MoveTowards at 2/s", MovementType::MoveTowards, 1, {0, 0, 2, 0, 0, {}, {}, {}},
         [](float t) { return std::max(0.0f, 4 - 2 * t); }},
        {"MoveTowards on x", MovementType::MoveTowards, 0, {0, 0, 2, 0, 0, {}, {}, {}},
         [](float t) { return std::max(0.0f, 4 - 2 * t); }},
        {"Decay at 3/s", MovementType::Decay, 1, {0, 0, 0, 3, 0, {}, {}, {}},
         [](float t) { return 4 * std::exp(-3 * t); }},
        {"Decay on z", MovementType::Decay, 2, {0, 0, 0, 0.5f, 0, {}, {}, {}},
         [](float t) { return 4 * std::exp(-0.5f * t); }},
        {"Velocity spring", MovementType::Velocity, 1, {g, d, 0, 0, 0, {}, {}, {}},
         [=](float t) {
             // The solution for a spring released at rest: at t = 0 it gives 4, and the sine term
             // makes the starting speed zero.
             return 4 * std::exp(-d * t / 2) * (std::cos(w * t) + d / (2 * w) * std::sin(w * t));
         }},
    };
    // A short frame keeps a spring that advances in steps within the tolerance of 0.03 around the
    // continuous curve.
    const float dt = 0.001f;
    for (const LawCase& c : cases) {
        SCOPED_TRACE(c.name);
        StackWorld s;
        s.stack->elementConfig = c.config;
        // The other axes stay put: they have no gap, whatever their law.
        s.stack->elementConfig.xAxisMovement = c.axis == 0 ? c.law : MovementType::Decay;
        s.stack->elementConfig.yAxisMovement = c.axis == 1 ? c.law : MovementType::Decay;
        s.stack->elementConfig.zAxisMovement = c.axis == 2 ? c.law : MovementType::Decay;
        Vec3 start(0);
        // The slot is at 0, so starting at -4 gives the signed gap of +4 that the closed forms
        // assume.
        start[c.axis] = -4;
        Transform* el = s.Add("E", start);
        ASSERT_TRUE(s.stack->Push(el));
        float t = 0;
        // These are absolute times, so each pass runs only the difference from the last. For
        // MoveTowards, 1.99 s lies just before arrival with a gap of 0.02, and 2.5 s lies after
        // it, where the gap must stay 0.
        for (float check : {0.25f, 0.5f, 1.0f, 1.5f, 1.99f, 2.5f}) {
            s.Run(check - t, dt);
            t = check;
            const float gapNow = -el->position()[c.axis];
            EXPECT_NEAR(gapNow, c.gap(t), 0.03f) << "at " << t << " s";
        }
        // Looks at the next axis, wrapping from z back to x, to show that movement on one axis
        // does not leak into another.
        EXPECT_NEAR(el->position()[(c.axis + 1) % 3], 0, 1e-6f);
    }
}

TEST(StackController, SlowLawsSettleExactlyOnTheSlot) {
    const std::vector<std::pair<MovementType, ElementConfig>> cases = {
        {MovementType::MoveTowards, {0, 0, 2, 0, 0, {}, {}, {}}},
        {MovementType::Decay, {0, 0, 0, 8, 0, {}, {}, {}}},
        {MovementType::Velocity, {100, 4, 0, 0, 0, {}, {}, {}}},
    };
    for (auto& [law, config] : cases) {
        SCOPED_TRACE(static_cast<int>(law));
        StackWorld s;
        s.stack->elementConfig = config;
        s.stack->elementConfig.xAxisMovement = s.stack->elementConfig.yAxisMovement =
            s.stack->elementConfig.zAxisMovement = law;
        Transform* el = s.Add("E", Vec3(0, -4, 0));
        s.stack->Push(el);
        bool overshot = false;
        // 2000 frames are about 33 seconds, far longer than any of the three laws needs to close a
        // gap of 4.
        for (int i = 0; i < 2000; ++i) {
            s.e.Frame(1.0f / 60);
            // The threshold keeps rounding noise at the slot from counting as a swing past it.
            overshot |= el->position().y > 1e-3f;
        }
        EXPECT_EQ(overshot, law == MovementType::Velocity) << "only the spring swings past its slot";
        // A spring only dies away towards its slot, so position and speed get a small tolerance.
        // The other two laws must finish on exactly 0.
        if (law == MovementType::Velocity) {
            EXPECT_NEAR(el->position().y, 0.0f, 1e-6f);
            EXPECT_NEAR(s.stack->GetVelocity(0).y, 0.0f, 1e-6f);
        } else {
            EXPECT_EQ(el->position().y, 0.0f) << "lands exactly, not just nearly";
        }
    }
}

// Each slot is measured from the element below, so the elements have to be moved from the bottom
// up within a frame. In the opposite order a root movement would climb just one element per frame.
TEST(StackController, RootMovementClimbsTheWholeStackInOneFrame) {
    StackWorld s;
    s.Snap();
    std::vector<Transform*> els;
    for (int i = 0; i < 4; ++i) {
        // All of them start away from their slots on all three axes, so the first check cannot
        // pass by accident.
        els.push_back(s.Add("E" + std::to_string(i), Vec3(5, 5, 5)));
        s.stack->Push(els.back());
    }
    s.e.Frame(0.02f);  // start
    s.e.Frame(0.02f);
    for (int i = 0; i < 4; ++i) ExpectNear(els[i]->position(), Vec3(0, float(i), 0), 1e-5f, "stacked on the root");

    s.root->SetPosition(Vec3(3, 1, -2));
    s.e.Frame(0.02f);
    for (int i = 0; i < 4; ++i)
        ExpectNear(els[i]->position(), Vec3(3, 1 + float(i), -2), 1e-5f, "element " + std::to_string(i));
}

TEST(StackController, SpaceDecidesTheAxisAndTheFirstElementsTurn) {
    // Root turned 90 degrees about z: its own up points along world -x.
    const Quat turn = EulerDegrees(Vec3(0, 0, 90));
    for (Space space : {Space::World, Space::Self}) {
        SCOPED_TRACE(space == Space::World ? "world" : "self");
        StackWorld s;
        s.Snap();
        s.stack->space = space;
        s.stack->stackAxis = Vec3(0, 2, 0);  // its length scales the spacing
        s.root->SetRotation(turn);
        Transform* a = s.Add("A");
        Transform* b = s.Add("B");
        s.stack->Push(a);
        s.stack->Push(b);
        s.e.Frame(0.02f);
        s.e.Frame(0.02f);
        // The axis length of 2 times the padding of 1 gives a spacing of 2. In Self space the
        // root's turn carries it from (0, 2, 0) to (-2, 0, 0); in World space it stays upright.
        const Vec3 up = space == Space::Self ? turn * Vec3(0, 2, 0) : Vec3(0, 2, 0);
        ExpectNear(b->position(), a->position() + up, 1e-5f, "second element one padding along the axis");
        const Quat expected = space == Space::Self ? turn : LookRotation(Vec3(0, 2, 0), kUp);
        // A quaternion and its negative are the same rotation, so the absolute dot product is
        // compared with 1.
        EXPECT_NEAR(std::fabs(glm::dot(a->rotation(), expected)), 1.0f, 1e-5f);
        EXPECT_NEAR(std::fabs(glm::dot(b->rotation(), a->rotation())), 1.0f, 1e-5f) << "the next follows the one below";
    }
}

TEST(StackController, RotationTurnsByTheClampedFraction) {
    StackWorld s;
    s.Snap();
    // Set after Snap, which would otherwise overwrite it with its own huge value.
    s.stack->elementConfig.rotationCoeff = 5;  // 5 x 0.1 s: half way per frame
    s.stack->space = Space::Self;
    s.root->SetRotation(EulerDegrees(Vec3(0, 90, 0)));
    Transform* a = s.Add("A");
    s.stack->Push(a);
    s.e.Frame(0.1f);
    // Each frame covers half of what is left: 45 of 90 degrees, then 22.5 of the remaining 45,
    // which makes 67.5.
    EXPECT_NEAR(ToEulerDegrees(a->rotation()).y, 45, 1e-3f);
    s.e.Frame(0.1f);
    EXPECT_NEAR(ToEulerDegrees(a->rotation()).y, 67.5f, 1e-3f);
    s.stack->elementConfig.rotationCoeff = 1000;  // clamped to a whole turn
    // 1000 x 0.1 would be 100 times the remaining turn; with the fraction held at 1 the element
    // stops on the root's 90 degrees.
    s.e.Frame(0.1f);
    EXPECT_NEAR(ToEulerDegrees(a->rotation()).y, 90, 1e-3f);
}

TEST(StackController, RemovingCloseTheGapAndRaisesEvents) {
    StackWorld s;
    s.Snap();
    std::vector<std::string> log;
    s.stack->ElementAddedEvent.Add([&](Transform* t) { log.push_back("+" + t->gameObject()->name); });
    s.stack->ElementRemovedEvent.Add([&](Transform* t) { log.push_back("-" + t->gameObject()->name); });
    std::vector<Transform*> els;
    for (int i = 0; i < 4; ++i) {
        els.push_back(s.Add("E" + std::to_string(i)));
        s.stack->Push(els.back());
    }
    // Three frames let all four elements reach their slots, so the movements after the removal are
    // due to the removal alone.
    s.Run(0.06f, 0.02f);
    ASSERT_NEAR(els[3]->position().y, 3, 1e-5f);

    EXPECT_TRUE(s.stack->Remove(els[1]));
    EXPECT_FALSE(s.stack->Remove(els[1])) << "already gone";
    EXPECT_EQ(s.stack->GetElementCount(), 3);
    EXPECT_EQ(s.stack->GetElement(1), els[2]) << "the elements above move down one index";
    // One frame closes the gap: the two elements above move from heights 2 and 3 to 1 and 2.
    s.e.Frame(0.02f);
    EXPECT_NEAR(els[2]->position().y, 1, 1e-5f);
    EXPECT_NEAR(els[3]->position().y, 2, 1e-5f);
    EXPECT_NEAR(els[1]->position().y, 1, 1e-5f) << "a removed element is left where it was";

    // E0, E2 and E3 are left at this point. Taking index 0 and then the top leaves E2 alone.
    EXPECT_EQ(s.stack->RemoveAt(0), els[0]);
    EXPECT_EQ(s.stack->Pop(), els[3]);
    EXPECT_EQ(s.stack->GetElement(0), els[2]);
    // The second attempt to remove E1 failed and left no entry, so the log holds only changes that
    // really happened.
    EXPECT_EQ(log, (std::vector<std::string>{"+E0", "+E1", "+E2", "+E3", "-E1", "-E0", "-E3"}));
}

TEST(StackController, FullStackRefusesWithoutEventOrBounce) {
    StackWorld s(2);
    s.stack->bouncing = true;
    int added = 0;
    s.stack->ElementAddedEvent.Add([&](Transform*) { ++added; });
    EXPECT_TRUE(s.stack->IsEmpty());
    EXPECT_TRUE(s.stack->Push(s.Add("A")));
    EXPECT_FALSE(s.stack->IsFull());
    EXPECT_TRUE(s.stack->Push(s.Add("B")));
    EXPECT_TRUE(s.stack->IsFull());
    // The two accepted pushes may have started bounce routines already, so the refused push is
    // compared with this count and not with zero.
    const size_t routines = s.e.routineCount();
    EXPECT_FALSE(s.stack->Push(s.Add("C")));
    EXPECT_EQ(s.e.routineCount(), routines);
    EXPECT_EQ(added, 2);
    EXPECT_EQ(s.stack->GetElementCount(), 2);
    EXPECT_TRUE(s.stack->IsFull());

    s.Run(0.3f, 0.01f);  // the bounces of the two pushes play out
    EXPECT_NE(s.stack->Pop(), nullptr);
    EXPECT_NE(s.stack->Pop(), nullptr);
    // Out-of-range reads answer none instead of reading past the list.
    EXPECT_EQ(s.stack->Pop(), nullptr);
    EXPECT_EQ(s.stack->GetElement(0), nullptr);
    EXPECT_EQ(s.stack->RemoveAt(-1), nullptr);
}

TEST(StackController, BounceRunsFromTheTopDown) {
    StackWorld s;
    const float dt = 0.005f;
    std::vector<Transform*> els;
    for (int i = 0; i < 3; ++i) els.push_back(s.Add("E" + std::to_string(i)));
    s.stack->Push(els[0]);
    s.stack->Push(els[1]);
    s.e.Frame(dt);
    // Switched on after the first two pushes, so that their own waves do not mix with the one
    // being timed.
    s.stack->bouncing = true;  // only the last push sets off a wave, over all three
    const double t0 = s.e.timeExact();
    s.stack->Push(els[2]);

    // -1 marks a moment not seen yet, which lets the loop below record just the first frame in
    // which each thing happens.
    std::vector<double> shrinkAt(3, -1), backAt(3, -1);
    std::vector<float> smallest(3, 1);
    double routineEnd = -1;
    for (int f = 0; f < 60; ++f) {
        s.e.Frame(dt);
        const double t = s.e.timeExact() - t0;
        for (int i = 0; i < 3; ++i) {
            const float sc = els[i]->localScale().x;
            smallest[i] = std::min(smallest[i], sc);
            // The return to full size counts only after a shrink was seen; otherwise the untouched
            // scale of 1 at the start would be taken for it.
            if (sc < 1 && shrinkAt[i] < 0) shrinkAt[i] = t;
            if (sc == 1 && shrinkAt[i] >= 0 && backAt[i] < 0) backAt[i] = t;
        }
        if (routineEnd < 0 && s.e.routineCount() == 0) routineEnd = t;
    }
    // Frame times are sampled: a tween shows its first change in the frame
    // that advances it, so allow one frame either way.
    const double start[3] = {0.05, 0.025, 0.0};  // bottom, middle, top
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE("element " + std::to_string(i));
        // Neighbours start 0.025 s apart, and each bounce takes 0.1 s to shrink to 0.75 and come
        // back. The bottom element therefore moves from 0.05 s to 0.15 s.
        EXPECT_NEAR(shrinkAt[i], start[i] + dt, dt + 1e-6);
        EXPECT_NEAR(backAt[i] - shrinkAt[i], 0.1, 2 * dt + 1e-6);
        EXPECT_NEAR(smallest[i], 0.75f, 0.02f);
        EXPECT_EQ(els[i]->localScale(), Vec3(1));
    }
    // The routine waits 0.025 s for each of the three elements and ends at 0.075 s, while the
    // scale tweens it started are still running.
    EXPECT_NEAR(routineEnd, 0.075, dt + 1e-6);
}

TEST(StackController, BounceSkipsSlotsRemovedMidWave) {
    StackWorld s;
    s.stack->bouncing = true;
    Transform* a = s.Add("A");
    Transform* b = s.Add("B");
    s.stack->Push(a);
    s.stack->Push(b);  // this wave visits index 1, then index 0
    // Both removals happen before any frame runs. The wave must check each index against the
    // current list when it gets there, or it would read an element that is gone.
    s.stack->Remove(a);
    s.stack->Remove(b);  // empty before the wave reaches index 0
    s.Run(0.3f, 0.01f);
    EXPECT_EQ(s.e.routineCount(), 0u);
    EXPECT_EQ(a->localScale(), Vec3(1));
}

TEST(StackController, ZeroAxisIsReplacedWhenEdited) {
    StackWorld s;
    // The two lengths lie on either side of the threshold: 0.0005 counts as zero and is replaced
    // by straight up, 0.002 is kept as it is and not normalised.
    s.stack->stackAxis = Vec3(0.0005f, 0, 0);
    s.stack->OnValidate();
    EXPECT_EQ(s.stack->stackAxis, Vec3(0, 1, 0));
    s.stack->stackAxis = Vec3(0.002f, 0, 0);
    s.stack->OnValidate();
    EXPECT_EQ(s.stack->stackAxis, Vec3(0.002f, 0, 0));
}

// Looks at root objects only, so a parented object would not be counted. Objects marked for
// destruction are left out, since they can still be in the list.
int CountNamed(Engine& e, const std::string& name) {
    int n = 0;
    for (Transform* r : e.roots())
        if (r->gameObject()->name == name && !r->gameObject()->destroying()) ++n;
    return n;
}

TEST(StackPopulator, FillsBeforeTheFirstFrameAndFollowsEdits) {
    StackWorld s(3);
    auto* pop = s.stack->gameObject()->AddComponent<StackPopulator>();
    pop->elementCount = 5;
    s.e.Frame(0.02f);
    // The limit of 3 applies to the stack, not to the making of cubes: two of the five are refused
    // but stay in the scene.
    EXPECT_EQ(CountNamed(s.e, "Cube"), 5) << "every cube is made";
    EXPECT_EQ(s.stack->GetElementCount(), 3) << "the stack keeps its limit";

    pop->elementCount = 1;
    pop->OnValidate();
    EXPECT_EQ(s.stack->GetElementCount(), 1);
    s.e.Frame(0.02f);
    // Shrinking from 3 to 1 pops two cubes, and 5 - 2 = 3 remain: the one on the stack and the two
    // that were refused earlier.
    EXPECT_EQ(CountNamed(s.e, "Cube"), 3) << "popped cubes are destroyed";

    pop->elementCount = 9;
    // Growing again first lowers the request from 9 to the limit, so this time no surplus cubes
    // are asked for.
    pop->OnValidate();
    EXPECT_EQ(pop->elementCount, 3) << "clamped to the limit";
    EXPECT_EQ(s.stack->GetElementCount(), 3);
}

TEST(StackPopulator, EditsBeforeTheGameRunsDoNothing) {
    StackWorld s(3);
    auto* pop = s.stack->gameObject()->AddComponent<StackPopulator>();
    pop->elementCount = 7;
    // No frame has run yet, so the edit neither clamps the 7 to the limit nor pushes anything.
    pop->OnValidate();
    EXPECT_EQ(pop->elementCount, 7);
    EXPECT_EQ(s.stack->GetElementCount(), 0);
}

}  // namespace
