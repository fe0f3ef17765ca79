// Ray casts and trigger-entry detection: our physics world against Bullet's
// collision world (btCollisionWorld + btPairCachingGhostObject), on the same
// boxes, poses and rays. Before timing, each scene is run through both and the
// results compared (same collider hit per ray, same entering pairs per step);
// a mismatch stops the benchmark with an error.
//
// The scale cases (ours only): `TriggersAtScale` is a generated stage as the
// game plays it (solid packets along the cables between houses, each house a
// stack of trigger volumes), `TriggersCrossing` trigger packets crossing a
// field of house volumes to random houses. Both create and destroy packets as
// they go, and their entries are checked against testing every packet with
// every box first. Each reports the world's own counts per step.
//
//   ./build/native/physics_bench --benchmark_min_time=0.2
#include <benchmark/benchmark.h>

#include <btBulletCollisionCommon.h>
#include <BulletCollision/CollisionDispatch/btGhostObject.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/engine.h"
#include "engine/physics/physics.h"

using namespace eng;

namespace {

constexpr int kMoving = 10;
constexpr int kFrames = 240;
constexpr int kRays = 1024;
constexpr float kRayLength = 40;

struct BoxPose {
    Vec3 position;
    Quat rotation;
    Vec3 half;
};

// Static trigger volumes on a grid (never touching each other), ten solid
// boxes tumbling across them, and rays cast down at the field from above.
struct Layout {
    std::vector<BoxPose> statics;
    std::vector<std::vector<BoxPose>> frames;  // [frame][moving]
    std::vector<Ray> rays;
};

// Bullet's ray test is a convex cast that stops within its tolerance: here it
// answered rays passing up to about 5 cm outside a box as hits. A ray grazing a box (or entering two boxes at nearly the same
// distance) may be answered either way. Such rays are left out of the set, so
// that the answers can be required to agree exactly on every other ray.
bool Ambiguous(const Ray& r, const std::vector<BoxPose>& boxes) {
    constexpr float kGraze = 0.06f, kTie = 0.1f;
    std::vector<float> entries;
    for (const BoxPose& b : boxes) {
        Vec3 o, d;
        for (int k = 0; k < 3; ++k) {
            const Vec3 axis = b.rotation * Vec3(k == 0, k == 1, k == 2);
            o[k] = glm::dot(r.origin - b.position, axis);
            d[k] = glm::dot(r.direction, axis);
        }
        // How far the ray's point at t is outside the box (negative inside):
        // convex in t, so a ternary search finds its least value.
        auto outside = [&](float t) {
            return std::max({std::abs(o.x + d.x * t) - b.half.x, std::abs(o.y + d.y * t) - b.half.y,
                             std::abs(o.z + d.z * t) - b.half.z});
        };
        float lo = 0, hi = kRayLength;
        for (int i = 0; i < 100; ++i) {
            const float m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
            (outside(m1) < outside(m2) ? hi : lo) = outside(m1) < outside(m2) ? m2 : m1;
        }
        const float least = outside(lo);
        if (std::abs(least) < kGraze) return true;
        if (least < 0) {
            Obb box;
            box.center = b.position;
            for (int k = 0; k < 3; ++k) box.axis[k] = b.rotation * Vec3(k == 0, k == 1, k == 2);
            box.half = b.half;
            float t;
            Vec3 n;
            if (RayObb(r, box, t, n)) entries.push_back(t);
        }
    }
    std::sort(entries.begin(), entries.end());
    return entries.size() > 1 && entries[1] - entries[0] < kTie;
}

Layout MakeLayout(int boxes) {
    Layout l;
    std::mt19937 rng(12345u + static_cast<unsigned>(boxes));
    std::uniform_real_distribution<float> u(0, 1);
    const int count = boxes - kMoving;
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<float>(count))));
    constexpr float kSpacing = 3.5f;
    for (int i = 0; i < count; ++i) {
        BoxPose b;
        b.position = {(i % side) * kSpacing, 0.3f * u(rng), (i / side) * kSpacing};
        b.rotation = glm::angleAxis(u(rng) * 6.283f, kUp) * glm::angleAxis((u(rng) - 0.5f) * 0.35f, kRight);
        b.half = {0.4f + 0.6f * u(rng), 0.3f + 0.7f * u(rng), 0.4f + 0.6f * u(rng)};
        l.statics.push_back(b);
    }
    const float extent = (side - 1) * kSpacing;
    std::vector<Vec3> phase(kMoving), axis(kMoving);
    for (int m = 0; m < kMoving; ++m) {
        phase[m] = {u(rng) * 6.283f, u(rng) * 6.283f, u(rng) * 6.283f};
        axis[m] = glm::normalize(Vec3(u(rng) - 0.5f, u(rng) - 0.5f, u(rng) - 0.5f));
    }
    l.frames.resize(kFrames);
    for (int f = 0; f < kFrames; ++f) {
        const float t = f / static_cast<float>(kFrames) * 6.283f;
        for (int m = 0; m < kMoving; ++m) {
            BoxPose b;
            const float fm = static_cast<float>(m);
            b.position = {extent * 0.5f * (1 + std::sin((1 + fm * 0.1f) * t * 2 + phase[m].x)),
                          0.3f * std::sin(t * 3 + phase[m].y),
                          extent * 0.5f * (1 + std::sin((1.3f + fm * 0.07f) * t * 2 + phase[m].z))};
            b.rotation = glm::angleAxis(t * 4 + phase[m].x, axis[m]);
            b.half = {0.5f, 0.4f, 0.6f};
            l.frames[f].push_back(b);
        }
    }
    std::vector<BoxPose> visible = l.statics;
    visible.insert(visible.end(), l.frames[0].begin(), l.frames[0].end());
    while (static_cast<int>(l.rays.size()) < kRays) {
        const Vec3 from{u(rng) * extent, 8.0f, u(rng) * extent};
        const Vec3 to{from.x + (u(rng) - 0.5f) * 6, 0, from.z + (u(rng) - 0.5f) * 6};
        const Ray ray{from, glm::normalize(to - from)};
        if (!Ambiguous(ray, visible)) l.rays.push_back(ray);
    }
    return l;
}

