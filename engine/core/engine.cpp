// The engine's frame and the life of scene objects. Sections:
//   set-up         current engine, subsystems' hook places, log
//   frame          Engine::Frame and its steps (start, frame, late frame)
//   objects        creation, activation, clone, destroy, the awoken list
//   paths          finding objects by scene path
//   scenes         build list, scene loads at the end of the frame
//   routines       starting, resuming and stopping coroutines
#include "engine/core/engine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "engine/core/reflect.h"

namespace eng {

namespace {
// One pointer for the whole process. The last engine constructed or made current wins, and Frame,
// Shutdown and LoadFile set it again so that handlers reach the right engine.
Engine* gCurrent = nullptr;
// Slack for times summed from float steps. 100 frames of 0.01f add up to about 0.99999998, and
// without the slack a wait of one second would last a frame longer.
constexpr double kTimeEpsilon = 1e-6;
}  // namespace

namespace {
// Spare lists beyond this many are let go (a scene unload frees tens of
// thousands); enough stay for a large stage's bursts of clones, every house
// sending a packet in the same frame.
constexpr size_t kSpareLists = 4096;

// Names the question "does the class list text or list fields" in the class
// records (detail::ComponentClass::is); never a type anything is cast to.
struct StorageFields {};

// One clone's working state: which source object maps to which copy
// (sorted by source once the copies exist), and the field lists of one
// component pair at a time.
struct CloneScratch {
    // Holds objects, transforms and components alike, since a reference field may point at any of
    // them; pairs holds only the components, whose fields are copied.
    std::vector<std::pair<const Object*, Object*>> map;
    std::vector<std::pair<Component*, Component*>> pairs;
    std::vector<FieldInfo> sf, df;
};
}  // namespace

// Emptied containers kept for their capacity. A user moves one out and hands it back later, so
// nested calls each work on a list of their own.
struct Engine::Scratch {
    std::vector<CloneScratch> clones;
    std::vector<std::vector<GameObject*>> objectLists;
    std::vector<RefBase> due;
    std::vector<std::vector<std::unique_ptr<Component>>> componentLists;
    std::vector<std::vector<Transform*>> childLists;
    std::vector<std::string> strings;  // text fields of deleted components
};

// The list comes back empty and belongs to the caller. Hand it to GiveBack when done; a list that
// is not returned is simply freed and its capacity lost.
std::vector<GameObject*> Engine::TakeObjectList() {
    auto& spare = scratch_->objectLists;
    if (spare.empty()) return {};
    std::vector<GameObject*> v = std::move(spare.back());
    spare.pop_back();
    v.clear();
    return v;
}

void Engine::GiveBack(std::vector<GameObject*>&& v) {
    v.clear();
    if (scratch_->objectLists.size() < kSpareLists) scratch_->objectLists.push_back(std::move(v));
}

// One started coroutine. The engine owns the coroutine frame behind h, and the entry is held by
// pointer, so its address stays put while routines_ grows.
struct Engine::RoutineEntry {
    uint64_t id = 0;
    Routine::Handle h{};
    RefBase owner;
    // Compared by address only, so StopRoutinesOf can match it without reading the component.
    Component* ownerRaw = nullptr;
    double due = 0;
    // Frame number of the last suspension. RoutineStep skips entries suspended in the current
    // frame, so a routine started during Update does not go on until the next one.
    int64_t suspendedAt = 0;
    bool waitFrame = false;
    // Marks an ended entry that is still listed. Erasing happens only at the end of RoutineStep,
    // so stopping a routine never shifts the list under a loop.
    bool dead = false;
    // True while the coroutine's own code is on the stack. Its frame must not be destroyed then,
    // so a stop only sets dead and ResumeRoutine destroys the frame once control returns.
    bool running = false;
};

Engine::Engine() : scratch_(std::make_unique<Scratch>()) {
    gCurrent = this;
    logSink = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
}

Engine::~Engine() {
    Shutdown();
    // Subsystems go after the objects: destroy steps may still use them.
    order_.clear();
    orderPlace_.clear();
    services_.clear();
    // Another engine may have become current in the meantime, and that one must stay.
    if (gCurrent == this) gCurrent = nullptr;
}

void Engine::Shutdown() {
    // Destroy steps may ask for Engine::Current(), which has to be this engine and not one used
    // since.
    MakeCurrent();
    // A copy, because DestroyNow takes each root out of the list being walked.
    std::vector<Transform*> roots = RootList();
    for (Transform* t : roots) DestroyNow(t->gameObject());
    CompactRoots();
    for (auto& r : routines_)
        if (r->h) r->h.destroy();
    routines_.clear();
}

Engine& Engine::Current() {
    if (!gCurrent) Fail("no engine");
    return *gCurrent;
}
Engine* Engine::CurrentOrNull() { return gCurrent; }
void Engine::MakeCurrent() { gCurrent = this; }

size_t Engine::NextServiceId() {
    static size_t next = 0;
    return next++;
}

// Keeps order_ and orderPlace_ the same length and sorted by place. With places 1, 2, 2, 3 a new 2
// goes in at index 3, behind its equals.
void Engine::AddHooks(Subsystem* s, HookOrder at) {
    // After every subsystem of the same place: ties keep creation order.
    const auto pos = static_cast<size_t>(std::upper_bound(orderPlace_.begin(), orderPlace_.end(), at) - orderPlace_.begin());
    order_.insert(order_.begin() + static_cast<ptrdiff_t>(pos), s);
    orderPlace_.insert(orderPlace_.begin() + static_cast<ptrdiff_t>(pos), at);
    // An insert at or before the running subsystem pushes it one slot on. The cursor follows, or
    // that subsystem would be run a second time.
    if (hookCursor_ >= 0 && static_cast<ptrdiff_t>(pos) <= hookCursor_) ++hookCursor_;
}

void Engine::RemoveHooks(Subsystem* s) {
    auto it = std::find(order_.begin(), order_.end(), s);
    if (it == order_.end()) return;
    const ptrdiff_t pos = it - order_.begin();
    order_.erase(it);
    orderPlace_.erase(orderPlace_.begin() + pos);
    // The one after it slides into its slot: the cursor steps back so that
    // one still gets its turn.
    if (hookCursor_ >= 0 && pos <= hookCursor_) --hookCursor_;
}

// Does not return, so callers may go on as if the condition they checked holds.
void Engine::Fail(const char* what) {
    std::fprintf(stderr, "engine: %s\n", what);
    std::abort();
}

void Engine::Log(const std::string& line) {
    if (logSink) logSink(line);
}

// ---------------------------------------------------------------- frame

void Engine::Frame(float dt) {
    MakeCurrent();
    deltaTime_ = dt;
    time_ += dt;
    ++frameCount_;
    StartStep();
    // A step's handlers may bring up a subsystem for the first time (the
    // first collider ever created joins the physics world): RunHooks keeps
    // its place in the list while that happens.
    RunHooks([](Subsystem& s) { s.PhysicsStep(); });
    RunHooks([](Subsystem& s) { s.InputStep(); });
    UpdateStep();
    RoutineStep();
    RunHooks([dt](Subsystem& s) { s.TweenStep(dt); });
    LateUpdateStep();
    RunHooks([](Subsystem& s) { s.RenderStep(); });
    EndOfFrame();
}

// Gives queued components their one Start and packs the queue in place. Entries that are gone,
// started or being destroyed drop out, while inactive or disabled ones stay until they can start.
// With four queued, one of them inactive, and two added meanwhile, three remain.
void Engine::StartStep() {
    const size_t n = startQueue_.size();
    size_t keep = 0;
    for (size_t i = 0; i < n; ++i) {
        auto* c = static_cast<Component*>(startQueue_[i].GetObject());
        if (!c || c->started_ || c->destroying_) continue;
        if (!c->isActiveAndEnabled()) {
            startQueue_[keep++] = startQueue_[i];
            continue;
        }
        // The flags are set before the call, and c is not touched after it. Start may awaken other
        // components and so reallocate startQueue_, which is why the loop goes by index.
        c->started_ = true;
        c->inStartQueue_ = false;
        c->Start();
    }
    // Entries added by the start steps themselves wait for the next frame.
    for (size_t i = n; i < startQueue_.size(); ++i) startQueue_[keep++] = startQueue_[i];
    startQueue_.resize(keep);
}

// One per-frame step over the awoken components, in creation order. Those
// created during the step wait for the next frame.
void Engine::RunFrameStep(uint8_t step, void (Component::*fn)()) {
    // The steps sit beside the list so the many components without this step
    // (colliders, renderers, labels) are passed over without touching them.
    const size_t n = behaviours_.size();
    for (size_t i = 0; i < n; ++i) {
        // A destroyed component leaves a null pointer with step mask 0, so this test also keeps
        // gaps from being dereferenced below.
        if (!(behaviourSteps_[i] & step)) continue;
        Component* c = behaviours_[i];
        if (c->started_ && c->enabled_ && !c->destroying_ && c->gameObject_->activeInHierarchy_) (c->*fn)();
    }
}

void Engine::UpdateStep() { RunFrameStep(detail::kUpdateStep, &Component::Update); }

void Engine::LateUpdateStep() { RunFrameStep(detail::kLateUpdateStep, &Component::LateUpdate); }

void Engine::EndOfFrame() {
    // Destroy steps may destroy more; those due now go in the same frame.
    std::vector<RefBase> due = std::move(scratch_->due);
    // Each round takes what is due and runs it, and the destroy steps may queue more for the next
    // round. The limit ends a chain that keeps feeding itself; what is left waits for the next
    // frame.
    for (int round = 0; round < 16 && !destroyQueue_.empty(); ++round) {
        due.clear();
        size_t keep = 0;
        for (auto& d : destroyQueue_) {
            // A delay of zero gives a due time equal to time_, so the target goes at the end of
            // the same frame. The due targets move to their own list because destroy steps may
            // append to destroyQueue_.
            if (d.due <= time_ + kTimeEpsilon)
                due.push_back(d.target);
            else
                destroyQueue_[keep++] = d;
        }
        destroyQueue_.resize(keep);
        if (due.empty()) break;
        for (auto& r : due) {
            Object* o = r.GetObject();
            // Already deleted, for example along with its parent or through an earlier entry for
            // the same target.
            if (!o) continue;
            if (auto* go = dynamic_cast<GameObject*>(o))
                DestroyNow(go);
            else if (auto* c = dynamic_cast<Component*>(o))
                DestroyComponentNow(c);
        }
    }
    due.clear();
    // Returned for its capacity; the next EndOfFrame moves it out again.
    scratch_->due = std::move(due);
    // Gaps are closed in one ordered pass once they are half the list, not
    // every frame a packet is destroyed (a pass over every component).
    if (behavioursDirty_ && behaviourGaps_ * 2 > behaviours_.size()) CompactBehaviours();
    // -2 means no load is waiting, -1 a load by file name, and 0 or more a build index. Loading
    // comes last, when none of this frame's steps is still running.
    if (pendingLoad_ != -2) DoLoad();
}

// Closes the gaps without changing the order and rewrites each component's orderIndex_, by which
// its slot is found later. keep never passes the reading position, so packing in place loses
// nothing.
void Engine::CompactBehaviours() {
    size_t keep = 0;
    for (Component* c : behaviours_) {
        if (!c) continue;
        c->orderIndex_ = static_cast<uint32_t>(keep);
        behaviourSteps_[keep] = c->listedSteps();
        behaviours_[keep++] = c;
    }
    behaviours_.resize(keep);
    behaviourSteps_.resize(keep);
    behaviourGaps_ = 0;
    behavioursDirty_ = false;
}

// ---------------------------------------------------------------- objects

GameObject* Engine::CreateObject(const std::string& name, Transform* parent) {
    auto go = std::make_unique<GameObject>(this, name);
    GameObject* raw = go.get();
    if (auto& spare = scratch_->componentLists; !spare.empty()) {
        raw->components_ = std::move(spare.back());
        spare.pop_back();
    }
    if (auto& spare = scratch_->childLists; !spare.empty()) {
        raw->transform_.children_ = std::move(spare.back());
        spare.pop_back();
    }
    // The place in objects_ is kept in the object so that RemoveObjectRecord can find it without a
    // search.
    raw->listIndex_ = objects_.size();
    objects_.push_back(std::move(go));
    raw->transform_.parent_ = parent;
    (parent ? parent->children_ : roots_).push_back(&raw->transform_);
    // A root starts active, while a child takes over its parent's state and so stays inactive
    // under an inactive parent.
    raw->activeInHierarchy_ = parent ? parent->gameObject()->activeInHierarchy_ : true;
    return raw;
}

// Moves ownership of all objects and appends their roots to this engine's. The objects themselves
// stay where they are in memory, so pointers between them remain valid.
std::vector<GameObject*> Engine::AdoptObjects(Engine& from) {
    // Anything woken there is known to that engine's lists and subsystems,
    // which do not come along.
    if (&from == this || !from.behaviours_.empty() || !from.startQueue_.empty() || !from.routines_.empty() ||
        !from.destroyQueue_.empty())
        Fail("only a scene that was built and never woken can change engines");
    std::vector<GameObject*> roots;
    roots.reserve(from.RootList().size());
    for (Transform* t : from.roots_) roots.push_back(t->gameObject_);
    objects_.reserve(objects_.size() + from.objects_.size());
    for (auto& owned : from.objects_) {
        GameObject* go = owned.get();
        go->engine_ = this;
        for (auto& c : go->components_) c->engine_ = this;
        // Places go on after the objects already here: with 10 present, three adopted ones get 10,
        // 11 and 12.
        go->listIndex_ = objects_.size();
        objects_.push_back(std::move(owned));
    }
    from.objects_.clear();
    auto& mine = RootList();
    mine.insert(mine.end(), from.roots_.begin(), from.roots_.end());
    from.roots_.clear();
    return roots;
}

// Deletes by swapping with the last entry, which costs the same for any list length. Removing
// index 1 of 5 moves the object at 4 to 1 and updates its listIndex_. The order of objects_
// therefore means nothing.
void Engine::RemoveObjectRecord(GameObject* go) {
    const size_t i = go->listIndex_;
    if (i != objects_.size() - 1) {
        std::swap(objects_[i], objects_.back());
        objects_[i]->listIndex_ = i;
    }
    GameObject* dead = objects_.back().get();
    auto& comps = dead->components_;
    // Their destroy steps have run: their text and list fields are only
    // storage now, which the next clone's copies reuse. Whether a class has
    // such fields at all is learnt once and kept in its class record, beside
    // the lookups' answers: a scene change walks the fields of the classes
    // that have some (most of a stage's components have none).
    auto& strings = scratch_->strings;
    const uint32_t hasStorage = detail::LookupNumber<StorageFields>();
    for (auto& c : comps) {
        detail::ComponentClass* cls = c->class_;
        // The class record holds 0 for not yet learnt, 1 for no text or list fields and 2 for
        // some. Only 1 allows skipping the walk.
        if (cls && hasStorage < cls->is.size() && cls->is[hasStorage] == 1) continue;
        bool seen = false;
        VisitFields(c.get(), [&strings, &seen](const FieldInfo& f) {
            if (f.kind == FieldKind::List) {
                seen = true;
                f.list->recycle(f.ptr);
            } else if (f.kind == FieldKind::String) {
                seen = true;
                auto& str = *static_cast<std::string*>(f.ptr);
                // A capacity above that of an empty string means the text has a heap buffer.
                // Shorter texts live inside the string object and have nothing worth keeping.
                if (str.capacity() > std::string().capacity() && strings.size() < kSpareLists)
                    strings.push_back(std::move(str));
                str.clear();
            }
        });
        if (cls) {
            // The new slots are filled with 0, so lookups that have not been answered for this
            // class still read as not learnt.
            if (hasStorage >= cls->is.size()) cls->is.resize(std::max(hasStorage + 1, detail::LookupNumbers()), 0);
            cls->is[hasStorage] = seen ? 2 : 1;
        }
    }
    // Components go last to first, as the object's own destruction would.
    while (!comps.empty()) comps.pop_back();
    // The list is empty by now, but its buffer remains; CreateObject gives it to a new object.
    if (comps.capacity() && scratch_->componentLists.size() < kSpareLists)
        scratch_->componentLists.push_back(std::move(comps));
    auto& kids = dead->transform_.children_;
    kids.clear();
    if (kids.capacity() && scratch_->childLists.size() < kSpareLists) scratch_->childLists.push_back(std::move(kids));
    objects_.pop_back();  // deletes the object
}

// Wakes a component once. The flag is set and the component listed before Awake runs, so a nested
// call returns at once and Awake already finds it registered. The Start queue entry made here is
// served by StartStep.
void Engine::AwakeComponent(Component* c) {
    if (c->awoken_) return;
    c->awoken_ = true;
    c->orderIndex_ = static_cast<uint32_t>(behaviours_.size());
    behaviours_.push_back(c);
    behaviourSteps_.push_back(c->listedSteps());
    c->inStartQueue_ = true;
    startQueue_.emplace_back(c);
    c->Awake();
}

// The slot is checked for still holding this component, so a call before Awake or after its
// removal changes nothing.
void Engine::RelistFrameSteps(Component* c) {
    if (c->awoken_ && c->orderIndex_ < behaviours_.size() && behaviours_[c->orderIndex_] == c)
        behaviourSteps_[c->orderIndex_] = c->listedSteps();
}

void Engine::RefreshActivity(GameObject* go, bool parentActive) {
    // The effective state needs the object's own switch and an active parent. Switching on a child
    // under an inactive parent leaves this false, so nothing runs until the parent is activated.
    const bool now = go->activeSelf_ && parentActive && !go->destroying_;
    if (now == go->activeInHierarchy_) return;
    if (now)
        ActivateTree(go);
    else
        DeactivateTree(go);
}

// Goes from parent to children, and the subsystems hear of each object before its components wake.
// Every handler may change the tree, so the state is read again after each of them.
void Engine::ActivateTree(GameObject* go) {
    go->activeInHierarchy_ = true;
    for (Subsystem* s : order_) s->OnActivityChanged(go);
    // During a build only the flags change. The creation steps have to wait until all objects and
    // fields are in place, and AwakeObjects runs them then.
    if (!building()) {
        for (size_t i = 0; i < go->components_.size(); ++i) {
            Component* c = go->components_[i].get();
            if (c->destroying_) continue;
            AwakeComponent(c);
            if (!go->activeInHierarchy_) return;  // a creation step switched us off
            // enabled_ is read after Awake, which may have cleared it. enableCalled_ pairs the
            // calls: one OnEnable, then no other before an OnDisable.
            if (c->enabled_ && !c->enableCalled_) {
                c->enableCalled_ = true;
                c->OnEnable();
            }
        }
    }
    std::vector<GameObject*> kids = TakeObjectList();
    for (Transform* t : go->transform_.children_) kids.push_back(t->gameObject_);
    for (GameObject* ch : kids) {
        // The list is a copy taken before any child woke. A sibling's handlers may since have
        // switched this child, moved it elsewhere or turned the parent off, so all of that is
        // checked again.
        if (ch->activeSelf_ && !ch->activeInHierarchy_ && go->activeInHierarchy_ &&
            ch->transform_.parent_ == &go->transform_)
            ActivateTree(ch);
    }
    GiveBack(std::move(kids));
}

void Engine::DeactivateTree(GameObject* go) {
    go->activeInHierarchy_ = false;
    for (size_t i = 0; i < go->components_.size(); ++i) {
        Component* c = go->components_[i].get();
        // Switching an object off ends its routines for good; activating it later does not resume
        // them.
        StopRoutinesOf(c);
        if (c->enableCalled_) {
            c->enableCalled_ = false;
            c->OnDisable();
        }
    }
    // The reverse of activation: subsystems are told after the components have had their
    // OnDisable.
    for (Subsystem* s : order_) s->OnActivityChanged(go);
    std::vector<GameObject*> kids = TakeObjectList();
    for (Transform* t : go->transform_.children_) kids.push_back(t->gameObject_);
    for (GameObject* ch : kids)
        if (ch->activeInHierarchy_ && ch->transform_.parent_ == &go->transform_) DeactivateTree(ch);
    GiveBack(std::move(kids));
}

void Engine::AwakeObjects(const std::vector<GameObject*>& roots) {
    for (GameObject* go : roots) {
        if (!go->activeInHierarchy_ || go->destroying_) continue;
        // Same walk as activation, over objects already flagged active.
        for (size_t i = 0; i < go->components_.size(); ++i) {
            Component* c = go->components_[i].get();
            if (c->destroying_) continue;
            AwakeComponent(c);
            // Awake may switch the object off. This leaves the component loop, and the check below
            // it then skips the children too.
            if (!go->activeInHierarchy_) break;
            if (c->enabled_ && !c->enableCalled_) {
                c->enableCalled_ = true;
                c->OnEnable();
            }
        }
        if (!go->activeInHierarchy_) continue;
        std::vector<GameObject*> kids = TakeObjectList();
        for (Transform* t : go->transform_.children_) kids.push_back(t->gameObject_);
        AwakeObjects(kids);
        GiveBack(std::move(kids));
    }
}

// Lists each object before its descendants. DestroyNow relies on that when it walks the list
// backwards to delete children before parents.
void Engine::CollectSubtree(GameObject* go, std::vector<GameObject*>& out) {
    out.push_back(go);
    for (Transform* t : go->transform_.children_) CollectSubtree(t->gameObject_, out);
}

// Takes down a whole subtree in passes: OnDisable everywhere, then OnDestroy everywhere, then word
// to the subsystems, and deletion last. Each handler therefore still finds the rest of the subtree
// in memory.
void Engine::DestroyNow(GameObject* go) {
    if (go->destroying_) return;
    std::vector<GameObject*> sub = TakeObjectList();
    CollectSubtree(go, sub);
    // Marked before any handler runs, so a handler that destroys or re-activates part of this
    // subtree has no effect.
    for (GameObject* g : sub) g->destroying_ = true;
    for (GameObject* g : sub) {
        for (auto& c : g->components_) {
            StopRoutinesOf(c.get());
            if (c->enableCalled_) {
                c->enableCalled_ = false;
                c->OnDisable();
            }
        }
    }
    for (GameObject* g : sub)
        for (size_t i = 0; i < g->components_.size(); ++i) {
            Component* c = g->components_[i].get();
            c->destroying_ = true;
            // Only components that had Awake get OnDestroy, so one under an object that was never
            // active is deleted without either.
            if (c->awoken_) c->OnDestroy();
        }
    for (GameObject* g : sub) {
        for (auto& c : g->components_) {
            for (Subsystem* s : order_) s->OnComponentDestroyed(c.get());
            // Stopped a second time because an OnDisable above may have started a routine while
            // its component was not yet marked as destroying.
            StopRoutinesOf(c.get());
            if (c->awoken_ && c->orderIndex_ < behaviours_.size() && behaviours_[c->orderIndex_] == c.get()) {
                // The slot is emptied, not erased, so the orderIndex_ of the others and a frame
                // step in progress stay correct. CompactBehaviours closes it later.
                behaviours_[c->orderIndex_] = nullptr;
                behaviourSteps_[c->orderIndex_] = 0;
                ++behaviourGaps_;
                behavioursDirty_ = true;
            }
        }
        for (Subsystem* s : order_) s->OnObjectDestroyed(g);
    }
    Transform* t = &go->transform_;
    if (t->parent_)
        std::erase(t->parent_->children_, t);
    else
        EraseRoot(t);
    // Children go before their parents. Each call looks up its index afresh, since the removal
    // before it may have moved the record.
    for (auto it = sub.rbegin(); it != sub.rend(); ++it) RemoveObjectRecord(*it);
    GiveBack(std::move(sub));
}

void Engine::EraseRoot(Transform* t) {
    // Scene changes and shutdown destroy roots front to back, so the one
    // sought is usually the next after the last one erased.
    const auto from = roots_.begin() + static_cast<ptrdiff_t>(rootHint_);
    // Searches from the hint to the end, then from the front up to the hint. If neither finds it,
    // the transform was not a root and nothing changes.
    auto it = std::find(from, roots_.end(), t);
    if (it == roots_.end()) {
        it = std::find(roots_.begin(), from, t);
        if (it == from) return;
    }
    *it = nullptr;
    // The null keeps the other positions fixed, so the hint remains right for the next root. With
    // 10 roots the sixth gap triggers the compaction, as 12 is more than 10.
    ++rootGaps_;
    rootHint_ = static_cast<size_t>(it - roots_.begin()) + 1;
    // Nobody may read the list for a long while (a stage shedding roots
    // during play): gaps are kept to half of it.
    if (rootGaps_ * 2 > roots_.size()) CompactRoots();
}

void Engine::CompactRoots() const {
    std::erase(roots_, nullptr);
    rootGaps_ = 0;
    rootHint_ = 0;
}

// The same sequence as DestroyNow for a single component; its object and the other components live
// on.
void Engine::DestroyComponentNow(Component* c) {
    if (c->destroying_) return;
    StopRoutinesOf(c);
    if (c->enableCalled_) {
        c->enableCalled_ = false;
        c->OnDisable();
    }
    c->destroying_ = true;
    if (c->awoken_) c->OnDestroy();
    for (Subsystem* s : order_) s->OnComponentDestroyed(c);
    StopRoutinesOf(c);
    if (c->awoken_ && c->orderIndex_ < behaviours_.size() && behaviours_[c->orderIndex_] == c) {
        behaviours_[c->orderIndex_] = nullptr;
        behaviourSteps_[c->orderIndex_] = 0;
        ++behaviourGaps_;
        behavioursDirty_ = true;
    }
    auto& list = c->gameObject_->components_;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == c) {
            // The list owns the component, so this deletes it. Erasing in place keeps the order of
            // the remaining ones, which is also the order in which they are woken and cloned.
            list.erase(list.begin() + static_cast<long>(i));
            break;
        }
}

