/*
 * Keeps the tree of transforms, caches world poses and switches components on and off. Pose
 * setters end in Touch, which takes a new stamp and queues the watch; the world matrix is rebuilt
 * when the newest stamp up the parent chain differs from the one it was computed at. Re-parenting
 * and sibling moves edit a child list, or the engine's root list when there is no parent, and bump
 * static clocks. A component enters through Attach, which links it to its object, engine and class
 * record before Awake or OnEnable can run.
 */
#include "engine/core/gameobject.h"

#include <algorithm>
#include <typeindex>
#include <unordered_map>

#include "engine/core/engine.h"
#include "engine/core/reflect.h"

namespace eng {

// ---------------------------------------------------------------- Transform

Transform::~Transform() {
    // The watch belongs to its owner and may still sit on a queue, so it is unlinked here, not
    // removed.
    if (watch_) watch_->transform = nullptr;
}

int Transform::GetSiblingIndex() const {
    const auto& list = parent_ ? parent_->children_ : gameObject_->engine().roots();
    auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

Transform* Transform::root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return t;
}

Transform* Transform::Find(const std::string& path) const {
    const Transform* cur = this;
    size_t start = 0;
    while (cur && start <= path.size()) {
        // "A/B" gives "A" with start moving to 2, then "B" with no slash left, which ends the
        // loop. Among siblings of the same name the first is taken, with no return to a later one
        // if the rest of the path fails.
        const size_t slash = path.find('/', start);
        const std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        const Transform* next = nullptr;
        for (Transform* c : cur->children_)
            if (c->gameObject_->name == part) {
                next = c;
                break;
            }
        cur = next;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return const_cast<Transform*>(cur);
}

bool Transform::IsChildOf(const Transform* t) const {
    for (const Transform* p = this; p; p = p->parent_)
        if (p == t) return true;
    return false;
}

void Transform::SetParent(Transform* p, bool worldPositionStays) {
    if (p == parent_) return;
    if (p && p->IsChildOf(this)) return;  // would make a cycle
    Vec3 wp{}, ws{};
    Quat wr{};
    if (worldPositionStays) {
        // The world pose has to be read while the old parent is still linked.
        wp = position();
        wr = rotation();
        ws = lossyScale();
    }
    Engine& e = gameObject_->engine();
    auto& oldList = parent_ ? parent_->children_ : e.RootList();
    std::erase(oldList, this);
    parent_ = p;
    // The new parent chain may hold only older stamps, so without a fresh one the cached world
    // matrix could pass as current.
    Touch();
    ++hierarchyClock_;
    ++orderClock_;
    (p ? p->children_ : e.roots_).push_back(this);
    if (worldPositionStays) {
        SetPosition(wp);
        SetRotation(wr);
        // World scale 6 under a parent of scale 2 becomes local 3. An axis where the parent's
        // scale is 0 cannot be divided and takes the world value as it is.
        const Vec3 ps = p ? p->lossyScale() : Vec3(1);
        localScale_ = Vec3(ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y,
                           ps.z != 0 ? ws.z / ps.z : ws.z);
        Touch();
    }
    e.RefreshActivity(gameObject_, p ? p->gameObject_->activeInHierarchy() : true);
}

void Transform::SetSiblingIndex(int i) {
    Engine& e = gameObject_->engine();
    auto& list = parent_ ? parent_->children_ : e.RootList();
    std::erase(list, this);
    // Clamped after the removal: in a list of four, index 9 becomes 3, the end of the three that
    // remain.
    i = std::clamp(i, 0, static_cast<int>(list.size()));
    list.insert(list.begin() + i, this);
    ++orderClock_;
}

Vec3 Transform::localEulerAngles() const { return ToEulerDegrees(localRotation_); }
void Transform::SetLocalEulerAngles(const Vec3& deg) {
    localRotation_ = EulerDegrees(deg);
    Touch();
}

const Mat4& Transform::localToWorldMatrix() const {
    // Stamps start at 1 and worldStamp_ at 0, so the first call always computes.
    const uint64_t s = poseStamp();
    if (s == worldStamp_) return world_;
    const Mat4 m =
        glm::translate(Mat4(1), localPosition_) * glm::mat4_cast(localRotation_) * glm::scale(Mat4(1), localScale_);
    world_ = parent_ ? parent_->localToWorldMatrix() * m : m;
    worldStamp_ = s;
    return world_;
}

Vec3 Transform::position() const {
    if (!parent_) return localPosition_;
    return Vec3(parent_->localToWorldMatrix() * Vec4(localPosition_, 1));
}

Quat Transform::rotation() const { return parent_ ? parent_->rotation() * localRotation_ : localRotation_; }

Vec3 Transform::lossyScale() const { return parent_ ? parent_->lossyScale() * localScale_ : localScale_; }

Vec3 Transform::eulerAngles() const { return ToEulerDegrees(rotation()); }

void Transform::SetPosition(const Vec3& p) {
    localPosition_ = parent_ ? Vec3(glm::inverse(parent_->localToWorldMatrix()) * Vec4(p, 1)) : p;
    Touch();
}

void Transform::SetRotation(const Quat& q) {
    // World rotation is parent * local, so the parent's inverse goes on the left. Normalizing
    // keeps rounding from building up over repeated sets.
    localRotation_ = parent_ ? glm::normalize(glm::inverse(parent_->rotation()) * q) : q;
    Touch();
}

void Transform::SetEulerAngles(const Vec3& deg) { SetRotation(EulerDegrees(deg)); }

void Transform::SetPositionAndRotation(const Vec3& p, const Quat& q) {
    SetPosition(p);
    SetRotation(q);
}

Vec3 Transform::TransformPoint(const Vec3& p) const { return Vec3(localToWorldMatrix() * Vec4(p, 1)); }
Vec3 Transform::InverseTransformPoint(const Vec3& p) const { return Vec3(worldToLocalMatrix() * Vec4(p, 1)); }

void Transform::LookAt(const Vec3& worldPoint, const Vec3& up) { SetRotation(LookRotation(worldPoint - position(), up)); }

// ---------------------------------------------------------------- Component

Component::~Component() {
    // Tells holders of per-class lists that they are out of date; class_ is null if the component
    // was never attached.
    if (class_) ++class_->edits;
}

Transform* Component::transform() const { return gameObject_->transform(); }
const std::string& Component::name() const { return gameObject_->name; }

const std::string& Component::TypeName() const {
    static const std::string none;
    const TypeInfo* ti = typeInfo();
    return ti ? ti->name : none;
}

const TypeInfo* Component::typeInfo() const {
    return class_ ? class_->info : Registry::Get().Find(std::type_index(typeid(*this)));
}

namespace detail {
namespace {
uint32_t lookupNumbers = 0;
}
uint32_t NextLookupNumber() { return lookupNumbers++; }
uint32_t LookupNumbers() { return lookupNumbers; }

ComponentClass* ClassOf(const std::type_info& t) {
    // Never destroyed: components of an engine torn down during exit still point here.
    static auto& classes = *new std::unordered_map<const std::type_info*, std::unique_ptr<ComponentClass>>();
    // The map holds pointers, so a record keeps its address when the table grows, and components
    // can store it.
    auto& slot = classes[&t];
    if (!slot) {
        slot = std::make_unique<ComponentClass>();
        slot->info = Registry::Get().Find(std::type_index(t));
    }
    return slot.get();
}
}  // namespace detail

bool Component::isActiveAndEnabled() const { return enabled_ && gameObject_->activeInHierarchy() && !destroying_; }

void Component::SetEnabled(bool e) {
    if (enabled_ == e) return;
    enabled_ = e;
    // The flag is already stored, but callbacks wait until the component is awake on an active
    // object.
    if (!awoken_ || !gameObject_->activeInHierarchy() || destroying_) return;
    if (e && !enableCalled_) {
        // Set before the call, so an OnEnable that disables its own component still gets the
        // matching OnDisable.
        enableCalled_ = true;
        OnEnable();
    } else if (!e && enableCalled_) {
        enableCalled_ = false;
        OnDisable();
    }
}

void Component::SetFrameStepsIdle(bool idle) {
    if (frameStepsIdle_ == idle) return;
    frameStepsIdle_ = idle;
    // Before Attach there is no engine, and just the flag is kept.
    if (engine_) engine_->RelistFrameSteps(this);
}

RoutineHandle Component::StartRoutine(Routine r) { return engine_->StartRoutine(this, std::move(r)); }
void Component::StopRoutine(RoutineHandle h) { engine_->StopRoutine(h); }
void Component::StopAllRoutines() { engine_->StopRoutinesOf(this); }

// ---------------------------------------------------------------- GameObject

GameObject::GameObject(Engine* e, std::string n) : name(std::move(n)), engine_(e), transform_(this) {}
GameObject::~GameObject() = default;

void GameObject::SetActive(bool a) {
    if (activeSelf_ == a) return;
    activeSelf_ = a;
    const Transform* p = transform_.parent();
    engine_->RefreshActivity(this, p ? p->gameObject()->activeInHierarchy() : true);
}

Component* GameObject::Attach(std::unique_ptr<Component> c, detail::ComponentClass* cls) {
    // Taken before the move below empties c.
    Component* raw = c.get();
    raw->gameObject_ = this;
    raw->engine_ = engine_;
    raw->class_ = cls ? cls : detail::ClassOf(typeid(*raw));
    ++raw->class_->edits;
    components_.push_back(std::move(c));
    if (!engine_->building() && activeInHierarchy_ && !destroying_) {
        engine_->AwakeComponent(raw);
        // Awake may have disabled, enabled or destroyed the component, so its state is read again
        // here.
        if (raw->enabled_ && !raw->enableCalled_ && !raw->destroying_) {
            raw->enableCalled_ = true;
            raw->OnEnable();
        }
    }
    return raw;
}

}  // namespace eng
