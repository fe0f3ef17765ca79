// World matrices are kept between reads; every kind of pose or hierarchy
// change on the chain must show in the next read.
#include <gtest/gtest.h>

#include <functional>

#include "engine/core/engine.h"

using namespace eng;

namespace {

// The chain's product from its local values, with nothing kept.
Mat4 Composed(const Transform* t) {
    // The rightmost factor acts on a point first, so a point is scaled, then rotated, then
    // translated.
    const Mat4 m = glm::translate(Mat4(1), t->localPosition()) * glm::mat4_cast(t->localRotation()) *
                   glm::scale(Mat4(1), t->localScale());
    // The parent's product stands on the left, so the local pose is applied before the parent's.
    // The recursion ends at a root, whose product is its local matrix alone.
    return t->parent() ? Composed(t->parent()) * m : m;
}

TEST(WorldMatrix, EveryChangeOnTheChainShowsInTheNextRead) {
    Engine e;
    Transform* a = e.CreateObject("A")->transform();
    Transform* b = e.CreateObject("B", a)->transform();
    Transform* c = e.CreateObject("C", b)->transform();
    Transform* d = e.CreateObject("D")->transform();
    d->SetLocalPosition({0, 5, 0});
    c->SetLocalPosition({1, 0, 0});
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    // The cases run in this order on the same four objects, and each starts from the pose and
    // parent the last one left. "Old parent moved after" needs c to be under d already: it shows
    // that a change to a chain c has left does not reach c.
    const Case cases[] = {
        {"root moved", [&] { a->SetLocalPosition({2, 0, 0}); }},
        {"middle turned", [&] { b->SetLocalEulerAngles({0, 90, 0}); }},
        {"middle scaled", [&] { b->SetLocalScale({2, 1, 1}); }},
        {"own position set in world", [&] { c->SetPosition({0, 0, 3}); }},
        {"moved under another parent, local kept", [&] { c->SetParent(d, false); }},
        {"old parent moved after", [&] { a->SetLocalPosition({-4, 0, 0}); }},
        {"new parent turned", [&] { d->SetLocalRotation(EulerDegrees({90, 0, 0})); }},
        {"back under the middle, world kept", [&] { c->SetParent(b, true); }},
        {"made a root", [&] { c->SetParent(nullptr, false); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        (void)c->localToWorldMatrix();  // read before the change, so it is kept
        (void)c->position();
        k.change();
        // This is exact equality with no tolerance, so a kept matrix that is stale or differs by
        // rounding fails.
        EXPECT_EQ(c->localToWorldMatrix(), Composed(c));
        // The point gets w = 1 so that the translation applies to it as well.
        EXPECT_EQ(c->TransformPoint({1, 2, 3}), Vec3(Composed(c) * Vec4(1, 2, 3, 1)));
    }
}

TEST(WorldMatrix, ACloneReadsItsOwnPose) {
    Engine e;
    GameObject* original = e.CreateObject("Packet");
    original->transform()->SetLocalPosition({3, 0, 0});
    GameObject* parent = e.CreateObject("Holder");
    parent->transform()->SetLocalPosition({0, 1, 0});
    GameObject* clone = e.Instantiate(original, parent->transform());
    EXPECT_EQ(clone->transform()->localToWorldMatrix(), Composed(clone->transform()));
    // The clone keeps its local (3, 0, 0) under a parent at (0, 1, 0), which gives (3, 1, 0).
    EXPECT_EQ(clone->transform()->position(), Vec3(3, 1, 0));
}

}  // namespace
