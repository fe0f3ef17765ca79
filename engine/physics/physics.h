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
#include <memory>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/reflect.h"
#include "engine/physics/collider.h"
#include "engine/physics/geometry.h"

namespace eng {

inline constexpr LayerMask kAllLayers{0xFFFFFFFFu};
inline constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Running totals of the trigger step's work, for benchmarks and profiling:
// where a step's time goes is read off these before reaching for a profiler.
struct PhysicsStats {
    uint64_t steps = 0;
    uint64_t changed = 0;        // colliders that moved, reshaped or switched, summed over steps
    uint64_t boxesRebuilt = 0;   // world boxes recomputed from a pose or shape
    uint64_t cellVisits = 0;     // resting entries looked at in the grid cells of changed boxes
    uint64_t largeVisits = 0;    // boxes too large for the grid looked at by changed boxes
    uint64_t sweepVisits = 0;    // changed-changed candidates (the sweep, or the grid of many)
    uint64_t pairTests = 0;      // pairs tested (bounds overlap, at least one trigger)
    uint64_t boxTests = 0;       // exact box-box tests
    uint64_t overlaps = 0;       // pairs found overlapping (kept or new)
    uint64_t entries = 0;        // trigger entries made
    uint64_t restingRebuilds = 0;  // rebuilds of the resting colliders' grid
    uint64_t fullSteps = 0;        // steps that looked at every collider
    // As of the latest rebuild of the resting grid.
    uint64_t resting = 0;      // colliders in it
    uint64_t restingLarge = 0; // of them, kept aside as too large for the cells
    uint64_t gridCells = 0;
    uint64_t cellEntries = 0;  // resting colliders summed over the cells they cover
};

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
    static constexpr HookOrder kHookOrder = HookOrder::Physics;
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
    size_t overlapCount() const;

    const PhysicsStats& stats() const { return stats_; }

