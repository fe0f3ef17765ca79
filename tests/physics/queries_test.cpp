// Ray casts, overlap-sphere queries and ray-plane intersection.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/engine.h"
#include "engine/physics/physics.h"

using namespace eng;

namespace {

// Absolute tolerance; the largest distances here are near 120, where float spacing is still below
// 1e-5.
constexpr float kTol = 1e-4f;

// GoogleTest builds a new fixture for each test, so every test and table row starts with its own
// engine and none of another's boxes.
struct Scene : ::testing::Test {
    Engine e;
    Physics& physics() { return e.Get<Physics>(); }
    // The pose is local to the parent when one is given, and Euler angles are in degrees. Size and
    // centre keep the collider's defaults, which the tests count on being a unit cube about the
    // origin: a box at z = 10 is hit at 9.5.
    BoxCollider* Box(const char* name, const Vec3& pos, const Vec3& euler = {0, 0, 0}, const Vec3& scale = {1, 1, 1},
                     Transform* parent = nullptr) {
        GameObject* go = e.CreateObject(name, parent);
        go->transform()->SetLocalPosition(pos);
        go->transform()->SetLocalEulerAngles(euler);
        go->transform()->SetLocalScale(scale);
        return go->AddComponent<BoxCollider>();
    }
    // With a unit direction starting at z = 0, the hit distance equals the z of the face that was
    // hit.
    Ray Forward(float x = 0, float y = 0) { return Ray{{x, y, 0}, {0, 0, 1}}; }
};

// One box, one ray: the shape, pose and filters decide the hit.
struct RayCase {
    // Used both in failure messages and, cleaned up, as the test's name, so two rows must not
    // reduce to the same text.
    const char* what;
    Vec3 pos, euler, scale, center, size;
    Ray ray;
    float maxDistance;
    // When this is false the test stops after the cast, so the distance and normal of such a row
    // are placeholders.
    bool hit;
    float distance;
    Vec3 normal;
};

// About 0.7071: half the diagonal of a unit square, and also each component of a unit normal
// turned by 45 degrees. It must stay above the table, whose initialisers read it.
const float kDiag = std::sqrt(0.5f);

// Expected distances are the centre minus the half extent along the ray: a depth of 6 at z = 10
// gives 10 - 3 = 7. A yaw of 90 turns local +x to world -z, so the centre offset of 2 puts the box
// at 8 and its face at 7.5. At 45 degrees the silhouette ends at x = 0.707, so a ray at 0.6 hits
// and one at 0.75 misses. Distances are in world units even for a direction of length 5, the
// maximum distance is inclusive, and a ray starting inside reports no hit.
const RayCase kRayCases[] = {
    {"unit box ahead", {0, 0, 10}, {}, {1, 1, 1}, {}, {1, 1, 1}, {{0, 0, 0}, {0, 0, 1}}, kInfinity, true, 9.5f, {0, 0, -1}},
    {"centre offset", {0, 0, 10}, {}, {1, 1, 1}, {0, 0, 2}, {1, 1, 1}, {{0, 0, 0}, {0, 0, 1}}, kInfinity, true, 11.5f, {0, 0, -1}},
    {"size field", {0, 0, 10}, {}, {1, 1, 1}, {}, {1, 1, 6}, {{0, 0, 0}, {0, 0, 1}}, kInfinity, true, 7.0f, {0, 0, -1}},
    {"scaled along the ray", {0, 0, 10}, {}, {1, 1, 4}, {}, {1, 1, 1}, {{0, 0, 0}, {0, 0, 1}}, kInfinity, true, 8.0f, {0, 0, -1}},
    {"scale turned onto the ray by rotation", {0, 0, 10}, {0, 90, 0}, {4, 1, 1}, {}, {1, 1, 1}, {{0, 0, 0}, {0, 0, 1}},
     kInfinity, true, 8.0f, {0, 0, -1}},
    {"rotated: enters an edge-on face", {0, 0, 10}, {0, 45, 0}, {1, 1, 1}, {}, {1, 1, 1}, {{0.6f, 0, 0}, {0, 0, 1}},
     kInfinity, true, 10.0f - (kDiag - 0.6f), {kDiag, 0, -kDiag}},
    {"rotated: passes beside the corner", {0, 0, 10}, {0, 45, 0}, {1, 1, 1}, {}, {1, 1, 1}, {{0.75f, 0, 0}, {0, 0, 1}},
     kInfinity, false, 0, {}},
    {"rotated centre offset follows the rotation", {0, 0, 10}, {0, 90, 0}, {1, 1, 1}, {2, 0, 0}, {1, 1, 1},
     {{0, 0, 0}, {0, 0, 1}}, kInfinity, true, 7.5f, {0, 0, -1}},
    {"hit from the side", {0, 0, 0}, {}, {1, 1, 1}, {}, {1, 1, 1}, {{-5, 0, 0}, {1, 0, 0}}, kInfinity, true, 4.5f, {-1, 0, 0}},
    {"hit from above", {0, 0, 0}, {}, {1, 2, 1}, {}, {1, 1, 1}, {{0, 5, 0}, {0, -1, 0}}, kInfinity, true, 4.0f, {0, 1, 0}},
    {"direction not unit length", {0, 0, 10}, {}, {1, 1, 1}, {}, {1, 1, 1}, {{0, 0, 0}, {0, 0, 5}}, kInfinity, true, 9.5f, {0, 0, -1}},
    {"too short", {0, 0, 10}, {}, {1, 1, 1}, {}, {1, 1, 1}, {{0, 0, 0}, {0, 0, 1}}, 9.4f, false, 0, {}},
    {"length reaches exactly the face", {0, 0, 10}, {}, {1, 1, 1}, {}, {1, 1, 1}, {{0, 0, 0}, {0, 0, 1}}, 9.5f, true, 9.5f, {0, 0, -1}},
    {"pointing away", {0, 0, 10}, {}, {1, 1, 1}, {}, {1, 1, 1}, {{0, 0, 0}, {0, 0, -1}}, kInfinity, false, 0, {}},
    {"starts inside", {0, 0, 0}, {}, {1, 1, 1}, {}, {1, 1, 1}, {{0, 0, 0}, {0, 0, 1}}, kInfinity, false, 0, {}},
    {"zero direction", {0, 0, 10}, {}, {1, 1, 1}, {}, {1, 1, 1}, {{0, 0, 0}, {0, 0, 0}}, kInfinity, false, 0, {}},
    {"negative length", {0, 0, 10}, {}, {1, 1, 1}, {}, {1, 1, 1}, {{0, 0, 0}, {0, 0, 1}}, -1.0f, false, 0, {}},
    {"flattened by zero scale, ray across it", {0, 0, 10}, {}, {1, 1, 0}, {}, {1, 1, 1}, {{0, 0, 0}, {0, 0, 1}}, kInfinity,
     true, 10.0f, {0, 0, -1}},
};

// Scene already derives from the GoogleTest base class, so only the parameter interface is added;
// TestWithParam would bring in a second copy of that base.
class RayTable : public Scene, public ::testing::WithParamInterface<RayCase> {};

TEST_P(RayTable, HitsTheOrientedScaledBox) {
    const RayCase& c = GetParam();
    BoxCollider* box = Box("Box", c.pos, c.euler, c.scale);
    box->SetCenter(c.center);
    box->SetSize(c.size);
    RaycastHit hit;
    ASSERT_EQ(physics().Raycast(c.ray, hit, c.maxDistance), c.hit);
    if (!c.hit) return;
    EXPECT_EQ(hit.collider.get(), box);
    EXPECT_NEAR(hit.distance, c.distance, kTol);
    EXPECT_NEAR(glm::length(hit.normal - c.normal), 0, kTol) << hit.normal.x << "," << hit.normal.y << "," << hit.normal.z;
    // The direction is normalised because one row uses length 5. The zero-direction row has
    // returned by now, so there is no division by zero.
    const Vec3 expectedPoint = c.ray.origin + glm::normalize(c.ray.direction) * c.distance;
    EXPECT_NEAR(glm::length(hit.point - expectedPoint), 0, kTol);
}

INSTANTIATE_TEST_SUITE_P(Boxes, RayTable, ::testing::ValuesIn(kRayCases),
                         [](const auto& param) {
                             // GoogleTest accepts only letters, digits and underscores in a
                             // parameter name, so "rotated: enters" becomes "rotated__enters".
                             std::string n = param.param.what;
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

TEST_F(Scene, ParentScaleAndRotationReachTheChildBox) {
    GameObject* parent = e.CreateObject("Parent");
    parent->transform()->SetLocalScale({2, 2, 2});
    parent->transform()->SetLocalEulerAngles({0, 90, 0});
    // Local +x of the parent is world -z; 5 local units are 10 world units.
    BoxCollider* box = Box("Child", {-5, 0, 0}, {}, {1, 1, 1}, parent->transform());
    RaycastHit hit;
    ASSERT_TRUE(physics().Raycast(Forward(), hit));
    EXPECT_EQ(hit.collider.get(), box);
    // The parent's scale doubles the box as well as its offset: the centre is at z = 10 and the
    // half extent is 1, giving 9.
    EXPECT_NEAR(hit.distance, 9.0f, kTol);
}

// Boxes on a line along +z: the nearest that passes the filters wins.
TEST_F(Scene, NearestHitPassingLayerMaskTriggersAndActivity) {
    // Created farthest first, so returning the first box found instead of the nearest would fail
    // the rows that admit several.
    BoxCollider* far = Box("Far", {0, 0, 30});
    BoxCollider* mid = Box("Mid", {0, 0, 20});
    BoxCollider* near = Box("Near", {0, 0, 10});
    far->gameObject()->layer = 1;
    mid->gameObject()->layer = 2;
    near->gameObject()->layer = 3;
    near->isTrigger = true;
    // Bit n admits layer n.
    const LayerMask l1{1u << 1}, l12{(1u << 1) | (1u << 2)}, l3{1u << 3}, none{0};

    struct Case {
        const char* what;
        LayerMask mask;
        Collider* expect;
    };
    const Case cases[] = {
        {"all layers: the trigger is hit", kAllLayers, near},
        {"only the far layer", l1, far},
        {"two layers", l12, mid},
        {"only the trigger's layer", l3, near},
        {"empty mask", none, nullptr},
    };
    for (const Case& c : cases) {
        RaycastHit hit;
        const bool got = physics().Raycast(Forward(), hit, kInfinity, c.mask);
        // The hit is read only after a successful cast; a miss is compared as null.
        EXPECT_EQ(got ? hit.collider.get() : nullptr, c.expect) << c.what;
    }

    RaycastHit hit;
    near->SetEnabled(false);
    ASSERT_TRUE(physics().Raycast(Forward(), hit));
    EXPECT_EQ(hit.collider.get(), mid) << "disabled collider ignored";
    mid->gameObject()->SetActive(false);
    ASSERT_TRUE(physics().Raycast(Forward(), hit));
    EXPECT_EQ(hit.collider.get(), far) << "collider on an inactive object ignored";
    near->SetEnabled(true);
    ASSERT_TRUE(physics().Raycast(Forward(), hit));
    EXPECT_EQ(hit.collider.get(), near) << "enabled again";
    // The near box is enabled again but its layer 3 is outside this mask, and the far box's face
    // is at 29.5.
    EXPECT_FALSE(physics().Raycast(Forward(), hit, 19.0f, l12)) << "mid inactive, far out of reach";
}

TEST_F(Scene, CollidersUnderAnInactiveParentAreNotHitUntilActivated) {
    GameObject* parent = e.CreateObject("Parent");
    // Switched off before the child exists, so the collider is added while already inactive and
    // has to become hittable through the parent's activation alone.
    parent->SetActive(false);
    BoxCollider* box = Box("Child", {0, 0, 10}, {}, {1, 1, 1}, parent->transform());
    RaycastHit hit;
    EXPECT_FALSE(physics().Raycast(Forward(), hit));
    parent->SetActive(true);
    ASSERT_TRUE(physics().Raycast(Forward(), hit));
    EXPECT_EQ(hit.collider.get(), box);
}

// Queries must see the pose and shape as they are now, however they changed.
TEST_F(Scene, QueriesFollowMovesAndEditsBetweenCalls) {
    GameObject* parent = e.CreateObject("Parent");
    BoxCollider* box = Box("Box", {0, 0, 10}, {}, {1, 1, 1}, parent->transform());
    RaycastHit hit;
    // A miss gives -1, which no expected distance matches, so it shows up as a wrong number. The
    // steps below build on one another, and each expected value depends on the edits before it.
    auto distance = [&] { return physics().Raycast(Forward(), hit) ? hit.distance : -1.0f; };

    ASSERT_NEAR(distance(), 9.5f, kTol);
    box->transform()->SetPosition({5, 0, 10});
    // The world box is asked for between the move and the ray cast, so the cast must be right even
    // when another query has already seen the new pose.
    EXPECT_NEAR(physics().WorldBox(box).center.x, 5.0f, kTol);
    EXPECT_TRUE(physics().Raycast(Forward(5), hit)) << "moved aside, after asking for the world box";
    box->transform()->SetPosition({0, 0, 20});
    EXPECT_NEAR(distance(), 19.5f, kTol) << "own position";
    parent->transform()->SetLocalPosition({0, 0, -10});
    EXPECT_NEAR(distance(), 9.5f, kTol) << "parent position";
    parent->transform()->SetLocalScale({1, 1, 3});
    EXPECT_NEAR(distance(), 50.0f - 1.5f, kTol) << "parent scale: centre at -10 + 20 * 3";
    // The parent's scale of 3 applies to the collider's own fields too: half of 5 * 3 is 7.5, and
    // the centre offset of 1 below moves the box by 3.
    box->SetSize({1, 1, 5});
    EXPECT_NEAR(distance(), 50.0f - 7.5f, kTol) << "size field";
    box->SetCenter({0, 0, 1});
    EXPECT_NEAR(distance(), 53.0f - 7.5f, kTol) << "centre field";
    GameObject* other = e.CreateObject("OtherParent");
    other->transform()->SetLocalPosition({0, 0, 100});
    // Passing false keeps the local pose, so local z = 20 under a parent at 100 gives 120. The old
    // parent's scale no longer applies, leaving an offset of 1 and a half extent of 2.5.
    box->transform()->SetParent(other->transform(), false);
    EXPECT_NEAR(distance(), 120.0f + 1 - 2.5f, kTol) << "re-parented";
    box->transform()->SetLocalEulerAngles({90, 0, 0});
    EXPECT_NEAR(distance(), 120.0f - 0.5f, kTol) << "rotated: the long side and the centre offset now point down";
}

TEST_F(Scene, DestroyedColliderLeavesTheQueries) {
    BoxCollider* a = Box("A", {0, 0, 10});
    BoxCollider* b = Box("B", {0, 0, 20});
    // Destroys just the component, while the second destroy below takes the whole object. A frame
    // is run after each before the queries are checked.
    e.Destroy(a);
    e.Frame(0.016f);
    RaycastHit hit;
    ASSERT_TRUE(physics().Raycast(Forward(), hit));
    EXPECT_EQ(hit.collider.get(), b);
    e.Destroy(b->gameObject());
    e.Frame(0.016f);
    EXPECT_FALSE(physics().Raycast(Forward(), hit));
    // This hit was last filled with B, which has since been destroyed, so its reference must read
    // as null and not dangle.
    EXPECT_EQ(hit.collider.get(), nullptr) << "the kept hit's reference reads as none";
}

TEST_F(Scene, OverlapSphereReportsTouchingBoxesInCreationOrder) {
    // Created first but inactive: it joins the world last, yet is listed first.
    GameObject* late = e.CreateObject("Late");
    late->SetActive(false);
    late->transform()->SetLocalPosition({0, 0, -1});
    BoxCollider* lateBox = late->AddComponent<BoxCollider>();
    BoxCollider* right = Box("Right", {1, 0, 0});
    BoxCollider* left = Box("Left", {-1, 0, 0});
    BoxCollider* diamond = Box("Diamond", {0, 0, 2}, {0, 45, 0});
    BoxCollider* farBox = Box("Far", {10, 0, 0});
    right->isTrigger = true;
    diamond->gameObject()->layer = 4;
    late->SetActive(true);

    std::vector<Collider*> out{farBox};  // replaced, not appended to
    // The right, left and late boxes start 0.5 from the origin, the diamond's corner is at 1.293,
    // and the far box starts at 9.5. The trigger counts as well.
    EXPECT_EQ(physics().OverlapSphere({0, 0, 0}, 1.5f, kAllLayers, out), 4);
    EXPECT_EQ(out, (std::vector<Collider*>{lateBox, right, left, diamond}));

    EXPECT_EQ(physics().OverlapSphere({0, 0, 0}, 1.5f, LayerMask{~(1u << 4)}, out), 3);
    EXPECT_EQ(out, (std::vector<Collider*>{lateBox, right, left}));

    // The diamond's corner is at z = 2 - sqrt(0.5); an axis-aligned box
    // would start at 1.5.
    struct Case {
        Vec3 centre;
        float radius;
        bool touches;
    };
    // The first two radii, about 1.303 and 1.283, straddle the corner at 1.293.
    const Case cases[] = {
        {{0, 0, 0}, 2 - kDiag + 0.01f, true},
        {{0, 0, 0}, 2 - kDiag - 0.01f, false},
        {{0, 0, 2}, 0, true},  // centre inside, zero radius
    };
    // With these disabled and the far box out of range, the first entry can only be the diamond.
    left->SetEnabled(false);
    right->SetEnabled(false);
    lateBox->SetEnabled(false);
    for (const Case& c : cases) {
        physics().OverlapSphere(c.centre, c.radius, kAllLayers, out);
        EXPECT_EQ(!out.empty() && out[0] == diamond, c.touches) << c.radius;
    }
    // The centre lies inside the diamond, where radius 0 did touch, so the sign of the radius
    // alone empties the result.
    EXPECT_EQ(physics().OverlapSphere({0, 0, 2}, -1, kAllLayers, out), 0) << "negative radius";
}

TEST(RayPlane, EnterDistance) {
    struct Case {
        const char* what;
        Plane plane;
        Ray ray;
        bool hit;
        // Checked on misses too: pointing away yields the signed distance -5, while a parallel ray
        // yields 0.
        float enter;
    };
    // The slanted ray descends 0.8 per unit, so from height 4 it needs 4 / 0.8 = 5. A normal of
    // length 2 must not scale the distance, which stays 7. Starting on the plane gives 0 and
    // counts as a miss, as only positive distances are hits.
    const Case cases[] = {
        {"straight down onto the ground", Plane({0, 1, 0}, {0, 0, 0}), {{3, 5, 1}, {0, -1, 0}}, true, 5},
        {"slanted", Plane({0, 1, 0}, {0, 0, 0}), {{0, 4, 0}, glm::normalize(Vec3(3, -4, 0))}, true, 5},
        {"plane through an offset point, normal not unit", Plane({0, 0, 2}, {0, 0, 7}), {{1, 1, 0}, {0, 0, 1}}, true, 7},
        {"from the back side", Plane({0, 1, 0}, {0, 0, 0}), {{0, -2, 0}, {0, 1, 0}}, true, 2},
        {"pointing away", Plane({0, 1, 0}, {0, 0, 0}), {{0, 5, 0}, {0, 1, 0}}, false, -5},
        {"parallel", Plane({0, 1, 0}, {0, 0, 0}), {{0, 5, 0}, {1, 0, 0}}, false, 0},
        {"starting on the plane", Plane({0, 1, 0}, {0, 2, 0}), {{0, 2, 0}, {0, -1, 0}}, false, 0},
    };
    for (const Case& c : cases) {
        // No row expects 123, so a call that leaves the output unwritten fails.
        float enter = 123;
        EXPECT_EQ(c.plane.Raycast(c.ray, enter), c.hit) << c.what;
        EXPECT_NEAR(enter, c.enter, kTol) << c.what;
    }
}

}  // namespace
