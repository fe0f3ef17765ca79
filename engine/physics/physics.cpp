#include "engine/physics/physics.h"

#include <algorithm>
#include <cmath>

namespace eng {

namespace {
uint64_t gNextCollider = 1;
uint64_t gShapeClock = 0;  // stamps of collider shape changes
uint64_t gBodyEpoch = 1;   // bumped when a rigid body appears or goes away

Obb ComputeWorldBox(const Collider& c, const Vec3& center, const Vec3& size) {
    const Transform* t = c.transform();
    const bool root = t->parent() == nullptr;
    const Quat q = root ? t->localRotation() : t->rotation();
    const Vec3 scale = root ? t->localScale() : t->lossyScale();
    Obb b;
    // Under a parent the matrix carries any skew the parents' scales give.
    b.center = root ? t->localPosition() + q * (scale * center) : t->TransformPoint(center);
    b.axis[0] = q * kRight;
    b.axis[1] = q * kUp;
    b.axis[2] = q * kForward;
    b.half = glm::abs(size * 0.5f * scale);
    return b;
}
}  // namespace

ENG_COMPONENT(BoxCollider)
ENG_COMPONENT(Rigidbody)

// ---------------------------------------------------------------- Rigidbody

Rigidbody::Rigidbody() { ++gBodyEpoch; }
Rigidbody::~Rigidbody() { ++gBodyEpoch; }
void Rigidbody::OnDestroy() { ++gBodyEpoch; }

// ---------------------------------------------------------------- Collider

Collider::Collider() : serial_(gNextCollider++) {}

void Collider::ShapeChanged() { shapeStamp_ = ++gShapeClock; }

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
    treeDirty_ = tierDirty_ = true;
}

void Physics::Remove(Collider* c) {
    DropPairs(c);
    const size_t at = c->slot_;
    if (at >= bodies_.size() || bodies_[at].collider != c) return;
    bodies_.erase(bodies_.begin() + static_cast<long>(at));
    for (size_t i = at; i < bodies_.size(); ++i) bodies_[i].collider->slot_ = i;
    c->physics_ = nullptr;
    treeDirty_ = tierDirty_ = true;
}

void Physics::SetLive(Collider* c, bool live) {
    Body& b = bodies_[c->slot_];
    if (b.live == live) return;
    b.live = live;
    treeDirty_ = tierDirty_ = true;
    if (live) {
        Refresh(b);
    } else {
        DropPairs(c);
        // Off and on again before the next step still makes a new entry.
        b.stepLive = false;
    }
}

void Physics::DropPairs(Collider* c) {
    std::erase_if(pairs_, [c](const Pair& p) { return p.a == c || p.b == c; });
}

void Physics::OnComponentDestroyed(Component* c) {
    auto* col = dynamic_cast<Collider*>(c);
    if (col && col->physics_ == this) Remove(col);
}

bool Physics::Refresh(Body& b) {
    const uint64_t pose = b.object->transform()->poseStamp();
    const uint64_t shape = b.collider->shapeStamp_;
    if (b.cached && pose == b.poseStamp && shape == b.shapeStamp) return false;
    Vec3 center, size;
    b.collider->GetLocalBox(center, size);
    b.box = ComputeWorldBox(*b.collider, center, size);
    b.bounds = BoundsOf(b.box);
    b.poseStamp = pose;
    b.shapeStamp = shape;
    b.cached = true;
    ++b.version;
    treeStale_ = true;
    return true;
}