    void PhysicsStep() override;
    // A destroyed collider leaves in its destructor, which follows its
    // destroy step at once; its pairs ended when it was switched off. The
    // world hears no other component's destruction: asking each of a
    // stage's components whether it is a collider cost more than the removals.

private:
    friend class Collider;
    // One of a collider's overlapping pairs as its list holds it. The partner
    // and the step that last found the pair from this side sit beside the
    // pool index, so finding and keeping a pair reads only the list: the pool
    // records of a packet's pairs are scattered, and each was a cache miss.
    struct Link {
        uint32_t pair;
        uint32_t partner;  // body index
        uint64_t seen;
    };
    // The fields a pair test reads on both sides come first and fill two
    // cache lines: a changed box's partners are scattered through the list,
    // and each test used to touch four lines of the partner.
    struct alignas(64) Body {
        GameObject* object = nullptr;
        Obb box;
        bool stepTrigger = false;  // trigger flag as of the last trigger step
        bool marked = false;       // its partners are marked (else its list is searched)
        Aabb bounds;
        // Set on the partners of the collider being tested: where the pair
        // with it sits in that collider's list.
        uint64_t mark = 0;
        uint32_t markPair = 0;
        std::vector<Link> pairs;  // its overlapping pairs
        Collider* collider = nullptr;
        uint64_t serial = 0;
        bool live = false;         // enabled, on an active object
        bool cached = false;
        bool stale = false;        // in stale_
        bool listed = false;       // in changed_
        bool stepLive = false;     // counted as of the last trigger step
        bool resting = false;      // in the resting tier
        bool moved = false;        // changed at the latest step
        uint64_t poseStamp = 0;    // pose stamp the box was built from
        // The collider's transform and its local box, kept here (the shape
        // as its setters last told): a moved collider's box is rebuilt
        // without reading the component.
        Transform* transform = nullptr;
        Vec3 center{0, 0, 0}, size{0, 0, 0};
        bool trigger = false;  // the collider's isTrigger, as it was last told
        uint64_t version = 0;      // bumped whenever the box is rebuilt
        uint64_t stepVersion = 0;  // box version as of the last trigger step
        const Rigidbody* rigidbody = nullptr;  // cached attachedRigidbody()
        uint64_t rigidbodyEpoch = 0;
        uint64_t rigidbodyChain = 0;
    };
    // An overlapping pair, kept in a pool and listed by both its colliders,
    // so a collider's pairs are found, tested and ended without looking at
    // anyone else's. `inA`/`inB` are its places in the two lists. `a` and
    // `b` are body indices, not colliders: ending a pair or finding the
    // partner reads no component; closing the gaps renumbers them.
    struct Pair {
        uint32_t a = 0;  // the older
        uint32_t b = 0;
        uint64_t lo = 0, hi = 0;  // creation indices, lo < hi
        uint32_t inA = 0, inB = 0;
        uint32_t gen = 0;   // bumped when the pair ends, so a held entry can tell
        // The step that last found it from a collider that may itself have
        // changed (a sweep or bulk pair); a find against a resting collider
        // marks only the changed side's link, the only list checked for ends.
        uint64_t seen = 0;
    };
    // Bodies stay in creation order, so the pair's two body indices, older
    // first, order entries as the colliders' creation does: one key to
    // compare (the first step of a large stage sorts tens of thousands).
    struct Entry {
        uint64_t order;  // older body index, then the younger's
        uint32_t pair;
        uint32_t gen;
        bool operator<(const Entry& o) const { return order < o.order; }
    };
    struct TierItem {
        Aabb bounds;
        GameObject* object;
        uint32_t body;
        bool trigger;
        bool aligned;  // its box is its bounds (no rotation)
    };
    // Query tree node: the bounds of up to four children side by side, so one
    // visit tests them together. A child is an inner node or, with kLeaf set,
    // one collider (an index into the tree-ordered item arrays).
    static constexpr uint32_t kLeaf = 0x80000000u;
    struct alignas(16) Node {
        float minX[4], minY[4], minZ[4];
        float maxX[4], maxY[4], maxZ[4];
        uint32_t child[4];
        uint32_t count;
    };
    // A watch on a transform that carries colliders or has some below it;
    // `bodies` are the colliders whose world box follows its pose.
    // The first collider sits in the watch itself: most watches are a
    // packet's own transform, and its moves then read no list.
    struct Watch {
        static constexpr uint32_t kNone = 0xFFFFFFFFu;
        PoseWatch watch;
        uint32_t first = kNone;
        std::vector<uint32_t> more;
        void Add(uint32_t i) {
            if (first == kNone) {
                first = i;
                return;
            }
            // A parent's list also holds the packets made under it since the
            // gaps last closed: room for a good many at once, not a doubling
            // every few seconds of play.
            if (more.capacity() == 0) more.reserve(32);
            more.push_back(i);
        }
        template <class F>
        void Each(F&& f) const {
            if (first != kNone) f(first);
            for (uint32_t i : more) f(i);
        }
        void Clear() {
            first = kNone;
            more.clear();
        }
    };

    void Add(Collider* c);
    void Remove(Collider* c);
    void SetLive(Collider* c, bool live);
    void Compact();
    void DropPairs(uint32_t body);
    uint32_t NewPair(uint32_t i, uint32_t j);
    void EndPair(uint32_t pair);
    void Unlink(uint32_t body, uint32_t at);
    void MarkPartners(uint32_t body);
    void WatchBody(uint32_t i);
    void MarkChanged(uint32_t body);
    void ShapeEdited(uint32_t body);
    void TriggerEdited(uint32_t body);
    void ListChanged(uint32_t body);
    void Unwatch();
    void RebuildWatches();
    bool Refresh(Body& b);
    void Sync();
    void PrepareTree();
    uint32_t BuildNode(uint32_t first, uint32_t count, Aabb& bounds);
    uint32_t SplitRange(uint32_t first, uint32_t count);
    Aabb RefitRef(uint32_t ref);
    void SetChild(Node& n, int k, uint32_t ref, const Aabb& b);
    const Rigidbody* RigidbodyOf(Body& b);
    bool MayPair(Body& x, Body& y);
    void TestPair(uint32_t i, uint32_t j);
    struct CellItem;
    void TestCellItem(uint32_t i, const Aabb& bounds, const CellItem& t, bool bothChanged);
    void Overlapping(uint32_t i, uint32_t j, bool bothChanged);
    void Renumber(const std::vector<uint32_t>& to);
    void StepBody(uint32_t i, bool& tierChanged);
    void PairChangedInBulk();