const Layout& LayoutFor(int boxes) {
    static std::vector<std::pair<int, std::unique_ptr<Layout>>> cache;
    for (auto& [n, l] : cache)
        if (n == boxes) return *l;
    cache.emplace_back(boxes, std::make_unique<Layout>(MakeLayout(boxes)));
    return *cache.back().second;
}

// ---------------------------------------------------------------- ours

struct Id : Component {
    int id = -1;
};

struct EntryCounter : Component {
    int id = -1;
    long* entries = nullptr;
    std::vector<std::pair<int, int>>* seen = nullptr;
    void OnTriggerEnter(Collider* other) override {
        ++*entries;
        if (seen) seen->emplace_back(id, other->GetComponent<Id>()->id);
    }
};

struct OurWorld {
    Engine engine;
    Physics* physics = nullptr;
    std::vector<Transform*> movers;
    long entries = 0;
    std::vector<std::pair<int, int>> seen;
    // Box number by collider, like Bullet's user index.
    std::vector<int> ids;
    uint64_t firstIndex = 0;

    OurWorld(const Layout& l, bool record) {
        auto place = [&](const BoxPose& s, int id) {
            GameObject* go = engine.CreateObject("Box" + std::to_string(id));
            go->transform()->SetPositionAndRotation(s.position, s.rotation);
            go->AddComponent<Id>()->id = id;
            auto* box = go->AddComponent<BoxCollider>();
            box->SetSize(s.half * 2.0f);
            if (ids.empty()) firstIndex = box->creationIndex();
            ids.push_back(id);
            return box;
        };
        for (size_t i = 0; i < l.statics.size(); ++i) place(l.statics[i], static_cast<int>(i))->isTrigger = true;
        for (int m = 0; m < kMoving; ++m) {
            BoxCollider* box = place(l.frames[0][m], 1000 + m);
            auto* counter = box->gameObject()->AddComponent<EntryCounter>();
            counter->id = 1000 + m;
            counter->entries = &entries;
            counter->seen = record ? &seen : nullptr;
            movers.push_back(box->transform());
        }
        physics = &engine.Get<Physics>();
    }
    void Step(const std::vector<BoxPose>& poses) {
        for (int m = 0; m < kMoving; ++m) movers[m]->SetPositionAndRotation(poses[m].position, poses[m].rotation);
        physics->PhysicsStep();
    }
    int Raycast(const Ray& r) {
        RaycastHit hit;
        if (!physics->Raycast(r, hit, kRayLength)) return -1;
        return ids[hit.collider->creationIndex() - firstIndex];
    }
};

// ---------------------------------------------------------------- Bullet

btTransform ToBt(const BoxPose& s) {
    return btTransform(btQuaternion(s.rotation.x, s.rotation.y, s.rotation.z, s.rotation.w),
                       btVector3(s.position.x, s.position.y, s.position.z));
}

struct BulletWorld {
    static constexpr int kStaticGroup = 1, kMovingGroup = 2;
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btGhostPairCallback ghostCallback;
    btCollisionWorld world{&dispatcher, &broadphase, &config};
    std::vector<std::unique_ptr<btBoxShape>> shapes;
    std::vector<std::unique_ptr<btCollisionObject>> statics;
    std::vector<std::unique_ptr<btPairCachingGhostObject>> movers;
    std::set<std::pair<int, int>> inside;  // (mover, static) overlapping at the last step
    std::vector<std::pair<int, int>> now;
    btManifoldArray manifolds;
    long entries = 0;
    std::vector<std::pair<int, int>> seen;
    bool record;

