// The frame skips the per-frame steps of components whose class has none; a
// class must never lose a step it has, however it declares it.
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/engine.h"

using namespace eng;

namespace {

int gUpdates = 0, gLateUpdates = 0;

struct NoSteps : Component {};
struct PublicSteps : Component {
    void Update() override { ++gUpdates; }
    void LateUpdate() override { ++gLateUpdates; }
};
// Inherits both from its base without declaring them.
struct InheritedSteps : PublicSteps {};
class PrivateSteps : public Component {
    void Update() override { ++gUpdates; }
    void LateUpdate() override { ++gLateUpdates; }
};
struct OnlyLate : Component {
    void LateUpdate() override { ++gLateUpdates; }
};
// Hides the step's name with an overload and still overrides the step.
struct Overloaded : Component {
    void Update() override { ++gUpdates; }
    void Update(int times) { gUpdates += times; }
};

TEST(FrameSteps, EveryDeclaredStepRunsEachFrame) {
    struct Case {
        const char* what;
        Component* (*add)(GameObject*);
        int updates, lateUpdates;
    };
    const Case cases[] = {
        {"none", [](GameObject* g) -> Component* { return g->AddComponent<NoSteps>(); }, 0, 0},
        {"public", [](GameObject* g) -> Component* { return g->AddComponent<PublicSteps>(); }, 1, 1},
        {"inherited", [](GameObject* g) -> Component* { return g->AddComponent<InheritedSteps>(); }, 1, 1},
        {"private", [](GameObject* g) -> Component* { return g->AddComponent<PrivateSteps>(); }, 1, 1},
        {"late only", [](GameObject* g) -> Component* { return g->AddComponent<OnlyLate>(); }, 0, 1},
        {"overloaded", [](GameObject* g) -> Component* { return g->AddComponent<Overloaded>(); }, 1, 0},
        // Added without its class: every step is called.
        {"raw", [](GameObject* g) { return g->AddComponentRaw(std::make_unique<InheritedSteps>()); }, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Engine e;
        c.add(e.CreateObject("Node"));
        e.Frame(0.02f);  // starts it
        gUpdates = gLateUpdates = 0;
        e.Frame(0.02f);
        e.Frame(0.02f);
        EXPECT_EQ(gUpdates, 2 * c.updates);
        EXPECT_EQ(gLateUpdates, 2 * c.lateUpdates);
    }
}

}  // namespace
