#pragma once
// Colliders: the volumes the physics queries see and the trigger volumes that
// report entering colliders. There are no dynamics: a rigid body only marks
// which colliders move together and is what the game looks up from a hit.
#include <cstdint>

#include "engine/core/gameobject.h"
#include "engine/core/math.h"

namespace eng {

class Physics;

class Rigidbody : public Component {
public:
    bool isKinematic = false;
    bool useGravity = true;

    template <class V>
    void Fields(V& v) {
        v("isKinematic", isKinematic);
        v("useGravity", useGravity);
    }
};

// Base of every collider shape. A collider takes part in queries and trigger
// entries while it is enabled and its object is active in the scene.
class Collider : public Component {
public:
    ~Collider() override;

    // Triggers report colliders that enter them; ray casts still hit them.
    bool isTrigger = false;

    // The rigid body on this object or the nearest parent that has one.
    Rigidbody* attachedRigidbody() const { return GetComponentInParent<Rigidbody>(); }

    // The shape as a box in the object's local space (before its scale).
    virtual void GetLocalBox(Vec3& center, Vec3& size) const = 0;

    // Creation order of colliders; queries report in this order.
    uint64_t creationIndex() const { return serial_; }

    // Membership in the physics world follows the lifecycle: joined on
    // creation, counted while enabled in an active object.
    void Awake() final;
    void OnEnable() final;
    void OnDisable() final;

protected:
    Collider();

private:
    friend class Physics;
    Physics* physics_ = nullptr;
    uint64_t serial_;
    size_t slot_ = 0;  // index in the physics body list
};

// A box, oriented and scaled with its object: world centre is the object's
// TransformPoint(center), half extents are size/2 * |lossyScale| along the
// object's rotated axes.
class BoxCollider : public Collider {
public:
    Vec3 center{0, 0, 0};
    Vec3 size{1, 1, 1};

    void GetLocalBox(Vec3& c, Vec3& s) const override {
        c = center;
        s = size;
    }

    template <class V>
    void Fields(V& v) {
        v("center", center);
        v("size", size);
        v("isTrigger", isTrigger);
    }
};

}  // namespace eng
