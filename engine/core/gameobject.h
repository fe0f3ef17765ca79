#pragma once
// Scene objects, their transforms and their components.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"

namespace eng {

class GameObject;
class Component;
class Collider;
class Engine;
class Transform;
struct TypeInfo;

namespace detail {
// What lookups by type have learnt about one concrete component class: for
// every type asked for so far (by its lookup number), whether the class is
// one. A scene-wide search asks the same question of the same few dozen
// classes thousands of times a frame; dynamic_cast answers each from scratch
// by walking type records and comparing type names, so it is asked once per
// class and type and the answer is kept. The answer depends only on the
// concrete class, so this holds for every class, registered or not, and for
// interfaces a component implements.
struct ComponentClass {
    const TypeInfo* info = nullptr;  // the registry entry; null when unregistered
    std::vector<uint8_t> is;         // by lookup number: 0 not asked yet, 1 no, 2 yes
    // Components of the class attached or destroyed so far, in every engine:
    // a kept list of one class's components is still whole while this stands.
    uint64_t edits = 0;
};
// The record of a concrete class, made on first use and kept for the run.
ComponentClass* ClassOf(const std::type_info& t);
uint32_t NextLookupNumber();
// The attach-or-destroy count of the concrete class T (see ComponentClass::edits).
template <class T>
uint64_t ClassEdits() {
    static ComponentClass* const c = ClassOf(typeid(T));
    return c->edits;
}

// Which per-frame steps a component class has: those it (or a class between
// it and Component) declares. The frame calls a step only on components
// whose class has it, so the many that have neither (images, labels,
// colliders) cost no call. Told apart by what &T::Update names, so a step
// that cannot be told (declared private, overloaded) counts as present.
enum FrameSteps : uint8_t { kUpdateStep = 1, kLateUpdateStep = 2, kAllFrameSteps = 3 };
template <class T>
constexpr uint8_t FrameStepsOf() {
    constexpr bool noUpdate = requires { requires std::is_same_v<decltype(&T::Update), void (Component::*)()>; };
    constexpr bool noLate = requires { requires std::is_same_v<decltype(&T::LateUpdate), void (Component::*)()>; };
    return static_cast<uint8_t>((noUpdate ? 0 : kUpdateStep) | (noLate ? 0 : kLateUpdateStep));
}
uint32_t LookupNumbers();  // handed out so far
template <class T>
uint32_t LookupNumber() {
    static const uint32_t n = NextLookupNumber();
    return n;
}
}  // namespace detail

// Lets a subsystem that keeps data built from world poses (the physics world's
// collider boxes) hear which transforms changed, instead of reading every one
// each frame. While a transform carries a watch, each pose change of that
// transform itself puts the watch on its queue, once until the owner takes it
// off and clears `queued`. A parent's change is heard through a watch on the
// parent. The owner keeps the watch alive while it is set on a transform and
// clears it (SetPoseWatch(nullptr)) before letting go; a deleted transform
// clears the watch's `transform`.
struct PoseWatch {
    Transform* transform = nullptr;
    std::vector<PoseWatch*>* queue = nullptr;
    uint32_t tag = 0;  // the owner's
    bool queued = false;
};

class Transform : public Object {
public:
    explicit Transform(GameObject* go) : gameObject_(go) {}
    ~Transform() override;

    GameObject* gameObject() const { return gameObject_; }
    Transform* parent() const { return parent_; }
    const std::vector<Transform*>& children() const { return children_; }
    int childCount() const { return static_cast<int>(children_.size()); }
    Transform* GetChild(int i) const { return children_.at(static_cast<size_t>(i)); }
    int GetSiblingIndex() const;
    Transform* root();
    // Direct child by name, or a "A/B/C" path below this transform.
    Transform* Find(const std::string& path) const;
    bool IsChildOf(const Transform* t) const;  // true for itself too

    // Re-parenting. With worldPositionStays the world pose is kept.
    void SetParent(Transform* p, bool worldPositionStays = true);

    Vec3 localPosition() const { return localPosition_; }
    Quat localRotation() const { return localRotation_; }
    Vec3 localScale() const { return localScale_; }
    Vec3 localEulerAngles() const;
    void SetLocalPosition(const Vec3& p) {
        localPosition_ = p;
        Touch();
    }
    void SetLocalRotation(const Quat& q) {
        localRotation_ = q;
        Touch();
    }
    void SetLocalScale(const Vec3& s) {
        localScale_ = s;
        Touch();
    }
    void SetLocalEulerAngles(const Vec3& deg);

    Vec3 position() const;
    Quat rotation() const;
    Vec3 lossyScale() const;
    Vec3 eulerAngles() const;
    void SetPosition(const Vec3& p);
    void SetRotation(const Quat& q);
    void SetEulerAngles(const Vec3& deg);
    void SetPositionAndRotation(const Vec3& p, const Quat& q);

    Vec3 forward() const { return rotation() * kForward; }
    Vec3 right() const { return rotation() * kRight; }
    Vec3 up() const { return rotation() * kUp; }