    // No collision margin: Bullet would otherwise round the boxes' corners.
    static std::unique_ptr<btBoxShape> Shape(const BoxPose& s) {
        auto b = std::make_unique<btBoxShape>(btVector3(s.half.x, s.half.y, s.half.z));
        b->setMargin(0);
        return b;
    }

    BulletWorld(const Layout& l, bool rec) : record(rec) {
        broadphase.getOverlappingPairCache()->setInternalGhostPairCallback(&ghostCallback);
        world.setForceUpdateAllAabbs(false);
        for (size_t i = 0; i < l.statics.size(); ++i) {
            const BoxPose& s = l.statics[i];
            shapes.push_back(Shape(s));
            auto o = std::make_unique<btCollisionObject>();
            o->setCollisionShape(shapes.back().get());
            o->setWorldTransform(ToBt(s));
            o->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE);
            o->setUserIndex(static_cast<int>(i));
            world.addCollisionObject(o.get(), kStaticGroup, kMovingGroup);
            o->setActivationState(ISLAND_SLEEPING);  // static: no AABB refresh each step
            statics.push_back(std::move(o));
        }
        for (int m = 0; m < kMoving; ++m) {
            const BoxPose& s = l.frames[0][m];
            shapes.push_back(Shape(s));
            auto g = std::make_unique<btPairCachingGhostObject>();
            g->setCollisionShape(shapes.back().get());
            g->setWorldTransform(ToBt(s));
            g->setUserIndex(1000 + m);
            g->setActivationState(DISABLE_DEACTIVATION);
            world.addCollisionObject(g.get(), kMovingGroup, kStaticGroup);
            movers.push_back(std::move(g));
        }
        world.updateAabbs();
    }
    ~BulletWorld() {
        for (auto& g : movers) world.removeCollisionObject(g.get());
        for (auto& o : statics) world.removeCollisionObject(o.get());
    }

    void Step(const std::vector<BoxPose>& poses) {
        for (int m = 0; m < kMoving; ++m) movers[m]->setWorldTransform(ToBt(poses[m]));
        world.performDiscreteCollisionDetection();
        now.clear();
        btOverlappingPairCache* worldPairs = world.getPairCache();
        for (auto& g : movers) {
            btBroadphasePairArray& pairs = g->getOverlappingPairCache()->getOverlappingPairArray();
            for (int i = 0; i < pairs.size(); ++i) {
                btBroadphasePair* p = worldPairs->findPair(pairs[i].m_pProxy0, pairs[i].m_pProxy1);
                if (!p || !p->m_algorithm) continue;
                manifolds.resize(0);
                p->m_algorithm->getAllContactManifolds(manifolds);
                bool touching = false;
                for (int k = 0; k < manifolds.size() && !touching; ++k)
                    for (int c = 0; c < manifolds[k]->getNumContacts(); ++c)
                        if (manifolds[k]->getContactPoint(c).getDistance() < 0) {
                            touching = true;
                            break;
                        }
                if (!touching) continue;
                const btCollisionObject* a = static_cast<btCollisionObject*>(pairs[i].m_pProxy0->m_clientObject);
                const btCollisionObject* b = static_cast<btCollisionObject*>(pairs[i].m_pProxy1->m_clientObject);
                const int ia = a->getUserIndex(), ib = b->getUserIndex();
                now.emplace_back(std::max(ia, ib), std::min(ia, ib));
            }
        }
        std::set<std::pair<int, int>> next(now.begin(), now.end());
        for (const auto& p : next)
            if (!inside.count(p)) {
                ++entries;
                if (record) seen.push_back(p);
            }
        inside.swap(next);
    }
    int Raycast(const Ray& r) {
        const btVector3 from(r.origin.x, r.origin.y, r.origin.z);
        const Vec3 e = r.GetPoint(kRayLength);
        const btVector3 to(e.x, e.y, e.z);
        btCollisionWorld::ClosestRayResultCallback cb(from, to);
        cb.m_collisionFilterGroup = kStaticGroup | kMovingGroup;  // rays see every box
        world.rayTest(from, to, cb);
        return cb.hasHit() ? cb.m_collisionObject->getUserIndex() : -1;
    }
};

// ---------------------------------------------------------------- agreement

