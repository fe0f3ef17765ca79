#include "engine/physics/physics.h"

#include <algorithm>
#include <cmath>

namespace eng {

namespace {
uint64_t gNextCollider = 1;

Obb ComputeWorldBox(const Collider& c, const Vec3& center, const Vec3& size) {
    const Transform* t = c.transform();
    const Quat q = t->rotation();
    Obb b;
    b.center = t->TransformPoint(center);
    b.axis[0] = q * kRight;
    b.axis[1] = q * kUp;
    b.axis[2] = q * kForward;
    b.half = glm::abs(size * 0.5f * t->lossyScale());
    return b;
}
}  // namespace

ENG_COMPONENT(BoxCollider)
ENG_COMPONENT(Rigidbody)

// ---------------------------------------------------------------- Collider

Collider::Collider() : serial_(gNextCollider++) {}

Collider::~Collider() {
    if (physics_) physics_->Remove(this);
}

void Collider::Awake() {
    physics_ = &engine().Get<Physics>();
    physics_->Add(this);
}

void Collider::OnEnable() {
    if (physics_) physics_->SetLive(this, true);
}

void Collider::OnDisable() {
    if (physics_) physics_->SetLive(this, false);
}

// ---------------------------------------------------------------- bookkeeping

Physics::~Physics() {
    for (Body& b : bodies_) b.collider->physics_ = nullptr;
}

void Physics::Add(Collider* c) {
    Body b;
    b.collider = c;
    b.object = c->gameObject();
    b.serial = c->serial_;
    // Colliders join on creation steps, which may run out of creation order
    // (an inactive object's colliders join when it is first activated).
    auto it = std::lower_bound(bodies_.begin(), bodies_.end(), b.serial,
                               [](const Body& x, uint64_t s) { return x.serial < s; });
    const size_t at = static_cast<size_t>(it - bodies_.begin());
    bodies_.insert(it, b);
    for (size_t i = at; i < bodies_.size(); ++i) bodies_[i].collider->slot_ = i;
}

void Physics::Remove(Collider* c) {
    DropPairs(c);
    const size_t at = c->slot_;
    if (at >= bodies_.size() || bodies_[at].collider != c) return;
    bodies_.erase(bodies_.begin() + static_cast<long>(at));
    for (size_t i = at; i < bodies_.size(); ++i) bodies_[i].collider->slot_ = i;
    c->physics_ = nullptr;
}

void Physics::SetLive(Collider* c, bool live) {
    bodies_[c->slot_].live = live;
    if (!live) DropPairs(c);
}

void Physics::DropPairs(Collider* c) {
    std::erase_if(pairs_, [c](const Pair& p) { return p.a == c || p.b == c; });
}

void Physics::OnComponentDestroyed(Component* c) {
    auto* col = dynamic_cast<Collider*>(c);
    if (col && col->physics_ == this) Remove(col);
}

void Physics::Refresh(Body& b) {
    const uint64_t stamp = b.object->transform()->poseStamp();
    Vec3 center, size;
    b.collider->GetLocalBox(center, size);
    if (b.cached && stamp == b.stamp && center == b.localCenter && size == b.localSize) return;
    b.box = ComputeWorldBox(*b.collider, center, size);
    b.bounds = BoundsOf(b.box);
    b.stamp = stamp;
    b.localCenter = center;
    b.localSize = size;
    b.cached = true;
}

Obb Physics::WorldBox(Collider* c) {
    if (c->physics_ == this) {
        Body& b = bodies_[c->slot_];
        Refresh(b);
        return b.box;
    }
    Vec3 center, size;
    c->GetLocalBox(center, size);
    return ComputeWorldBox(*c, center, size);
}

// ---------------------------------------------------------------- queries

bool Physics::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance, LayerMask mask) {
    const float len = glm::length(ray.direction);
    if (!(len > 0) || !std::isfinite(len) || !(maxDistance >= 0)) return false;
    const Ray r{ray.origin, ray.direction / len};
    const Vec3 inv = 1.0f / r.direction;
    float best = maxDistance;
    const Body* bestBody = nullptr;
    Vec3 bestNormal{0, 0, 0};
    for (Body& b : bodies_) {
        if (!b.live || !mask.Contains(b.object->layer)) continue;
        Refresh(b);
        if (!RayAabb(r.origin, inv, b.bounds, best)) continue;
        float t;
        Vec3 n;
        // Strictly nearer replaces, so of two boxes entered at the same
        // distance the older collider wins.
        if (RayObb(r, b.box, t, n) && (bestBody ? t < best : t <= best)) {
            best = t;
            bestBody = &b;
            bestNormal = n;
        }
    }
    if (!bestBody) return false;
    hit.point = r.GetPoint(best);
    hit.normal = bestNormal;
    hit.distance = best;
    hit.collider = bestBody->collider;
    return true;
}

