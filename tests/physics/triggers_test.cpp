// Trigger entries, driven through the frame.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "engine/core/engine.h"
#include "engine/physics/physics.h"

using namespace eng;

namespace {

using Log = std::vector<std::string>;

// Writes "Receiver<Other" (with its tag) for every entry it hears.
struct Listener : Component {
    Log* log = nullptr;
    std::string tag;
    std::function<void(Collider*)> onEnter;
    void OnTriggerEnter(Collider* other) override {
        log->push_back(name() + tag + "<" + other->name());
        if (onEnter) onEnter(other);
    }
};

struct Triggers : ::testing::Test {
    Engine e;
    Log log;
    BoxCollider* Box(const char* name, const Vec3& pos, bool trigger, Transform* parent = nullptr) {
        GameObject* go = e.CreateObject(name, parent);
        go->transform()->SetLocalPosition(pos);
        auto* l = go->AddComponent<Listener>();
        l->log = &log;
        auto* box = go->AddComponent<BoxCollider>();
        box->isTrigger = trigger;
        return box;
    }
    Log Step() {
        log.clear();
        e.Frame(1.0f / 60);
        return log;
    }
    static void Move(Collider* c, const Vec3& p) { c->transform()->SetPosition(p); }
};

const Vec3 kFar{50, 0, 0};
const Vec3 kIn{0.5f, 0, 0};

TEST_F(Triggers, OnceForEachEntryAndAgainAfterLeaving) {
    Box("Volume", {0, 0, 0}, true);
    BoxCollider* packet = Box("Packet", kFar, false);
    EXPECT_EQ(Step(), Log{});
    Move(packet, kIn);
    EXPECT_EQ(Step(), (Log{"Volume<Packet", "Packet<Volume"})) << "the trigger's object hears first";
    EXPECT_EQ(Step(), Log{}) << "still inside: no new entry";
    Move(packet, {0.9f, 0.2f, 0});
    EXPECT_EQ(Step(), Log{}) << "moving inside";
    Move(packet, kFar);
    EXPECT_EQ(Step(), Log{});
    Move(packet, kIn);
    EXPECT_EQ(Step(), (Log{"Volume<Packet", "Packet<Volume"})) << "re-entry";
    EXPECT_EQ(e.Get<Physics>().overlapCount(), 1u);
}

TEST_F(Triggers, EntryReachesEveryComponentOfBothObjects) {
    BoxCollider* volume = Box("Volume", {0, 0, 0}, true);
    BoxCollider* packet = Box("Packet", kIn, false);
    auto* second = volume->gameObject()->AddComponent<Listener>();
    second->log = &log;
    second->tag = "#2";
    auto* third = packet->gameObject()->AddComponent<Listener>();
    third->log = &log;
    third->tag = "#2";
    EXPECT_EQ(Step(), (Log{"Volume<Packet", "Volume#2<Packet", "Packet<Volume", "Packet#2<Volume"}));
}

// Which pairs report at all.
TEST_F(Triggers, PairRules) {
    struct Case {
        const char* what;
        bool aTrigger, bTrigger;
        enum { Apart, SameObject, SharedBody, OwnBodies } layout;
        bool enters;
    };
    const Case cases[] = {
        {"solid into trigger", false, true, Case::Apart, true},
        {"trigger into trigger", true, true, Case::Apart, true},
        {"solid against solid", false, false, Case::Apart, false},
        {"two colliders of one object", false, true, Case::SameObject, false},
        {"two colliders under one rigid body", false, true, Case::SharedBody, false},
        {"each with its own rigid body", false, true, Case::OwnBodies, true},
    };
    for (const Case& c : cases) {
        Engine local;
        Log l;
        GameObject* a = local.CreateObject("A");
        GameObject* b = c.layout == Case::SameObject ? a : local.CreateObject("B");
        if (c.layout == Case::SharedBody) {
            a->AddComponent<Rigidbody>();
            b->transform()->SetParent(a->transform());
        }
        if (c.layout == Case::OwnBodies) {
            a->AddComponent<Rigidbody>();
            b->AddComponent<Rigidbody>();
            b->transform()->SetParent(a->transform());
        }
        a->AddComponent<Listener>()->log = &l;
        if (b != a) b->AddComponent<Listener>()->log = &l;
        a->AddComponent<BoxCollider>()->isTrigger = c.aTrigger;
        b->AddComponent<BoxCollider>()->isTrigger = c.bTrigger;
        local.Frame(0.016f);
        EXPECT_EQ(!l.empty(), c.enters) << c.what;
    }
}

TEST_F(Triggers, AttachedRigidbodyIsOnTheObjectOrAParent) {
    BoxCollider* top = Box("Top", kFar, false);
    BoxCollider* child = Box("Child", kFar, false, top->transform());
    BoxCollider* grandchild = Box("Grandchild", kFar, false, child->transform());
    EXPECT_EQ(grandchild->attachedRigidbody(), nullptr);
    auto* outer = top->gameObject()->AddComponent<Rigidbody>();
    EXPECT_EQ(grandchild->attachedRigidbody(), outer);
    auto* inner = child->gameObject()->AddComponent<Rigidbody>();
    EXPECT_EQ(grandchild->attachedRigidbody(), inner);
    EXPECT_EQ(top->attachedRigidbody(), outer);
}

TEST_F(Triggers, ColliderSwitchedOnInsideEntersAtTheNextStep) {
    Box("Volume", {0, 0, 0}, true);
    BoxCollider* cableEnd = Box("CableEnd", kIn, false);
    cableEnd->SetEnabled(false);
    EXPECT_EQ(Step(), Log{});
    EXPECT_EQ(Step(), Log{});
    cableEnd->SetEnabled(true);
    EXPECT_EQ(Step(), (Log{"Volume<CableEnd", "CableEnd<Volume"}));
    // Off and on again between two steps is still a new entry.
    cableEnd->SetEnabled(false);
    cableEnd->SetEnabled(true);
    EXPECT_EQ(Step(), (Log{"Volume<CableEnd", "CableEnd<Volume"}));
    EXPECT_EQ(Step(), Log{});
}

TEST_F(Triggers, DeactivatedObjectsDropTheirPairs) {
    BoxCollider* volume = Box("Volume", {0, 0, 0}, true);
    BoxCollider* packet = Box("Packet", kIn, false);
    EXPECT_EQ(Step().size(), 2u);

    packet->gameObject()->SetActive(false);
    EXPECT_EQ(Step(), Log{});
    EXPECT_EQ(e.Get<Physics>().overlapCount(), 0u);
    packet->gameObject()->SetActive(true);
    EXPECT_EQ(Step(), (Log{"Volume<Packet", "Packet<Volume"}));

    // The trigger's object going away and back within one frame.
    volume->gameObject()->SetActive(false);
    volume->gameObject()->SetActive(true);
    EXPECT_EQ(Step(), (Log{"Volume<Packet", "Packet<Volume"}));

    // An inactive parent hides the volume too.
    GameObject* house = e.CreateObject("House");
    volume->transform()->SetParent(house->transform());
    house->SetActive(false);
    EXPECT_EQ(Step(), Log{});
    house->SetActive(true);
    EXPECT_EQ(Step(), (Log{"Volume<Packet", "Packet<Volume"}));
}

TEST_F(Triggers, DestroyedCollidersAndObjectsLeaveNoPairsBehind) {
    BoxCollider* volume = Box("Volume", {0, 0, 0}, true);
    BoxCollider* a = Box("A", kIn, false);
    BoxCollider* b = Box("B", {-0.5f, 0, 0}, false);
    EXPECT_EQ(Step().size(), 4u);
    e.Destroy(a);
    e.Destroy(b->gameObject());
    EXPECT_EQ(Step(), Log{});
    EXPECT_EQ(e.Get<Physics>().overlapCount(), 0u);
    // A new collider where the old ones were enters normally; the volume's
    // pair list holds nothing stale.
    Box("C", kIn, false);
    EXPECT_EQ(Step(), (Log{"Volume<C", "C<Volume"}));
    e.Destroy(volume);
    EXPECT_EQ(Step(), Log{});
    EXPECT_EQ(Step(), Log{});
}

TEST_F(Triggers, EntriesOfOneStepGoInCreationOrder) {
    BoxCollider* p1 = Box("P1", kFar, false);
    Box("V1", {0, 0, 0}, true);
    Box("V2", {0, 0, 10}, true);
    BoxCollider* p2 = Box("P2", kFar, false);
    BoxCollider* p3 = Box("P3", kFar, false);
    Step();
    // Moved in reverse order, all in one frame.
    Move(p3, {0, 0, 10.2f});
    Move(p2, {0.2f, 0, 0});
    Move(p1, {0, 0, 9.8f});
    EXPECT_EQ(Step(), (Log{"V2<P1", "P1<V2", "V1<P2", "P2<V1", "V2<P3", "P3<V2"}));
}

TEST_F(Triggers, HandlersThatEndAPairStopItsRemainingDeliveries) {
    BoxCollider* volume = Box("Volume", {0, 0, 0}, true);
    BoxCollider* a = Box("A", kIn, false);
    BoxCollider* b = Box("B", {-0.5f, 0, 0}, false);
    // The volume hears A first and switches B's collider off: B's pending
    // entry is dropped, so neither side of it hears anything.
    volume->GetComponent<Listener>()->onEnter = [&](Collider* other) {
        if (other == a) b->SetEnabled(false);
    };
    // A deactivates itself on its own delivery; that pair is complete.
    a->GetComponent<Listener>()->onEnter = [&](Collider*) { a->gameObject()->SetActive(false); };
    EXPECT_EQ(Step(), (Log{"Volume<A", "A<Volume"}));
    b->SetEnabled(true);
    EXPECT_EQ(Step(), (Log{"Volume<B", "B<Volume"}));

    // The trigger's handler switching the entering collider off ends the
    // pair before the other side hears of it.
    a->GetComponent<Listener>()->onEnter = nullptr;
    volume->GetComponent<Listener>()->onEnter = [&](Collider* other) { other->SetEnabled(false); };
    a->gameObject()->SetActive(true);
    EXPECT_EQ(Step(), (Log{"Volume<A"}));
    EXPECT_EQ(e.Get<Physics>().overlapCount(), 1u) << "only B remains inside";
}

TEST_F(Triggers, NewCollidersFromAHandlerJoinTheNextStep) {
    BoxCollider* volume = Box("Volume", {0, 0, 0}, true);
    Box("Packet", kIn, false);
    int spawned = 0;
    volume->GetComponent<Listener>()->onEnter = [&](Collider*) {
        if (spawned++ == 0) Box("Relay", kIn, false);
    };
    EXPECT_EQ(Step(), (Log{"Volume<Packet", "Packet<Volume"}));
    EXPECT_EQ(Step(), (Log{"Volume<Relay", "Relay<Volume"})) << "two solids never pair with each other";
}

// A collider joining out of creation order closes the gaps and renumbers
// the bodies in the middle of a step's deliveries: the entries still to come
// must reach the colliders they were found for.
TEST_F(Triggers, LateJoinerInsideAHandlerLeavesTheStepsOtherEntriesIntact) {
    GameObject* late = e.CreateObject("Late");
    late->SetActive(false);
    late->transform()->SetPosition(kFar * 2.0f);
    late->AddComponent<BoxCollider>();  // older than all below, joins when activated
    Box("Volume", {0, 0, 0}, true);
    BoxCollider* gone = Box("Gone", kFar, false);
    BoxCollider* a = Box("A", kFar + kIn, false);
    BoxCollider* b = Box("B", kFar - kIn, false);
    e.Destroy(gone->gameObject());
    EXPECT_EQ(Step(), Log{});
    a->GetComponent<Listener>()->onEnter = [&](Collider*) { late->SetActive(true); };
    Move(a, kIn);
    Move(b, -kIn);
    EXPECT_EQ(Step(), (Log{"Volume<A", "A<Volume", "Volume<B", "B<Volume"}));
    EXPECT_EQ(e.Get<Physics>().overlapCount(), 2u);
    Move(b, kFar);
    EXPECT_EQ(Step(), Log{});
    Move(b, -kIn);
    EXPECT_EQ(Step(), (Log{"Volume<B", "B<Volume"}));
}

// Colliders with many partners at once: a crowd of packets at a station and
// a wide volume sweeping over a row. Each pair enters once, however the
// partners' lists grow during a step, and moving together ends nothing.
TEST_F(Triggers, CrowdsEnterOncePerPair) {
    std::vector<BoxCollider*> crowd;
    for (int n = 0; n < 14; ++n) {
        crowd.push_back(Box(("C" + std::to_string(n)).c_str(), {0.05f * static_cast<float>(n), 0, 0}, true));
        const Log log = Step();
        ASSERT_EQ(log.size(), 2u * static_cast<size_t>(n)) << "only the newcomer's pairs, at " << n;
        for (int k = 0; k < n; ++k) EXPECT_EQ(log[2 * static_cast<size_t>(k)], "C" + std::to_string(k) + "<C" + std::to_string(n));
    }
    for (int s = 0; s < 4; ++s) {
        for (BoxCollider* c : crowd) c->transform()->Translate({0.1f, 0, 0.05f});
        EXPECT_EQ(Step(), Log{}) << "moving together, step " << s;
    }
    EXPECT_EQ(e.Get<Physics>().overlapCount(), 14u * 13u / 2u);

    // The sweeper covers four row boxes at a time; each step it moves on by one.
    BoxCollider* sweeper = Box("Sweep", {100, 0, 0}, true);
    sweeper->SetSize({4.5f, 1, 1});
    for (int k = 0; k < 20; ++k) Box(("R" + std::to_string(k)).c_str(), {100 + 2.0f * static_cast<float>(k), 0, 0}, false);
    Log first = Step();
    EXPECT_EQ(first, (Log{"Sweep<R0", "R0<Sweep", "Sweep<R1", "R1<Sweep"}));
    for (int k = 1; k < 18; ++k) {
        sweeper->transform()->SetPosition({100 + 2.0f * static_cast<float>(k), 0, 0});
        const std::string next = "R" + std::to_string(k + 1);
        EXPECT_EQ(Step(), (Log{"Sweep<" + next, next + "<Sweep"})) << "step " << k;
    }
    // Growing to the left: the new partners are found before the old ones.
    sweeper->transform()->SetPosition({125, 0, 0});
    sweeper->SetSize({11, 1, 1});
    Step();
    sweeper->transform()->SetPosition({119, 0, 0});
    sweeper->SetSize({23, 1, 1});
    Log grown;
    for (int k = 4; k < 10; ++k) {
        grown.push_back("Sweep<R" + std::to_string(k));
        grown.push_back("R" + std::to_string(k) + "<Sweep");
    }
    EXPECT_EQ(Step(), grown);
    EXPECT_EQ(e.Get<Physics>().overlapCount(), 14u * 13u / 2u + 12u);
}

// Resting boxes of mixed sizes spread far apart: the grid's cells grow to
// cover the spread, and a box too large for the first cell size is still
// tested once.
TEST_F(Triggers, MidSizedVolumeAmongFarSpreadSmallOnesEntersOnce) {
    for (int k = 0; k < 40; ++k) Box("Small", {25.0f * static_cast<float>(k + 1), 0, 0}, true)->SetSize(Vec3(0.5f));
    BoxCollider* mid = Box("Mid", {0, 0, 0}, true);
    mid->SetSize({3, 1, 3});
    BoxCollider* packet = Box("Packet", {0, 0, 8}, false);
    Step();
    Step();  // all resting now
    Move(packet, {0.5f, 0, 0.5f});
    EXPECT_EQ(Step(), (Log{"Mid<Packet", "Packet<Mid"}));
}

// Packets made under a house and destroyed in numbers until the world closes
// its gaps: moves of the house, of its volume's own child and of a surviving
// packet are still seen afterwards.
TEST_F(Triggers, MovesAreSeenAfterDestroyedPacketsLeaveTheirGapsBehind) {
    BoxCollider* house = Box("House", {0, 0, 0}, true);
    Transform* start = e.CreateObject("Start", house->transform())->transform();
    Box("Post", {20, 0, 0}, false);
    Box("Gate", {0, 0, 20}, true);
    std::vector<GameObject*> packets;
    for (int k = 0; k < 40; ++k) packets.push_back(Box("Packet", {0, 5, 0}, false, start)->gameObject());
    BoxCollider* survivor = Box("Survivor", {0, 5, 0}, false, start);
    Step();
    for (GameObject* p : packets) e.Destroy(p);
    Step();
    Step();
    house->transform()->SetPosition({20, 0, 0.5f});
    EXPECT_EQ(Step(), (Log{"House<Post", "Post<House"})) << "the house moved onto the post";
    Move(survivor, {0, 0, 20});
    EXPECT_EQ(Step(), (Log{"Gate<Survivor", "Survivor<Gate"})) << "the packet moved into the gate";
    start->SetLocalPosition({0, 0, 0});
    EXPECT_EQ(Step(), Log{}) << "its parent moved, keeping it in the gate";
    EXPECT_EQ(e.Get<Physics>().overlapCount(), 2u);
}

// A scene change takes every collider of the stage in one frame. What is
// left must behave as a world that never held them: a carrier that outlives
// its colliders is watched again for the next ones put under it, and a pair
// that outlives the rest (both ends kept) does not enter again.
TEST_F(Triggers, AStageTornDownAtOnceLeavesNothingBehind) {
    GameObject* carrier = e.CreateObject("Carrier");
    BoxCollider* keptVolume = Box("KeptVolume", {0, 0, 40}, true);
    BoxCollider* kept = Box("Kept", {0.5f, 0, 40}, false);
    std::vector<GameObject*> stage;
    for (int h = 0; h < 30; ++h) {
        BoxCollider* house = Box("House", {static_cast<float>(h) * 3, 0, 0}, true);
        Box("Lights", {0, 0, 0}, true, house->transform());
        Box("Socket", {0, 0.2f, 0}, false, house->transform());
        stage.push_back(house->gameObject());
        stage.push_back(Box("Packet", {static_cast<float>(h) * 3 + 0.5f, 0, 0}, false, carrier->transform())->gameObject());
    }
    EXPECT_EQ(Step().size(), 2u * (1 + 30 * 5)) << "five pairs a house, with its packet";
    for (GameObject* go : stage) e.Destroy(go);
    EXPECT_EQ(Step(), Log{});
    EXPECT_EQ(e.Get<Physics>().overlapCount(), 1u) << "only the kept pair";

    // Every collider gone: the kept pair too.
    e.Destroy(keptVolume->gameObject());
    e.Destroy(kept->gameObject());
    EXPECT_EQ(Step(), Log{});
    EXPECT_EQ(e.Get<Physics>().overlapCount(), 0u);
    RaycastHit hit;
    EXPECT_FALSE(e.Get<Physics>().Raycast({{0, 10, 0}, {0, -1, 0}}, hit));

    // The next stage, under the carrier that stayed.
    BoxCollider* volume = Box("Volume", {0, 0, 0}, true);
    BoxCollider* packet = Box("Next", kFar, false, carrier->transform());
    EXPECT_EQ(Step(), Log{});
    carrier->transform()->SetPosition(kIn - kFar);
    EXPECT_EQ(Step(), (Log{"Volume<Next", "Next<Volume"})) << "the carrier's move is seen";
    ASSERT_TRUE(e.Get<Physics>().Raycast({{0, 10, 0}, {0, -1, 0}}, hit));
    EXPECT_EQ(hit.collider.get(), volume);
    std::vector<Collider*> near;
    e.Get<Physics>().OverlapSphere(kIn, 0.1f, kAllLayers, near);
    EXPECT_EQ(near, (std::vector<Collider*>{volume, packet}));
}

TEST_F(Triggers, RotatedVolumesUseTheirOrientedBox) {
    // A long thin volume turned 45 degrees: its corner regions inside the
    // axis-aligned bounds are empty space.
    BoxCollider* beam = Box("Beam", {0, 0, 0}, true);
    beam->SetSize({10, 1, 1});
    beam->transform()->SetLocalEulerAngles({0, 45, 0});
    BoxCollider* probe = Box("Probe", {3, 0, 3}, false);
    probe->SetSize({0.2f, 0.2f, 0.2f});
    EXPECT_EQ(Step(), Log{}) << "inside the bounds, outside the beam";
    Move(probe, {3, 0, -3});
    EXPECT_EQ(Step(), (Log{"Beam<Probe", "Probe<Beam"})) << "along the beam";
}

}  // namespace

