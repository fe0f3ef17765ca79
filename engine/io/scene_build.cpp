// Builds an expanded document into an engine: objects with their transforms,
// components added in file order, then every field value assigned once all
// objects exist, so a reference may name an object written after it. The
// same code runs for the check build in a throwaway engine (listing what
// does not fit) and for a prefab instance or a scene built again (both
// checked already).
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/io/scene_internal.h"

namespace eng::io::scenefile {

// The "?" keeps messages readable for a component whose class is not registered.
std::string ComponentTypeName(const Component* c) {
    const TypeInfo* ti = Registry::Get().Of(c);
    return ti ? ti->name : std::string("?");
}

namespace {

// Serves one build: comps_ is filled by Run and not cleared. Its entries point into the document,
// which must therefore outlive both the builder and the list taken from built(). `errs` may be
// null; a value that does not fit is then passed over without a word and its field usually keeps
// what it had.
class Builder {
public:
    Builder(Engine& e, const Prepared& doc, Errors* errs) : e_(e), doc_(doc), errs_(errs) {}
    BuiltComponents& built() { return comps_; }

    std::vector<GameObject*> Run(Transform* parent) {
        std::vector<GameObject*> roots;
        e_.BeginBuild();
        for (auto& n : doc_.roots) roots.push_back(Create(*n, parent));
        std::vector<FieldInfo> fields;
        const FieldCallback collect = [&fields](const FieldInfo& f) { fields.push_back(f); };
        // Create has finished by now, so comps_ no longer grows while it is walked and every node
        // has its object.
        for (auto& [entry, c] : comps_) {
            if (entry->sets.empty()) continue;
            fields.clear();
            // Each FieldInfo points into this very component, so the list is collected afresh for
            // each one; clearing the vector just reuses its memory.
            entry->type->visit(c, collect);
            KnownFields& known = known_[entry->type];
            // Applied in order, so when a field is set twice and both values fit, the later one
            // stands.
            for (const ValueSet& s : entry->sets) {
                const FieldInfo* f = FieldNamed(known, fields, *s.field);
                if (!f) {
                    Err(*s.site, entry->type->name + " has no field " + Quote(*s.field));
                    continue;
                }
                const J& value = *s.value;
                if (f->kind == FieldKind::List) {
                    if (!value.is_array()) {
                        Err(*s.site, "expected a list, got " + Got(value));
                        continue;
                    }
                    // Resized before any element address is taken, since growing may move the
                    // elements. An empty array leaves the list empty, dropping whatever the
                    // component's defaults put there.
                    f->list->resize(f->ptr, value.size());
                    // One site rewritten per element: a long list costs no
                    // allocation per element.
                    Site elem{s.site->file, {}};
                    for (size_t i = 0; i < value.size(); ++i) {
                        // The third element of a list at "/x/items" is reported at "/x/items/2".
                        elem.ptr.assign(s.site->ptr).append("/").append(std::to_string(i));
                        Assign(f->list->elemKind, f->list->enumInfo, f->list->refInfo, f->list->at(f->ptr, i),
                               value[i], elem, s.scope);
                    }
                } else {
                    Assign(f->kind, f->enumInfo, f->refInfo, f->ptr, value, *s.site, s.scope);
                }
            }
        }
        e_.EndBuild();
        return roots;
    }

private:
    // Which entry of a class's field list a key names, learnt once per
    // class and name (a stage writes the same few keys of the same classes
    // tens of thousands of times). The entry is still read from this
    // component's own list; a list that does not hold it there is searched.
    struct KnownField {
        // `name` is compared by address, not by text. A match proves the entry at `index` is the
        // field that was learnt; a mismatch merely costs a new search.
        size_t index;
        const char* name;
    };
    using KnownFields = std::unordered_map<std::string_view, KnownField>;
    // The result points into `fields` and is good until that vector is next cleared. Null means no
    // field has this name; such a miss is not remembered and is searched again next time.
    static const FieldInfo* FieldNamed(KnownFields& known, const std::vector<FieldInfo>& fields,
                                       const std::string& key) {
        if (auto it = known.find(key); it != known.end()) {
            const KnownField& k = it->second;
            if (k.index < fields.size() && fields[k.index].name == k.name) return &fields[k.index];
        }
        for (size_t i = 0; i < fields.size(); ++i)
            if (key == fields[i].name) {
                // The map holds a view of the name, not a copy, so the key is taken from the
                // field's own name, which must stay alive as long as the builder.
                known[fields[i].name] = {i, fields[i].name};
                return &fields[i];
            }
        return nullptr;
    }

    void Err(const Site& s, const std::string& msg) {
        if (errs_) errs_->Add(s.file, s.ptr, msg);
    }
    // Stays 0 without an error list, so comparing two counts tells something just during a
    // checking build.
    size_t errorCount() const { return errs_ ? errs_->count : 0; }