std::string CheckTriggers(const Layout& l) {
    OurWorld ours(l, true);
    BulletWorld bullet(l, true);
    for (int f = 0; f < kFrames; ++f) {
        ours.seen.clear();
        bullet.seen.clear();
        ours.Step(l.frames[f]);
        bullet.Step(l.frames[f]);
        // Ours reports each entry to the mover only once (the volume's object
        // hears it too, but carries no counter).
        std::vector<std::pair<int, int>> a = ours.seen, b = bullet.seen;
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        if (a != b)
            return "frame " + std::to_string(f) + ": " + std::to_string(a.size()) + " entries here, " +
                   std::to_string(b.size()) + " in Bullet";
    }
    if (ours.entries == 0) return "the scene produced no entries";
    return {};
}

std::string CheckRays(const Layout& l) {
    OurWorld ours(l, false);
    BulletWorld bullet(l, false);
    int hits = 0;
    for (size_t i = 0; i < l.rays.size(); ++i) {
        const int a = ours.Raycast(l.rays[i]);
        const int b = bullet.Raycast(l.rays[i]);
        if (a != b) return "ray " + std::to_string(i) + ": box " + std::to_string(a) + " here, " + std::to_string(b) + " in Bullet";
        hits += a >= 0;
    }
    if (hits == 0 || hits == kRays) return "rays all hit or all miss";
    return {};
}

template <class World>
void Triggers(benchmark::State& state) {
    const Layout& l = LayoutFor(static_cast<int>(state.range(0)));
    if (std::string err = CheckTriggers(l); !err.empty()) {
        state.SkipWithError(err.c_str());
        return;
    }
    World w(l, false);
    int f = 0;
    for (auto _ : state) {
        w.Step(l.frames[f]);
        f = (f + 1) % kFrames;
    }
    state.counters["entries/step"] = benchmark::Counter(static_cast<double>(w.entries) / state.iterations());
}

template <class World>
void Rays(benchmark::State& state) {
    const Layout& l = LayoutFor(static_cast<int>(state.range(0)));
    if (std::string err = CheckRays(l); !err.empty()) {
        state.SkipWithError(err.c_str());
        return;
    }
    World w(l, false);
    size_t i = 0;
    int hits = 0;
    for (auto _ : state) {
        hits += w.Raycast(l.rays[i]) >= 0;
        i = (i + 1) % l.rays.size();
    }
    benchmark::DoNotOptimize(hits);
}

// ---------------------------------------------------------------- a stage at scale

// Hears a scale scene's entries: counts each hearing and records each pair
// once, by creation indices (a solid partner does not hear, so the trigger
// records it; of two triggers, the older).
template <class Scene>
struct EntryLog : Component {
    Scene* owner = nullptr;
    void OnTriggerEnter(Collider* other) override {
        ++owner->entries;
        if (!owner->seen) return;
        const uint64_t self = GetComponent<BoxCollider>()->creationIndex(), them = other->creationIndex();
        if (!other->isTrigger || self < them) owner->seen->emplace_back(std::min(self, them), std::max(self, them));
    }
};

// Counters of the physics world's own work per step over the timed steps.
void ReportWork(benchmark::State& state, const PhysicsStats& a, const PhysicsStats& b) {
    const double n = static_cast<double>(b.steps - a.steps);
    if (n <= 0) return;
    auto per = [&](uint64_t x, uint64_t y) { return benchmark::Counter(static_cast<double>(y - x) / n); };
    state.counters["changed/step"] = per(a.changed, b.changed);
    state.counters["tests/step"] = per(a.pairTests, b.pairTests);
    state.counters["boxtests/step"] = per(a.boxTests, b.boxTests);
    state.counters["overlaps/step"] = per(a.overlaps, b.overlaps);
    state.counters["regrids/step"] = per(a.restingRebuilds, b.restingRebuilds);
}

// A generated stage as the game plays it once every house is up (the same
// layout as tools/make_stages.py --generate, and the same colliders as the
// house prefab): houses in rows 3.2 apart, snaking, each carrying six
// trigger volumes of one size in one place (the house, its lights, two lamps,
// glow, windows: fifteen standing pairs a house) and two small solid boxes
// (its socket, its cable's end). Packets are small solid boxes, each made
// under its house's emitter and carried along the cable to the next house,
// destroyed in the frame it arrives, as the game's tweens do. Solid packets
// pair with the volumes only. A 1000-house stage the game has played through
// holds about three and a half packets in flight per house (3,441 at 1000 houses, 612 at 200).
struct Stage {
    static constexpr float kSpacing = 3.2f;
    static constexpr float kNodeY = 0.75f;
    Engine engine;
    Physics* physics = nullptr;
    int houses, packets, cols;
    std::vector<BoxCollider*> statics;
    std::vector<Transform*> emitters;  // by house
    std::vector<Ref<BoxCollider>> movers;  // by packet
    std::vector<long> trip;
    long frame = 0;
    long entries = 0;
    std::vector<std::pair<uint64_t, uint64_t>>* seen = nullptr;

