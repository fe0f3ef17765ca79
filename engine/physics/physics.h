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

    // Number of colliders currently inside one another, as of the last step.
    size_t overlapCount() const { return pairs_.size(); }

    void PhysicsStep() override;
    void OnComponentDestroyed(Component* c) override;

private:
    friend class Collider;
    struct Body {
        Collider* collider = nullptr;
        GameObject* object = nullptr;
        uint64_t serial = 0;
        bool live = false;        // enabled, on an active object
        bool cached = false;
        uint64_t stamp = 0;       // pose stamp the box was built from
        Vec3 localCenter{0, 0, 0};
        Vec3 localSize{0, 0, 0};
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
    struct SweepItem {
        Aabb bounds;
        uint32_t body;
        bool trigger;
    };

    void Add(Collider* c);
    void Remove(Collider* c);
    void SetLive(Collider* c, bool live);
    void DropPairs(Collider* c);
    void Refresh(Body& b);
    bool MayPair(const Body& x, const Body& y) const;
    bool PairHolds(const Pair& p) const;

    std::vector<Body> bodies_;  // creation order
    std::vector<Pair> pairs_;   // sorted
    // Scratch kept between steps to avoid reallocating.
    std::vector<SweepItem> sweep_;
    std::vector<Pair> found_;
    std::vector<Pair> entries_;
};

}  // namespace eng
