#pragma once
// Colliders: the volumes the physics queries see and the trigger volumes that
// report entering colliders. There are no dynamics: a rigid body only marks
// which colliders move together and is what the game looks up from a hit.
#include <cstdint>

#include "engine/core/gameobject.h"
#include "engine/core/math.h"

namespace eng {

class Physics;
class Collider;

// A collider's trigger flag: reads and assigns like a bool. An assignment
// that changes it tells the physics world, so a step looks only at colliders
// that changed instead of re-reading every flag.
class TriggerFlag {
public:
    explicit TriggerFlag(Collider* owner) : owner_(owner) {}
    TriggerFlag(const TriggerFlag&) = delete;
    TriggerFlag& operator=(const TriggerFlag& o) { return *this = static_cast<bool>(o); }
    TriggerFlag& operator=(bool on);
    operator bool() const { return on_; }
    // For field lists only: a tool writing through it calls OnValidate after
    // (the inspector does), which the world hears like any shape edit.
    bool& stored() { return on_; }

private:
    Collider* owner_;
    bool on_ = false;
};

class Rigidbody : public Component {
public:
    Rigidbody();
    ~Rigidbody() override;
    void OnDestroy() override;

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
    TriggerFlag isTrigger{this};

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
    // The inspector writes shape fields through the field list.
    void OnValidate() final { ShapeChanged(); }

protected:
    Collider();
    // Shapes call this whenever their local box changes, so the world boxes
    // the queries keep are rebuilt.
    void ShapeChanged();

private:
    friend class Physics;
    friend class TriggerFlag;
    void TriggerEdited();
    Physics* physics_ = nullptr;
    uint64_t serial_;
    uint32_t slot_ = 0;  // index in the physics body list
};

inline TriggerFlag& TriggerFlag::operator=(bool on) {
    if (on != on_) {
        on_ = on;
        owner_->TriggerEdited();
    }
    return *this;
}

// A box, oriented and scaled with its object: world centre is the object's
// TransformPoint(center), half extents are size/2 * |lossyScale| along the
// object's rotated axes. Centre and size change through their setters (the
// physics world keeps the world box until something changes).
class BoxCollider : public Collider {
public:
    const Vec3& center() const { return center_; }
    const Vec3& size() const { return size_; }
    void SetCenter(const Vec3& c) {
        center_ = c;
        ShapeChanged();
    }
    void SetSize(const Vec3& s) {
        size_ = s;
        ShapeChanged();
    }

    void GetLocalBox(Vec3& c, Vec3& s) const override {
        c = center_;
        s = size_;
    }

    template <class V>
    void Fields(V& v) {
        v("center", center_);
        v("size", size_);
        v("isTrigger", isTrigger.stored());
    }

private:
    Vec3 center_{0, 0, 0};
    Vec3 size_{1, 1, 1};
};

}  // namespace eng