    // Works depth first: an object and its components come before its children, which puts comps_
    // in hierarchy order.
    GameObject* Create(const Node& n, Transform* parent) {
        GameObject* go = e_.CreateObject(n.name, parent);
        go->Reserve(n.comps.size(), n.children.size());
        go->layer = n.layer;
        Transform* t = go->transform();
        t->SetLocalPosition(n.position);
        t->SetLocalRotation(n.rotation);
        t->SetLocalScale(n.scale);
        if (!n.active) go->SetActive(false);
        // The link from document to engine that ObjectAt follows later. It is overwritten when the
        // same document is built again, so references resolve to the newest objects.
        n.built = go;
        for (auto& entry : n.comps) {
            Component* c = entry.type->add(go);
            if (!entry.enabled) c->SetEnabled(false);
            comps_.emplace_back(&entry, c);
        }
        for (auto& ch : n.children) Create(*ch, t);
        return go;
    }

    // The object a path names, or null (with the error listed).
    GameObject* ObjectAt(const std::string& path, const Site& site, const Node* scope) {
        // When the lookup sets `suppressed`, the reference still fails but no message is added for
        // it.
        bool suppressed = false;
        const Node* n = FindScoped(doc_, scope, path, suppressed);
        if (!n) {
            if (!suppressed) Err(site, "no object at " + Quote(path));
            return nullptr;
        }
        // Set for every node under the roots, because Run creates them all before it assigns the
        // first value.
        return n->built;
    }

    // The type must match by exact name, so naming a base class does not find a derived component.
    // With two components of one type on the object, the first is taken. An unregistered type gets
    // its own message, to tell a misspelt name from a missing component.
    Component* ComponentOf(GameObject* go, const std::string& type, const std::string& path, const Site& site) {
        if (!Registry::Get().Find(type)) {
            Err(site, "unknown component type " + Quote(type));
            return nullptr;
        }
        for (auto& c : go->components())
            if (c->TypeName() == type) return c.get();
        Err(site, Quote(path) + " has no " + type);
        return nullptr;
    }

    // Null clears the reference. "A/B" lets the field's declared type pick what it wants from the
    // object, while "A/B:Door" names the component itself. On an error the reference keeps its old
    // target.
    void AssignRef(const RefInfo& ri, void* ptr, const J& v, const Site& site, const Node* scope) {
        auto* ref = static_cast<RefBase*>(ptr);
        if (v.is_null()) {
            ref->Reset();
            return;
        }
        if (!v.is_string()) {
            Err(site, "expected a path or null, got " + Got(v));
            return;
        }
        const std::string text = v.get<std::string>();
        // Split at the last colon, so earlier ones remain part of the path.
        const size_t colon = text.rfind(':');
        const std::string path = colon == std::string::npos ? text : text.substr(0, colon);
        GameObject* go = ObjectAt(path, site, scope);
        if (!go) return;
        Object* thing;
        if (colon != std::string::npos) {
            thing = ComponentOf(go, text.substr(colon + 1), path, site);
            if (!thing) return;
        } else {
            thing = ri.fromObject(go);
            if (!thing) {
                Err(site, Quote(path) + " has no " + ri.TypeName());
                return;
            }
        }
        // Needed above all for a written type: the component exists, but the field may be declared
        // for another class.
        if (!ri.accepts(thing)) {
            Err(site, Quote(text) + " is not of type " + ri.TypeName());
            return;
        }
        ref->Set(thing);
    }