// Only queues the target, so it can still be used until the end of the frame in which it falls
// due. A negative delay counts as zero.
void Engine::Destroy(Object* target, float delay) {
    if (!target) return;
    destroyQueue_.push_back({RefBase(target), time_ + std::max(0.0f, delay)});
}

void Engine::DontDestroyOnLoad(GameObject* go) {
    Transform* t = go->transform();
    // LoadFile looks at this flag on roots only, so the object has to become a root to survive a
    // scene change.
    if (t->parent()) t->SetParent(nullptr, true);
    go->dontDestroyOnLoad_ = true;
}

namespace {
// Translates references during a clone: a pointer to something inside the cloned tree becomes its
// copy, while pointers outside it and null come back unchanged.
struct CloneMap {
    const std::vector<std::pair<const Object*, Object*>>& map;  // sorted by source
    std::vector<std::string>& spareStrings;
    Object* Map(Object* o) const {
        auto it = std::lower_bound(map.begin(), map.end(), o,
                                   [](const std::pair<const Object*, Object*>& e, const Object* k) { return e.first < k; });
        return it != map.end() && it->first == o ? it->second : o;
    }
};

void CopyValue(FieldKind kind, void* dst, void* src, const CloneMap& m) {
    switch (kind) {
        case FieldKind::Bool: *static_cast<bool*>(dst) = *static_cast<bool*>(src); break;
        case FieldKind::Int:
        case FieldKind::Enum:
        case FieldKind::Layer: *static_cast<int32_t*>(dst) = *static_cast<int32_t*>(src); break;
        case FieldKind::Float: *static_cast<float*>(dst) = *static_cast<float*>(src); break;
        case FieldKind::String: {
            auto& d = *static_cast<std::string*>(dst);
            const auto& s = *static_cast<std::string*>(src);
            // Borrows a spare buffer only when the copy's own is too small and the last spare is
            // large enough. For 40 characters a spare of 64 is swapped in, while one of 30 stays.
            // Only the last is looked at, which keeps the cost constant.
            if (d.capacity() < s.size() && !m.spareStrings.empty() && m.spareStrings.back().capacity() >= s.size()) {
                d.swap(m.spareStrings.back());
                m.spareStrings.pop_back();
            }
            d = s;
            break;
        }
        case FieldKind::Vec2: *static_cast<Vec2*>(dst) = *static_cast<Vec2*>(src); break;
        case FieldKind::Vec3: *static_cast<Vec3*>(dst) = *static_cast<Vec3*>(src); break;
        case FieldKind::Color: *static_cast<Color*>(dst) = *static_cast<Color*>(src); break;
        case FieldKind::Quat: *static_cast<Quat*>(dst) = *static_cast<Quat*>(src); break;
        case FieldKind::Mask: *static_cast<LayerMask*>(dst) = *static_cast<LayerMask*>(src); break;
        case FieldKind::Ref: {
            auto* s = static_cast<RefBase*>(src);
            static_cast<RefBase*>(dst)->Set(m.Map(s->GetObject()));
            break;
        }
        case FieldKind::Binding: {
            auto* s = static_cast<Binding*>(src);
            auto* d = static_cast<Binding*>(dst);
            d->op = s->op;
            d->text = s->text;
            d->arg = s->arg;
            d->target = static_cast<Component*>(m.Map(s->target.get()));
            break;
        }
        // Lists are copied element by element in CopyField. An event, or a list as the element of
        // a list, keeps what the new component was constructed with.
        case FieldKind::List:
        case FieldKind::Event: break;
    }
}

void CopyField(const FieldInfo& d, const FieldInfo& s, const CloneMap& m) {
    if (d.kind != s.kind) return;
    if (d.kind == FieldKind::List) {
        const size_t n = s.list->size(s.ptr);
        // The target is brought to the source's length first, so every at() below has an element
        // to write to.
        d.list->resize(d.ptr, n);
        for (size_t i = 0; i < n; ++i) CopyValue(s.list->elemKind, d.list->at(d.ptr, i), s.list->at(s.ptr, i), m);
        return;
    }
    CopyValue(d.kind, d.ptr, s.ptr, m);
}
}  // namespace

