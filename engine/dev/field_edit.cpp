/*
 * Writes loosely typed values into component fields found by name, and turns references and masks
 * into text that can be read back. EditField checks the component, finds the field record, picks
 * the field or one list element as the slot, and lets WriteValue check and convert the value.
 * ResizeList takes the same first steps but changes the length of a list. After a successful
 * change both run the component's OnValidate through FieldsEdited; a refused one leaves the field
 * alone and explains itself in the error string.
 */
#include "engine/dev/field_edit.h"

#include <cmath>
#include <cstring>

namespace eng::dev {

namespace {

// The article is part of the text because callers build sentences from it, such as "expected a
// float" or "a list is not edited here".
const char* KindName(FieldKind k) {
    switch (k) {
        case FieldKind::Bool: return "a bool";
        case FieldKind::Int: return "an int";
        case FieldKind::Float: return "a float";
        case FieldKind::String: return "a string";
        case FieldKind::Vec2: return "a 2-vector";
        case FieldKind::Vec3: return "a 3-vector";
        case FieldKind::Color: return "a colour";
        case FieldKind::Quat: return "a rotation";
        case FieldKind::Enum: return "an enum";
        case FieldKind::Layer: return "a layer";
        case FieldKind::Mask: return "a layer mask";
        case FieldKind::Ref: return "a reference";
        case FieldKind::Binding: return "a binding";
        case FieldKind::List: return "a list";
        case FieldKind::Event: return "an event";
    }
    return "a value";
}

bool Fail(std::string& error, const char* why) {
    error = why;
    return false;
}

// Reads n floats in a row starting at v. Callers pass the address of a vector's x, so this relies
// on the components lying next to each other.
bool Finite(const float* v, int n) {
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}

std::string Trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
    return s.substr(a, b - a);
}

// Turns text into a reference: blank or "none" clears it, a plain path lets the field's own type
// choose the target on that object, and "path:Type" names a component type. `out` changes only on
// success.
bool ResolveRef(Engine& e, const RefInfo& ri, const std::string& text, RefBase& out, std::string& error) {
    const std::string path = Trim(text);
    if (path.empty() || path == "none") {
        out.Reset();
        return true;
    }
    GameObject* go = e.Find(path);
    std::string typeName;
    // The whole text is tried as a path first, so an object with a colon in its name is still
    // found. Only then is it split, at the last colon: "a:b:T" looks for object "a:b" and type
    // "T".
    if (!go && ri.target == RefTarget::Component) {
        if (auto colon = path.rfind(':'); colon != std::string::npos) {
            go = e.Find(path.substr(0, colon));
            typeName = path.substr(colon + 1);
        }
    }
    if (!go) {
        error = "no object at \"" + path + "\"";
        return false;
    }
    Object* target = nullptr;
    if (typeName.empty()) {
        target = ri.fromObject(go);
    } else {
        const TypeInfo* ti = Registry::Get().Find(typeName);
        if (!ti) {
            error = "no component type \"" + typeName + "\"";
            return false;
        }
        // The dynamic type must match exactly; a class derived from the named one does not count.
        // With several of the same type the first one not being destroyed wins.
        for (auto& c : go->components()) {
            const Component& comp = *c;
            if (!comp.destroying() && std::type_index(typeid(comp)) == ti->type) {
                target = c.get();
                break;
            }
        }
    }
    if (!target) {
        error = "no " + (typeName.empty() ? ri.TypeName() : typeName) + " on \"" + e.PathOf(go) + "\"";
        return false;
    }
    // A component found by its type name can still be of a kind the field does not hold, so it has
    // to pass the field's own test as well.
    if (!ri.accepts(target)) {
        error = typeName + " is not a " + ri.TypeName();
        return false;
    }
    out.Set(target);
    return true;
}

// Reads layers separated by '|' into a bit set. Empty pieces are skipped, so empty text gives 0,
// which is also what MaskText writes for an empty mask. On failure `bits` may hold the layers read
// so far, so the caller must discard it.
bool ParseMask(const std::string& text, uint32_t& bits, std::string& error) {
    bits = 0;
    size_t start = 0;
    while (start <= text.size()) {
        size_t bar = text.find('|', start);
        if (bar == std::string::npos) bar = text.size();
        const std::string name = Trim(text.substr(start, bar - start));
        if (!name.empty()) {
            // A name wins over a number. The two-digit limit keeps stoi in range: "9" sets bit 9
            // (0x200), while "32" is refused.
            int l = Layers::NameToLayer(name);
            // Unnamed layers are written by number.
            if (l < 0 && name.find_first_not_of("0123456789") == std::string::npos && name.size() <= 2)
                l = std::stoi(name) < 32 ? std::stoi(name) : -1;
            if (l < 0) {
                error = "no layer \"" + name + "\"";
                return false;
            }
            bits |= 1u << l;
        }
        start = bar + 1;
    }
    return true;
}

// Succeeds only if the value holds exactly T; nothing is converted, so an int is refused for a
// float field. On failure `out` is untouched and callers must not read it.
template <class T>
bool Take(const FieldValue& v, T& out) {
    if (const T* p = std::get_if<T>(&v)) {
        out = *p;
        return true;
    }
    return false;
}

}  // namespace