    // The kept matrix itself, not a copy: a child's product and every caller
    // read it in place (by value it went through memory twice, and in wasm
    // through the shadow stack). It holds the pose as of the latest call.
    const Mat4& localToWorldMatrix() const;
    Mat4 worldToLocalMatrix() const { return glm::inverse(localToWorldMatrix()); }
    Vec3 TransformPoint(const Vec3& p) const;
    Vec3 InverseTransformPoint(const Vec3& p) const;
    Vec3 TransformDirection(const Vec3& d) const { return rotation() * d; }

    void LookAt(const Vec3& worldPoint, const Vec3& up = kUp);
    void Translate(const Vec3& d) { SetPosition(position() + d); }

    // Child order is part of a scene's meaning (paths, hierarchy order).
    void SetSiblingIndex(int i);

    // Every pose change (local values or parent) takes a new stamp from one
    // clock, so anything derived from the world pose (collider boxes) is still
    // current while no transform on the parent chain has a newer stamp.
    uint64_t changeStamp() const { return stamp_; }
    // The newest stamp handed out: unchanged means no transform moved.
    static uint64_t clock() { return clock_; }
    // Bumped by every re-parenting: unchanged means every parent chain is.
    static uint64_t hierarchyClock() { return hierarchyClock_; }
    // Bumped by every re-parenting and sibling move: unchanged means objects
    // already in the scene keep their hierarchy order (new ones only join).
    static uint64_t orderClock() { return orderClock_; }
    uint64_t poseStamp() const {
        uint64_t s = stamp_;
        for (const Transform* t = parent_; t; t = t->parent_) s = t->stamp_ > s ? t->stamp_ : s;
        return s;
    }

    PoseWatch* poseWatch() const { return watch_; }
    void SetPoseWatch(PoseWatch* w) { watch_ = w; }

private:
    friend class GameObject;
    friend class Engine;
    void Touch() {
        stamp_ = ++clock_;
        if (watch_ && !watch_->queued) [[unlikely]] {
            watch_->queued = true;
            watch_->queue->push_back(watch_);
        }
    }
    static inline uint64_t clock_ = 0;
    static inline uint64_t hierarchyClock_ = 0;
    static inline uint64_t orderClock_ = 0;
    // What a pose check reads of every transform up the chain (the stamp and
    // the parent) and what a pose change writes (the stamp, the watch) sit
    // side by side, so each costs one cache line where it cost two.
    uint64_t stamp_ = ++clock_;
    Transform* parent_ = nullptr;
    PoseWatch* watch_ = nullptr;
    // The world matrix as last computed, and the pose stamp it was computed
    // at: still current while no transform on the parent chain has a newer
    // stamp, which is most of them in most frames.
    mutable uint64_t worldStamp_ = 0;
    mutable Mat4 world_{1};
    Vec3 localPosition_{0, 0, 0};
    Quat localRotation_{1, 0, 0, 0};
    Vec3 localScale_{1, 1, 1};
    GameObject* gameObject_;
    std::vector<Transform*> children_;
};

// One entry of a component's lifecycle. Every behaviour derives from this.
class Component : public Object {
public:
    ~Component() override;

    GameObject* gameObject() const { return gameObject_; }
    Transform* transform() const;
    Engine& engine() const { return *engine_; }
    const std::string& name() const;

    bool enabled() const { return enabled_; }
    void SetEnabled(bool e);
    bool isActiveAndEnabled() const;

    // This component as a T, or null: what dynamic_cast<T*> says, learnt
    // once per concrete class.
    template <class T> T* As();
    template <class T> const T* As() const { return const_cast<Component*>(this)->As<T>(); }

    template <class T> T* GetComponent() const;
    template <class T> T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T> T* GetComponentInParent() const;
    template <class T> void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const;

    // Lifecycle steps, called by the engine.
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnTriggerEnter(Collider* other) { (void)other; }
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnValidate() {}

    // Routines run on this component and stop when its object is
    // deactivated or destroyed.
    RoutineHandle StartRoutine(Routine r);
    void StopRoutine(RoutineHandle h);
    void StopAllRoutines();

    // The registered type name ("GameManager"); empty for unregistered types.
    const std::string& TypeName() const;
    // The registry entry of this component's class; null when unregistered.
    const TypeInfo* typeInfo() const;

    // Engine bookkeeping.
    bool awoken() const { return awoken_; }
    bool started() const { return started_; }
    bool destroying() const { return destroying_; }
    // The frame steps its class declares (detail::FrameSteps bits).
    uint8_t frameSteps() const { return frameSteps_; }
    bool frameStepsIdle() const { return frameStepsIdle_; }

protected:
    Component() = default;
    // A component whose frame steps have nothing to do until something it
    // controls wakes it (an effect that is not playing) says so, and the
    // frame passes over it without touching it: at a thousand houses each
    // call is a cache miss or two. Only for state the component itself owns,
    // so nothing outside can make the skipped steps matter.
    void SetFrameStepsIdle(bool idle);

private:
    friend class Engine;
    friend class GameObject;
    GameObject* gameObject_ = nullptr;
    Engine* engine_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enableCalled_ = false;  // OnEnable ran and OnDisable has not
    bool destroying_ = false;
    bool inStartQueue_ = false;
    uint32_t orderIndex_ = 0;  // position in the engine's behaviour list
    detail::ComponentClass* class_ = nullptr;  // set when attached
    uint8_t frameSteps_ = detail::kAllFrameSteps;  // unless its class is known
    bool frameStepsIdle_ = false;
    // What the behaviour list's step byte holds for this component.
    uint8_t listedSteps() const { return frameStepsIdle_ ? 0 : frameSteps_; }