    using Counter = EntryLog<Stage>;
    // Moves the packets in the frame step, as the game's tweens do after the
    // physics step: the next step sees each one moved, and none that arrived.
    struct Driver : Component {
        Stage* owner = nullptr;
        void Update() override { owner->Place(); }
    };

    Stage(int h, int p) : houses(h), packets(p) {
        cols = std::max(3, static_cast<int>(std::ceil(std::sqrt(static_cast<float>(houses + 1)))));
        auto box = [&](GameObject* go, Vec3 size, bool trigger) {
            auto* b = go->AddComponent<BoxCollider>();
            b->SetSize(size);
            b->isTrigger = trigger;
            if (trigger) go->AddComponent<Counter>()->owner = this;
            statics.push_back(b);
            return b;
        };
        const Vec3 volume{2.0f, 2.4f, 2.0f};
        for (int i = 0; i < houses; ++i) {
            GameObject* root = engine.CreateObject("House" + std::to_string(i));
            root->transform()->SetPosition(NodePos(i));
            box(root, volume, true);
            box(engine.CreateObject("Socket", root->transform()), Vec3(1), false);
            GameObject* lights = engine.CreateObject("Lights", root->transform());
            box(lights, volume, true);
            for (const char* name : {"FirstLamp", "SecondLamp", "Glow", "Windows"})
                box(engine.CreateObject(name, lights->transform()), volume, true);
            GameObject* end = engine.CreateObject("End", root->transform());
            end->transform()->SetPosition(NodePos(Next(i)) - Vec3(0, 0.43f, 0));
            box(end, Vec3(0.3f), false);
            emitters.push_back(engine.CreateObject("Start", root->transform())->transform());
        }
        movers.assign(static_cast<size_t>(packets), nullptr);
        trip.assign(static_cast<size_t>(packets), -1);
        physics = &engine.Get<Physics>();
        engine.CreateObject("Driver")->AddComponent<Driver>()->owner = this;
        Place();
    }
    Vec3 NodePos(int k) const {
        const int row = k / cols;
        int col = k % cols;
        if (row % 2) col = cols - 1 - col;
        return {(static_cast<float>(col) - static_cast<float>(cols - 1) * 0.5f) * kSpacing, kNodeY,
                static_cast<float>(row) * kSpacing};
    }
    int Next(int i) const { return i + 1 < houses ? i + 1 : i - 1; }
    // Packet k rides house k % houses's cable; a trip takes 50 to 80 frames,
    // and the packets of one cable are spread over it.
    long TripFrames(int k) const { return 50 + (k * 37) % 31; }
    void Place() {
        const int perCable = std::max(1, packets / std::max(1, houses));
        for (int k = 0; k < packets; ++k) {
            const int house = k % houses;
            const long len = TripFrames(k);
            const long t = frame + (k / houses) * len / perCable + k % 7;
            const long n = t / len;
            const float phase = static_cast<float>(t % len + 1) / static_cast<float>(len);
            Ref<BoxCollider>& ref = movers[static_cast<size_t>(k)];
            if (trip[static_cast<size_t>(k)] != n) {
                if (BoxCollider* old = ref.get()) engine.Destroy(old->gameObject());
                GameObject* go = engine.CreateObject("Packet", emitters[static_cast<size_t>(house)]);
                ref = go->AddComponent<BoxCollider>();
                ref->SetSize(Vec3(0.4f));
                trip[static_cast<size_t>(k)] = n;
            }
            const Vec3 from = NodePos(house), to = NodePos(Next(house));
            ref->transform()->SetPosition(from * (1 - phase) + to * phase);
        }
        ++frame;
    }
    void Step() { engine.Frame(1.0f / 60); }
};

