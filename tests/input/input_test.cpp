/*
 * Plays scripted touches into an Engine and checks the finger list that Input shows after each
 * frame. Touches queued on a ScriptedInput reach the list when Engine::Frame runs, so the tests
 * alternate between scripting and stepping. A finger is marked as begun in its first frame, stays
 * listed for the frame in which it ends, and is gone in the next. The finger list also depends on
 * EnableTouchSupport, while the pointer list is filled without it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "engine/core/engine.h"
#include "engine/input/input.h"

using namespace eng;

namespace {

// The part of a Finger that the table compares; deltas and start positions have a test of their
// own below.
struct Seen {
    int id;
    Vec2 pos;
    bool began;
    bool ended;
};

// Turning both lists into text gives one comparison per frame and a readable failure. The two
// overloads must keep the same format, or equal lists would compare as different.
std::string Describe(const std::vector<Finger>& fs) {
    std::ostringstream o;
    for (const Finger& f : fs)
        o << "[" << f.id << " (" << f.screenPosition.x << "," << f.screenPosition.y << ")" << (f.began ? " began" : "")
          << (f.ended ? " ended" : "") << "]";
    return o.str();
}
std::string Describe(const std::vector<Seen>& fs) {
    std::ostringstream o;
    for (const Seen& f : fs)
        o << "[" << f.id << " (" << f.pos.x << "," << f.pos.y << ")" << (f.began ? " began" : "")
          << (f.ended ? " ended" : "") << "]";
    return o.str();
}

// The script runs first, then one engine frame, then expect is compared with the list. Frames of a
// case share one engine, so each builds on the touches left by those before it.
struct Frame {
    std::function<void(ScriptedInput&)> script;
    std::vector<Seen> expect;
};

struct Case {
    const char* name;
    std::vector<Frame> frames;
};

}  // namespace

TEST(Input, FingerListFollowsScriptedTouches) {
    const std::vector<Case> cases = {
        {"down, move, up, then gone",
         {{[](ScriptedInput& s) { s.Down(0, {100, 200}); }, {{0, {100, 200}, true, false}}},
          {[](ScriptedInput& s) { s.Move(0, {150, 260}); }, {{0, {150, 260}, false, false}}},
          {[](ScriptedInput&) {}, {{0, {150, 260}, false, false}}},
          {[](ScriptedInput& s) { s.Up(0); }, {{0, {150, 260}, false, true}}},
          {[](ScriptedInput&) {}, {}}}},
        {"press and release between two frames shows once, ended",
         {{[](ScriptedInput& s) {
               // All three calls land before a single frame, so the tap must not get lost: one
               // finger appears at the last position, (30, 40), with both flags set.
               s.Down(0, {10, 20});
               s.Move(0, {30, 40});
               s.Up(0);
           },
           {{0, {30, 40}, true, true}}},
          {[](ScriptedInput&) {}, {}}}},
        {"a second finger keeps its own id while the first lifts",
         {{[](ScriptedInput& s) { s.Down(0, {1, 1}); }, {{0, {1, 1}, true, false}}},
          {[](ScriptedInput& s) { s.Down(1, {2, 2}); }, {{0, {1, 1}, false, false}, {1, {2, 2}, true, false}}},
          {[](ScriptedInput& s) { s.Up(0, {5, 5}); }, {{0, {5, 5}, false, true}, {1, {2, 2}, false, false}}},
          {[](ScriptedInput& s) { s.Move(1, {3, 3}); }, {{1, {3, 3}, false, false}}},
          {[](ScriptedInput& s) { s.Down(0, {9, 9}); }, {{1, {3, 3}, false, false}, {0, {9, 9}, true, false}}}}},
        {"lift and press again in one frame: two fingers, two ids",
         {{[](ScriptedInput& s) { s.Down(0, {1, 1}); }, {{0, {1, 1}, true, false}}},
          {[](ScriptedInput& s) {
               // The number a script uses is not always the finger's id. The lifted finger still
               // holds id 0 for this frame, so the new press gets id 1, and the later Move(0)
               // moves finger 1. Once an ended finger has left the list its id can return, as the
               // case above shows.
               s.Up(0);
               s.Down(0, {7, 7});
           },
           {{0, {1, 1}, false, true}, {1, {7, 7}, true, false}}},
          {[](ScriptedInput& s) { s.Move(0, {8, 8}); }, {{1, {8, 8}, false, false}}}}},
        {"moves and lifts of unknown fingers change nothing",
         {{[](ScriptedInput& s) {
               s.Move(3, {1, 1});
               s.Up(4);
           },
           {}},
          {[](ScriptedInput& s) {
               // Finger 2 is down while the lift names 0, so the lift must not fall on whichever
               // finger happens to be present.
               s.Down(2, {4, 4});
               s.Up(0);
           },
           {{2, {4, 4}, true, false}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new engine for each case keeps held fingers and used ids from leaking into the next
        // one.
        Engine e;
        Input& in = e.Get<Input>();
        in.EnableTouchSupport();
        for (size_t i = 0; i < c.frames.size(); ++i) {
            c.frames[i].script(in.scripted());
            e.Frame(1.0f / 60);
            EXPECT_EQ(Describe(in.fingers()), Describe(c.frames[i].expect)) << "frame " << i;
        }
    }
}

TEST(Input, DeltaAddsUpTheMovesOfOneFrame) {
    Engine e;
    Input& in = e.Get<Input>();
    in.EnableTouchSupport();
    in.scripted().Down(0, {100, 100});
    e.Frame(0.1f);
    in.scripted().Move(0, {110, 100});
    // The delta is measured from the previous frame, not from the previous move: 100 to 110 to 130
    // gives 30 in x, and 100 to 90 gives -10 in y. The last move alone would give 20 in x.
    in.scripted().Move(0, {130, 90});
    e.Frame(0.1f);
    ASSERT_EQ(in.fingers().size(), 1u);
    EXPECT_EQ(in.fingers()[0].deltaPosition, Vec2(30, -10));
    EXPECT_EQ(in.fingers()[0].startScreenPosition, Vec2(100, 100));
    EXPECT_TRUE(in.fingers()[0].moved);
    // A frame without moves clears the delta and the moved flag, though the finger is still held.
    e.Frame(0.1f);
    EXPECT_EQ(in.fingers()[0].deltaPosition, Vec2(0, 0));
    EXPECT_FALSE(in.fingers()[0].moved);
}

TEST(Input, TouchListStaysEmptyUntilSwitchedOnButPointersAreKept) {
    Engine e;
    Input& in = e.Get<Input>();
    in.scripted().Down(0, {5, 5});
    e.Frame(0.1f);
    EXPECT_TRUE(in.fingers().empty());
    ASSERT_EQ(in.pointers().size(), 1u);
    // Switching on mid-touch shows the finger that is already down.
    in.EnableTouchSupport();
    // No frame runs between switching on and this check, so the list must be right at once.
    ASSERT_EQ(in.fingers().size(), 1u);
    EXPECT_EQ(in.fingers()[0].screenPosition, Vec2(5, 5));
}

TEST(Input, RemovedSourceEndsItsFingers) {
    Engine e;
    Input& in = e.Get<Input>();
    in.EnableTouchSupport();
    // The input owns the added source and src only points into it; the cast holds because the
    // object was made as a ScriptedInput one step earlier. Both sources press their own finger 0,
    // which must come out as two different ids.
    auto* src = static_cast<ScriptedInput*>(in.AddSource(std::make_unique<ScriptedInput>()));
    src->Down(0, {1, 2});
    in.scripted().Down(0, {3, 4});
    e.Frame(0.1f);
    ASSERT_EQ(in.fingers().size(), 2u);
    EXPECT_NE(in.fingers()[0].id, in.fingers()[1].id);
    const int lost = in.fingers()[0].id;
    // The source goes away without lifting its finger. The next frame must report that finger as
    // ended under its old id, and the one after drops it, just as with a normal lift.
    in.RemoveSource(src);
    e.Frame(0.1f);
    ASSERT_EQ(in.fingers().size(), 2u);
    EXPECT_EQ(in.fingers()[0].id, lost);
    EXPECT_TRUE(in.fingers()[0].ended);
    EXPECT_FALSE(in.fingers()[1].ended);
    e.Frame(0.1f);
    EXPECT_EQ(in.fingers().size(), 1u);
}

TEST(Input, ScreenSizeDefaultsToPortraitReferenceAndStaysPositive) {
    Engine e;
    Input& in = e.Get<Input>();
    EXPECT_EQ(in.screenSize(), Vec2(1080, 1920));
    // Each side is raised to at least 1 on its own, so 0 and -5 both become 1.
    in.SetScreenSize(0, -5);
    EXPECT_EQ(in.screenSize(), Vec2(1, 1));
}