    template <class T> T* Learn(uint32_t n);
};

class GameObject : public Object {
public:
    GameObject(Engine* e, std::string name);
    ~GameObject() override;

    std::string name;
    int layer = 0;

    Transform* transform() { return &transform_; }
    const Transform* transform() const { return &transform_; }
    Engine& engine() const { return *engine_; }

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool a);

    // Adding a component to a live, active object runs its creation step at
    // once (and its enable step when enabled).
    template <class T>
    T* AddComponent() {
        // The class record is asked for once per class, not hashed for every
        // component of a large scene.
        static detail::ComponentClass* const cls = detail::ClassOf(typeid(T));
        auto c = std::make_unique<T>();
        T* raw = c.get();
        raw->Component::frameSteps_ = detail::FrameStepsOf<T>();
        Attach(std::move(c), cls);
        return raw;
    }
    Component* AddComponentRaw(std::unique_ptr<Component> c) { return Attach(std::move(c)); }
    // Room for this many components and children, for a builder that knows
    // them ahead (a scene load makes tens of thousands of objects).
    void Reserve(size_t components, size_t children) {
        components_.reserve(components);
        transform_.children_.reserve(children);
    }

    template <class T>
    T* GetComponent() const {
        for (auto& c : components_)
            if (!c->destroying_)
                if (T* t = c->template As<T>()) return t;
        return nullptr;
    }
    // Calls f(T*) for each live component of the type, in order, without
    // building a list.
    template <class T, class F>
    void ForEachComponent(F&& f) const {
        for (auto& c : components_)
            if (!c->destroying_)
                if (T* t = c->template As<T>()) f(t);
    }
    template <class T>
    void GetComponents(std::vector<T*>& out) const {
        for (auto& c : components_)
            if (!c->destroying_)
                if (T* t = c->template As<T>()) out.push_back(t);
    }
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy()) return nullptr;
        if (T* t = GetComponent<T>()) return t;
        for (Transform* ch : transform_.children())
            if (T* t = ch->gameObject()->GetComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T>
    void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy()) return;
        GetComponents<T>(out);
        for (Transform* ch : transform_.children()) ch->gameObject()->GetComponentsInChildren<T>(out, includeInactive);
    }
    template <class T>
    T* GetComponentInParent() const {
        for (const Transform* t = &transform_; t; t = t->parent())
            if (T* c = t->gameObject()->GetComponent<T>()) return c;
        return nullptr;
    }

    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    bool destroying() const { return destroying_; }
    bool dontDestroyOnLoad() const { return dontDestroyOnLoad_; }

private:
    friend class Engine;
    friend class Component;
    friend class Transform;
    // `cls` is the record of the component's own class when the caller knows it.
    Component* Attach(std::unique_ptr<Component> c, detail::ComponentClass* cls = nullptr);

    Engine* engine_;
    Transform transform_;
    std::vector<std::unique_ptr<Component>> components_;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;  // cached: this and every parent active
    bool destroying_ = false;
    bool dontDestroyOnLoad_ = false;
    size_t listIndex_ = 0;  // position in the engine's object list
};

template <class T> T* Component::As() {
    if constexpr (std::is_base_of_v<T, Component>) {
        return this;
    } else {
        const uint32_t n = detail::LookupNumber<T>();
        if (!class_ || n >= class_->is.size() || class_->is[n] == 0) [[unlikely]]
            return Learn<T>(n);
        if (class_->is[n] == 1) return nullptr;
        // A component class derives from Component once and not virtually,
        // so the answer "yes" makes the plain downcast exact; an interface
        // sits beside Component and is reached through dynamic_cast.
        if constexpr (std::is_base_of_v<Component, T>) return static_cast<T*>(this);
        else return dynamic_cast<T*>(this);
    }
}

template <class T> T* Component::Learn(uint32_t n) {
    T* t = dynamic_cast<T*>(this);
    if (class_) {
        // Room for every type asked about so far at once, so a class seen
        // late in a run does not grow its list one type at a time.
        if (n >= class_->is.size()) class_->is.resize(std::max(n + 1, detail::LookupNumbers()), 0);
        class_->is[n] = t ? 2 : 1;
    }
    return t;
}

template <class T> T* Component::GetComponent() const { return gameObject_->GetComponent<T>(); }
template <class T> T* Component::GetComponentInChildren(bool inc) const {
    return gameObject_->GetComponentInChildren<T>(inc);
}
template <class T> T* Component::GetComponentInParent() const { return gameObject_->GetComponentInParent<T>(); }
template <class T> void Component::GetComponentsInChildren(std::vector<T*>& out, bool inc) const {
    gameObject_->GetComponentsInChildren<T>(out, inc);
}

}  // namespace eng
