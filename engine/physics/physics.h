#pragma once
// Physics queries over the scene's colliders and the trigger entry step.
//
// Trigger entries: at each physics step (step 3 of the frame) every pair of
// counted colliders that overlaps now, did not overlap at the previous step and
// has at least one trigger gets one entry: both objects run their trigger
// entry step, each receiving the other collider. Trigger-trigger pairs count.
// Colliders on the same object, or moving with the same rigid body, never pair.
// A pair ends when the boxes separate, or at once when either collider is
// disabled, its object deactivated or it is destroyed; coming back is a new
// entry. Entries of one step go in order of the colliders' creation (the pair's
// older collider first, then the younger); in each entry the trigger's object
// hears first (the older one when both are triggers). An entry whose pair ended
// during an earlier entry's handlers of the same step is not delivered.
#include <cstdint>
#include <limits>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/reflect.h"
#include "engine/physics/collider.h"
#include "engine/physics/geometry.h"

namespace eng {

inline constexpr LayerMask kAllLayers{0xFFFFFFFFu};
inline constexpr float kInfinity = std::numeric_limits<float>::infinity();

struct RaycastHit {
    Vec3 point{0, 0, 0};
    Vec3 normal{0, 0, 0};  // outward normal of the face the ray entered
    float distance = 0;
    Ref<Collider> collider;
    Transform* transform() const { return collider ? collider->transform() : nullptr; }
    Rigidbody* rigidbody() const { return collider ? collider->attachedRigidbody() : nullptr; }
};

class Physics : public Subsystem {
public:
    Physics() = default;
    ~Physics() override;
    Physics(const Physics&) = delete;

    // Closest collider the ray enters within maxDistance, on a layer in mask.
    // Triggers are hit; a collider the ray starts inside is not. The direction
    // need not be unit length (it is normalised; zero hits nothing).
    bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance = kInfinity, LayerMask mask = kAllLayers);

    // Colliders on a layer in mask that touch the sphere, in creation order.
    // Replaces the contents of out; returns how many.
    int OverlapSphere(const Vec3& centre, float radius, LayerMask mask, std::vector<Collider*>& out);

    // The collider's box in world space as the queries see it now.
    Obb WorldBox(Collider* c);

    // Pairs overlapping as of the last step (the pairs trigger entries track).
    size_t overlapCount() const { return pairs_.size(); }

    void PhysicsStep() override;
    void OnComponentDestroyed(Component* c) override;

private:
    friend class Collider;
    struct Body {
        Collider* collider = nullptr;
        GameObject* object = nullptr;
        uint64_t serial = 0;
        bool live = false;         // enabled, on an active object
        bool cached = false;
        uint64_t poseStamp = 0;    // pose stamp the box was built from
        uint64_t shapeStamp = 0;   // shape stamp the box was built from
        uint64_t version = 0;      // bumped whenever the box is rebuilt
        // As of the last trigger step: box version, counted, trigger flag.
        uint64_t stepVersion = 0;
        bool stepLive = false;
        bool stepTrigger = false;
        bool resting = false;      // in the resting tier
        const Rigidbody* rigidbody = nullptr;  // cached attachedRigidbody()
        uint64_t rigidbodyEpoch = 0;
        uint64_t rigidbodyChain = 0;
        Obb box;
        Aabb bounds;
    };
    struct Pair {
        uint64_t lo, hi;  // creation indices, lo < hi
        Collider* a;      // the older
        Collider* b;
        bool operator<(const Pair& o) const { return lo != o.lo ? lo < o.lo : hi < o.hi; }
        bool operator==(const Pair& o) const { return lo == o.lo && hi == o.hi; }
    };
    struct TierItem {
        Aabb bounds;
        uint32_t body;
    };
    struct Node {
        Aabb bounds;
        uint32_t first;  // leaf: first item; inner: index of the left child (right = left + 1)
        uint32_t count;  // leaf: number of items; inner: 0
    };

    void Add(Collider* c);
    void Remove(Collider* c);
    void SetLive(Collider* c, bool live);
    void DropPairs(Collider* c);
    bool Refresh(Body& b);
    void Sync();
    void PrepareTree();
    void BuildNode(uint32_t node, uint32_t first, uint32_t count);
    void RefitNode(uint32_t node);
    const Rigidbody* RigidbodyOf(Body& b);
    bool MayPair(Body& x, Body& y);
    bool PairHolds(const Pair& p) const;
    void TestPair(uint32_t i, uint32_t j);

    std::vector<Body> bodies_;  // creation order
    std::vector<Pair> pairs_;   // sorted

    // Cheap "nothing changed" check for the queries.
    uint64_t seenPoseClock_ = 0;
    uint64_t seenShapeClock_ = 0;

    // Bounding volume tree over the counted colliders, for the queries.
    std::vector<Node> nodes_;
    std::vector<uint32_t> treeItems_;  // body indices
    bool treeDirty_ = true;            // rebuild
    bool treeStale_ = false;           // refit
    int refits_ = 0;
    std::vector<uint32_t> stack_;

    // Colliders that did not change at the last step, sorted along x; pairs
    // among them keep their state from step to step.
    std::vector<TierItem> tier_;
    float tierWidth_ = 0;  // widest x extent in the tier
    bool tierDirty_ = true;

    // Scratch kept between steps to avoid reallocating.
    std::vector<uint32_t> moved_;
    std::vector<Pair> found_;
    std::vector<Pair> entries_;
    std::vector<uint32_t> candidates_;
};

}  // namespace eng