// Clones in two phases: first every object and component is created, then the fields are copied.
// Only when all copies exist can a reference to a later sibling be translated. Waking follows, so
// Awake sees the copied values.
GameObject* Engine::Instantiate(GameObject* original, Transform* parent) {
    if (!original) return nullptr;
    CloneScratch cs;
    if (!scratch_->clones.empty()) {
        cs = std::move(scratch_->clones.back());
        scratch_->clones.pop_back();
    }
    auto& map = cs.map;
    auto& pairs = cs.pairs;
    map.clear();
    pairs.clear();
    // Holds back the creation steps while components are added to objects that already count as
    // active.
    BeginBuild();
    auto cloneNode = [&](auto& self, GameObject* src, Transform* under) -> GameObject* {
        GameObject* dst = CreateObject(src->name, under);
        dst->layer = src->layer;
        dst->activeSelf_ = src->activeSelf_;
        dst->activeInHierarchy_ = src->activeSelf_ && (under ? under->gameObject()->activeInHierarchy_ : true);
        dst->transform_.localPosition_ = src->transform_.localPosition_;
        dst->transform_.localRotation_ = src->transform_.localRotation_;
        dst->transform_.localScale_ = src->transform_.localScale_;
        dst->transform_.Touch();
        dst->components_.reserve(src->components_.size());
        dst->transform_.children_.reserve(src->transform_.children_.size());
        map.emplace_back(src, dst);
        map.emplace_back(&src->transform_, &dst->transform_);
        for (auto& c : src->components_) {
            if (c->destroying_) continue;
            const TypeInfo* ti = Registry::Get().Of(c.get());
            // Without a registry entry there is no way to create the component, so the clone goes
            // without it.
            if (!ti) continue;
            Component* dc = ti->add(dst);
            dc->enabled_ = c->enabled_;
            map.emplace_back(c.get(), dc);
            pairs.emplace_back(c.get(), dc);
        }
        for (Transform* t : src->transform_.children_) self(self, t->gameObject_, &dst->transform_);
        return dst;
    };
    GameObject* root = cloneNode(cloneNode, original, parent);
    // CloneMap searches by halves, which needs the pairs ordered by source address.
    std::sort(map.begin(), map.end());
    const CloneMap m{map, scratch_->strings};
    auto& sf = cs.sf;
    auto& df = cs.df;
    for (auto& [s, d] : pairs) {
        sf.clear();
        df.clear();
        VisitFields(s, [&](const FieldInfo& f) { sf.push_back(f); });
        VisitFields(d, [&](const FieldInfo& f) { df.push_back(f); });
        // Fields are matched by their position in the visit, as both components are of one class.
        for (size_t i = 0; i < sf.size() && i < df.size(); ++i) CopyField(df[i], sf[i], m);
    }
    EndBuild();
    sf.clear();
    df.clear();
    if (scratch_->clones.size() < kSpareLists) scratch_->clones.push_back(std::move(cs));
    // Inside an enclosing build the clone stays asleep, and waking it is left to whoever ends that
    // build.
    if (!building() && root->activeInHierarchy_) {
        std::vector<GameObject*> top = TakeObjectList();
        top.push_back(root);
        AwakeObjects(top);
        GiveBack(std::move(top));
    }
    return root;
}