// Checks the value against `kind` and stores it in `slot`, which must point to storage of that
// kind. `ei` must be set for Enum and `ri` for Ref, as both are used without a check. Each case
// works on a local and writes the slot last, so a refused value leaves the old one in place.
bool WriteValue(Engine& e, FieldKind kind, const EnumInfo* ei, const RefInfo* ri, void* slot, const FieldValue& v,
                std::string& error) {
    auto wrong = [&] {
        error = std::string("expected ") + KindName(kind);
        return false;
    };
    switch (kind) {
        case FieldKind::Bool: {
            bool b;
            if (!Take(v, b)) return wrong();
            *static_cast<bool*>(slot) = b;
            return true;
        }
        case FieldKind::Int: {
            int32_t i;
            if (!Take(v, i)) return wrong();
            *static_cast<int32_t*>(slot) = i;
            return true;
        }
        case FieldKind::Float: {
            float f;
            if (!Take(v, f)) return wrong();
            if (!std::isfinite(f)) {
                error = "a float must be finite";
                return false;
            }
            *static_cast<float*>(slot) = f;
            return true;
        }
        case FieldKind::String: {
            std::string s;
            if (!Take(v, s)) return wrong();
            *static_cast<std::string*>(slot) = std::move(s);
            return true;
        }
        case FieldKind::Vec2: {
            Vec2 x;
            if (!Take(v, x)) return wrong();
            if (!Finite(&x.x, 2)) return Fail(error, "a vector must be finite");
            *static_cast<Vec2*>(slot) = x;
            return true;
        }
        case FieldKind::Vec3: {
            Vec3 x;
            if (!Take(v, x)) return wrong();
            if (!Finite(&x.x, 3)) return Fail(error, "a vector must be finite");
            *static_cast<Vec3*>(slot) = x;
            return true;
        }
        case FieldKind::Color: {
            Color x;
            if (!Take(v, x)) return wrong();
            if (!Finite(&x.x, 4)) return Fail(error, "a colour must be finite");
            *static_cast<Color*>(slot) = x;
            return true;
        }
        case FieldKind::Quat: {
            Quat q;
            Vec3 deg;
            // Three numbers are taken as Euler angles in degrees, four as a quaternion.
            if (Take(v, deg)) {
                if (!Finite(&deg.x, 3)) return Fail(error, "angles must be finite");
                q = EulerDegrees(deg);
            } else if (Take(v, q)) {
                // The quaternion is scaled to unit length, so one of length 2 is halved. Near-zero
                // length is refused because dividing by it would give no usable direction.
                const float len = glm::length(q);
                if (!std::isfinite(len) || len < 1e-6f) return Fail(error, "not a rotation");
                q = q / len;
            } else {
                return wrong();
            }
            *static_cast<Quat*>(slot) = q;
            return true;
        }
        case FieldKind::Enum: {
            int32_t x;
            std::string name;
            if (Take(v, name)) {
                if (!ei->ValueOf(Trim(name), x)) {
                    error = "no " + ei->ShortName() + " \"" + name + "\"";
                    return false;
                }
            } else if (Take(v, x)) {
                if (!ei->NameOf(x)) {
                    error = std::to_string(x) + " is not a " + ei->ShortName();
                    return false;
                }
            } else {
                return wrong();
            }
            // The enum's real type is not known here, so its 32-bit value is copied as bytes. The
            // slot must be four bytes wide.
            std::memcpy(slot, &x, sizeof x);
            return true;
        }
        case FieldKind::Layer: {
            int32_t l;
            std::string name;
            // Text is looked up as a layer name only; unlike in a mask, digits are not read as an
            // index. An index has to come as an int.
            if (Take(v, name)) {
                l = Layers::NameToLayer(Trim(name));
                if (l < 0) {
                    error = "no layer \"" + name + "\"";
                    return false;
                }
            } else if (Take(v, l)) {
                if (l < 0 || l > 31) {
                    error = "a layer is 0..31";
                    return false;
                }
            } else {
                return wrong();
            }
            static_cast<LayerIndex*>(slot)->value = l;
            return true;
        }
        case FieldKind::Mask: {
            uint32_t bits = 0;
            int32_t raw;
            std::string text;
            // An int is taken as the raw bits, so -1 selects all 32 layers.
            if (Take(v, raw)) {
                bits = static_cast<uint32_t>(raw);
            } else if (Take(v, text)) {
                if (!ParseMask(text, bits, error)) return false;
            } else {
                return wrong();
            }
            static_cast<LayerMask*>(slot)->value = bits;
            return true;
        }
        case FieldKind::Ref: {
            std::string path;
            if (!Take(v, path)) return wrong();
            RefBase r;
            if (!ResolveRef(e, *ri, path, r, error)) return false;
            *static_cast<RefBase*>(slot) = r;
            return true;
        }
        case FieldKind::Binding:
        case FieldKind::Event:
        case FieldKind::List:
            error = std::string(KindName(kind)) + " is not edited here";
            return false;
    }
    return wrong();
}