    // "Path:Type.Method", or {"call": "Path:Type.Method", "arg": constant}
    // for an operation that takes one; the constant is read as a field of
    // the operation's argument kind would be.
    void AssignBinding(Binding& b, const J& v, const Site& site, const Node* scope) {
        if (v.is_null()) {
            b = Binding{};
            return;
        }
        // Points at the value itself until a "call" key is found, which is how the test after the
        // loop knows the key is missing.
        const J* call = &v;
        const J* arg = nullptr;
        Site callSite = site;
        if (v.is_object()) {
            bool ok = true;
            for (auto& [k, x] : v.items()) {
                if (k == "call") {
                    call = &x;
                    callSite = {site.file, site.ptr + "/call"};
                } else if (k == "arg") {
                    arg = &x;
                } else {
                    Err({site.file, site.ptr + "/" + Escape(k)}, "unknown key " + Quote(k) + " (a binding has \"call\" and \"arg\")");
                    ok = false;
                }
            }
            if (call == &v) {
                Err(site, "a binding object needs \"call\": \"Path:Type.Method\"");
                return;
            }
            if (!ok) return;
        }
        const std::string text = call->is_string() ? call->get<std::string>() : "";
        const size_t colon = text.rfind(':');
        // The search for the dot starts at the colon, so dots in object names do no harm:
        // "Menu/v1.2:Door.Open" gives path "Menu/v1.2", type "Door" and method "Open".
        const size_t dot = colon == std::string::npos ? std::string::npos : text.find('.', colon);
        if (!call->is_string() || colon == std::string::npos || dot == std::string::npos) {
            Err(callSite, "expected \"Path:Type.Method\", {\"call\": \"Path:Type.Method\", \"arg\": value} or null, got " +
                              Got(*call));
            return;
        }
        const std::string path = text.substr(0, colon);
        const std::string type = text.substr(colon + 1, dot - colon - 1);
        const std::string method = text.substr(dot + 1);
        GameObject* go = ObjectAt(path, callSite, scope);
        if (!go) return;
        Component* c = ComponentOf(go, type, path, callSite);
        if (!c) return;
        // Find cannot return null here, since ComponentOf has already turned away unregistered
        // types.
        const BindableOp* op = Registry::Get().Find(type)->FindOp(method);
        if (!op) {
            Err(callSite, type + " has no bindable operation " + Quote(method));
            return;
        }
        BindingArg value;
        if (op->TakesConstant()) {
            if (!arg) {
                Err(site, type + "." + op->Signature() + " takes one argument: write {\"call\": " + Quote(text) +
                              ", \"arg\": value}");
                return;
            }
            const Site argSite{site.file, site.ptr + "/arg"};
            // Assign returns nothing, so a bad constant shows up as a higher error count.
            const size_t before = errorCount();
            switch (op->arg) {
                case BindArgKind::Bool: Assign(FieldKind::Bool, nullptr, nullptr, &value.b, *arg, argSite, scope); break;
                case BindArgKind::Int: Assign(FieldKind::Int, nullptr, nullptr, &value.i, *arg, argSite, scope); break;
                case BindArgKind::Float: Assign(FieldKind::Float, nullptr, nullptr, &value.f, *arg, argSite, scope); break;
                case BindArgKind::String: Assign(FieldKind::String, nullptr, nullptr, &value.s, *arg, argSite, scope); break;
                // Enum constants share the integer slot, which is also where BindingToJson reads
                // them.
                case BindArgKind::Enum: Assign(FieldKind::Enum, op->argEnum, nullptr, &value.i, *arg, argSite, scope); break;
                case BindArgKind::None:
                case BindArgKind::Pointer: break;
            }
            if (errorCount() != before) return;
        } else if (arg) {
            Err({site.file, site.ptr + "/arg"}, type + "." + op->Signature() + " takes no argument");
            return;
        }
        b.target = c;
        b.op = op;
        b.text = text;
        b.arg = std::move(value);
    }

