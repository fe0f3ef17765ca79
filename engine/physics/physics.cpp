// The physics world: colliders, queries and trigger entries. Sections:
//   Rigidbody, Collider   the components' own steps
//   bookkeeping           bodies joining and leaving, pose watches, gaps
//   query tree            the bounding-volume tree the queries walk
//   queries               ray casts, overlap sphere
//   trigger entries       pairs that began overlapping since the last step
#include "engine/physics/physics.h"

#include <algorithm>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace eng {

namespace {
constexpr size_t kShortList = 8;
// Changed colliders at one step from which those with a trigger among them
// pair on a grid rather than a sweep along x.
constexpr size_t kBulkChanged = 1024;
constexpr size_t kSpareLists = 4096;
uint64_t gNextCollider = 1;
uint64_t gBodyEpoch = 1;   // bumped when a rigid body appears or goes away

bool IsAligned(const Obb& b) { return b.axis[0] == kRight && b.axis[1] == kUp && b.axis[2] == kForward; }

Obb ComputeWorldBox(const Transform* t, const Vec3& center, const Vec3& size) {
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

void Collider::ShapeChanged() {
    if (physics_) physics_->ShapeEdited(slot_);
}

void Collider::TriggerEdited() {
    if (physics_) physics_->TriggerEdited(slot_);
}

Collider::~Collider() {
    if (physics_) physics_->Remove(this);
}

void Collider::Awake() {
    physics_ = &engine().Get<Physics>();
    physics_->engine_ = &engine();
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
    Unwatch();
    for (Body& b : bodies_)
        if (b.collider) b.collider->physics_ = nullptr;
}

// Bodies stay in creation order with their indices fixed: a removed
// collider leaves a gap (no collider, not counted) until the gaps make up
// half the list, when Compact closes them all at once. So joining and
// leaving cost constant work on average, and every index another list holds
// stays valid between compactions.
void Physics::Add(Collider* c) {
    Body b;
    b.collider = c;
    b.object = c->gameObject();
    b.serial = c->serial_;
    b.transform = b.object->transform();
    c->GetLocalBox(b.center, b.size);
    b.trigger = c->isTrigger;
    if (!spareLists_.empty()) {
        b.pairs = std::move(spareLists_.back());
        spareLists_.pop_back();
    }
    peakBodies_ = std::max(peakBodies_, bodies_.size() + 1 - gaps_);
    if (bodies_.empty() || bodies_.back().serial < b.serial) {
        const auto at = static_cast<uint32_t>(bodies_.size());
        bodies_.push_back(std::move(b));
        c->slot_ = at;
        treeDirty_ = true;
        if (!watchesDirty_) WatchBody(at);
        return;
    }
    // Colliders join on creation steps, which may run out of creation order
    // (an inactive object's colliders join when it is first activated).
    Compact();
    auto it = std::lower_bound(bodies_.begin(), bodies_.end(), b.serial,
                               [](const Body& x, uint64_t s) { return x.serial < s; });
    const auto at = static_cast<uint32_t>(it - bodies_.begin());
    std::vector<uint32_t> to(bodies_.size());
    for (uint32_t i = 0; i < to.size(); ++i) to[i] = i < at ? i : i + 1;
    Renumber(to);
    bodies_.insert(bodies_.begin() + at, std::move(b));
    for (size_t i = at; i < bodies_.size(); ++i) bodies_[i].collider->slot_ = static_cast<uint32_t>(i);
    treeDirty_ = tierDirty_ = watchesDirty_ = true;
}

// Gives every pair end and every link the body numbers `to` maps the
// current ones to, before the bodies move. A pair's older end is told by its
// creation index, which no renumbering changes.
void Physics::Renumber(const std::vector<uint32_t>& to) {
    for (uint32_t i = 0; i < bodies_.size(); ++i) {
        Body& b = bodies_[i];
        for (Link& l : b.pairs) {
            Pair& p = pairPool_[l.pair];
            (p.lo == b.serial ? p.a : p.b) = to[i];
            l.partner = to[l.partner];
        }
    }
}

void Physics::Remove(Collider* c) {
    const size_t at = c->slot_;
    if (at >= bodies_.size() || bodies_[at].collider != c) return;
    DropPairs(static_cast<uint32_t>(at));
    Body& b = bodies_[at];
    // A resting collider is in the tier, a counted one in the query tree.
    if (b.resting) tierDirty_ = true;
    if (b.live) treeDirty_ = true;
    // Packets come and go all the time, and a stage left behind is followed
    // by the next one: pair lists are kept for reuse up to the most colliders
    // the world has held (handing a scene's thousands back to the heap one
    // by one was a third of the physics world's share of a scene change).
    if (b.pairs.capacity() > 0 && spareLists_.size() < std::max(kSpareLists, peakBodies_))
        spareLists_.push_back(std::move(b.pairs));
    // A gap is told by its missing collider and is never counted; nothing
    // else of it is read until the gaps close (cheaper than a fresh body).
    b.pairs = {};
    b.collider = nullptr;
    b.object = nullptr;
    b.transform = nullptr;
    b.rigidbody = nullptr;
    b.live = b.stepLive = b.resting = b.moved = b.cached = false;
    c->physics_ = nullptr;
    // The gaps are closed at the next step or query, not here: a scene
    // change removes every collider of the stage in one go, and closing them
    // as they reached half the list renumbered the survivors a dozen times.
    ++gaps_;
}

void Physics::Compact() {
    if (gaps_ == 0) return;
    if (gaps_ == bodies_.size()) {
        // Every collider has gone (a scene change): nothing to renumber.
        Unwatch();
        bodies_.clear();
        stale_.clear();
        changed_.clear();
        lastMoved_.clear();
        tier_.clear();
        treeItems_.clear();
        gaps_ = 0;
        tierDirty_ = treeDirty_ = true;
        return;
    }
    // A gap has no pairs, so nothing is renumbered to where it was.
    std::vector<uint32_t>& to = renumber_;
    to.resize(bodies_.size());
    uint32_t out = 0;
    for (uint32_t i = 0; i < bodies_.size(); ++i) to[i] = bodies_[i].collider ? out++ : Watch::kNone;  // a gap: no number
    Renumber(to);
    out = 0;
    for (size_t i = 0; i < bodies_.size(); ++i) {
        if (!bodies_[i].collider) continue;
        if (out != i) bodies_[out] = std::move(bodies_[i]);
        bodies_[out].collider->slot_ = out;
        ++out;
    }
    bodies_.resize(out);
    gaps_ = 0;
    // The lists that name bodies follow them, so closing the gaps of a stage
    // whose packets come and go rebuilds no watch, looks at no collider that
    // did not change and leaves the resting grid as it is.
    auto follow = [&to](std::vector<uint32_t>& list) {
        size_t n = 0;
        for (uint32_t i : list)
            if (to[i] != Watch::kNone) list[n++] = to[i];
        list.resize(n);
    };
    if (!watchesDirty_) {
        follow(stale_);
        follow(changed_);
        follow(lastMoved_);
        // A watch left with no collider lets go of its transform (whose
        // collider, or every one below it, has gone) and is handed out again.
        size_t kept = 0;
        for (size_t k = 0; k < watchCount_; ++k) {
            Watch& w = *watches_[k];
            follow(w.more);
            if (w.first != Watch::kNone) w.first = to[w.first];
            if (w.first == Watch::kNone && !w.more.empty()) {
                w.first = w.more.back();
                w.more.pop_back();
            }
            if (w.first == Watch::kNone) {
                if (w.watch.transform) w.watch.transform->SetPoseWatch(nullptr);
                w.watch.transform = nullptr;
                continue;
            }
            w.watch.tag = static_cast<uint32_t>(kept);
            std::swap(watches_[kept++], watches_[k]);
        }
        // One let go may still be queued: its tag must name itself.
        for (size_t k = kept; k < watchCount_; ++k) watches_[k]->watch.tag = static_cast<uint32_t>(k);
        watchCount_ = kept;
    }
    if (!tierDirty_) {
        // A resting collider's removal marks the tier dirty: none is a gap.
        for (TierItem& t : tier_) t.body = to[t.body];
        for (CellItem& t : tierGrid_.items) t.body = to[t.body];
    }
    if (!treeDirty_)
        for (uint32_t& i : treeItems_) i = to[i];
}

void Physics::SetLive(Collider* c, bool live) {
    Body& b = bodies_[c->slot_];
    if (b.live == live) return;
    b.live = live;
    // A collider switched on is a changed one, outside the tier until it
    // rests; one switched off leaves the tier if it was resting.
    treeDirty_ = true;
    if (b.resting) tierDirty_ = true;
    if (live) {
        MarkChanged(static_cast<uint32_t>(c->slot_));
        Refresh(b);
        return;
    }
    DropPairs(c->slot_);
    // Off and on again before the next step still makes a new entry.
    b.stepLive = false;
    // A box switched off is not read, so it is not refreshed; the step still
    // looks at the collider, unless it is on its way out (a whole stage at a
    // scene change), when the gap it leaves is all there is to see.
    if (!b.object->destroying()) ListChanged(static_cast<uint32_t>(c->slot_));
}

// ---------------------------------------------------------------- pairs

uint32_t Physics::NewPair(uint32_t i, uint32_t j) {
    Body& x = bodies_[i];
    Body& y = bodies_[j];
    Body& older = x.serial < y.serial ? x : y;
    Body& younger = x.serial < y.serial ? y : x;
    uint32_t id;
    if (!freePairs_.empty()) {
        id = freePairs_.back();
        freePairs_.pop_back();
    } else {
        id = static_cast<uint32_t>(pairPool_.size());
        pairPool_.emplace_back();
    }
    Pair& p = pairPool_[id];
    p.a = x.serial < y.serial ? i : j;
    p.b = x.serial < y.serial ? j : i;
    p.lo = older.serial;
    p.hi = younger.serial;
    p.inA = static_cast<uint32_t>(older.pairs.size());
    p.inB = static_cast<uint32_t>(younger.pairs.size());
    p.seen = stepCount_;
    // Most colliders have a few pairs: room for them at the first.
    if (older.pairs.capacity() == 0) older.pairs.reserve(4);
    if (younger.pairs.capacity() == 0) younger.pairs.reserve(4);
    older.pairs.push_back({id, p.b, stepCount_});
    younger.pairs.push_back({id, p.a, stepCount_});
    ++pairCount_;
    return id;
}

// Swap-removes the pair at `at` from a collider's list, telling the pair
// that takes its place where it now is.
void Physics::Unlink(uint32_t body, uint32_t at) {
    std::vector<Link>& list = bodies_[body].pairs;
    const Link last = list.back();
    list[at] = last;
    list.pop_back();
    if (at == list.size()) return;
    Pair& m = pairPool_[last.pair];
    (m.a == body ? m.inA : m.inB) = at;
}

void Physics::EndPair(uint32_t id) {
    Pair& p = pairPool_[id];
    ++p.gen;
    Unlink(p.a, p.inA);
    Unlink(p.b, p.inB);
    freePairs_.push_back(id);
    --pairCount_;
}

// A collider's pairs end at once: a later entry of the same step that
// names one of them sees it has gone.
void Physics::DropPairs(uint32_t body) {
    std::vector<Link>& list = bodies_[body].pairs;
    while (!list.empty()) EndPair(list.back().pair);
}

// Lets the tests of one collider with many pairs (a wide volume) find each
// existing pair by the partner, without searching its list for each. A short
// list is searched instead: cheaper than visiting every partner.
void Physics::MarkPartners(uint32_t i) {
    ++markClock_;
    Body& b = bodies_[i];
    // Decided here, not per test: the list grows as new pairs are found
    // (at its end, so the places marked stay right).
    b.marked = b.pairs.size() > kShortList;
    if (!b.marked) return;
    for (uint32_t k = 0; k < b.pairs.size(); ++k) {
        Body& other = bodies_[b.pairs[k].partner];
        other.mark = markClock_;
        other.markPair = k;
    }
}

size_t Physics::overlapCount() const { return pairCount_; }


void Physics::ListChanged(uint32_t i) {
    if (watchesDirty_ || i >= bodies_.size()) return;
    Body& b = bodies_[i];
    if (b.collider && !b.listed) {
        b.listed = true;
        changed_.push_back(i);
    }
}

void Physics::MarkChanged(uint32_t i) {
    // Until the watches are rebuilt every collider is looked at anyway, and
    // indices may be out of date.
    if (watchesDirty_ || i >= bodies_.size()) return;
    Body& b = bodies_[i];
    if (!b.collider) return;  // a gap
    if (!b.stale) {
        b.stale = true;
        stale_.push_back(i);
    }
    if (!b.listed) {
        b.listed = true;
        changed_.push_back(i);
    }
}

void Physics::ShapeEdited(uint32_t i) {
    Body& b = bodies_[i];
    b.collider->GetLocalBox(b.center, b.size);
    // A tool writing the field list may have set the trigger flag too.
    b.trigger = b.collider->isTrigger;
    b.cached = false;
    MarkChanged(i);
}

void Physics::TriggerEdited(uint32_t i) {
    bodies_[i].trigger = bodies_[i].collider->isTrigger;
    ListChanged(i);
}

void Physics::Unwatch() {
    for (size_t k = 0; k < watchCount_; ++k) {
        Watch& w = *watches_[k];
        if (w.watch.transform) w.watch.transform->SetPoseWatch(nullptr);
        w.watch.transform = nullptr;
        w.watch.queued = false;
        w.Clear();
    }
    watchCount_ = 0;
    touched_.clear();
}

// Puts body i on the watches of its transform and every parent's.
void Physics::WatchBody(uint32_t i) {
    Body& b = bodies_[i];
    b.stale = b.listed = false;
    for (Transform* t = b.object->transform(); t; t = t->parent()) {
        PoseWatch* pw = t->poseWatch();
        Watch* w;
        if (pw && pw->queue == &touched_ && pw->tag < watchCount_ && &watches_[pw->tag]->watch == pw) {
            w = watches_[pw->tag].get();
        } else {
            if (watchCount_ == watches_.size()) {
                watches_.push_back(std::make_unique<Watch>());
            }
            w = watches_[watchCount_].get();
            w->watch.transform = t;
            w->watch.queue = &touched_;
            w->watch.tag = static_cast<uint32_t>(watchCount_++);
            t->SetPoseWatch(&w->watch);
        }
        w->Add(i);
    }
}

void Physics::RebuildWatches() {
    Unwatch();
    for (uint32_t i = 0; i < bodies_.size(); ++i)
        if (bodies_[i].collider) WatchBody(i);
    stale_.clear();
    changed_.clear();
    lastMoved_.clear();
    watchesDirty_ = false;
    seenHierarchy_ = Transform::hierarchyClock();
    fullStep_ = true;
    for (Body& b : bodies_)
        if (b.live) Refresh(b);
}

bool Physics::Refresh(Body& b) {
    const uint64_t pose = b.transform->poseStamp();
    if (b.cached && pose == b.poseStamp) return false;
    b.box = ComputeWorldBox(b.transform, b.center, b.size);
    b.bounds = BoundsOf(b.box);
    b.poseStamp = pose;
    b.cached = true;
    ++b.version;
    ++stats_.boxesRebuilt;
    treeStale_ = true;
    return true;
}

void Physics::Sync() {
    if (gaps_ > 0 && gaps_ * 2 >= bodies_.size()) Compact();
    if (watchesDirty_ || Transform::hierarchyClock() != seenHierarchy_) {
        RebuildWatches();
        return;
    }
    for (PoseWatch* pw : touched_) {
        pw->queued = false;
        watches_[pw->tag]->Each([this](uint32_t i) { MarkChanged(i); });
    }
    touched_.clear();
    for (uint32_t i : stale_) {
        Body& b = bodies_[i];
        b.stale = false;
        if (b.live) Refresh(b);
    }
    stale_.clear();
}

Obb Physics::WorldBox(Collider* c) {
    if (c->physics_ == this) {
        Body& b = bodies_[c->slot_];
        Refresh(b);
        return b.box;
    }
    Vec3 center, size;
    c->GetLocalBox(center, size);
    return ComputeWorldBox(c->transform(), center, size);
}

// ---------------------------------------------------------------- query tree

namespace {
// Refitting keeps the tree valid but lets it loosen as colliders wander.
constexpr int kRefitsPerRebuild = 16;

Aabb Union(const Aabb& a, const Aabb& b) { return {glm::min(a.min, b.min), glm::max(a.max, b.max)}; }

// Slab test against a box. `inv` has no infinite components (see Raycast), so
// no slab yields NaN and the test needs no branches.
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

void Physics::SetChild(Node& n, int k, uint32_t ref, const Aabb& b) {
    n.child[k] = ref;
    n.minX[k] = b.min.x;
    n.minY[k] = b.min.y;
    n.minZ[k] = b.min.z;
    n.maxX[k] = b.max.x;
    n.maxY[k] = b.max.y;
    n.maxZ[k] = b.max.z;
}

void Physics::PrepareTree() {
    Sync();
    if (treeStale_ && !treeDirty_ && ++refits_ > kRefitsPerRebuild) treeDirty_ = true;
    if (treeDirty_) {
        refits_ = 0;
        treeItems_.clear();
        for (uint32_t i = 0; i < bodies_.size(); ++i)
            if (bodies_[i].live) treeItems_.push_back(i);
        nodes_.clear();
        treeBoxes_.resize(treeItems_.size());
        if (!treeItems_.empty()) {
            nodes_.reserve(treeItems_.size());
            root_ = BuildNode(0, static_cast<uint32_t>(treeItems_.size()), rootBounds_);
        }
    } else if (treeStale_ && !treeItems_.empty()) {
        rootBounds_ = RefitRef(root_);
    }
    treeDirty_ = treeStale_ = false;
}

uint32_t Physics::SplitRange(uint32_t first, uint32_t count) {
    // Halves along the axis the centres spread most on.
    Aabb centres;
    for (uint32_t i = first; i < first + count; ++i) {
        const Aabb& b = bodies_[treeItems_[i]].bounds;
        const Vec3 c = (b.min + b.max) * 0.5f;
        centres = i == first ? Aabb{c, c} : Aabb{glm::min(centres.min, c), glm::max(centres.max, c)};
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
    return half;
}

uint32_t Physics::BuildNode(uint32_t first, uint32_t count, Aabb& bounds) {
    if (count == 1) {
        const Body& b = bodies_[treeItems_[first]];
        treeBoxes_[first] = b.box;
        bounds = b.bounds;
        return kLeaf | first;
    }
    // Two levels of halving give up to four children.
    uint32_t groupFirst[4], groupCount[4], groups = 0;
    const uint32_t half = SplitRange(first, count);
    for (const auto& [f, c] : {std::pair{first, half}, std::pair{first + half, count - half}}) {
        if (c == 1) {
            groupFirst[groups] = f;
            groupCount[groups++] = 1;
            continue;
        }
        const uint32_t h = SplitRange(f, c);
        groupFirst[groups] = f;
        groupCount[groups++] = h;
        groupFirst[groups] = f + h;
        groupCount[groups++] = c - h;
    }
    const uint32_t node = static_cast<uint32_t>(nodes_.size());
    nodes_.push_back({});
    Aabb childBounds[4];
    uint32_t refs[4];
    for (uint32_t k = 0; k < groups; ++k) refs[k] = BuildNode(groupFirst[k], groupCount[k], childBounds[k]);
    Node& n = nodes_[node];
    n.count = groups;
    for (uint32_t k = 0; k < 4; ++k) SetChild(n, static_cast<int>(k), k < groups ? refs[k] : 0, k < groups ? childBounds[k] : Aabb{});
    bounds = childBounds[0];
    for (uint32_t k = 1; k < groups; ++k) bounds = Union(bounds, childBounds[k]);
    return node;
}

Aabb Physics::RefitRef(uint32_t ref) {
    if (ref & kLeaf) {
        const uint32_t i = ref & ~kLeaf;
        const Body& b = bodies_[treeItems_[i]];
        treeBoxes_[i] = b.box;
        return b.bounds;
    }
    const uint32_t count = nodes_[ref].count;
    Aabb bounds;
    for (uint32_t k = 0; k < count; ++k) {
        const Aabb c = RefitRef(nodes_[ref].child[k]);
        Node& n = nodes_[ref];
        SetChild(n, static_cast<int>(k), n.child[k], c);
        bounds = k == 0 ? c : Union(bounds, c);
    }
    return bounds;
}

// ---------------------------------------------------------------- queries

bool Physics::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance, LayerMask mask) {
    const float len = glm::length(ray.direction);
    if (!(len > 0) || !std::isfinite(len) || !(maxDistance >= 0)) return false;
    PrepareTree();
    if (treeItems_.empty()) return false;
    const Ray r{ray.origin, ray.direction / len};
    // For the bounds tests only: an axis the ray runs parallel to gets a huge
    // but finite inverse, so a slab it starts on gives 0, never 0 * inf. The
    // exact box test below decides every hit.
    Vec3 inv;
    for (int i = 0; i < 3; ++i) inv[i] = 1.0f / (std::abs(r.direction[i]) > 1e-20f ? r.direction[i] : 1e-20f);
    float best = maxDistance;
    uint32_t bestItem = kLeaf;  // none
    uint64_t bestSerial = 0;
    Vec3 bestNormal{0, 0, 0};

    // The exact test first: the layer lives on the object, a pointer away,
    // and only matters for a box that would become the answer.
    auto test = [&](uint32_t item) {
        float t;
        Vec3 normal;
        if (!RayObb(r, treeBoxes_[item], t, normal) || t > best) return;
        const Body& b = bodies_[treeItems_[item]];
        // Of two boxes entered at the same distance the older wins.
        if (bestItem != kLeaf && t == best && b.serial > bestSerial) return;
        if (!mask.Contains(b.object->layer)) return;
        best = t;
        bestItem = item;
        bestSerial = b.serial;
        bestNormal = normal;
    };

    float enter;
    if (!RayEnter(r.origin, inv, rootBounds_, best, enter)) return false;
    if (root_ & kLeaf) {
        test(root_ & ~kLeaf);
    } else {
        // Farther children wait here with their entry distance, in separate
        // arrays (a pair written as two floats and read back as one 8-byte
        // value stalls the load).
        uint32_t stackNode[64];
        float stackEnter[64];
        int top = 0;
        uint32_t node = root_;
#if defined(__SSE2__)
        const __m128 ox = _mm_set1_ps(r.origin.x), oy = _mm_set1_ps(r.origin.y), oz = _mm_set1_ps(r.origin.z);
        const __m128 ix = _mm_set1_ps(inv.x), iy = _mm_set1_ps(inv.y), iz = _mm_set1_ps(inv.z);
        const __m128 zero = _mm_setzero_ps();
#endif
        for (;;) {
            const Node& n = nodes_[node];
            alignas(16) float in[4];
            unsigned hits;
#if defined(__SSE2__)
            {
                const __m128 x0 = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(n.minX), ox), ix);
                const __m128 x1 = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(n.maxX), ox), ix);
                const __m128 y0 = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(n.minY), oy), iy);
                const __m128 y1 = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(n.maxY), oy), iy);
                const __m128 z0 = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(n.minZ), oz), iz);
                const __m128 z1 = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(n.maxZ), oz), iz);
                const __m128 lo = _mm_max_ps(_mm_max_ps(_mm_min_ps(x0, x1), _mm_min_ps(y0, y1)),
                                             _mm_max_ps(_mm_min_ps(z0, z1), zero));
                const __m128 hi = _mm_min_ps(_mm_min_ps(_mm_max_ps(x0, x1), _mm_max_ps(y0, y1)),
                                             _mm_min_ps(_mm_max_ps(z0, z1), _mm_set1_ps(best)));
                _mm_store_ps(in, lo);
                hits = static_cast<unsigned>(_mm_movemask_ps(_mm_cmple_ps(lo, hi))) & ((1u << n.count) - 1);
            }
