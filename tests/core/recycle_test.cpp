// Packets are cloned from a template and destroyed every few frames, and the
// engine reuses the memory, lists and field storage of the destroyed ones.
// Whatever it reuses, a fresh clone must read exactly like its template, and
// references to a destroyed clone must read none even when the new clone
// sits where the old one was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/reflect.h"

using namespace eng;

namespace {

struct Cargo : Component {
    std::string label;
    std::vector<float> weights;
    std::vector<Ref<Transform>> stops;
    Ref<GameObject> home;
    template <class V>
    void Fields(V& v) {
        v("label", label);
        v("weights", weights);
        v("stops", stops);
        v("home", home);
    }
};
ENG_COMPONENT(Cargo)

TEST(RecycleTest, FreshCloneReadsLikeItsTemplateWhateverTheLastCloneHeld) {
    Engine e;
    GameObject* templ = e.CreateObject("Packet");
    Cargo* tc = templ->AddComponent<Cargo>();
    GameObject* child = e.CreateObject("Glow", templ->transform());
    Cargo* cc = child->AddComponent<Cargo>();
    GameObject* outside = e.CreateObject("Station");
    tc->label = "a label longer than any short string";
    tc->weights = {1, 2, 3};
    tc->stops = {child->transform(), outside->transform()};
    tc->home = templ;
    cc->label = "x";
    cc->home = outside;

    // What the previous clone was left holding before it was destroyed.
    struct Leftover {
        std::string label;
        size_t weights;
    };
    const Leftover cases[] = {
        {"", 0},
        {std::string(200, 'z'), 50},
        {"tiny", 1},
        {std::string(40, 'q'), 2},
    };
    Ref<GameObject> previous;
    Ref<Cargo> previousCargo;
    for (const Leftover& c : cases) {
        SCOPED_TRACE(c.weights);
        GameObject* clone = e.Instantiate(templ);
        EXPECT_FALSE(previous) << "a destroyed clone reads alive";
        EXPECT_FALSE(previousCargo);
        auto* k = clone->GetComponent<Cargo>();
        ASSERT_NE(k, nullptr);
        ASSERT_EQ(clone->transform()->childCount(), 1);
        GameObject* kChild = clone->transform()->GetChild(0)->gameObject();
        auto* kc = kChild->GetComponent<Cargo>();
        ASSERT_NE(kc, nullptr);
        EXPECT_EQ(k->label, tc->label);
        EXPECT_EQ(k->weights, tc->weights);
        ASSERT_EQ(k->stops.size(), 2u);
        EXPECT_EQ(k->stops[0].get(), kChild->transform());
        EXPECT_EQ(k->stops[1].get(), outside->transform());
        EXPECT_EQ(k->home.get(), clone);
        EXPECT_EQ(kc->label, "x");
        EXPECT_EQ(kc->home.get(), outside);
        EXPECT_EQ(clone->components().size(), 1u);

        k->label = c.label;
        k->weights.assign(c.weights, 9.0f);
        kc->label = c.label;
        previous = clone;
        previousCargo = k;
        e.Destroy(clone);
        e.Frame(1.0f / 60);
    }
    // The template itself was never touched by the clones' reuse.
    EXPECT_EQ(tc->label, "a label longer than any short string");
    EXPECT_EQ(tc->weights, (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(e.objectCount(), 3u);
}

}  // namespace