void Physics::Sync() {
    const uint64_t pose = Transform::clock();
    if (pose == seenPoseClock_ && gShapeClock == seenShapeClock_) return;
    for (Body& b : bodies_)
        if (b.live) Refresh(b);
    seenPoseClock_ = pose;
    seenShapeClock_ = gShapeClock;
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

// ---------------------------------------------------------------- query tree

namespace {
constexpr uint32_t kLeafSize = 2;
// Refitting keeps the tree valid but lets it loosen as colliders wander.
constexpr int kRefitsPerRebuild = 16;

Aabb Union(const Aabb& a, const Aabb& b) { return {glm::min(a.min, b.min), glm::max(a.max, b.max)}; }

// Slab test against a node's bounds. `inv` has no infinite components (see
// Raycast), so no slab yields NaN and the test needs no branches.
[[gnu::always_inline]] inline bool RayEnter(const Vec3& o, const Vec3& inv, const Aabb& b, float maxT, float& enter) {
    const Vec3 t0 = (b.min - o) * inv;
    const Vec3 t1 = (b.max - o) * inv;
    const Vec3 lo = glm::min(t0, t1);
    const Vec3 hi = glm::max(t0, t1);
    const float in = std::max(std::max(lo.x, lo.y), std::max(lo.z, 0.0f));
    const float out = std::min(std::min(hi.x, hi.y), std::min(hi.z, maxT));
    enter = in;
    return in <= out;
}
}  // namespace

void Physics::PrepareTree() {
    Sync();
    if (treeStale_ && !treeDirty_ && ++refits_ > kRefitsPerRebuild) treeDirty_ = true;
    if (treeDirty_) {
        refits_ = 0;
        treeItems_.clear();
        for (uint32_t i = 0; i < bodies_.size(); ++i)
            if (bodies_[i].live) treeItems_.push_back(i);
        nodes_.clear();
        if (!treeItems_.empty()) {
            nodes_.reserve(treeItems_.size() * 2);
            nodes_.push_back({});
            BuildNode(0, 0, static_cast<uint32_t>(treeItems_.size()));
        }
    } else if (treeStale_ && !nodes_.empty()) {
        RefitNode(0);
    }
    treeDirty_ = treeStale_ = false;
}

void Physics::BuildNode(uint32_t node, uint32_t first, uint32_t count) {
    Aabb bounds = bodies_[treeItems_[first]].bounds;
    Aabb centres{(bounds.min + bounds.max) * 0.5f, (bounds.min + bounds.max) * 0.5f};
    for (uint32_t i = first + 1; i < first + count; ++i) {
        const Aabb& b = bodies_[treeItems_[i]].bounds;
        bounds = Union(bounds, b);
        const Vec3 c = (b.min + b.max) * 0.5f;
        centres = {glm::min(centres.min, c), glm::max(centres.max, c)};
    }
    if (count <= kLeafSize) {
        nodes_[node] = {bounds, first, count};
        return;
    }
    const Vec3 spread = centres.max - centres.min;
    const int axis = spread.x >= spread.y && spread.x >= spread.z ? 0 : (spread.y >= spread.z ? 1 : 2);
    const uint32_t half = count / 2;
    auto begin = treeItems_.begin() + first;
    std::nth_element(begin, begin + half, begin + count, [&](uint32_t a, uint32_t b) {
        const Aabb& x = bodies_[a].bounds;
        const Aabb& y = bodies_[b].bounds;
        return x.min[axis] + x.max[axis] < y.min[axis] + y.max[axis];
    });
    const uint32_t left = static_cast<uint32_t>(nodes_.size());
    nodes_[node] = {bounds, left, 0};
    nodes_.push_back({});
    nodes_.push_back({});
    BuildNode(left, first, half);
    BuildNode(left + 1, first + half, count - half);
}

void Physics::RefitNode(uint32_t node) {
    Node& n = nodes_[node];
    if (n.count) {
        Aabb b = bodies_[treeItems_[n.first]].bounds;
        for (uint32_t i = 1; i < n.count; ++i) b = Union(b, bodies_[treeItems_[n.first + i]].bounds);
        n.bounds = b;
        return;
    }
    RefitNode(n.first);
    RefitNode(n.first + 1);
    nodes_[node].bounds = Union(nodes_[n.first].bounds, nodes_[n.first + 1].bounds);
}

// ---------------------------------------------------------------- queries

bool Physics::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance, LayerMask mask) {
    const float len = glm::length(ray.direction);
    if (!(len > 0) || !std::isfinite(len) || !(maxDistance >= 0)) return false;
    PrepareTree();
    if (nodes_.empty()) return false;
    const Ray r{ray.origin, ray.direction / len};
    // For the bounds tests only: an axis the ray runs parallel to gets a huge
    // but finite inverse, so a slab it starts on gives 0, never 0 * inf. The
    // exact box test below decides every hit.
    Vec3 inv;
    for (int i = 0; i < 3; ++i) inv[i] = 1.0f / (std::abs(r.direction[i]) > 1e-20f ? r.direction[i] : 1e-20f);
    float best = maxDistance;
    const Body* bestBody = nullptr;
    Vec3 bestNormal{0, 0, 0};

    struct Visit {
        uint32_t node;
        float enter;
    };
    Visit stack[64];
    int top = 0;
    float enter;
    if (!RayEnter(r.origin, inv, nodes_[0].bounds, best, enter)) return false;
    stack[top++] = {0, enter};
    while (top > 0) {
        const Visit v = stack[--top];
        if (v.enter > best) continue;
        const Node& n = nodes_[v.node];
        if (n.count) {
            for (uint32_t i = 0; i < n.count; ++i) {
                const Body& b = bodies_[treeItems_[n.first + i]];
                if (!mask.Contains(b.object->layer)) continue;
                float t;
                Vec3 normal;
                if (!RayObb(r, b.box, t, normal) || t > best) continue;
                // Of two boxes entered at the same distance the older wins.
                if (bestBody && t == best && b.serial > bestBody->serial) continue;
                best = t;
                bestBody = &b;
                bestNormal = normal;
            }
            continue;
        }
        float tl, tr;
        const bool hl = RayEnter(r.origin, inv, nodes_[n.first].bounds, best, tl);
        const bool hr = RayEnter(r.origin, inv, nodes_[n.first + 1].bounds, best, tr);
        // Nearer child on top, so it is searched first and prunes the other.
        if (hl && hr) {
            if (tl <= tr) {
                stack[top++] = {n.first + 1, tr};
                stack[top++] = {n.first, tl};
            } else {
                stack[top++] = {n.first, tl};
                stack[top++] = {n.first + 1, tr};
            }
        } else if (hl) {
            stack[top++] = {n.first, tl};
        } else if (hr) {
            stack[top++] = {n.first + 1, tr};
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
    PrepareTree();
    if (nodes_.empty()) return 0;
    const Aabb sphere{centre - Vec3(radius), centre + Vec3(radius)};
    candidates_.clear();
    stack_.clear();
    stack_.push_back(0);
    while (!stack_.empty()) {
        const Node& n = nodes_[stack_.back()];
        stack_.pop_back();
        if (!n.bounds.Overlaps(sphere)) continue;
        if (!n.count) {
            stack_.push_back(n.first);
            stack_.push_back(n.first + 1);
            continue;
        }
        for (uint32_t i = 0; i < n.count; ++i) {
            const uint32_t idx = treeItems_[n.first + i];
            const Body& b = bodies_[idx];
            if (mask.Contains(b.object->layer) && b.bounds.Overlaps(sphere) && SphereObb(centre, radius, b.box))
                candidates_.push_back(idx);
        }
    }
    std::sort(candidates_.begin(), candidates_.end());  // body order is creation order
    for (uint32_t idx : candidates_) out.push_back(bodies_[idx].collider);
    return static_cast<int>(out.size());
}

// ---------------------------------------------------------------- trigger entries

const Rigidbody* Physics::RigidbodyOf(Body& b) {
    // The answer changes only with a parent chain or with rigid bodies being
    // added or removed.
    if (b.rigidbodyEpoch != gBodyEpoch || b.rigidbodyChain != Transform::hierarchyClock()) {
        b.rigidbody = b.collider->attachedRigidbody();
        b.rigidbodyEpoch = gBodyEpoch;
        b.rigidbodyChain = Transform::hierarchyClock();
    }
    return b.rigidbody;
}

bool Physics::MayPair(Body& x, Body& y) {
    if (x.object == y.object) return false;
    const Rigidbody* rx = RigidbodyOf(x);
    return !rx || rx != RigidbodyOf(y);
}

bool Physics::PairHolds(const Pair& p) const { return std::binary_search(pairs_.begin(), pairs_.end(), p); }

void Physics::TestPair(uint32_t i, uint32_t j) {
    Body& x = bodies_[i];
    Body& y = bodies_[j];
    if (!(x.stepTrigger || y.stepTrigger) || x.object == y.object || !x.bounds.Overlaps(y.bounds)) return;
    if (!ObbOverlap(x.box, y.box) || !MayPair(x, y)) return;
    found_.push_back(x.serial < y.serial ? Pair{x.serial, y.serial, x.collider, y.collider}
                                         : Pair{y.serial, x.serial, y.collider, x.collider});
}

void Physics::PhysicsStep() {
    // Sync() folded into the walk below: one pass over the bodies.
    const bool anyChange = Transform::clock() != seenPoseClock_ || gShapeClock != seenShapeClock_;
    seenPoseClock_ = Transform::clock();
    seenShapeClock_ = gShapeClock;
    // Which colliders changed since the last step: moved, reshaped, switched
    // on, or turned into a trigger or out of one. Pairs of two unchanged
    // colliders keep their state, so only pairs with a changed one are tested.
    moved_.clear();
    bool tierChanged = tierDirty_;
    for (uint32_t i = 0; i < bodies_.size(); ++i) {
        Body& b = bodies_[i];
        if (!b.live) {
            b.stepLive = false;
            tierChanged |= b.resting;
            continue;
        }
        if (anyChange) Refresh(b);
        const bool trigger = b.collider->isTrigger;
        const bool changed = !b.stepLive || b.version != b.stepVersion || trigger != b.stepTrigger;
        b.stepLive = true;
        b.stepVersion = b.version;
        b.stepTrigger = trigger;
        if (changed) moved_.push_back(i);
        tierChanged |= changed == b.resting;
    }

    if (tierChanged) {
        tier_.clear();
        tierWidth_ = 0;
        size_t m = 0;
        for (uint32_t i = 0; i < bodies_.size(); ++i) {
            Body& b = bodies_[i];
            const bool changed = m < moved_.size() && moved_[m] == i;
            m += changed;
            b.resting = b.live && !changed;
            if (!b.resting) continue;
            tier_.push_back({b.bounds, i});
            tierWidth_ = std::max(tierWidth_, b.bounds.max.x - b.bounds.min.x);
        }
        std::sort(tier_.begin(), tier_.end(),
                  [](const TierItem& a, const TierItem& b) { return a.bounds.min.x < b.bounds.min.x; });
        tierDirty_ = false;
    }

    found_.clear();
    for (const Pair& p : pairs_)
        if (bodies_[p.a->slot_].resting && bodies_[p.b->slot_].resting) found_.push_back(p);

    // Changed against resting: a window of the tier along x.
    for (uint32_t i : moved_) {
        const Aabb& box = bodies_[i].bounds;
        auto it = std::lower_bound(tier_.begin(), tier_.end(), box.min.x - tierWidth_,
                                   [](const TierItem& t, float x) { return t.bounds.min.x < x; });
        for (; it != tier_.end() && it->bounds.min.x <= box.max.x; ++it)
            if (it->bounds.Overlaps(box)) TestPair(i, it->body);
    }
    // Changed against changed: a sweep along x.
    std::sort(moved_.begin(), moved_.end(),
              [this](uint32_t a, uint32_t b) { return bodies_[a].bounds.min.x < bodies_[b].bounds.min.x; });
    for (size_t a = 0; a < moved_.size(); ++a)
        for (size_t b = a + 1; b < moved_.size() && bodies_[moved_[b]].bounds.min.x <= bodies_[moved_[a]].bounds.max.x; ++b)
            TestPair(moved_[a], moved_[b]);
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
