#pragma once
// One field list per component. A component declares
//
//   template <class V> void Fields(V& v) { v("minBlend", minBlend); ... }
//
// and registers with ENG_COMPONENT(Type). The list is turned into FieldInfo
// records that every tool reads: the scene loader, Instantiate's copy, the
// state dump, the inspector and the schema writer.
#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "engine/core/event.h"
#include "engine/core/gameobject.h"
#include "engine/core/math.h"

namespace eng {

// Field flags: informational for the inspector and the schema.
enum FieldFlags : int {
    Designer = 0,  // set by the level designer
    Shown = 1,     // working state the inspector shows
    Hidden = 2,    // public but hidden from the designer
};

// ---------------------------------------------------------------- enums
// An enum's names are declared once, with ENG_ENUM beside the enum; every
// tool that shows or reads an enum goes through its EnumInfo, so a scene, a
// stored key, the dump and the inspector can never spell a value two ways.
struct EnumInfo {
    std::string typeName;  // as declared: "game::ResourceType"
    std::vector<std::pair<std::string, int32_t>> values;
    // Null for a value the enum does not name.
    const char* NameOf(int32_t v) const {
        for (auto& [n, x] : values)
            if (x == v) return n.c_str();
        return nullptr;
    }
    bool ValueOf(const std::string& n, int32_t& out) const {
        for (auto& [k, x] : values)
            if (k == n) {
                out = x;
                return true;
            }
        return false;
    }
    // The name, or the number for a value the enum does not name: what
    // dumps, labels and stored keys show.
    std::string Label(int32_t v) const {
        const char* n = NameOf(v);
        return n ? std::string(n) : std::to_string(v);
    }
    // "ResourceType": designers know an enum by its own name, not its namespace.
    std::string ShortName() const;
    std::vector<std::string> Names() const;
};
template <class E> struct EnumTraits;  // specialised by ENG_ENUM

namespace detail {
std::vector<std::pair<std::string, int32_t>> ParseEnumNames(const char* list);
}
// ENG_ENUM(game::ResourceType, Gold, Diamond, Money): names of an enum whose
// enumerators count from 0. Use at global scope, with the enum's full name.
#define ENG_ENUM(Type, ...)                                                                     \
    template <> struct eng::EnumTraits<Type> {                                                  \
        static const eng::EnumInfo& Info() {                                                    \
            static const eng::EnumInfo info{#Type, eng::detail::ParseEnumNames(#__VA_ARGS__)}; \
            return info;                                                                        \
        }                                                                                       \
    };

template <class E>
const EnumInfo& EnumInfoOf() {
    static_assert(std::is_enum_v<E>, "ENG_ENUM names enums");
    return EnumTraits<E>::Info();
}
// Null for a value the enum does not name.
template <class E>
const char* EnumNameOf(E v) {
    return EnumInfoOf<E>().NameOf(static_cast<int32_t>(v));
}
template <class E>
std::string EnumLabel(E v) {
    return EnumInfoOf<E>().Label(static_cast<int32_t>(v));
}
template <class E>
bool EnumFromName(const std::string& name, E& out) {
    int32_t x = 0;
    if (!EnumInfoOf<E>().ValueOf(name, x)) return false;
    out = static_cast<E>(x);
    return true;
}

// ---------------------------------------------------------------- layer mask
struct LayerMask {
    uint32_t value = 0;
    bool Contains(int layer) const { return layer >= 0 && layer < 32 && (value >> layer) & 1u; }
    bool operator==(const LayerMask&) const = default;
};

// Layer names come from assets/build.json; index = position (up to 32).
struct Layers {
    static std::vector<std::string>& Names();
    static int NameToLayer(const std::string& name);  // -1 when unknown
    static std::string LayerToName(int layer);        // "" when unnamed
    static LayerMask GetMask(std::initializer_list<const char*> names);
};

// ---------------------------------------------------------------- references
enum class RefTarget { GameObject, Transform, Component };
struct RefInfo {
    RefTarget target;
    std::type_index type;  // the Component subclass for RefTarget::Component
    // The referenced thing on an object (the object, its transform, or its
    // first component of the type), or null.
    Object* (*fromObject)(GameObject*);
    // The object that owns a referenced thing.
    GameObject* (*ownerOf)(Object*);
    // Whether a thing found by path is of the referenced type.
    bool (*accepts)(Object*);
    std::string TypeName() const;
};
template <class T> const RefInfo& RefInfoOf();

// ---------------------------------------------------------------- bindings
// A scene can bind a control's event to a public operation of a component:
// "Canvas:CanvasManager.OnTapContinue". Operations take no argument, the
// pointer event data the control passes on, or one constant that the scene
// stores with the binding: {"call": "GameManager:GameManager.EndGame", "arg": true}.
struct PointerEventData;
struct EnumInfo;
// The constant a binding passes; which member counts depends on the
// operation's argument kind.
struct BindingArg {
    bool b = false;
    int32_t i = 0;  // ints and enums
    float f = 0;
    std::string s;
    bool operator==(const BindingArg&) const = default;
};
enum class BindArgKind { None, Pointer, Bool, Int, Float, String, Enum };
struct BindableOp {
    std::string name;
    void (*call)(Component*, const PointerEventData*, const BindingArg&);
    BindArgKind arg = BindArgKind::None;
    const EnumInfo* argEnum = nullptr;  // for BindArgKind::Enum
    // The argument a scene must give: none for None and Pointer.
    bool TakesConstant() const { return arg != BindArgKind::None && arg != BindArgKind::Pointer; }
    // "EndGame(bool)", "OnTapContinue()", "SetKind(ResourceType)".
    std::string Signature() const;
};
struct Binding {
    Ref<Component> target;
    const BindableOp* op = nullptr;
    std::string text;  // "Path:Type.Method" as written in the scene, for dumps
    BindingArg arg;
    void Invoke(const PointerEventData* data = nullptr) const {
        if (Component* c = target.get(); c && op) op->call(c, data, arg);
    }
    // The text with its constant, "GameManager:GameManager.EndGame(true)".
    std::string Describe() const;
};

// ---------------------------------------------------------------- field records
enum class FieldKind { Bool, Int, Float, String, Vec2, Vec3, Color, Quat, Enum, Layer, Mask, Ref, Binding, List, Event };

struct FieldInfo;
struct ListOps {
    FieldKind elemKind;
    const EnumInfo* enumInfo;
    const RefInfo* refInfo;
    size_t (*size)(const void*);
    void (*resize)(void*, size_t);
    void* (*at)(void*, size_t);
    // Hands the list's storage to a spare list of its type, leaving it empty;
    // resize takes a spare one back when the list has too little room, so
    // objects cloned and destroyed every frame keep reusing the same storage.
    void (*recycle)(void*);
};

struct FieldInfo {
    const char* name;
    FieldKind kind;
    void* ptr;
    int flags = 0;
    const EnumInfo* enumInfo = nullptr;
    const RefInfo* refInfo = nullptr;
    const ListOps* list = nullptr;
};

// A layer index stored as a plain int, marked so scenes may name it.
struct LayerIndex {
    int32_t value = 0;
};

using FieldCallback = std::function<void(const FieldInfo&)>;

namespace detail {
template <class T> struct IsVector : std::false_type {};
template <class T, class A> struct IsVector<std::vector<T, A>> : std::true_type {
    using Elem = T;
};
template <class T> struct IsRef : std::false_type {};
template <class T> struct IsRef<Ref<T>> : std::true_type {
    using Target = T;
};

template <class T>
constexpr FieldKind KindOf() {
    if constexpr (std::is_same_v<T, bool>) return FieldKind::Bool;
    else if constexpr (std::is_same_v<T, int32_t>) return FieldKind::Int;
    else if constexpr (std::is_same_v<T, float>) return FieldKind::Float;
    else if constexpr (std::is_same_v<T, std::string>) return FieldKind::String;
    else if constexpr (std::is_same_v<T, Vec2>) return FieldKind::Vec2;
    else if constexpr (std::is_same_v<T, Vec3>) return FieldKind::Vec3;
    else if constexpr (std::is_same_v<T, Color>) return FieldKind::Color;
    else if constexpr (std::is_same_v<T, Quat>) return FieldKind::Quat;
    else if constexpr (std::is_enum_v<T>) return FieldKind::Enum;
    else if constexpr (std::is_same_v<T, LayerIndex>) return FieldKind::Layer;
    else if constexpr (std::is_same_v<T, LayerMask>) return FieldKind::Mask;
    else if constexpr (IsRef<T>::value) return FieldKind::Ref;
    else if constexpr (std::is_same_v<T, Binding>) return FieldKind::Binding;
    else if constexpr (IsVector<T>::value) return FieldKind::List;
    else if constexpr (std::is_base_of_v<EventBase, T>) return FieldKind::Event;
    else static_assert(sizeof(T) == 0, "unsupported field type");
}

template <class T>
void Describe(FieldInfo& f) {
    f.kind = KindOf<T>();
    if constexpr (std::is_enum_v<T>) {
        static_assert(sizeof(T) == sizeof(int32_t), "enums in fields are 32-bit");
        f.enumInfo = &EnumInfoOf<T>();
    } else if constexpr (IsRef<T>::value) {
        f.refInfo = &RefInfoOf<typename IsRef<T>::Target>();
    } else if constexpr (IsVector<T>::value) {
        using E = typename IsVector<T>::Elem;
        static_assert(!IsVector<E>::value, "nested lists are not supported");
        // Never destroyed: an engine torn down during exit may still hand lists back.
        // Enough spares for a large stage's burst (every house sending a
        // packet in the same frame) to clone without allocating.
        static std::vector<T>& spare = *new std::vector<T>();
        static const ListOps ops = [] {
            FieldInfo e{};
            Describe<E>(e);
            return ListOps{e.kind,
                           e.enumInfo,
                           e.refInfo,
                           [](const void* p) { return static_cast<const T*>(p)->size(); },
                           [](void* p, size_t n) {
                               T& v = *static_cast<T*>(p);
                               if (v.capacity() < n && !spare.empty() && spare.back().capacity() >= n) {
                                   T taken = std::move(spare.back());
                                   spare.pop_back();
                                   taken.clear();
                                   taken.insert(taken.end(), std::make_move_iterator(v.begin()),
                                                std::make_move_iterator(v.end()));
                                   v.swap(taken);
                               }
                               v.resize(n);
                           },
                           [](void* p, size_t i) -> void* { return &(*static_cast<T*>(p))[i]; },
                           [](void* p) {
                               T& v = *static_cast<T*>(p);
                               v.clear();
                               if (v.capacity() && spare.size() < 4096) spare.push_back(std::move(v));
                           }};
        }();
        f.list = &ops;
    }
}
}  // namespace detail

// What a component's Fields(v) is called with.
class FieldAdapter {
public:
    explicit FieldAdapter(const FieldCallback& cb) : cb_(cb) {}
    template <class T>
    void operator()(const char* name, T& value, int flags = 0) {
        FieldInfo f{name, FieldKind::Bool, const_cast<std::remove_const_t<T>*>(&value), flags};
        detail::Describe<std::remove_const_t<T>>(f);
        cb_(f);
    }

private:
    const FieldCallback& cb_;
};

// ---------------------------------------------------------------- registry
struct TypeInfo {
    std::string name;
    std::type_index type;
    Component* (*add)(GameObject*);
    void (*visit)(Component*, const FieldCallback&);
    std::vector<BindableOp> ops;
    const BindableOp* FindOp(const std::string& n) const {
        for (auto& o : ops)
            if (o.name == n) return &o;
        return nullptr;
    }
};

class Registry {
public:
    static Registry& Get();
    TypeInfo& Add(TypeInfo info);
    const TypeInfo* Find(const std::string& name) const;
    const TypeInfo* Find(std::type_index t) const;
    const TypeInfo* Of(const Component* c) const { return c->typeInfo(); }
    // Sorted by name.
    std::vector<const TypeInfo*> All() const;

private:
    std::map<std::string, std::unique_ptr<TypeInfo>> byName_;
    std::map<std::type_index, TypeInfo*> byType_;
};

// Visit the fields of any registered component (nothing for others).
void VisitFields(Component* c, const FieldCallback& cb);

template <class T>
void VisitFieldsOf(T& c, const FieldCallback& cb) {
    FieldAdapter a(cb);
    c.Fields(a);
}

namespace detail {
template <class T>
struct Registrar {
    explicit Registrar(const char* name) {
        TypeInfo info{name, std::type_index(typeid(T)),
                      [](GameObject* go) -> Component* { return go->AddComponent<T>(); },
                      [](Component* c, const FieldCallback& cb) { VisitFieldsOf(*static_cast<T*>(c), cb); },
                      {}};
        Registry::Get().Add(std::move(info));
    }
};
template <class M> struct OpArg;
template <class T, class R> struct OpArg<R (T::*)()> {
    using type = void;
};
template <class T, class R> struct OpArg<R (T::*)() const> {
    using type = void;
};
template <class T, class R, class A> struct OpArg<R (T::*)(A)> {
    using type = std::remove_cvref_t<A>;
};
template <class T, class R, class A> struct OpArg<R (T::*)(A) const> {
    using type = std::remove_cvref_t<A>;
};
template <class T, auto M>
BindableOp MakeOp(const char* name) {
    using A = typename OpArg<decltype(M)>::type;
    BindableOp op{name, nullptr};
    if constexpr (std::is_void_v<A>) {
        op.call = [](Component* c, const PointerEventData*, const BindingArg&) { (static_cast<T*>(c)->*M)(); };
    } else if constexpr (std::is_same_v<A, const PointerEventData*>) {
        op.arg = BindArgKind::Pointer;
        op.call = [](Component* c, const PointerEventData* d, const BindingArg&) { (static_cast<T*>(c)->*M)(d); };
    } else if constexpr (std::is_same_v<A, bool>) {
        op.arg = BindArgKind::Bool;
        op.call = [](Component* c, const PointerEventData*, const BindingArg& a) { (static_cast<T*>(c)->*M)(a.b); };
    } else if constexpr (std::is_same_v<A, int32_t>) {
        op.arg = BindArgKind::Int;
        op.call = [](Component* c, const PointerEventData*, const BindingArg& a) { (static_cast<T*>(c)->*M)(a.i); };
    } else if constexpr (std::is_same_v<A, float>) {
        op.arg = BindArgKind::Float;
        op.call = [](Component* c, const PointerEventData*, const BindingArg& a) { (static_cast<T*>(c)->*M)(a.f); };
    } else if constexpr (std::is_same_v<A, std::string>) {
        op.arg = BindArgKind::String;
        op.call = [](Component* c, const PointerEventData*, const BindingArg& a) { (static_cast<T*>(c)->*M)(a.s); };
    } else if constexpr (std::is_enum_v<A>) {
        static_assert(sizeof(A) == sizeof(int32_t), "enums in bindings are 32-bit");
        op.arg = BindArgKind::Enum;
        op.argEnum = &EnumInfoOf<A>();
        op.call = [](Component* c, const PointerEventData*, const BindingArg& a) {
            (static_cast<T*>(c)->*M)(static_cast<A>(a.i));
        };
    } else {
        static_assert(sizeof(A) == 0, "bindable operations take nothing, the pointer data, or a bool, int, float, "
                                      "string or enum");
    }
    return op;
}
struct OpRegistrar {
    OpRegistrar(std::type_index t, BindableOp op);
};
}  // namespace detail

#define ENG_CAT2(a, b) a##b
#define ENG_CAT(a, b) ENG_CAT2(a, b)
// Register a component type under its class name (at namespace scope, once).
#define ENG_COMPONENT(Type) \
    static ::eng::detail::Registrar<Type> ENG_CAT(engRegistrar_, __LINE__)(#Type);
// Make a public operation bindable from scenes: ENG_BINDABLE(CanvasManager, OnTapContinue).
// Declare after the type's ENG_COMPONENT in the same file.
#define ENG_BINDABLE(Type, Method)                                      \
    static ::eng::detail::OpRegistrar ENG_CAT(engOp_, __LINE__)( \
        std::type_index(typeid(Type)), ::eng::detail::MakeOp<Type, &Type::Method>(#Method));

// ---------------------------------------------------------------- references (impl)
template <class T>
const RefInfo& RefInfoOf() {
    if constexpr (std::is_same_v<T, GameObject>) {
        static const RefInfo info{RefTarget::GameObject, std::type_index(typeid(GameObject)),
                                  [](GameObject* go) -> Object* { return go; },
                                  [](Object* o) { return static_cast<GameObject*>(o); },
                                  [](Object* o) { return dynamic_cast<GameObject*>(o) != nullptr; }};
        return info;
    } else if constexpr (std::is_same_v<T, Transform>) {
        static const RefInfo info{RefTarget::Transform, std::type_index(typeid(Transform)),
                                  [](GameObject* go) -> Object* { return go->transform(); },
                                  [](Object* o) { return static_cast<Transform*>(o)->gameObject(); },
                                  [](Object* o) { return dynamic_cast<Transform*>(o) != nullptr; }};
        return info;
    } else {
        static_assert(std::is_base_of_v<Component, T>, "Ref fields point at objects, transforms or components");
        static const RefInfo info{RefTarget::Component, std::type_index(typeid(T)),
                                  [](GameObject* go) -> Object* { return go->GetComponent<T>(); },
                                  [](Object* o) { return static_cast<Component*>(o)->gameObject(); },
                                  [](Object* o) { return dynamic_cast<T*>(o) != nullptr; }};
        return info;
    }
}

// Pointer event data passed to bound operations and UI handlers.
struct PointerEventData {
    int pointerId = 0;
    Vec2 position{0, 0};       // screen pixels, origin bottom-left
    Vec2 pressPosition{0, 0};
};

}  // namespace eng