// Every packet tested with every volume (the statics with each other once):
// the entries a step should make. Packets are solid, so they never pair with
// each other. The statics are sorted along x so a packet looks at a window.
std::string CheckStage(int houses, int packets, int frames) {
    Stage w(houses, packets);
    std::vector<std::pair<uint64_t, uint64_t>> seen;
    w.seen = &seen;
    struct Item {
        Aabb bounds;
        Obb box;
        uint64_t serial;
        bool trigger;
    };
    std::vector<Item> statics;
    for (BoxCollider* b : w.statics) {
        const Obb box = w.physics->WorldBox(b);
        statics.push_back({BoundsOf(box), box, b->creationIndex(), static_cast<bool>(b->isTrigger)});
    }
    std::sort(statics.begin(), statics.end(), [](const Item& a, const Item& b) { return a.bounds.min.x < b.bounds.min.x; });
    float widest = 0;
    uint64_t lastStatic = 0;
    for (const Item& it : statics) {
        widest = std::max(widest, it.bounds.max.x - it.bounds.min.x);
        lastStatic = std::max(lastStatic, it.serial);
    }
    // Pairs as sorted lists: the standing pairs among the statics enter at
    // the first step only, so later steps compare the packets' pairs alone.
    using Pairs = std::vector<std::pair<uint64_t, uint64_t>>;
    Pairs now, before, expect;
    for (size_t i = 0; i < statics.size(); ++i)
        for (size_t j = i + 1; j < statics.size() && statics[j].bounds.min.x <= statics[i].bounds.max.x; ++j)
            if ((statics[i].trigger || statics[j].trigger) && statics[i].bounds.Overlaps(statics[j].bounds) &&
                ObbOverlap(statics[i].box, statics[j].box))
                now.emplace_back(std::min(statics[i].serial, statics[j].serial), std::max(statics[i].serial, statics[j].serial));
    long total = 0;
    for (int f = 0; f < frames; ++f) {
        // The packets as the coming step will see them: placed by the last
        // frame step, those that arrived already gone.
        for (const Ref<BoxCollider>& ref : w.movers) {
            BoxCollider* p = ref.get();
            const Obb box = w.physics->WorldBox(p);
            const Aabb bounds = BoundsOf(box);
            auto it = std::lower_bound(statics.begin(), statics.end(), bounds.min.x - widest,
                                       [](const Item& a, float x) { return a.bounds.min.x < x; });
            for (; it != statics.end() && it->bounds.min.x <= bounds.max.x; ++it)
                if (it->trigger && it->bounds.Overlaps(bounds) && ObbOverlap(it->box, box))
                    now.emplace_back(std::min(it->serial, p->creationIndex()), std::max(it->serial, p->creationIndex()));
        }
        std::sort(now.begin(), now.end());
        seen.clear();
        w.Step();
        expect.clear();
        std::set_difference(now.begin(), now.end(), before.begin(), before.end(), std::back_inserter(expect));
        if (seen != expect)  // in creation order, as entries go
            return "frame " + std::to_string(f) + ": " + std::to_string(seen.size()) + " entries, expected " +
                   std::to_string(expect.size());
        total += static_cast<long>(seen.size());
        before.swap(now);
        now.clear();
        // Every packet is younger than every static.
        if (f == 0)
            before.erase(std::remove_if(before.begin(), before.end(), [&](const auto& pr) { return pr.second <= lastStatic; }),
                         before.end());
    }
    if (total == 0) return "the stage produced no entries";
    return {};
}


// ---------------------------------------------------------------- packets crossing the field

// House volumes (trigger boxes, yawed) on a square grid around a station,
// each with four lamp triggers on it that overlap it and each other (so a
// stage holds ten standing pairs a house that no step needs to look at), and
// packets (small trigger boxes) that run from the station to a house, are
// destroyed on arrival and sent again as new objects towards another house.
// Every packet's path is a function of the frame number, so the run can go
// on for as long as the benchmark likes.
struct Streams {
    static constexpr float kSpacing = 3.5f;
    Engine engine;
    Physics* physics = nullptr;
    int houses, packets;
    int side;
    std::vector<BoxCollider*> volumes;  // houses first, then their lamps
    std::vector<BoxCollider*> lamps;
    std::vector<BoxCollider*> movers;  // by packet
    std::vector<int> route;            // the route each packet is on
    long frame = 0;
    long entries = 0;
    std::vector<std::pair<uint64_t, uint64_t>>* seen = nullptr;

    using Counter = EntryLog<Streams>;