    // `ptr` must point at storage of the type `kind` stands for, with `ei` set for Enum and `ri`
    // for Ref. Scalar cases write after the value has passed its checks. The readers may put a
    // more exact reason in `why`, which then replaces the general message.
    void Assign(FieldKind kind, const EnumInfo* ei, const RefInfo* ri, void* ptr, const J& v, const Site& site,
                const Node* scope) {
        std::string why;
        switch (kind) {
            case FieldKind::Bool:
                if (v.is_boolean())
                    *static_cast<bool*>(ptr) = v.get<bool>();
                else
                    Err(site, "expected a boolean, got " + Got(v));
                return;
            case FieldKind::Int: {
                if (!v.is_number()) {
                    Err(site, "expected an integer, got " + Got(v));
                    return;
                }
                // Going through double lets 3.0 count as 3 while 3.5 is refused. Large 64-bit
                // numbers may round, but that starts above 2^53, far outside the 32-bit range
                // tested below.
                double d;
                if (v.is_number_unsigned())
                    d = static_cast<double>(v.get<uint64_t>());
                else if (v.is_number_integer())
                    d = static_cast<double>(v.get<int64_t>());
                else
                    d = v.get<double>();
                if (!std::isfinite(d) || d != std::floor(d)) {
                    Err(site, "expected an integer, got " + Got(v));
                    return;
                }
                // Must come before the cast, because converting an out-of-range double to int32_t
                // is undefined behaviour.
                if (d < -2147483648.0 || d > 2147483647.0) {
                    Err(site, "expected a 32-bit integer, got " + Got(v));
                    return;
                }
                *static_cast<int32_t*>(ptr) = static_cast<int32_t>(d);
                return;
            }
            case FieldKind::Float: {
                if (!v.is_number()) {
                    Err(site, "expected a number, got " + Got(v));
                    return;
                }
                const double d = v.get<double>();
                // The limit is the largest float, about 3.4e38, so 1e39 is refused instead of
                // becoming infinity. Tiny values such as 1e-60 pass and become 0.
                if (!std::isfinite(d) || std::abs(d) > std::numeric_limits<float>::max()) {
                    Err(site, "number out of range, got " + Got(v));
                    return;
                }
                *static_cast<float*>(ptr) = static_cast<float>(d);
                return;
            }
            case FieldKind::String:
                if (v.is_string())
                    *static_cast<std::string*>(ptr) = v.get<std::string>();
                else
                    Err(site, "expected a string, got " + Got(v));
                return;
            case FieldKind::Vec2:
                // Writes through the address of x, which relies on the components lying next to
                // each other in memory.
                if (!ReadVec(v, 2, &static_cast<Vec2*>(ptr)->x, why))
                    Err(site, why.empty() ? "expected [x, y], got " + Got(v) : why);
                return;
            case FieldKind::Vec3:
                if (!ReadVec(v, 3, &static_cast<Vec3*>(ptr)->x, why))
                    Err(site, why.empty() ? "expected [x, y, z], got " + Got(v) : why);
                return;
            case FieldKind::Color: {
                // Alpha starts at 1, so [1, 0, 0] is read as opaque red. The local array keeps a
                // failed read from touching the field.
                float c[4] = {0, 0, 0, 1};
                const bool ok = v.is_array() && v.size() == 3 ? ReadVec(v, 3, c, why) : ReadVec(v, 4, c, why);
                if (ok)
                    *static_cast<Color*>(ptr) = Color(c[0], c[1], c[2], c[3]);
                else
                    Err(site, why.empty() ? "expected [r, g, b, a], got " + Got(v) : why);
                return;
            }
            case FieldKind::Quat: {
                // Scenes give rotations as three angles, the same form the state dump writes; the
                // quaternion is made here.
                float e[3];
                if (ReadVec(v, 3, e, why))
                    *static_cast<Quat*>(ptr) = EulerDegrees(Vec3(e[0], e[1], e[2]));
                else
                    Err(site, why.empty() ? "expected Euler degrees [x, y, z], got " + Got(v) : why);
                return;
            }
            case FieldKind::Enum: {
                int32_t x = 0;
                // Names alone are accepted, so a number is an error even if it matches a value of
                // the enum.
                if (!v.is_string()) {
                    Err(site, "expected a " + ei->ShortName() + " name, got " + Got(v));
                } else if (!ei->ValueOf(v.get<std::string>(), x)) {
                    std::string names;
                    for (const std::string& n : ei->Names()) names += (names.empty() ? "" : ", ") + n;
                    Err(site, "unknown " + ei->ShortName() + " " + Got(v) + " (one of " + names + ")");
                } else {
                    std::memcpy(ptr, &x, sizeof x);
                }
                return;
            }
            case FieldKind::Layer: {
                int l = 0;
                if (ReadLayer(v, l, why))
                    static_cast<LayerIndex*>(ptr)->value = l;
                else
                    Err(site, why);
                return;
            }
            case FieldKind::Mask: {
                if (!v.is_array()) {
                    Err(site, "expected a list of layer names, got " + Got(v));
                    return;
                }
                LayerMask m;
                bool ok = true;
                for (size_t i = 0; i < v.size(); ++i) {
                    int l = 0;
                    if (ReadLayer(v[i], l, why)) {
                        // Layer 0 adds 1 and layer 3 adds 8. The unsigned 1 matters for layer 31,
                        // whose bit does not fit a signed int. Bad names are all listed before the
                        // field is left unchanged.
                        m.value |= 1u << l;
                    } else {
                        Err({site.file, site.ptr + "/" + std::to_string(i)}, why);
                        ok = false;
                    }
                }
                if (ok) *static_cast<LayerMask*>(ptr) = m;
                return;
            }
            case FieldKind::Ref: AssignRef(*ri, ptr, v, site, scope); return;
            case FieldKind::Binding: AssignBinding(*static_cast<Binding*>(ptr), v, site, scope); return;
            // Run unrolls the outer list itself, so a List kind arriving here is an element of
            // another list.
            case FieldKind::List: Err(site, "lists of lists are not supported"); return;
            case FieldKind::Event: Err(site, "events are not settable"); return;
        }
    }

    Engine& e_;
    const Prepared& doc_;
    Errors* errs_;
    BuiltComponents comps_;
    // Keyed by class and kept for one build, so what is learnt from the first component of a class
    // serves the later ones.
    std::unordered_map<const TypeInfo*, KnownFields> known_;
};

}  // namespace

// Returns the roots in document order. `built`, when given, receives each component paired with
// its file entry, so a caller can trace a component back to where it was written.
std::vector<GameObject*> Build(Engine& e, const Prepared& doc, Transform* parent, Errors* errs,
                               BuiltComponents* built) {
    Builder b(e, doc, errs);
    std::vector<GameObject*> roots = b.Run(parent);
    if (built) *built = std::move(b.built());
    return roots;
}

}  // namespace eng::io::scenefile
