/*
 * Checks that cloning an object with a child copies its component's field values and turns a
 * reference to that child into one to the clone's own child.
 */
#include <gtest/gtest.h>
#include "engine/core/engine.h"
#include "engine/core/reflect.h"
using namespace eng;
namespace {
struct Probe : Component {
    int32_t a = 1; float b = 2; Ref<Transform> t;
    std::vector<std::string>* log = nullptr;
    template <class V> void Fields(V& v) { v("a", a); v("b", b); v("t", t); }
    void Awake() override { if (log) log->push_back(name() + ".Awake"); }
};
ENG_COMPONENT(Probe)
}
TEST(CoreSmoke, CloneRemapsInternalRefs) {
    Engine e;
    GameObject* root = e.CreateObject("Root");
    GameObject* child = e.CreateObject("Child", root->transform());
    auto* p = root->AddComponent<Probe>();
    p->t = child->transform();
    p->a = 7;
    GameObject* c = e.Instantiate(root);
    auto* q = c->GetComponent<Probe>();
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->a, 7);
    // The original's child would fail here, because GetChild(0) is asked of the clone.
    EXPECT_EQ(q->t.get(), c->transform()->GetChild(0));
}