#else
            hits = 0;
            for (uint32_t k = 0; k < n.count; ++k) {
                const float x0 = (n.minX[k] - r.origin.x) * inv.x, x1 = (n.maxX[k] - r.origin.x) * inv.x;
                const float y0 = (n.minY[k] - r.origin.y) * inv.y, y1 = (n.maxY[k] - r.origin.y) * inv.y;
                const float z0 = (n.minZ[k] - r.origin.z) * inv.z, z1 = (n.maxZ[k] - r.origin.z) * inv.z;
                const float lo = std::max(std::max(std::min(x0, x1), std::min(y0, y1)), std::max(std::min(z0, z1), 0.0f));
                const float hi = std::min(std::min(std::max(x0, x1), std::max(y0, y1)), std::min(std::max(z0, z1), best));
                in[k] = lo;
                hits |= (lo <= hi ? 1u : 0u) << k;
            }
#endif
            // Single colliders are tested at once; inner nodes wait on the
            // stack farthest first, so the nearest is searched next and its
            // hits prune the rest.
            const int base = top;
            for (unsigned m = hits; m; m &= m - 1) {
                const int k = __builtin_ctz(m);
                const uint32_t c = n.child[k];
                if (c & kLeaf) {
                    test(c & ~kLeaf);
                    continue;
                }
                int at = top++;
                while (at > base && stackEnter[at - 1] < in[k]) {
                    stackNode[at] = stackNode[at - 1];
                    stackEnter[at] = stackEnter[at - 1];
                    --at;
                }
                stackNode[at] = c;
                stackEnter[at] = in[k];
            }
            bool found = false;
            while (top > 0) {
                --top;
                if (stackEnter[top] <= best) {
                    node = stackNode[top];
                    found = true;
                    break;
                }
            }
            if (!found) break;
        }
    }
    if (bestItem == kLeaf) return false;
    hit.point = r.GetPoint(best);
    hit.normal = bestNormal;
    hit.distance = best;
    hit.collider = bodies_[treeItems_[bestItem]].collider;
    return true;
}

