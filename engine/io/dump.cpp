/*
 * Turns a running engine into an ordered JSON tree. DumpState writes the engine-wide values and
 * starts DumpObject at each root; DumpObject appends one object to a flat list, then recurses into
 * its children. Each reflected field goes through FieldToJson, which unrolls lists and leaves
 * single values to ValueToJson, where the field kind picks the JSON form. Nothing is kept between
 * calls, and the ordered JSON type keeps keys as they were inserted, so the order of the writes is
 * the order of the output.
 */
#include "engine/io/dump.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <version>

#include "engine/platform/store.h"

namespace eng::io {

using J = nlohmann::ordered_json;

J FloatToJson(float f) {
    // JSON has no literal for these values and the library would print them as null, so they go
    // out as strings.
    if (std::isnan(f)) return "NaN";
    if (std::isinf(f)) return f > 0 ? "Infinity" : "-Infinity";
    if (f == 0) return 0.0;  // no "-0.0"
    char buf[32];
#if defined(__cpp_lib_to_chars)
    // to_chars writes no terminator, and strtod below needs one. The shortest form of a float
    // takes at most 15 characters, as in -1.17549435e-38, so there is room for it.
    auto r = std::to_chars(buf, buf + sizeof buf, f);
    *r.ptr = '\0';
#else
    // The browser build's libc++ has no float to_chars: the fewest
    // significant digits that read back as the same float give the same
    // number.
    for (int digits = 1; digits <= 9; ++digits) {
        std::snprintf(buf, sizeof buf, "%.*g", digits, static_cast<double>(f));
        // 0.1f widened to double is 0.10000000149..., but "0.1" already reads back as the same
        // float, so the loop stops at one digit. Nine digits are enough for any finite float.
        if (std::strtof(buf, nullptr) == f) break;
    }
#endif
    // The double nearest the shortest float decimal prints as that decimal.
    return std::strtod(buf, nullptr);
}

namespace {

J Vec(const float* v, int n) {
    J a = J::array();
    for (int i = 0; i < n; ++i) a.push_back(FloatToJson(v[i]));
    return a;
}

std::string TypeNameOf(const Component* c) {
    const TypeInfo* ti = Registry::Get().Of(c);
    return ti ? ti->name : std::string();
}

// Null when the reference resolves to nothing or its target has no owner. A component target adds
// the type it really has, with the declared type standing in when the registry does not know it.
J RefToJson(Engine& e, const RefInfo& ri, const RefBase& ref) {
    Object* o = ref.GetObject();
    if (!o) return nullptr;
    GameObject* owner = ri.ownerOf(o);
    if (!owner) return nullptr;
    std::string path = e.PathOf(owner);
    if (ri.target == RefTarget::Component) {
        std::string t = TypeNameOf(static_cast<Component*>(o));
        path += ":" + (t.empty() ? ri.TypeName() : t);
    }
    return path;
}

}  // namespace

// A binding as a scene writes it: the plain text, or with its constant.
J BindingToJson(const Binding& b) {
    if (!b.op || !b.op->TakesConstant()) return b.text;
    J o = J::object();
    o["call"] = b.text;
    switch (b.op->arg) {
        case BindArgKind::Bool: o["arg"] = b.arg.b; break;
        case BindArgKind::Int: o["arg"] = b.arg.i; break;
        case BindArgKind::Float: o["arg"] = FloatToJson(b.arg.f); break;
        case BindArgKind::String: o["arg"] = b.arg.s; break;
        case BindArgKind::Enum: {
            // A constant without a name in its enum is written as its number, so the value is not
            // lost.
            const char* n = b.op->argEnum ? b.op->argEnum->NameOf(b.arg.i) : nullptr;
            if (n)
                o["arg"] = n;
            else
                o["arg"] = b.arg.i;
            break;
        }
        case BindArgKind::None:
        case BindArgKind::Pointer: break;
    }
    return o;
}

namespace {

// `p` must point at storage of the type `kind` stands for. `ei` must be set for Enum and `ri` for
// Ref, since both are used without a test.
J ValueToJson(Engine& e, FieldKind kind, const EnumInfo* ei, const RefInfo* ri, const void* p) {
    switch (kind) {
        case FieldKind::Bool: return *static_cast<const bool*>(p);
        case FieldKind::Int: return *static_cast<const int32_t*>(p);
        case FieldKind::Float: return FloatToJson(*static_cast<const float*>(p));
        case FieldKind::String: return *static_cast<const std::string*>(p);
        case FieldKind::Vec2: return Vec(&static_cast<const Vec2*>(p)->x, 2);
        case FieldKind::Vec3: return Vec(&static_cast<const Vec3*>(p)->x, 3);
        case FieldKind::Color: return Vec(&static_cast<const Color*>(p)->x, 4);
        case FieldKind::Quat: {
            const Vec3 d = ToEulerDegrees(*static_cast<const Quat*>(p));
            return Vec(&d.x, 3);
        }
        case FieldKind::Enum: {
            int32_t v;
            // The field is of some enum type, so its four bytes are copied out rather than read
            // through an int32_t pointer.
            std::memcpy(&v, p, sizeof v);
            if (const char* n = ei->NameOf(v)) return n;
            return v;
        }
        case FieldKind::Layer: {
            const int32_t l = static_cast<const LayerIndex*>(p)->value;
            std::string n = Layers::LayerToName(l);
            if (n.empty()) return l;
            return n;
        }
        case FieldKind::Mask: {
            const uint32_t m = static_cast<const LayerMask*>(p)->value;
            J a = J::array();
            // Lowest bit first: a mask of 5 lists layers 0 and 2.
            for (int i = 0; i < 32; ++i)
                if ((m >> i) & 1u) {
                    std::string n = Layers::LayerToName(i);
                    if (n.empty())
                        a.push_back(i);
                    else
                        a.push_back(n);
                }
            return a;
        }
        case FieldKind::Ref: return RefToJson(e, *ri, *static_cast<const RefBase*>(p));
        case FieldKind::Binding: {
            const auto* b = static_cast<const Binding*>(p);
            if (!b->op || !b->target.get()) return nullptr;
            return BindingToJson(*b);
        }
        case FieldKind::Event: return static_cast<const EventBase*>(p)->HandlerCount();
        // FieldToJson has already unrolled a list, so this is met for a list inside a list, which
        // becomes null.
        case FieldKind::List: break;
    }
    return nullptr;
}

void DumpObject(Engine& e, GameObject* go, J& out) {
    J o;
    o["path"] = e.PathOf(go);
    o["active"] = go->activeSelf();
    J comps = J::object();
    for (auto& c : go->components()) {
        // Skipped before the key is made, so a component on its way out takes no "[1]" from a
        // sibling of its type.
        if (c->destroying()) continue;
        std::string name = TypeNameOf(c.get());
        if (name.empty()) continue;  // not a registered type: nothing to write
        // Two components of one type: "Type", "Type[1]", like sibling paths.
        std::string key = name;
        for (int k = 1; comps.contains(key); ++k) key = name + "[" + std::to_string(k) + "]";
        J fields = J::object();
        // Written when false and left out otherwise: no "enabled" key means the component is on.
        if (!c->enabled()) fields["enabled"] = false;
        VisitFields(c.get(), [&](const FieldInfo& f) { fields[f.name] = FieldToJson(e, f); });
        comps[key] = std::move(fields);
    }
    o["components"] = std::move(comps);
    out.push_back(std::move(o));
    for (Transform* t : go->transform()->children()) DumpObject(e, t->gameObject(), out);
}

}  // namespace

J FieldToJson(Engine& e, const FieldInfo& f) {
    if (f.kind != FieldKind::List) return ValueToJson(e, f.kind, f.enumInfo, f.refInfo, f.ptr);
    J a = J::array();
    const size_t n = f.list->size(f.ptr);
    for (size_t i = 0; i < n; ++i)
        a.push_back(ValueToJson(e, f.list->elemKind, f.list->enumInfo, f.list->refInfo, f.list->at(f.ptr, i)));
    return a;
}

J DumpState(Engine& e) {
    J out;
    out["frame"] = e.frameCount();
    // Game time to the microsecond: sums of steps print without float noise.
    out["time"] = std::round(e.timeExact() * 1e6) / 1e6;
    out["scene"] = {{"index", e.activeSceneBuildIndex()}, {"name", e.activeSceneName()}};
    J store = J::object();
    // Without a settings store the key is still written, as an empty object.
    if (SettingsStore* s = e.TryGet<SettingsStore>())
        for (auto& [k, v] : s->All()) store[k] = v;
    out["store"] = std::move(store);
    J objects = J::array();
    for (Transform* t : e.roots()) DumpObject(e, t->gameObject(), objects);
    out["objects"] = std::move(objects);
    return out;
}

}  // namespace eng::io