int Physics::OverlapSphere(const Vec3& centre, float radius, LayerMask mask, std::vector<Collider*>& out) {
    out.clear();
    if (!(radius >= 0)) return 0;
    const Aabb sphere{centre - Vec3(radius), centre + Vec3(radius)};
    for (Body& b : bodies_) {
        if (!b.live || !mask.Contains(b.object->layer)) continue;
        Refresh(b);
        if (b.bounds.Overlaps(sphere) && SphereObb(centre, radius, b.box)) out.push_back(b.collider);
    }
    return static_cast<int>(out.size());
}

// ---------------------------------------------------------------- trigger entries

bool Physics::MayPair(const Body& x, const Body& y) const {
    if (x.object == y.object) return false;
    const Rigidbody* rx = x.collider->attachedRigidbody();
    return !rx || rx != y.collider->attachedRigidbody();
}

bool Physics::PairHolds(const Pair& p) const { return std::binary_search(pairs_.begin(), pairs_.end(), p); }

void Physics::PhysicsStep() {
    sweep_.clear();
    for (size_t i = 0; i < bodies_.size(); ++i) {
        Body& b = bodies_[i];
        if (!b.live) continue;
        Refresh(b);
        sweep_.push_back({b.bounds, static_cast<uint32_t>(i), b.collider->isTrigger});
    }
    // Sweep along x: only boxes whose x ranges overlap are compared further.
    std::sort(sweep_.begin(), sweep_.end(),
              [](const SweepItem& a, const SweepItem& b) { return a.bounds.min.x < b.bounds.min.x; });
    found_.clear();
    const size_t n = sweep_.size();
    for (size_t i = 0; i < n; ++i) {
        const SweepItem& si = sweep_[i];
        for (size_t j = i + 1; j < n && sweep_[j].bounds.min.x <= si.bounds.max.x; ++j) {
            const SweepItem& sj = sweep_[j];
            if (!si.trigger && !sj.trigger) continue;
            if (!si.bounds.Overlaps(sj.bounds)) continue;
            const Body& x = bodies_[si.body];
            const Body& y = bodies_[sj.body];
            if (x.object == y.object || !ObbOverlap(x.box, y.box) || !MayPair(x, y)) continue;
            found_.push_back(x.serial < y.serial ? Pair{x.serial, y.serial, x.collider, y.collider}
                                                 : Pair{y.serial, x.serial, y.collider, x.collider});
        }
    }
    std::sort(found_.begin(), found_.end());

    std::vector<Pair> entries = std::move(entries_);
    entries.clear();
    std::set_difference(found_.begin(), found_.end(), pairs_.begin(), pairs_.end(), std::back_inserter(entries));
    pairs_.swap(found_);

    // Handlers may switch colliders off, deactivate objects or load a scene;
    // each delivery first checks that its pair still holds.
    for (const Pair& p : entries) {
        if (!PairHolds(p)) continue;
        Collider* first = p.a;
        Collider* second = p.b;
        if (!first->isTrigger && second->isTrigger) std::swap(first, second);
        Engine& e = first->engine();
        e.SendTriggerEnter(first->gameObject(), second);
        if (!PairHolds(p)) continue;
        e.SendTriggerEnter(second->gameObject(), first);
    }
    entries_ = std::move(entries);
}

}  // namespace eng