GameObject* Engine::Instantiate(GameObject* original, const Vec3& position, const Quat& rotation, Transform* parent) {
    if (!original) return nullptr;
    // Place before the creation steps run, so they see the final pose.
    const bool wasActive = original->activeSelf_;
    // The clone copies this switch, so turning it off for a moment makes an inactive copy whose
    // creation steps do not run yet. The original's own value is put back right after.
    original->activeSelf_ = false;
    GameObject* go = Instantiate(original, parent);
    original->activeSelf_ = wasActive;
    go->transform()->SetPositionAndRotation(position, rotation);
    go->activeSelf_ = false;
    go->activeInHierarchy_ = false;
    // Starting from inactive, true is a real change and wakes the copy at its final pose; false
    // leaves it asleep.
    go->SetActive(wasActive);
    return go;
}

// ---------------------------------------------------------------- paths

std::string Engine::PathOf(const GameObject* go) const {
    std::string path;
    for (const Transform* t = go->transform(); t; t = t->parent()) {
        const auto& sibs = t->parent() ? t->parent()->children() : roots();
        int dup = 0;
        for (const Transform* s : sibs) {
            if (s == t) break;
            if (s->gameObject()->name == t->gameObject()->name) ++dup;
        }
        std::string part = t->gameObject()->name;
        if (dup) part += "[" + std::to_string(dup) + "]";
        path = path.empty() ? part : part + "/" + path;
    }
    return path;
}