namespace {

// The field record of `name`, or false. The record's pointers stay valid
// while the component lives (list elements until the list is resized).
bool FindField(Component* c, const std::string& name, FieldInfo& out) {
    // The visit runs over every field, so the flag makes the first match the one that is kept.
    bool found = false;
    VisitFields(c, [&](const FieldInfo& f) {
        if (!found && name == f.name) {
            out = f;
            found = true;
        }
    });
    return found;
}

// Has to pass before anything else touches the component, since the error messages after it call
// c->TypeName().
bool Usable(Component* c, std::string& error) {
    if (!c || c->destroying()) {
        error = "the component is gone";
        return false;
    }
    if (!Registry::Get().Of(c)) {
        error = "the component has no field list";
        return false;
    }
    return true;
}

}  // namespace

// A list needs an index from 0 to its size minus one; any other field needs a negative index,
// meaning the field itself. `error` may be null, in which case the message goes to a local string.
bool EditField(Engine& e, Component* c, const std::string& name, int index, const FieldValue& v, std::string* error) {
    std::string local;
    std::string& err = error ? *error : local;
    if (!Usable(c, err)) return false;
    FieldInfo f{};
    if (!FindField(c, name, f)) {
        err = "no field \"" + name + "\" on " + c->TypeName();
        return false;
    }
    bool ok;
    if (f.kind == FieldKind::List) {
        const size_t n = f.list->size(f.ptr);
        if (index < 0) {
            err = name + " is a list";
            return false;
        }
        // The negative case is already gone, so the cast cannot wrap. For a list of 3, index 2 is
        // the last accepted.
        if ( static_cast<size_t>(index) >= n) {
            err = name + "[" + std::to_string(index) + "] is outside the list (" + std::to_string(n) + ")";
            return false;
        }
        ok = WriteValue(e, f.list->elemKind, f.list->enumInfo, f.list->refInfo,
                        f.list->at(f.ptr, static_cast<size_t>(index)), v, err);
    } else {
        if (index >= 0) {
            err = name + " is not a list";
            return false;
        }
        ok = WriteValue(e, f.kind, f.enumInfo, f.refInfo, f.ptr, v, err);
    }
    if (ok) FieldsEdited(c);
    return ok;
}

// A missing field and a field that is not a list give the same error. Element pointers taken
// before the call must not be used after it.
bool ResizeList(Component* c, const std::string& name, size_t size, std::string* error) {
    std::string local;
    std::string& err = error ? *error : local;
    if (!Usable(c, err)) return false;
    FieldInfo f{};
    if (!FindField(c, name, f) || f.kind != FieldKind::List) {
        err = "no list \"" + name + "\" on " + c->TypeName();
        return false;
    }
    // A typo in the size box must not allocate the machine away.
    constexpr size_t kMaxList = 1 << 16;
    // The limit itself is allowed: 65536 entries pass, 65537 do not.
    if (size > kMaxList) {
        err = "a list holds at most " + std::to_string(kMaxList) + " entries here";
        return false;
    }
    f.list->resize(f.ptr, size);
    FieldsEdited(c);
    return true;
}

void FieldsEdited(Component* c) {
    if (c && !c->destroying()) c->OnValidate();
}

// The reverse of ResolveRef: an empty reference, or one without an owner, becomes "none", and a
// component becomes "path:Type" with its registered type name, or the field's type name if it has
// none.
std::string RefPath(Engine& e, const RefInfo& ri, const RefBase& ref) {
    Object* o = ref.GetObject();
    if (!o) return "none";
    GameObject* owner = ri.ownerOf(o);
    if (!owner) return "none";
    std::string path = e.PathOf(owner);
    if (ri.target == RefTarget::Component) {
        const TypeInfo* ti = Registry::Get().Of(static_cast<Component*>(o));
        path += ":" + (ti ? ti->name : ri.TypeName());
    }
    return path;
}

// Writes the set layers from lowest to highest in the form ParseMask reads. With layer 0 named "A"
// and layer 9 unnamed, bits 0x201 become "A|9".
std::string MaskText(LayerMask m) {
    std::string out;
    for (int i = 0; i < 32; ++i)
        if (m.Contains(i)) {
            if (!out.empty()) out += '|';
            std::string n = Layers::LayerToName(i);
            out += n.empty() ? std::to_string(i) : n;
        }
    return out;
}

}  // namespace eng::dev