    Streams(int h, int p) : houses(h), packets(p) {
        side = static_cast<int>(std::ceil(std::sqrt(static_cast<float>(houses))));
        std::mt19937 rng(99u + static_cast<unsigned>(houses));
        std::uniform_real_distribution<float> u(0, 1);
        for (int i = 0; i < houses; ++i) {
            GameObject* go = engine.CreateObject("House" + std::to_string(i));
            go->transform()->SetPositionAndRotation(HousePos(i), glm::angleAxis(u(rng) * 6.283f, kUp));
            auto* box = go->AddComponent<BoxCollider>();
            box->SetSize({1.6f + 0.4f * u(rng), 2.0f, 1.6f + 0.4f * u(rng)});
            box->isTrigger = true;
            go->AddComponent<Counter>()->owner = this;
            volumes.push_back(box);
        }
        for (int i = 0; i < houses; ++i)
            for (int k = 0; k < 4; ++k) {
                GameObject* go = engine.CreateObject("Lamp", volumes[static_cast<size_t>(i)]->transform());
                go->transform()->SetLocalPosition({0.25f * static_cast<float>(k) - 0.4f, 0.9f, 0.3f});
                auto* box = go->AddComponent<BoxCollider>();
                box->SetSize({0.5f, 0.4f, 0.5f});
                box->isTrigger = true;
                go->AddComponent<Counter>()->owner = this;
                lamps.push_back(box);
            }
        movers.assign(static_cast<size_t>(packets), nullptr);
        route.assign(static_cast<size_t>(packets), -1);
        physics = &engine.Get<Physics>();
        Place();
    }
    Vec3 HousePos(int i) const {
        const float c = (static_cast<float>(side) - 1) * 0.5f;
        return {(static_cast<float>(i % side) - c) * kSpacing, 0, (static_cast<float>(i / side) - c) * kSpacing};
    }
    // Packet k's trip takes 90 to 240 frames; trips start staggered.
    long TripFrames(int k) const { return 90 + (k * 37) % 151; }
    int TargetOf(int k, long trip) const {
        return static_cast<int>((static_cast<uint64_t>(k) * 2654435761u + static_cast<uint64_t>(trip) * 40503u) %
                                static_cast<uint64_t>(houses));
    }
    void Place() {
        for (int k = 0; k < packets; ++k) {
            const long len = TripFrames(k);
            const long t = frame + k * 7;
            const int trip = static_cast<int>(t / len);
            const float phase = static_cast<float>(t % len) / static_cast<float>(len);
            BoxCollider*& box = movers[static_cast<size_t>(k)];
            if (route[static_cast<size_t>(k)] != trip) {
                // Gone from the step at once, though destroyed at the frame's end.
                if (box) {
                    box->gameObject()->SetActive(false);
                    engine.Destroy(box->gameObject());
                }
                GameObject* go = engine.CreateObject("Packet");
                go->AddComponent<Counter>()->owner = this;
                box = go->AddComponent<BoxCollider>();
                box->SetSize(Vec3(0.3f));
                box->isTrigger = true;
                route[static_cast<size_t>(k)] = trip;
            }
            const Vec3 to = HousePos(TargetOf(k, trip));
            box->transform()->SetPosition(Vec3(0, 0.5f, 0) * (1 - phase) + to * phase);
        }
    }
    void Step() {
        engine.Frame(1.0f / 60);
        ++frame;
        Place();
    }
};

// Every pair of live boxes tested directly: the entries a step should make.
std::string CheckStreams(int houses, int packets) {
    Streams w(houses, packets);
    std::vector<std::pair<uint64_t, uint64_t>> seen;
    w.seen = &seen;
    std::set<std::pair<uint64_t, uint64_t>> before, standing;
    long total = 0;
    std::vector<BoxCollider*> statics = w.volumes;
    statics.insert(statics.end(), w.lamps.begin(), w.lamps.end());
    for (int f = 0; f < 300; ++f) {
        std::vector<BoxCollider*> all = statics;
        all.insert(all.end(), w.movers.begin(), w.movers.end());
        std::vector<Obb> boxes;
        std::vector<Aabb> bounds;
        for (BoxCollider* b : all) {
            boxes.push_back(w.physics->WorldBox(b));
            bounds.push_back(BoundsOf(boxes.back()));
        }
        // Pairs among the statics once, then those with a packet every frame.
        std::set<std::pair<uint64_t, uint64_t>> now;
        for (size_t i = f == 0 ? 0 : statics.size(); i < all.size(); ++i)
            for (size_t j = 0; j < i; ++j)
                if (bounds[i].Overlaps(bounds[j]) && ObbOverlap(boxes[i], boxes[j])) {
                    const uint64_t a = all[i]->creationIndex(), b = all[j]->creationIndex();
                    now.emplace(std::min(a, b), std::max(a, b));
                    if (i < statics.size()) standing.emplace(std::min(a, b), std::max(a, b));
                }
        now.insert(standing.begin(), standing.end());
        std::vector<std::pair<uint64_t, uint64_t>> expect;
        for (const auto& p : now)
            if (!before.count(p)) expect.push_back(p);  // in creation order, as entries go
        seen.clear();
        w.Step();
        if (seen != expect)
            return "frame " + std::to_string(f) + ": " + std::to_string(seen.size()) + " entries, expected " +
                   std::to_string(expect.size());
        total += static_cast<long>(seen.size());
        before.swap(now);
    }
    if (total == 0) return "the scene produced no entries";
    return {};
}


// ---------------------------------------------------------------- scale cases, timed

// Checks the scene's entries, then times its steps after 600 warm-up frames
// (every packet on its way). `hearers`: how many sides count each entry.
template <class World, class Check>
void TimeScale(benchmark::State& state, Check check, double hearers) {
    const int houses = static_cast<int>(state.range(0)), packets = static_cast<int>(state.range(1));
    if (std::string err = check(houses, packets); !err.empty()) {
        state.SkipWithError(err.c_str());
        return;
    }
    World w(houses, packets);
    for (int i = 0; i < 600; ++i) w.Step();
    const long before = w.entries;
    const PhysicsStats s0 = w.physics->stats();
    for (auto _ : state) w.Step();
    ReportWork(state, s0, w.physics->stats());
    state.counters["entries/step"] =
        benchmark::Counter(static_cast<double>(w.entries - before) / hearers / static_cast<double>(state.iterations()));
}