GameObject* Engine::Find(const std::string& path) const {
    const std::vector<Transform*>* level = &roots();
    GameObject* found = nullptr;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t slash = path.find('/', start);
        std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        // A part without a number means the first match. For "House[2]" want becomes 2 and part
        // "House", and atoi stops at the closing bracket.
        int want = 0;
        if (!part.empty() && part.back() == ']') {
            const size_t lb = part.rfind('[');
            if (lb != std::string::npos) {
                want = std::atoi(part.c_str() + lb + 1);
                part = part.substr(0, lb);
            }
        }
        found = nullptr;
        // Goes up only when the name matches, since the comparison below comes first. With want 2
        // the third match is taken.
        int seen = 0;
        for (Transform* t : *level)
            if (t->gameObject()->name == part && seen++ == want) {
                found = t->gameObject();
                break;
            }
        if (!found) return nullptr;
        if (slash == std::string::npos) break;
        level = &found->transform()->children();
        start = slash + 1;
    }
    return found;
}

// ---------------------------------------------------------------- scenes

void Engine::LoadScene(int buildIndex) {
    pendingLoad_ = buildIndex;
    pendingFile_.clear();
}

void Engine::LoadSceneFile(const std::string& file) {
    pendingLoad_ = -1;
    pendingFile_ = file;
}