namespace {

TEST_F(Triggers, RigidBodiesAndParentsChangingAreSeen) {
    BoxCollider* node = Box("Node", {0, 0, 0}, true);
    BoxCollider* end = Box("End", kFar, false, node->transform());
    auto enter = [&] {
        Move(end, kFar);
        Step();
        Move(end, kIn);
        return Step();
    };
    EXPECT_EQ(enter().size(), 2u) << "no rigid body: parent and child pair";
    Rigidbody* body = node->gameObject()->AddComponent<Rigidbody>();
    EXPECT_EQ(enter(), Log{}) << "now under one rigid body";
    end->transform()->SetParent(nullptr);
    EXPECT_EQ(enter().size(), 2u) << "taken out from under it";
    end->transform()->SetParent(node->transform());
    EXPECT_EQ(enter(), Log{}) << "back under it";
    e.Destroy(body);
    Step();
    EXPECT_EQ(enter().size(), 2u) << "rigid body removed";
}

TEST_F(Triggers, TurningIntoATriggerWhileOverlappingEnters) {
    BoxCollider* a = Box("A", {0, 0, 0}, false);
    Box("B", kIn, false);
    EXPECT_EQ(Step(), Log{});
    EXPECT_EQ(Step(), Log{});
    a->isTrigger = true;
    EXPECT_EQ(Step(), (Log{"A<B", "B<A"}));
    a->isTrigger = false;
    EXPECT_EQ(Step(), Log{});
    EXPECT_EQ(e.Get<Physics>().overlapCount(), 0u);
    a->isTrigger = true;
    EXPECT_EQ(Step(), (Log{"A<B", "B<A"}));
    // As the inspector writes it: the field, then the settings-edited step.
    a->isTrigger.stored() = false;
    a->OnValidate();
    EXPECT_EQ(Step(), Log{});
    EXPECT_EQ(e.Get<Physics>().overlapCount(), 0u);
    a->isTrigger.stored() = true;
    a->OnValidate();
    EXPECT_EQ(Step(), (Log{"A<B", "B<A"}));
}

// Hundreds or thousands of colliders changing in one step, as at the first
// step after a large stage loads and when a whole crowd moves at once: the
// entries are those that testing every pair directly gives, in creation order,
// trigger first, and none again while the crowd stays or moves together.
// Houses stand in rows (a column of them overlaps along x), with stacked
// volumes, a second collider on some objects, pairs under one rigid body, and
// a few boxes far larger than the rest.
TEST(PhysicsWorld, CrowdsChangingAtOnceEnterAsTestingEveryPairSays) {
    struct Heard : Component {
        std::vector<std::pair<GameObject*, Collider*>>* log = nullptr;
        void OnTriggerEnter(Collider* other) override { log->emplace_back(gameObject(), other); }
    };
    for (const int houses : {30, 400}) {
        SCOPED_TRACE(houses);
        Engine e;
        Physics& physics = e.Get<Physics>();
        std::vector<std::pair<GameObject*, Collider*>> heard;
        std::vector<BoxCollider*> boxes;
        std::mt19937 rng(static_cast<unsigned>(houses));
        std::uniform_real_distribution<float> u(-1, 1);
        auto box = [&](GameObject* go, Vec3 size, bool trigger) {
            if (!go->GetComponent<Heard>()) go->AddComponent<Heard>()->log = &heard;
            auto* b = go->AddComponent<BoxCollider>();
            b->SetSize(size);
            b->isTrigger = trigger;
            boxes.push_back(b);
            return b;
        };
        for (int h = 0; h < houses; ++h) {
            GameObject* root = e.CreateObject("House");
            root->transform()->SetPosition({static_cast<float>(h % 17) * 2.5f, 0, static_cast<float>(h / 17) * 2.5f});
            if (h % 9 == 0) root->transform()->SetEulerAngles({0, u(rng) * 90, 0});
            if (h % 11 == 0) root->AddComponent<Rigidbody>();
            box(root, {2, 2, 2}, true);
            if (h % 4 == 0) box(root, {1.2f, 3, 1.2f}, false);  // same object: never pairs
            GameObject* lights = e.CreateObject("Lights", root->transform());
            box(lights, {2, 2, 2}, h % 3 != 0);
            GameObject* end = e.CreateObject("End", root->transform());
            end->transform()->SetLocalPosition({u(rng) * 2.5f, 0, u(rng) * 2.5f});
            box(end, Vec3(0.4f), h % 5 == 0);
        }
        for (int k = 0; k < 3; ++k) {
            GameObject* wide = e.CreateObject("Wide");
            wide->transform()->SetPosition({10.0f * static_cast<float>(k), -1.2f, 8});
            box(wide, {30, 0.5f, 14}, k != 1);
        }
        auto expected = [&](const std::vector<std::pair<uint64_t, uint64_t>>& before,
                            std::vector<std::pair<uint64_t, uint64_t>>& now) {
            std::vector<std::pair<GameObject*, Collider*>> out;
            std::vector<Obb> world;
            std::vector<Rigidbody*> body;
            for (BoxCollider* b : boxes) {
                world.push_back(physics.WorldBox(b));
                body.push_back(b->attachedRigidbody());
            }
            now.clear();
            for (size_t i = 0; i < boxes.size(); ++i)
                for (size_t j = i + 1; j < boxes.size(); ++j) {
                    BoxCollider* a = boxes[i];
                    BoxCollider* b = boxes[j];
                    if (!(a->isTrigger || b->isTrigger) || a->gameObject() == b->gameObject()) continue;
                    if (body[i] && body[i] == body[j]) continue;
                    if (!ObbOverlap(world[i], world[j])) continue;
                    now.emplace_back(a->creationIndex(), b->creationIndex());
                    if (std::binary_search(before.begin(), before.end(), now.back())) continue;
                    BoxCollider* first = !a->isTrigger && b->isTrigger ? b : a;
                    BoxCollider* second = first == a ? b : a;
                    out.emplace_back(first->gameObject(), second);
                    out.emplace_back(second->gameObject(), first);
                }
            std::sort(now.begin(), now.end());
            return out;
        };
        std::vector<std::pair<uint64_t, uint64_t>> before, now;
        auto step = [&](const char* what) {
            // Entries go by the pair's creation indices; boxes is in creation order.
            const auto want = expected(before, now);
            heard.clear();
            e.Frame(0.016f);
            EXPECT_EQ(heard, want) << what;
            EXPECT_EQ(physics.overlapCount(), now.size()) << what;
            before = now;
        };
        step("all new");
        step("all resting");
        // Everything moves at once, the crowd together (no pair ends or
        // begins by that), then each box on its own.
        for (Transform* root : e.roots()) root->Translate({0.3f, 0, 0.2f});
        step("moved together");
        for (BoxCollider* b : boxes) b->transform()->Translate({u(rng) * 0.8f, u(rng) * 0.2f, u(rng) * 0.8f});
        step("moved apart");
        step("resting again");
    }
}

// Queries and overlaps must agree with testing every collider directly,
// however colliders move (themselves or through a parent that has none),
// stop, switch off and on, change shape, change parent, or go away with their
// parent. A wide floor volume rests under them all.
TEST(PhysicsWorld, MatchesTestingEveryColliderWhileThingsChange) {
    Engine e;
    Physics& physics = e.Get<Physics>();
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-1, 1);
    std::vector<BoxCollider*> boxes;
    std::vector<GameObject*> carriers;
    for (int i = 0; i < 3; ++i) carriers.push_back(e.CreateObject("Carrier" + std::to_string(i)));
    {
        GameObject* floor = e.CreateObject("Floor");
        floor->transform()->SetPosition({0, -2.4f, 0});
        auto* b = floor->AddComponent<BoxCollider>();
        b->SetSize({40, 0.2f, 40});
        b->isTrigger = true;
        boxes.push_back(b);
    }
    for (int i = 0; i < 60; ++i) {
        GameObject* go = e.CreateObject("B" + std::to_string(i), i % 5 == 4 ? carriers[i % 3]->transform() : nullptr);
        go->transform()->SetPosition({u(rng) * 8, u(rng) * 2, u(rng) * 8});
        go->transform()->SetEulerAngles({u(rng) * 180, u(rng) * 180, 0});
        auto* b = go->AddComponent<BoxCollider>();
        b->SetSize({1 + u(rng) * 0.5f, 1 + u(rng) * 0.5f, 1 + u(rng) * 0.5f});
        b->isTrigger = i % 3 == 0;
        go->layer = i % 4;
        boxes.push_back(b);
    }
    // Joins when first activated, long after younger colliders joined.
    GameObject* late = e.CreateObject("Late");
    late->SetActive(false);
    late->transform()->SetPosition({0.3f, 0, 0.3f});
    boxes.push_back(late->AddComponent<BoxCollider>());
    auto counted = [](Collider* c) { return c->isActiveAndEnabled(); };
    int made = 0;
    auto make = [&] {
        GameObject* go = e.CreateObject("N" + std::to_string(made++));
        go->transform()->SetPosition({u(rng) * 8, u(rng) * 2, u(rng) * 8});
        auto* b = go->AddComponent<BoxCollider>();
        b->isTrigger = made % 2 == 0;
        boxes.push_back(b);
    };
    auto destroy = [&](size_t at) {
        BoxCollider* b = boxes[at];
        boxes.erase(boxes.begin() + static_cast<long>(at));
        e.Destroy(b->gameObject());
    };
    for (int frame = 0; frame < 60; ++frame) {
        if (frame == 20) late->SetActive(true);
        // Boxes come and go every frame, as packets do; at frame 50 most of
        // the young ones go at once.
        make();
        if (frame % 2 && boxes.size() > 40) destroy(std::uniform_int_distribution<size_t>(62, boxes.size() - 1)(rng));
        if (frame == 50)
            for (size_t i = boxes.size() - 1; i > 62; i -= 2) destroy(i);
        // A few move every frame, some rest for a while, some switch.
        for (int k = 0; k < 6; ++k) {
            BoxCollider* b = boxes[std::uniform_int_distribution<size_t>(1, frame < 30 ? 10 : boxes.size() - 1)(rng)];
            b->transform()->Translate({u(rng), u(rng) * 0.3f, u(rng)});
        }
        if (frame % 3 == 0 && !carriers.empty()) {
            Transform* c = carriers[static_cast<size_t>(frame / 3) % carriers.size()]->transform();
            c->SetLocalPosition(c->localPosition() + Vec3(u(rng), 0, u(rng)));
            c->SetLocalRotation(glm::angleAxis(u(rng), kUp) * c->localRotation());
        }
        if (frame % 7 == 3 && !carriers.empty()) {
            BoxCollider* b = boxes[std::uniform_int_distribution<size_t>(1, boxes.size() - 1)(rng)];
            b->transform()->SetParent(frame % 2 ? nullptr : carriers[0]->transform());
        }
        if (frame == 40) {
            // Its boxes go with it.
            GameObject* gone = carriers.back();
            carriers.pop_back();
            std::erase_if(boxes, [gone](BoxCollider* b) { return b->transform()->IsChildOf(gone->transform()); });
            e.Destroy(gone);
        }
        BoxCollider* s = boxes[std::uniform_int_distribution<size_t>(1, boxes.size() - 1)(rng)];
        switch (frame % 4) {
            case 0: s->SetEnabled(!s->enabled()); break;
            case 1: s->gameObject()->SetActive(!s->gameObject()->activeSelf()); break;
            case 2: s->SetSize(s->size() * 1.2f); break;
            default: s->isTrigger = !s->isTrigger;
        }
        e.Frame(0.016f);

        size_t expectPairs = 0;
        for (size_t i = 0; i < boxes.size(); ++i)
            for (size_t j = i + 1; j < boxes.size(); ++j)
                if (counted(boxes[i]) && counted(boxes[j]) && (boxes[i]->isTrigger || boxes[j]->isTrigger) &&
                    ObbOverlap(physics.WorldBox(boxes[i]), physics.WorldBox(boxes[j])))
                    ++expectPairs;
        ASSERT_EQ(physics.overlapCount(), expectPairs) << "frame " << frame;

        for (int r = 0; r < 20; ++r) {
            const Ray ray{{u(rng) * 12, u(rng) * 6, u(rng) * 12}, glm::normalize(Vec3(u(rng), u(rng), u(rng)))};
            const LayerMask mask{r % 2 ? 0xFFFFFFFFu : 0b0101u};
            Collider* expect = nullptr;
            float nearest = kInfinity;
            for (BoxCollider* b : boxes) {
                float t;
                Vec3 n;
                if (counted(b) && mask.Contains(b->gameObject()->layer) && RayObb(ray, physics.WorldBox(b), t, n) &&
                    t < nearest) {
                    nearest = t;
                    expect = b;
                }
            }
            RaycastHit hit;
            const bool got = physics.Raycast(ray, hit, kInfinity, mask);
            ASSERT_EQ(got ? hit.collider.get() : nullptr, expect) << "frame " << frame << " ray " << r;

            const Vec3 centre{u(rng) * 8, u(rng) * 2, u(rng) * 8};
            std::vector<Collider*> want, out;
            for (BoxCollider* b : boxes)
                if (counted(b) && mask.Contains(b->gameObject()->layer) && SphereObb(centre, 1.5f, physics.WorldBox(b)))
                    want.push_back(b);
            physics.OverlapSphere(centre, 1.5f, mask, out);
            ASSERT_EQ(out, want) << "frame " << frame;
        }
    }
}

}  // namespace
