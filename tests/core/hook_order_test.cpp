// Subsystems run their frame hooks in the places their types declare, never
// in the order they happened to be asked for, also when one is brought up or
// taken away by another's hook in the middle of a step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/engine.h"

using namespace eng;

namespace {

std::vector<std::string> gLog;

template <HookOrder Place, char Name>
struct Recorder : Subsystem {
    static constexpr HookOrder kHookOrder = Place;
    void PhysicsStep() override { gLog.push_back(std::string("physics:") + Name); }
    void InputStep() override { gLog.push_back(std::string("input:") + Name); }
    void TweenStep(float) override { gLog.push_back(std::string("tween:") + Name); }
    void RenderStep() override { gLog.push_back(std::string("render:") + Name); }
};
using Early = Recorder<HookOrder::Input, 'E'>;
using Late = Recorder<HookOrder::Ui, 'L'>;

// Declares no place: runs after every subsystem that does.
struct Undeclared : Subsystem {
    void InputStep() override { gLog.push_back("input:U"); }
};

// Brings `T` up (or takes it away) from its own input step, once.
template <class T, bool Remove, HookOrder Place>
struct Bringer : Subsystem {
    static constexpr HookOrder kHookOrder = Place;
    bool done = false;
    void InputStep() override {
        gLog.push_back("input:B");
        if (done) return;
        done = true;
        Engine& e = Engine::Current();
        if (Remove) {
            e.Set<T>(nullptr);
        } else {
            e.Get<T>();
        }
    }
};

// Every hook one frame ran, in order.
std::vector<std::string> FrameLog(Engine& e) {
    gLog.clear();
    e.Frame(0.1f);
    return gLog;
}

// The subsystems whose input step one frame ran, in order.
std::vector<std::string> InputSteps(Engine& e) {
    std::vector<std::string> out;
    for (auto& s : FrameLog(e))
        if (s.rfind("input:", 0) == 0) out.push_back(s.substr(6));
    return out;
}

TEST(HookOrder, DeclaredPlacesWinOverCreationOrder) {
    struct Case {
        const char* what;
        void (*create)(Engine&);
    };
    const Case cases[] = {
        {"early first", [](Engine& e) { e.Get<Early>(), e.Get<Late>(), e.Get<Undeclared>(); }},
        {"late first", [](Engine& e) { e.Get<Late>(), e.Get<Early>(), e.Get<Undeclared>(); }},
        {"undeclared first", [](Engine& e) { e.Get<Undeclared>(), e.Get<Late>(), e.Get<Early>(); }},
        {"installed with Set", [](Engine& e) {
             e.Set<Late>(std::make_unique<Late>());
             e.Set<Early>(std::make_unique<Early>());
             e.Get<Undeclared>();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Engine e;
        c.create(e);
        EXPECT_EQ(FrameLog(e), (std::vector<std::string>{"physics:E", "physics:L", "input:E", "input:L", "input:U",
                                                  "tween:E", "tween:L", "render:E", "render:L"}));
    }
}

TEST(HookOrder, ReplacingABackendKeepsItsPlace) {
    Engine e;
    e.Get<Late>();
    e.Get<Early>();
    e.Set<Early>(std::make_unique<Early>());
    EXPECT_EQ(InputSteps(e), (std::vector<std::string>{"E", "L"}));
}

TEST(HookOrder, SubsystemsBroughtUpOrTakenAwayMidStep) {
    struct Case {
        const char* what;
        void (*create)(Engine&);
        std::vector<std::string> first, second;  // input steps of two frames
    };
    const Case cases[] = {
        // Its place is still ahead: it runs in the same step.
        {"brought up behind the one running", [](Engine& e) { e.Get<Bringer<Late, false, HookOrder::Input>>(); },
         {"B", "L"}, {"B", "L"}},
        // Its place has passed: its first turn is the next frame's, and the
        // one running is not run again.
        {"brought up ahead of the one running", [](Engine& e) { e.Get<Bringer<Early, false, HookOrder::Ui>>(); },
         {"B"}, {"E", "B"}},
        // The one after a removed one still gets its turn.
        {"taken away ahead of the one running", [](Engine& e) {
             e.Get<Early>();
             e.Get<Bringer<Early, true, HookOrder::Ui>>();
             e.Get<Undeclared>();
         },
         {"E", "B", "U"}, {"B", "U"}},
        {"taken away behind the one running", [](Engine& e) {
             e.Get<Late>();
             e.Get<Bringer<Late, true, HookOrder::Input>>();
             e.Get<Undeclared>();
         },
         {"B", "U"}, {"B", "U"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Engine e;
        c.create(e);
        EXPECT_EQ(InputSteps(e), c.first);
        EXPECT_EQ(InputSteps(e), c.second);
    }
}

}  // namespace