int Physics::OverlapSphere(const Vec3& centre, float radius, LayerMask mask, std::vector<Collider*>& out) {
    out.clear();
    if (!(radius >= 0)) return 0;
    PrepareTree();
    if (treeItems_.empty()) return 0;
    const Aabb sphere{centre - Vec3(radius), centre + Vec3(radius)};
    if (!rootBounds_.Overlaps(sphere)) return 0;
    candidates_.clear();
    stack_.clear();
    stack_.push_back(root_);
    while (!stack_.empty()) {
        const uint32_t ref = stack_.back();
        stack_.pop_back();
        if (ref & kLeaf) {
            const uint32_t idx = treeItems_[ref & ~kLeaf];
            const Body& b = bodies_[idx];
            if (mask.Contains(b.object->layer) && SphereObb(centre, radius, b.box)) candidates_.push_back(idx);
            continue;
        }
        const Node& n = nodes_[ref];
        for (uint32_t k = 0; k < n.count; ++k) {
            const Aabb cb{{n.minX[k], n.minY[k], n.minZ[k]}, {n.maxX[k], n.maxY[k], n.maxZ[k]}};
            if (cb.Overlaps(sphere)) stack_.push_back(n.child[k]);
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

// i is the collider whose partners are marked.
void Physics::TestPair(uint32_t i, uint32_t j) {
    Body& x = bodies_[i];
    Body& y = bodies_[j];
    ++stats_.pairTests;
    if (!(x.stepTrigger || y.stepTrigger) || x.object == y.object || !x.bounds.Overlaps(y.bounds)) return;
    ++stats_.boxTests;
    if (!ObbOverlap(x.box, y.box) || !MayPair(x, y)) return;
    Overlapping(i, j, true);
}

// The cell walk has tested the bounds and, for a solid changed box, kept to
// the cell's triggers. `bothChanged`: the cell's box changed too.
void Physics::TestCellItem(uint32_t i, const Aabb& bounds, const CellItem& t, bool bothChanged) {
    Body& x = bodies_[i];
    ++stats_.pairTests;
    if (x.object == t.object) return;
    ++stats_.boxTests;
    const Vec3& c = x.box.center;
    const bool inside = t.aligned && bounds.min.x <= c.x && c.x <= bounds.max.x && bounds.min.y <= c.y &&
                        c.y <= bounds.max.y && bounds.min.z <= c.z && c.z <= bounds.max.z;
    if (!inside && !ObbOverlap(x.box, bodies_[t.body].box)) return;
    if (const Rigidbody* rx = RigidbodyOf(x); rx && rx == RigidbodyOf(bodies_[t.body])) return;
    Overlapping(i, t.body, bothChanged);
}

// A pair found overlapping is kept for this step; one that is new is an entry.
// i changed at this step. Its own link records the find; the pool record too
// when j changed as well, since j's list is then checked for ends and its link
// was not written.
void Physics::Overlapping(uint32_t i, uint32_t j, bool bothChanged) {
    Body& x = bodies_[i];
    ++stats_.overlaps;
    Link* found = nullptr;
    if (!x.marked) {
        for (Link& l : x.pairs)
            if (l.partner == j) {
                found = &l;
                break;
            }
    } else if (const Body& y = bodies_[j]; y.mark == markClock_) {
        found = &x.pairs[y.markPair];
    }
    if (found) {
        found->seen = stepCount_;
        if (bothChanged) pairPool_[found->pair].seen = stepCount_;
        return;
    }
    const uint32_t id = NewPair(i, j);
    const Pair& p = pairPool_[id];
    entries_.push_back({static_cast<uint64_t>(p.a) << 32 | p.b, id, p.gen});
    ++stats_.entries;
}

// Truncation is the floor here, since negatives are clamped first (std::floor
// is a slow library call on this target). NaN lands in the first cell, where
// the overlap test turns it away.
int Physics::Grid::CellX(float v) const {
    const float f = (v - x) * inv;
    if (!(f >= 0)) return 0;
    return f >= static_cast<float>(width - 1) ? width - 1 : static_cast<int>(f);
}

int Physics::Grid::CellZ(float v) const {
    const float f = (v - z) * inv;
    if (!(f >= 0)) return 0;
    return f >= static_cast<float>(depth - 1) ? depth - 1 : static_cast<int>(f);
}

bool Physics::Grid::Fits(const TierItem& t) const {
    const float e = std::max(t.bounds.max.x - t.bounds.min.x, t.bounds.max.z - t.bounds.min.z);
    return std::isfinite(e) && std::isfinite(t.bounds.min.x) && std::isfinite(t.bounds.min.z) && e <= largeLimit;
}

void Physics::Grid::Build(const std::vector<TierItem>& from) {
    // Cells about as wide as a typical box. Boxes much larger than that (a
    // ground volume) or with broken bounds are kept aside and tested against
    // every box that asks.
    width = depth = 0;
    large.clear();
    start.clear();
    solid.clear();
    extents.clear();
    items.clear();
    if (from.empty()) return;
    std::vector<float>& sizes = scratch;
    sizes.clear();
    for (const TierItem& t : from) {
        const float e = std::max(t.bounds.max.x - t.bounds.min.x, t.bounds.max.z - t.bounds.min.z);
        if (std::isfinite(e) && std::isfinite(t.bounds.min.x) && std::isfinite(t.bounds.min.z)) sizes.push_back(e);
    }
    float cell = 0;
    if (!sizes.empty()) {
        std::nth_element(sizes.begin(), sizes.begin() + static_cast<long>(sizes.size() / 2), sizes.end());
        cell = sizes[sizes.size() / 2];
    }
    // Fixed before the cells are sized: the cell size may grow below, and a
    // box must not end up both aside and in the cells (it would pair twice).
    largeLimit = 4 * cell;
    Vec3 lo{0}, hi{0};
    bool any = false;
    for (uint32_t k = 0; k < from.size(); ++k) {
        const TierItem& t = from[k];
        if (!Fits(t)) {
            large.push_back(k);
            continue;
        }
        lo = any ? glm::min(lo, t.bounds.min) : t.bounds.min;
        hi = any ? glm::max(hi, t.bounds.max) : t.bounds.max;
        any = true;
    }
    if (!any) return;
    const float spanX = hi.x - lo.x, spanZ = hi.z - lo.z;
    cell = std::max({cell, std::max(spanX, spanZ) / 1024.0f, 1e-4f});
    // No more cells than a few per box.
    const double limit = 4.0 * static_cast<double>(from.size()) + 16;
    for (;;) {
        const double w = std::floor(spanX / cell) + 1, d = std::floor(spanZ / cell) + 1;
        if (w * d <= limit) {
            width = static_cast<int>(w);
            depth = static_cast<int>(d);
            break;
        }
        cell *= 1.5f;
    }
    x = lo.x;
    z = lo.z;
    inv = 1 / cell;
    const size_t cells = static_cast<size_t>(width) * static_cast<size_t>(depth);
    start.assign(cells + 1, 0);
    auto each = [&](auto&& fn, auto&& which) {
        for (uint32_t k = 0; k < from.size(); ++k) {
            const TierItem& t = from[k];
            if (!Fits(t) || !which(t)) continue;
            const int x0 = CellX(t.bounds.min.x), x1 = CellX(t.bounds.max.x);
            const int z0 = CellZ(t.bounds.min.z), z1 = CellZ(t.bounds.max.z);
            for (int cz = z0; cz <= z1; ++cz)
                for (int cx = x0; cx <= x1; ++cx)
                    fn(static_cast<size_t>(cz) * static_cast<size_t>(width) + static_cast<size_t>(cx), k);
        }
    };
    auto all = [](const TierItem&) { return true; };
    auto triggers = [](const TierItem& t) { return t.trigger; };
    auto solids = [](const TierItem& t) { return !t.trigger; };
    each([&](size_t c, uint32_t) { ++start[c + 1]; }, all);
    for (size_t c = 0; c < cells; ++c) start[c + 1] += start[c];
    extents.resize(start[cells]);
    items.resize(start[cells]);
    fill.assign(start.begin(), start.end() - 1);
    auto place = [&](size_t c, uint32_t k) {
        const TierItem& t = from[k];
        extents[fill[c]] = {t.bounds, CellX(t.bounds.min.x), CellZ(t.bounds.min.z)};
        items[fill[c]++] = {t.object, t.body, t.aligned};
    };
    each(place, triggers);
    solid.assign(fill.begin(), fill.end());
    each(place, solids);
}

void Physics::StepBody(uint32_t i, bool& tierChanged) {
    Body& b = bodies_[i];
    if (!b.collider) return;  // a gap: never counted, never resting
    const bool trigger = b.trigger;
    b.moved = false;
    if (!b.live) {
        b.stepLive = false;
        tierChanged |= b.resting;
        return;
    }
    const bool changed = !b.stepLive || b.version != b.stepVersion || trigger != b.stepTrigger;
    b.stepLive = true;
    b.stepVersion = b.version;
    b.stepTrigger = trigger;
    b.moved = changed;
    if (changed) moved_.push_back(i);
    tierChanged |= changed == b.resting;
}

// Changed colliders against each other on a grid of their own, each pair
// tested once: in the cell of its overlap's low corner, from the older body
// index (for a solid box and a trigger the solid reads only the triggers,
// the trigger every box, so the index rule picks one side either way).
void Physics::PairChangedInBulk() {
    changedItems_.clear();
    for (uint32_t i : moved_) {
        const Body& b = bodies_[i];
        changedItems_.push_back({b.bounds, b.object, i, b.stepTrigger, IsAligned(b.box)});
    }
    Grid& g = changedGrid_;
    g.Build(changedItems_);
    for (const TierItem& c : changedItems_) {
        if (g.width == 0 || !g.Fits(c)) continue;
        const uint32_t i = c.body;
        MarkPartners(i);
        const Aabb& box = c.bounds;
        const int x0 = g.CellX(box.min.x), x1 = g.CellX(box.max.x);
        const int z0 = g.CellZ(box.min.z), z1 = g.CellZ(box.max.z);
        for (int z = z0; z <= z1; ++z)
            for (int x = x0; x <= x1; ++x) {
                const size_t cell = static_cast<size_t>(z) * static_cast<size_t>(g.width) + static_cast<size_t>(x);
                const uint32_t end = c.trigger ? g.start[cell + 1] : g.solid[cell];
                stats_.sweepVisits += end - g.start[cell];
                for (uint32_t k = g.start[cell]; k < end; ++k) {
                    const Grid::Extent& t = g.extents[k];
                    if (std::max(x0, t.x0) != x || std::max(z0, t.z0) != z || !t.bounds.Overlaps(box) ||
                        g.items[k].body <= i)
                        continue;
                    TestCellItem(i, t.bounds, g.items[k], true);
                }
            }
    }
    // The boxes kept aside meet every changed box, and each other once.
    for (size_t n = 0; n < g.large.size(); ++n) {
        const TierItem& l = changedItems_[g.large[n]];
        MarkPartners(l.body);
        for (uint32_t k = 0; k < changedItems_.size(); ++k) {
            const TierItem& c = changedItems_[k];
            if (c.body == l.body || !(l.trigger || c.trigger) || !l.bounds.Overlaps(c.bounds)) continue;
            // Two large ones pair from the first (`large` is in list order).
            if (k < g.large[n] && !g.Fits(c)) continue;
            ++stats_.sweepVisits;
            TestPair(l.body, c.body);
        }
    }
}

// A handful of entries, as in a steady step, are sorted as they are; the
// tens of thousands of a loaded stage's first step go by their digits: the
// two body indices need only as many bits as the body list is long.
void Physics::SortEntries() {
    constexpr size_t kFew = 1024;
    constexpr int kDigit = 11;
    if (entries_.size() < kFew) {
        std::sort(entries_.begin(), entries_.end());
        return;
    }
    int bits = 1;
    while (bits < 32 && (size_t{1} << bits) < bodies_.size()) ++bits;
    auto key = [bits](const Entry& e) { return (e.order >> 32) << bits | (e.order & 0xFFFFFFFFu); };
    entryScratch_.resize(entries_.size());
    uint32_t count[(1u << kDigit) + 1];
    for (int shift = 0; shift < 2 * bits; shift += kDigit) {
        std::fill(std::begin(count), std::end(count), 0u);
        for (const Entry& e : entries_) ++count[((key(e) >> shift) & ((1u << kDigit) - 1)) + 1];
        for (uint32_t d = 1; d <= (1u << kDigit); ++d) count[d] += count[d - 1];
        for (const Entry& e : entries_) entryScratch_[count[(key(e) >> shift) & ((1u << kDigit) - 1)]++] = e;
        entries_.swap(entryScratch_);
    }
}

void Physics::PhysicsStep() {
    Sync();
    // Which colliders changed since the last step: moved, reshaped, switched
    // on, or turned into a trigger or out of one. Pairs of two unchanged
    // colliders keep their state, so only pairs with a changed one are tested.
    // Only colliders that may have changed are looked at: those marked since
    // the last step (a pose, shape, enable or trigger edit) and those that
    // changed at it (they may rest now).
    moved_.clear();
    bool tierChanged = tierDirty_;
    if (fullStep_) {
        ++stats_.fullSteps;
        for (uint32_t i = 0; i < bodies_.size(); ++i) StepBody(i, tierChanged);
        for (uint32_t i : changed_) bodies_[i].listed = false;
        changed_.clear();
        fullStep_ = false;
    } else {
        for (uint32_t i : lastMoved_)
            if (!bodies_[i].listed) {
                bodies_[i].listed = true;
                changed_.push_back(i);
            }
        for (uint32_t i : changed_) {
            bodies_[i].listed = false;
            StepBody(i, tierChanged);
        }
        changed_.clear();
    }
    lastMoved_.assign(moved_.begin(), moved_.end());

    if (tierChanged) {
        ++stats_.restingRebuilds;
        tier_.clear();
        for (uint32_t i = 0; i < bodies_.size(); ++i) {
            Body& b = bodies_[i];
            b.resting = b.live && !b.moved;
            if (b.resting) tier_.push_back({b.bounds, b.object, i, b.stepTrigger, IsAligned(b.box)});
        }
        tierGrid_.Build(tier_);
        tierDirty_ = false;
        stats_.resting = tier_.size();
        stats_.restingLarge = tierGrid_.large.size();
        stats_.gridCells = tierGrid_.start.empty() ? 0 : tierGrid_.start.size() - 1;
        stats_.cellEntries = tierGrid_.items.size();
    }

    ++stepCount_;
    ++stats_.steps;
    stats_.changed += moved_.size();
    entries_.clear();

    // Changed against resting: the grid cells each changed box covers. A
    // resting box in several of them is tested in one only, the cell holding
    // the low corner of the two boxes' overlap. Two solid boxes never pair,
    // so a solid one reads only the cells' triggers.
    const Grid& g = tierGrid_;
    bool anyTrigger = false;
    for (uint32_t i : moved_) {
        MarkPartners(i);
        const Aabb& box = bodies_[i].bounds;
        const bool trigger = bodies_[i].stepTrigger;
        anyTrigger |= trigger;
        if (g.width > 0) {
            const int x0 = g.CellX(box.min.x), x1 = g.CellX(box.max.x);
            const int z0 = g.CellZ(box.min.z), z1 = g.CellZ(box.max.z);
            for (int z = z0; z <= z1; ++z)
                for (int x = x0; x <= x1; ++x) {
                    const size_t cell = static_cast<size_t>(z) * static_cast<size_t>(g.width) + static_cast<size_t>(x);
                    const uint32_t end = trigger ? g.start[cell + 1] : g.solid[cell];
                    stats_.cellVisits += end - g.start[cell];
                    for (uint32_t k = g.start[cell]; k < end; ++k) {
                        // The cell of the overlap's low corner is the larger
                        // of the two boxes' first cells.
                        const Grid::Extent& t = g.extents[k];
                        if (std::max(x0, t.x0) != x || std::max(z0, t.z0) != z || !t.bounds.Overlaps(box)) continue;
                        TestCellItem(i, t.bounds, g.items[k], false);
                    }
                }
        }
        stats_.largeVisits += g.large.size();
        for (uint32_t k : g.large)
            if ((trigger || tier_[k].trigger) && tier_[k].bounds.Overlaps(box)) TestPair(i, tier_[k].body);
    }
    // Changed against changed, when a trigger is among them: the stream of
    // solid packets in a large stage, crowded along any line, never pairs
    // with itself. Many at once go on a grid; a few are swept along x, over
    // copies of the extents and trigger flags (the sort would otherwise fetch
    // a body for every comparison).
    sweep_.clear();
    if (anyTrigger && moved_.size() >= kBulkChanged) {
        PairChangedInBulk();
    } else if (anyTrigger) {
        for (uint32_t i : moved_) {
            const Body& b = bodies_[i];
            sweep_.push_back({b.bounds.min.x, b.bounds.max.x, i, b.stepTrigger});
        }
    }
    std::sort(sweep_.begin(), sweep_.end(), [](const SweepItem& a, const SweepItem& b) { return a.minX < b.minX; });
    for (size_t a = 0; a < sweep_.size(); ++a) {
        const float maxX = sweep_[a].maxX;
        const bool trigger = sweep_[a].trigger;
        bool marked = false;
        for (size_t b = a + 1; b < sweep_.size() && sweep_[b].minX <= maxX; ++b) {
            if (!trigger && !sweep_[b].trigger) continue;
            ++stats_.sweepVisits;
            if (!marked) {
                MarkPartners(sweep_[a].body);
                marked = true;
            }
            TestPair(sweep_[a].body, sweep_[b].body);
        }
    }
    // A changed collider's pairs that were not found again have ended. Its
    // own link says so for those it found; one found from its partner's side
    // (both changed) has the step in the pool record.
    for (uint32_t i : moved_) {
        std::vector<Link>& list = bodies_[i].pairs;
        for (size_t k = list.size(); k-- > 0;)
            if (list[k].seen != stepCount_ && pairPool_[list[k].pair].seen != stepCount_) EndPair(list[k].pair);
    }

    // Handlers may switch colliders off, deactivate objects or load a scene;
    // each delivery first checks that its pair still holds.
    SortEntries();
    std::vector<Entry> entries = std::move(entries_);
    auto holds = [this](const Entry& en) { return pairPool_[en.pair].gen == en.gen; };
    // Who hears first is read off the bodies, which hold each collider's
    // object and trigger flag as it was last told: the colliders themselves
    // are far apart in memory, and each was a miss. Both sides are taken
    // before the first handler runs, which may close the gaps and renumber.
    for (const Entry& en : entries) {
        if (!holds(en)) continue;
        const Body* x = &bodies_[pairPool_[en.pair].a];
        const Body* y = &bodies_[pairPool_[en.pair].b];
        if (!x->trigger && y->trigger) std::swap(x, y);
        Collider* first = x->collider;
        Collider* second = y->collider;
        GameObject* secondObject = y->object;
        engine_->SendTriggerEnter(x->object, second);
        if (!holds(en)) continue;
        engine_->SendTriggerEnter(secondObject, first);
    }
    entries_ = std::move(entries);
}

}  // namespace eng