    std::vector<Body> bodies_;  // creation order, with gaps (see Add)
    size_t gaps_ = 0;
    std::vector<Pair> pairPool_;
    std::vector<uint32_t> freePairs_;
    std::vector<std::vector<Link>> spareLists_;  // pair lists of removed colliders
    size_t peakBodies_ = 0;                      // most colliders held at once
    Engine* engine_ = nullptr;                   // the one its colliders woke in
    size_t pairCount_ = 0;
    uint64_t stepCount_ = 0;
    uint64_t markClock_ = 0;

    // Which colliders may have changed. Watches on their transforms (and the
    // parents') queue themselves in touched_ when a pose changes; shape and
    // lifecycle changes mark the collider directly. A new collider is put on
    // the watches of its own chain; closing the gaps, a collider joining out
    // of creation order or any re-parenting rebuilds them all and looks at
    // every collider once.
    std::vector<std::unique_ptr<Watch>> watches_;
    size_t watchCount_ = 0;            // in use, from the front
    std::vector<PoseWatch*> touched_;
    bool watchesDirty_ = true;
    uint64_t seenHierarchy_ = 0;
    bool fullStep_ = true;             // the next step looks at every collider
    std::vector<uint32_t> stale_;      // box to check before the next query
    std::vector<uint32_t> changed_;    // to look at in the next step
    std::vector<uint32_t> lastMoved_;  // changed at the last step
    std::vector<uint32_t> renumber_;   // scratch for closing the gaps

    // Bounding volume tree over the counted colliders, for the queries.
    std::vector<Node> nodes_;
    uint32_t root_ = 0;                // a child reference, see Node
    Aabb rootBounds_;
    std::vector<uint32_t> treeItems_;  // body indices, in tree order
    std::vector<Obb> treeBoxes_;       // their boxes, copied for the ray loop
    bool treeDirty_ = true;            // rebuild
    bool treeStale_ = false;           // refit
    int refits_ = 0;
    std::vector<uint32_t> stack_;

    // Colliders that did not change at the last step, sorted along x; pairs
    // among them keep their state from step to step.
    std::vector<TierItem> tier_;
    // What a changed box needs of a resting one it overlaps, for the common
    // test: an unrotated box holding the changed box's centre overlaps it,
    // known without reading the resting body.
    struct CellItem {
        GameObject* object;
        uint32_t body;
        bool aligned;
    };
    // Boxes on a flat grid over x and z: cell c lists its boxes from
    // start[c] to start[c + 1], its triggers before solid[c], so a solid box
    // reads only those. Boxes much larger than a cell are kept aside in
    // `large` (indices into the list the grid was built from). A cell's
    // bounds and first cells sit apart from the rest of its entries: every
    // changed box reads those of each entry in its cells, and most turn out
    // not to touch it (in the game's large stages this walk was the physics
    // step's most missed memory, and a third of what it read went unused).
    struct Grid {
        int width = 0, depth = 0;
        float x = 0, z = 0, inv = 1;
        float largeLimit = 0;
        std::vector<uint32_t> start;
        std::vector<uint32_t> solid;
        struct Extent {
            Aabb bounds;
            int x0, z0;  // first cell along x and z
        };
        std::vector<Extent> extents;
        std::vector<CellItem> items;
        std::vector<uint32_t> large;
        std::vector<float> scratch;
        std::vector<uint32_t> fill;
        void Build(const std::vector<TierItem>& from);
        bool Fits(const TierItem& t) const;
        int CellX(float v) const;
        int CellZ(float v) const;
    };
    // The tier on the grid.
    Grid tierGrid_;
    bool tierDirty_ = true;

    // Scratch kept between steps to avoid reallocating.
    std::vector<uint32_t> moved_;
    struct SweepItem {
        float minX, maxX;
        uint32_t body;
        bool trigger;
    };
    std::vector<SweepItem> sweep_;
    // Changed colliders on a grid of their own when many changed at once
    // (the first step of a loaded stage): a sweep along one axis would test
    // every house against the whole column it stands in.
    std::vector<TierItem> changedItems_;
    Grid changedGrid_;
    std::vector<Entry> entries_;
    std::vector<Entry> entryScratch_;
    void SortEntries();
    std::vector<uint32_t> candidates_;
    PhysicsStats stats_;
};

}  // namespace eng
