// The frame skips the per-frame steps of components whose class has none; a
// class must never lose a step it has, however it declares it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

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

// Destroyed components leave gaps that are closed only now and then; the
// rest must keep their creation order across the gaps and the closing, with
// components woken later stepping after them.
std::vector<int> gOrder;
struct Numbered : Component {
    int n = 0;
    void Update() override { gOrder.push_back(n); }
};

TEST(FrameSteps, OrderHoldsAcrossGapsAndTheirClosing) {
    Engine e;
    std::vector<GameObject*> objects;
    for (int i = 0; i < 10; ++i) {
        GameObject* g = e.CreateObject("N" + std::to_string(i));
        g->AddComponent<Numbered>()->n = i;
        g->AddComponent<NoSteps>();
        objects.push_back(g);
    }
    e.Frame(0.02f);
    auto frame = [&] {
        gOrder.clear();
        e.Frame(0.02f);
        return gOrder;
    };
    EXPECT_EQ(frame(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // A few gaps: under half the list, kept.
    e.Destroy(objects[1]);
    e.Destroy(objects[4]);
    e.Frame(0.02f);
    GameObject* late = e.CreateObject("Late");
    late->AddComponent<Numbered>()->n = 10;
    e.Frame(0.02f);  // starts it
    EXPECT_EQ(frame(), (std::vector<int>{0, 2, 3, 5, 6, 7, 8, 9, 10}));
    // Past half: closed up in one pass, order unchanged.
    for (int i : {0, 2, 3, 5, 6, 7}) e.Destroy(objects[static_cast<size_t>(i)]);
    e.Frame(0.02f);
    EXPECT_EQ(frame(), (std::vector<int>{8, 9, 10}));
    e.Destroy(objects[8]->GetComponent<Numbered>());
    objects[9]->AddComponent<Numbered>()->n = 11;
    e.Frame(0.02f);
    EXPECT_EQ(frame(), (std::vector<int>{9, 10, 11}));
}

}  // namespace