void Engine::DoLoad() {
    const int idx = pendingLoad_;
    const std::string file = pendingFile_;
    // Cleared before loading, so a load requested by the new scene's own Awake stays pending for
    // the next frame and is not wiped.
    pendingLoad_ = -2;
    std::vector<std::string> errors;
    bool ok = idx >= 0 ? LoadSceneNow(idx, &errors) : LoadSceneFileNow(file, &errors);
    if (!ok)
        for (auto& e : errors) Log(e);
}

bool Engine::LoadSceneNow(int buildIndex, std::vector<std::string>* errors) {
    std::vector<std::string> local;
    auto& errs = errors ? *errors : local;
    if (buildIndex < 0 || buildIndex >= static_cast<int>(build.size())) {
        errs.push_back("scene " + std::to_string(buildIndex) + " is not in the build (" +
                       std::to_string(build.size()) + " scenes)");
        return false;
    }
    return LoadFile(build[static_cast<size_t>(buildIndex)].file, buildIndex, errs);
}

bool Engine::LoadSceneFileNow(const std::string& file, std::vector<std::string>* errors) {
    std::vector<std::string> local;
    return LoadFile(file, -1, errors ? *errors : local);
}

// The file is prepared before anything is destroyed, so a missing loader or a failed file leaves
// the running scene as it was. After that the old roots go, the new ones are built, and only then
// are they woken.
bool Engine::LoadFile(const std::string& file, int buildIndex, std::vector<std::string>& errs) {
    if (!preparer) {
        errs.push_back(file + ": no scene loader installed");
        return false;
    }
    SceneBuilder builder = preparer(file, errs);
    if (!builder) return false;
    MakeCurrent();
    std::vector<Transform*> old = RootList();
    for (Transform* t : old)
        if (!t->gameObject()->dontDestroyOnLoad_) DestroyNow(t->gameObject());
    if (behavioursDirty_) CompactBehaviours();
    for (Subsystem* s : order_) s->OnSceneUnloaded();
    // Surviving roots come first in the list, so everything from this index on belongs to the new
    // scene.
    const size_t firstNew = RootList().size();
    BeginBuild();
    builder();
    EndBuild();
    // The creation steps below already see the scene they belong to.
    sceneIndex_ = buildIndex;
    sceneFile_ = file;
    if (buildIndex >= 0) {
        sceneName_ = build[static_cast<size_t>(buildIndex)].name;
    } else {
        // "scenes/town.scene" gives the name "town": the folder is cut first, so a dot in a folder
        // name does no harm.
        std::string stem = file;
        if (auto s = stem.find_last_of('/'); s != std::string::npos) stem = stem.substr(s + 1);
        if (auto d = stem.rfind('.'); d != std::string::npos) stem = stem.substr(0, d);
        sceneName_ = stem;
    }
    ++scenesLoaded_;
    std::vector<GameObject*> fresh;
    const auto& built = RootList();
    // Copied out before waking, because an Awake may add or remove roots.
    for (size_t i = firstNew; i < built.size(); ++i) fresh.push_back(built[i]->gameObject());
    AwakeObjects(fresh);
    return true;
}