void TriggersAtScale(benchmark::State& s) {
    TimeScale<Stage>(s, [](int h, int p) { return CheckStage(h, p, 200); }, 1);
}
void TriggersCrossing(benchmark::State& s) { TimeScale<Streams>(s, CheckStreams, 2); }

// The first step after the stage is made, where every collider is new: what
// the player waits for in the first frame of a loaded stage. Each iteration
// makes the stage afresh (not timed) and times its first frame.
void TriggersFirstStep(benchmark::State& state) {
    const int houses = static_cast<int>(state.range(0)), packets = static_cast<int>(state.range(1));
    PhysicsStats work{};
    long entries = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto w = std::make_unique<Stage>(houses, packets);
        const PhysicsStats s0 = w->physics->stats();
        state.ResumeTiming();
        w->Step();
        state.PauseTiming();
        const PhysicsStats& s1 = w->physics->stats();
        work.steps += s1.steps - s0.steps;
        work.changed += s1.changed - s0.changed;
        work.pairTests += s1.pairTests - s0.pairTests;
        work.boxTests += s1.boxTests - s0.boxTests;
        work.overlaps += s1.overlaps - s0.overlaps;
        work.restingRebuilds += s1.restingRebuilds - s0.restingRebuilds;
        work.sweepVisits += s1.sweepVisits - s0.sweepVisits;
        entries += w->entries;
        w.reset();
        state.ResumeTiming();
    }
    ReportWork(state, PhysicsStats{}, work);
    state.counters["sweep/step"] = benchmark::Counter(static_cast<double>(work.sweepVisits) / static_cast<double>(state.iterations()));
    state.counters["entries/step"] = benchmark::Counter(static_cast<double>(entries) / static_cast<double>(state.iterations()));
}
// The change back from a played stage: every root destroyed at once, as a
// scene load does, and the frame that does it timed with the step after it
// (where whatever the removals left for later is paid). Each iteration makes
// the stage afresh and plays 120 frames first (not timed).
void TriggersChangeBack(benchmark::State& state) {
    const int houses = static_cast<int>(state.range(0)), packets = static_cast<int>(state.range(1));
    for (auto _ : state) {
        state.PauseTiming();
        auto w = std::make_unique<Stage>(houses, packets);
        for (int i = 0; i < 120; ++i) w->Step();
        const std::vector<Transform*> roots = w->engine.roots();
        state.ResumeTiming();
        for (Transform* t : roots) w->engine.Destroy(t->gameObject());
        w->Step();
        w->Step();
        state.PauseTiming();
        if (w->physics->overlapCount() != 0) state.SkipWithError("pairs left after every collider went");
        w.reset();
        state.ResumeTiming();
    }
}
void TriggersOurs(benchmark::State& s) { Triggers<OurWorld>(s); }
void TriggersBullet(benchmark::State& s) { Triggers<BulletWorld>(s); }
void RaysOurs(benchmark::State& s) { Rays<OurWorld>(s); }
void RaysBullet(benchmark::State& s) { Rays<BulletWorld>(s); }

}  // namespace

BENCHMARK(RaysOurs)->Arg(40)->Arg(200);
BENCHMARK(RaysBullet)->Arg(40)->Arg(200);
BENCHMARK(TriggersOurs)->Arg(40)->Arg(200);
BENCHMARK(TriggersBullet)->Arg(40)->Arg(200);

// PHYSICS_BENCH_STEPS=N runs the scale cases for exactly N timed steps, so
// callgrind's counts (checks, warm-up and timed steps together) compare
// between builds.
int main(int argc, char** argv) {
    const char* steps = std::getenv("PHYSICS_BENCH_STEPS");
    for (auto* b : {benchmark::RegisterBenchmark("TriggersAtScale", TriggersAtScale)->Args({200, 600})->Args({1000, 1000})->Args({1000, 3400}),
                    benchmark::RegisterBenchmark("TriggersCrossing", TriggersCrossing)->Args({200, 60})->Args({1000, 300})})
        if (steps && std::atoi(steps) > 0) b->Iterations(std::atoi(steps));
    benchmark::RegisterBenchmark("TriggersFirstStep", TriggersFirstStep)
        ->Args({200, 600})
        ->Args({1000, 3400})
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("TriggersChangeBack", TriggersChangeBack)
        ->Args({200, 200})
        ->Args({1000, 1000})
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