// ---------------------------------------------------------------- routines

RoutineHandle Engine::StartRoutine(Component* owner, Routine r) {
    Routine::Handle h = r.Release();
    if (!h) return {};
    if (!owner || owner->destroying_ || !owner->gameObject_->activeInHierarchy_) {
        // Release handed the coroutine frame over to this function, so a refused routine has to be
        // destroyed here.
        h.destroy();
        return {};
    }
    auto e = std::make_unique<RoutineEntry>();
    e->id = ++nextRoutineId_;
    e->h = h;
    e->owner.Set(owner);
    e->ownerRaw = owner;
    RoutineEntry& ref = *e;
    routines_.push_back(std::move(e));
    const uint64_t id = ref.id;
    ResumeRoutine(ref);
    return RoutineHandle{id};
}

void Engine::ResumeRoutine(RoutineEntry& e) {
    e.running = true;
    e.h.resume();
    e.running = false;
    // Either the body ran to its end, or something it called stopped it while it was running. In
    // both cases the frame is destroyed now that it is no longer executing.
    if (e.dead || e.h.promise().finished) {
        e.dead = true;
        if (e.h) e.h.destroy();
        e.h = {};
        return;
    }
    e.waitFrame = e.h.promise().waitFrame;
    // Waits count from the frame in which the routine suspended, not from when its previous wait
    // was due.
    e.due = time_ + e.h.promise().waitSeconds;
    e.suspendedAt = frameCount_;
}

void Engine::RoutineStep() {
    // Routines started during this pass have already run their first stretch and lie beyond n. The
    // index and the separately held entries stay valid while the list grows.
    const size_t n = routines_.size();
    for (size_t i = 0; i < n; ++i) {
        RoutineEntry& e = *routines_[i];
        if (e.dead || e.suspendedAt >= frameCount_) continue;
        if (!e.waitFrame && time_ + kTimeEpsilon < e.due) continue;
        ResumeRoutine(e);
    }
    // Entries still running are kept even when dead, because ResumeRoutine has yet to use them
    // once their code returns.
    std::erase_if(routines_, [](const std::unique_ptr<RoutineEntry>& e) { return e->dead && !e->running; });
}

void Engine::StopRoutine(RoutineHandle h) {
    if (!h) return;
    for (auto& e : routines_)
        if (e->id == h.id && !e->dead) {
            e->dead = true;
            if (!e->running && e->h) {
                e->h.destroy();
                e->h = {};
            }
            return;
        }
}

// Ends every live routine of this owner under the same rule as StopRoutine: a running one is only
// marked, so a component may be destroyed from inside its own routine.
void Engine::StopRoutinesOf(Component* owner) {
    for (auto& e : routines_)
        if (e->ownerRaw == owner && !e->dead) {
            e->dead = true;
            if (!e->running && e->h) {
                e->h.destroy();
                e->h = {};
            }
        }
}

size_t Engine::routineCount() const {
    size_t n = 0;
    for (auto& e : routines_) n += e->dead ? 0 : 1;
    return n;
}

void Engine::SendTriggerEnter(GameObject* go, Collider* other) {
    if (!go || go->destroying_ || !go->activeInHierarchy_) return;
    for (size_t i = 0; i < go->components_.size(); ++i) {
        Component* c = go->components_[i].get();
        // enabled_ is not asked, so a disabled component on an active object hears of triggers
        // too. The loop goes by index because a handler may add components.
        if (c->awoken_ && !c->destroying_) c->OnTriggerEnter(other);
    }
}

}  // namespace eng
