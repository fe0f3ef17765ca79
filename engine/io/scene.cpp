#include "engine/io/scene.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <unordered_map>

#include "engine/core/reflect.h"
#include "engine/io/json_depth.h"
#include "engine/io/read_file.h"

namespace eng::io {

using J = nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {

// A document that fans out through nested prefabs is refused long before it
// could exhaust memory or the stack.
constexpr int kMaxDepth = 64;
constexpr size_t kMaxObjects = 200000;

std::string Escape(const std::string& key) {
    std::string out;
    for (char c : key) {
        if (c == '~')
            out += "~0";
        else if (c == '/')
            out += "~1";
        else
            out += c;
    }
    return out;
}

std::string Got(const J& j) {
    std::string s = j.dump();
    if (s.size() > 48) s = s.substr(0, 45) + "...";
    return s;
}

std::string Quote(const std::string& s) { return J(s).dump(); }

// "iotest::Size" -> "Size": designers know enums by their own name.
std::string EnumName(const EnumInfo& ei) {
    const size_t p = ei.typeName.rfind("::");
    return p == std::string::npos ? ei.typeName : ei.typeName.substr(p + 2);
}

std::string BaseName(const std::string& file) {
    const size_t s = file.find_last_of("/\\");
    return s == std::string::npos ? file : file.substr(s + 1);
}

// Collects errors once each, in the order found: a prefab used five times
// has its own faults listed once.
struct Errors {
    std::vector<std::string>& out;
    std::set<std::string> seen;
    size_t count = 0;
    explicit Errors(std::vector<std::string>& o) : out(o) {}
    void Add(const std::string& file, const std::string& ptr, const std::string& msg) {
        std::string line = file + ": " + (ptr.empty() ? "/" : ptr) + ": " + msg;
        if (seen.insert(line).second) {
            out.push_back(std::move(line));
            ++count;
        }
    }
};

struct Site {
    std::string file;  // display name ("stage2.json")
    std::string ptr;   // JSON pointer into it
};

// Reads and parses; also refuses duplicate keys, which the parser would
// otherwise resolve silently in favour of the last one.
bool ReadJson(const std::string& path, const std::string& display, J& out, Errors& errs) {
    std::string text;
    if (!ReadFile(path, text)) {
        errs.Add(display, "", "cannot read file");
        return false;
    }
    if (JsonDepth(text) > kMaxJsonDepth) {
        errs.Add(display, "", "invalid JSON: nested more than " + std::to_string(kMaxJsonDepth) + " levels deep");
        return false;
    }

    // Parsed through the plain document builder with the key bookkeeping
    // beside it: the library's callback parser scans the enclosing list
    // after every object, which made a large scene's parse quadratic.
    struct Reader : nlohmann::detail::json_sax_dom_parser<J> {
        struct Frame {
            bool array;
            size_t index = 0;
            std::string key;
            std::set<std::string> keys;
        };
        using Base = nlohmann::detail::json_sax_dom_parser<J>;
        std::vector<Frame> frames;
        std::vector<std::string> dups;

        explicit Reader(J& into) : Base(into, true) {}
        std::string PointerOfTop() const {
            std::string p;
            for (size_t i = 0; i + 1 < frames.size(); ++i)
                p += "/" + (frames[i].array ? std::to_string(frames[i].index) : Escape(frames[i].key));
            return p;
        }
        void Advance() {
            if (!frames.empty() && frames.back().array) ++frames.back().index;
        }
        bool null() { return Base::null() && (Advance(), true); }
        bool boolean(bool v) { return Base::boolean(v) && (Advance(), true); }
        bool number_integer(J::number_integer_t v) { return Base::number_integer(v) && (Advance(), true); }
        bool number_unsigned(J::number_unsigned_t v) { return Base::number_unsigned(v) && (Advance(), true); }
        bool number_float(J::number_float_t v, const J::string_t& s) {
            return Base::number_float(v, s) && (Advance(), true);
        }
        bool string(J::string_t& v) { return Base::string(v) && (Advance(), true); }
        bool binary(J::binary_t& v) { return Base::binary(v) && (Advance(), true); }
        bool start_object(std::size_t n) {
            frames.push_back(Frame{false, 0, {}, {}});
            return Base::start_object(n);
        }
        bool start_array(std::size_t n) {
            frames.push_back(Frame{true, 0, {}, {}});
            return Base::start_array(n);
        }
        bool end_object() { return Close() && Base::end_object(); }
        bool end_array() { return Close() && Base::end_array(); }
        bool Close() {
            if (!frames.empty()) frames.pop_back();
            Advance();
            return true;
        }
        bool key(J::string_t& k) {
            Frame& f = frames.back();
            f.key = k;
            if (!f.keys.insert(f.key).second) dups.push_back(PointerOfTop() + "/" + Escape(f.key));
            return Base::key(k);
        }
    };
    Reader reader(out);
    try {
        J::sax_parse(text, &reader);
    } catch (const J::exception& e) {
        std::string what = e.what();
        if (auto p = what.find("] "); what.rfind("[json.exception", 0) == 0 && p != std::string::npos)
            what = what.substr(p + 2);
        errs.Add(display, "", "invalid JSON: " + what);
        return false;
    }
    for (auto& d : reader.dups) errs.Add(display, d, "duplicate key");
    return reader.dups.empty();
}

bool ValidPrefabName(const std::string& n) {
    if (n.empty() || n[0] == '.' || n.size() > 128) return false;
    for (char c : n)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' || c == ' '))
            return false;
    return true;
}

}  // namespace

// ---------------------------------------------------------------- the expanded document

struct Node;

struct ValueSet {
    std::string field;
    J value;
    Site site;
    const Node* scope;  // paths start here; null = the file's top level
};

struct PreparedComponent {
    const TypeInfo* type = nullptr;
    bool enabled = true;
    Site site;
    std::vector<ValueSet> sets;
};

struct Node {
    std::string name;
    bool active = true;
    int32_t layer = 0;
    Vec3 position{0, 0, 0};
    Quat rotation{1, 0, 0, 0};
    Vec3 scale{1, 1, 1};
    std::vector<PreparedComponent> comps;
    std::vector<std::unique_ptr<Node>> children;
    // A prefab that could not be read: paths into it are not reported again.
    bool broken = false;
};

struct Prepared {
    std::vector<std::unique_ptr<Node>> roots;
};

namespace {

// "Name" or "Name[2]".
void SplitSegment(std::string seg, std::string& name, int& index) {
    index = 0;
    if (!seg.empty() && seg.back() == ']') {
        const size_t lb = seg.rfind('[');
        if (lb != std::string::npos && lb + 2 <= seg.size() - 1) {
            const std::string digits = seg.substr(lb + 1, seg.size() - lb - 2);
            if (!digits.empty() && digits.size() < 7 &&
                std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
                index = std::stoi(digits);
                seg = seg.substr(0, lb);
            }
        }
    }
    name = seg;
}

// Finds a node by path below a level; sets `suppressed` when the walk ran
// into a prefab that already failed (its error is listed elsewhere).
const Node* FindIn(const std::vector<std::unique_ptr<Node>>& top, const std::string& path, bool& suppressed) {
    suppressed = false;
    if (path.empty()) return nullptr;
    const std::vector<std::unique_ptr<Node>>* level = &top;
    const Node* found = nullptr;
    size_t start = 0;
    while (true) {
        const size_t slash = path.find('/', start);
        std::string name;
        int want = 0;
        SplitSegment(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start), name, want);
        found = nullptr;
        int seen = 0;
        for (auto& n : *level)
            if (n->name == name && seen++ == want) {
                found = n.get();
                break;
            }
        if (!found) return nullptr;
        if (slash == std::string::npos) return found;
        if (found->broken) {
            suppressed = true;
            return nullptr;
        }
        level = &found->children;
        start = slash + 1;
    }
}

const Node* FindScoped(const Prepared& doc, const Node* scope, const std::string& path, bool& suppressed) {
    suppressed = false;
    if (scope) {
        if (path == ".") return scope;
        if (scope->broken) {
            suppressed = true;
            return nullptr;
        }
        return FindIn(scope->children, path, suppressed);
    }
    return FindIn(doc.roots, path, suppressed);
}

bool ReadVec(const J& v, int n, float* out, std::string& why) {
    if (!v.is_array() || static_cast<int>(v.size()) != n) return false;
    for (int i = 0; i < n; ++i) {
        const J& x = v[static_cast<size_t>(i)];
        if (!x.is_number()) return false;
        const double d = x.get<double>();
        if (!std::isfinite(d) || std::abs(d) > std::numeric_limits<float>::max()) {
            why = "number out of range, got " + Got(x);
            return false;
        }
        out[i] = static_cast<float>(d);
    }
    return true;
}

// ---------------------------------------------------------------- expansion

class Expander {
public:
    Expander(std::string assetsDir, Prepared& doc, Errors& errs)
        : dir_(std::move(assetsDir)), doc_(doc), errs_(errs) {}

    void Scene(const J& j, const std::string& file) {
        if (!j.is_object()) {
            Err(file, "", "expected an object with \"objects\", got " + Got(j));
            return;
        }
        for (auto& [k, v] : j.items()) {
            const std::string kp = "/" + Escape(k);
            if (k == "$schema") {
                if (!v.is_string()) Err(file, kp, "expected a string, got " + Got(v));
            } else if (k == "objects") {
                if (!v.is_array()) {
                    Err(file, kp, "expected a list of objects, got " + Got(v));
                    continue;
                }
                for (size_t i = 0; i < v.size(); ++i)
                    if (auto n = Object(v[i], file, kp + "/" + std::to_string(i), nullptr, false, false, 0))
                        doc_.roots.push_back(std::move(n));
            } else {
                Err(file, kp, "unknown key " + Quote(k));
            }
        }
        if (!j.contains("objects")) Err(file, "", "missing \"objects\"");
    }

    // The prefab `name` as a root of the document (InstantiatePrefab, checks).
    void PrefabRoot(const std::string& name) {
        if (!ValidPrefabName(name)) {
            Err(name, "", "bad prefab name " + Quote(name));
            return;
        }
        const J* doc = PrefabDoc(name, name + ".json", "", true);
        if (!doc) return;
        stack_.push_back(name);
        if (auto n = Object(*doc, name + ".json", "", nullptr, true, true, 0)) doc_.roots.push_back(std::move(n));
        stack_.pop_back();
    }

private:
    void Err(const std::string& file, const std::string& ptr, const std::string& msg) { errs_.Add(file, ptr, msg); }

    const J* PrefabDoc(const std::string& name, const std::string& file, const std::string& ptr, bool top) {
        auto it = prefabs_.find(name);
        if (it == prefabs_.end()) {
            auto doc = std::make_unique<J>();
            const std::string path = dir_ + "/prefabs/" + name + ".json";
            bool ok;
            if (!top && !fs::exists(path)) {
                Err(file, ptr, "no prefab " + Quote(name) + " (prefabs/" + name + ".json)");
                ok = false;
            } else {
                ok = ReadJson(path, name + ".json", *doc, errs_);
            }
            it = prefabs_.emplace(name, ok ? std::move(doc) : nullptr).first;
        } else if (!it->second && !top && !fs::exists(dir_ + "/prefabs/" + name + ".json")) {
            Err(file, ptr, "no prefab " + Quote(name) + " (prefabs/" + name + ".json)");
        }
        return it->second.get();
    }

    std::unique_ptr<Node> Prefab(const std::string& name, const std::string& file, const std::string& ptr,
                                 int depth) {
        if (!ValidPrefabName(name)) {
            Err(file, ptr, "bad prefab name " + Quote(name));
            return nullptr;
        }
        if (std::find(stack_.begin(), stack_.end(), name) != stack_.end()) {
            std::string chain;
            auto from = std::find(stack_.begin(), stack_.end(), name);
            for (auto i = from; i != stack_.end(); ++i) chain += *i + " -> ";
            Err(file, ptr, "prefab cycle: " + chain + name);
            return nullptr;
        }
        const J* doc = PrefabDoc(name, file, ptr, false);
        if (!doc) return nullptr;
        stack_.push_back(name);
        auto n = Object(*doc, name + ".json", "", nullptr, true, true, depth + 1);
        stack_.pop_back();
        return n;
    }

    // Properties an object and a "set" entry share. False when `k` is none.
    bool Property(Node& n, const std::string& k, const J& v, const std::string& file, const std::string& kp) {
        std::string why;
        float f[3];
        if (k == "name") {
            if (v.is_string())
                n.name = v.get<std::string>();
            else
                Err(file, kp, "expected a string, got " + Got(v));
        } else if (k == "active") {
            if (v.is_boolean())
                n.active = v.get<bool>();
            else
                Err(file, kp, "expected a boolean, got " + Got(v));
        } else if (k == "layer") {
            int l = v.is_string() ? Layers::NameToLayer(v.get<std::string>()) : -1;
            if (!v.is_string())
                Err(file, kp, "expected a layer name, got " + Got(v));
            else if (l < 0)
                Err(file, kp, "unknown layer " + Got(v));
            else
                n.layer = l;
        } else if (k == "position" || k == "rotation" || k == "scale") {
            if (!ReadVec(v, 3, f, why)) {
                Err(file, kp, why.empty() ? "expected [x, y, z], got " + Got(v) : why);
            } else if (k == "position") {
                n.position = Vec3(f[0], f[1], f[2]);
            } else if (k == "rotation") {
                n.rotation = EulerDegrees(Vec3(f[0], f[1], f[2]));
            } else {
                n.scale = Vec3(f[0], f[1], f[2]);
            }
        } else {
            return false;
        }
        return true;
    }

    // Field values of one component entry ("type" and "enabled" excluded).
    void Values(PreparedComponent& entry, const J& c, const std::string& file, const std::string& ptr,
                const Node* scope) {
        for (auto& [k, v] : c.items()) {
            if (k == "type") continue;
            const std::string kp = ptr + "/" + Escape(k);
            if (k == "enabled") {
                if (v.is_boolean())
                    entry.enabled = v.get<bool>();
                else
                    Err(file, kp, "expected a boolean, got " + Got(v));
                continue;
            }
            entry.sets.push_back({k, v, {file, kp}, scope});
        }
    }

    // A "components" entry. On a prefab instance it sets fields of the
    // root's first component of that type, or adds one.
    void ComponentEntry(Node& n, const J& c, const std::string& file, const std::string& ptr, const Node* scope,
                        bool merge) {
        if (!c.is_object()) {
            Err(file, ptr, "expected a component {\"type\": ...}, got " + Got(c));
            return;
        }
        auto t = c.find("type");
        if (t == c.end()) {
            Err(file, ptr, "missing \"type\"");
            return;
        }
        if (!t->is_string()) {
            Err(file, ptr + "/type", "expected a component type name, got " + Got(*t));
            return;
        }
        const TypeInfo* ti = Registry::Get().Find(t->get<std::string>());
        if (!ti) {
            Err(file, ptr + "/type", "unknown component type " + Got(*t));
            return;
        }
        PreparedComponent* entry = nullptr;
        if (merge)
            for (auto& s : n.comps)
                if (s.type == ti) {
                    entry = &s;
                    break;
                }
        if (!entry) {
            n.comps.push_back({ti, true, {file, ptr}, {}});
            entry = &n.comps.back();
        }
        Values(*entry, c, file, ptr, scope);
    }

    // {"Child/Path:Type": {field: value}} and {"Child/Path": {active: ...}}
    // below a prefab instance; values are read in the instance's file.
    void Set(Node& root, const J& set, const std::string& file, const std::string& ptr, const Node* scope) {
        if (!set.is_object()) {
            Err(file, ptr, "expected {\"Path:Type\": {field: value}}, got " + Got(set));
            return;
        }
        for (auto& [k, v] : set.items()) {
            const std::string kp = ptr + "/" + Escape(k);
            const size_t colon = k.rfind(':');
            const std::string path = colon == std::string::npos ? k : k.substr(0, colon);
            const std::string type = colon == std::string::npos ? "" : k.substr(colon + 1);
            bool suppressed = false;
            const Node* target = FindScoped(doc_, &root, path, suppressed);
            if (!target) {
                if (!suppressed) Err(file, kp, "no object at " + Quote(path) + " in the prefab");
                continue;
            }
            Node& tn = const_cast<Node&>(*target);
            if (!v.is_object()) {
                Err(file, kp, "expected an object, got " + Got(v));
                continue;
            }
            if (type.empty()) {
                for (auto& [pk, pv] : v.items())
                    if (!Property(tn, pk, pv, file, kp + "/" + Escape(pk)))
                        Err(file, kp + "/" + Escape(pk), "unknown key " + Quote(pk));
                continue;
            }
            const TypeInfo* ti = Registry::Get().Find(type);
            if (!ti) {
                Err(file, kp, "unknown component type " + Quote(type));
                continue;
            }
            PreparedComponent* entry = nullptr;
            for (auto& s : tn.comps)
                if (s.type == ti) {
                    entry = &s;
                    break;
                }
            if (!entry) {
                Err(file, kp, Quote(path) + " has no " + type);
                continue;
            }
            Values(*entry, v, file, kp, scope);
        }
    }

    // One object. `ownScope`: it is a prefab file's root, and paths written
    // in it start at it. `fileRoot`: "$schema" is allowed.
    std::unique_ptr<Node> Object(const J& j, const std::string& file, const std::string& ptr, const Node* scope,
                                 bool ownScope, bool fileRoot, int depth) {
        if (!j.is_object()) {
            Err(file, ptr, "expected an object, got " + Got(j));
            return nullptr;
        }
        if (depth > kMaxDepth) {
            Err(file, ptr, "objects nested too deeply");
            return nullptr;
        }
        if (++objects_ > kMaxObjects) {
            if (objects_ == kMaxObjects + 1) Err(file, ptr, "too many objects (prefabs nest too widely)");
            return nullptr;
        }
        const bool instance = j.contains("prefab");
        std::unique_ptr<Node> n;
        if (instance) {
            const J& p = j["prefab"];
            if (!p.is_string())
                Err(file, ptr + "/prefab", "expected a prefab name, got " + Got(p));
            else
                n = Prefab(p.get<std::string>(), file, ptr + "/prefab", depth);
            if (!n) {
                n = std::make_unique<Node>();
                n->name = p.is_string() ? p.get<std::string>() : "";
                n->broken = true;
            }
        } else {
            n = std::make_unique<Node>();
        }
        const Node* here = ownScope ? n.get() : scope;
        for (auto& [k, v] : j.items()) {
            const std::string kp = ptr + "/" + Escape(k);
            if (Property(*n, k, v, file, kp)) continue;
            if (k == "components") {
                if (!v.is_array()) {
                    Err(file, kp, "expected a list of components, got " + Got(v));
                    continue;
                }
                for (size_t i = 0; i < v.size(); ++i)
                    ComponentEntry(*n, v[i], file, kp + "/" + std::to_string(i), here, instance);
            } else if (k == "children") {
                if (!v.is_array()) {
                    Err(file, kp, "expected a list of objects, got " + Got(v));
                    continue;
                }
                for (size_t i = 0; i < v.size(); ++i)
                    if (auto c = Object(v[i], file, kp + "/" + std::to_string(i), here, false, false, depth + 1))
                        n->children.push_back(std::move(c));
            } else if ((k == "prefab" || k == "set") && instance) {
                // handled below / above
            } else if (k == "$schema" && fileRoot) {
                if (!v.is_string()) Err(file, kp, "expected a string, got " + Got(v));
            } else {
                Err(file, kp, "unknown key " + Quote(k));
            }
        }
        if (instance) {
            if (auto s = j.find("set"); s != j.end() && !n->broken) Set(*n, *s, file, ptr + "/set", here);
        } else if (!j.contains("name")) {
            Err(file, ptr, "missing \"name\"");
        }
        return n;
    }

    std::string dir_;
    Prepared& doc_;
    Errors& errs_;
    std::map<std::string, std::unique_ptr<J>> prefabs_;
    std::vector<std::string> stack_;
    size_t objects_ = 0;
};

// ---------------------------------------------------------------- building

struct ValidatorList {
    std::unordered_map<std::type_index, std::vector<Validator>> byType;
    static ValidatorList& Get() {
        static ValidatorList v;
        return v;
    }
};

std::string ComponentTypeName(const Component* c) {
    const TypeInfo* ti = Registry::Get().Of(c);
    return ti ? ti->name : std::string("?");
}

class Builder {
public:
    Builder(Engine& e, const Prepared& doc, Errors* errs) : e_(e), doc_(doc), errs_(errs) {}

    std::vector<GameObject*> Run(Transform* parent) {
        std::vector<GameObject*> roots;
        e_.BeginBuild();
        for (auto& n : doc_.roots) roots.push_back(Create(*n, parent));
        std::vector<FieldInfo> fields;
        for (auto& [entry, c] : comps_) {
            fields.clear();
            VisitFields(c, [&](const FieldInfo& f) { fields.push_back(f); });
            for (const ValueSet& s : entry->sets) {
                const FieldInfo* f = nullptr;
                for (auto& x : fields)
                    if (s.field == x.name) {
                        f = &x;
                        break;
                    }
                if (!f) {
                    Err(s.site, entry->type->name + " has no field " + Quote(s.field));
                    continue;
                }
                if (f->kind == FieldKind::List) {
                    if (!s.value.is_array()) {
                        Err(s.site, "expected a list, got " + Got(s.value));
                        continue;
                    }
                    f->list->resize(f->ptr, s.value.size());
                    for (size_t i = 0; i < s.value.size(); ++i)
                        Assign(f->list->elemKind, f->list->enumInfo, f->list->refInfo, f->list->at(f->ptr, i),
                               s.value[i], {s.site.file, s.site.ptr + "/" + std::to_string(i)}, s.scope);
                } else {
                    Assign(f->kind, f->enumInfo, f->refInfo, f->ptr, s.value, s.site, s.scope);
                }
            }
        }
        e_.EndBuild();
        return roots;
    }

    void RunValidators() {
        auto& list = ValidatorList::Get().byType;
        for (auto& [entry, c] : comps_) {
            auto it = list.find(std::type_index(typeid(*c)));
            if (it == list.end()) continue;
            for (auto& v : it->second) {
                ValidationContext ctx(e_, *entry, errs_->out);
                const size_t before = errs_->out.size();
                v(c, ctx);
                errs_->count += errs_->out.size() - before;
            }
        }
    }

private:
    void Err(const Site& s, const std::string& msg) {
        if (errs_) errs_->Add(s.file, s.ptr, msg);
    }
    size_t errorCount() const { return errs_ ? errs_->count : 0; }

    GameObject* Create(const Node& n, Transform* parent) {
        GameObject* go = e_.CreateObject(n.name, parent);
        go->layer = n.layer;
        Transform* t = go->transform();
        t->SetLocalPosition(n.position);
        t->SetLocalRotation(n.rotation);
        t->SetLocalScale(n.scale);
        if (!n.active) go->SetActive(false);
        nodes_[&n] = go;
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
        bool suppressed = false;
        const Node* n = FindScoped(doc_, scope, path, suppressed);
        if (!n) {
            if (!suppressed) Err(site, "no object at " + Quote(path));
            return nullptr;
        }
        return nodes_.at(n);
    }

    Component* ComponentOf(GameObject* go, const std::string& type, const std::string& path, const Site& site) {
        if (!Registry::Get().Find(type)) {
            Err(site, "unknown component type " + Quote(type));
            return nullptr;
        }
        for (auto& c : go->components())
            if (ComponentTypeName(c.get()) == type) return c.get();
        Err(site, Quote(path) + " has no " + type);
        return nullptr;
    }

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
            const size_t before = errorCount();
            switch (op->arg) {
                case BindArgKind::Bool: Assign(FieldKind::Bool, nullptr, nullptr, &value.b, *arg, argSite, scope); break;
                case BindArgKind::Int: Assign(FieldKind::Int, nullptr, nullptr, &value.i, *arg, argSite, scope); break;
                case BindArgKind::Float: Assign(FieldKind::Float, nullptr, nullptr, &value.f, *arg, argSite, scope); break;
                case BindArgKind::String: Assign(FieldKind::String, nullptr, nullptr, &value.s, *arg, argSite, scope); break;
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
                if (!ReadVec(v, 2, &static_cast<Vec2*>(ptr)->x, why))
                    Err(site, why.empty() ? "expected [x, y], got " + Got(v) : why);
                return;
            case FieldKind::Vec3:
                if (!ReadVec(v, 3, &static_cast<Vec3*>(ptr)->x, why))
                    Err(site, why.empty() ? "expected [x, y, z], got " + Got(v) : why);
                return;
            case FieldKind::Color: {
                float c[4] = {0, 0, 0, 1};
                const bool ok = v.is_array() && v.size() == 3 ? ReadVec(v, 3, c, why) : ReadVec(v, 4, c, why);
                if (ok)
                    *static_cast<Color*>(ptr) = Color(c[0], c[1], c[2], c[3]);
                else
                    Err(site, why.empty() ? "expected [r, g, b, a], got " + Got(v) : why);
                return;
            }
            case FieldKind::Quat: {
                float e[3];
                if (ReadVec(v, 3, e, why))
                    *static_cast<Quat*>(ptr) = EulerDegrees(Vec3(e[0], e[1], e[2]));
                else
                    Err(site, why.empty() ? "expected Euler degrees [x, y, z], got " + Got(v) : why);
                return;
            }
            case FieldKind::Enum: {
                int32_t x = 0;
                if (!v.is_string()) {
                    Err(site, "expected a " + EnumName(*ei) + " name, got " + Got(v));
                } else if (!ei->ValueOf(v.get<std::string>(), x)) {
                    std::string names;
                    for (auto& [n, val] : ei->values) names += (names.empty() ? "" : ", ") + n;
                    Err(site, "unknown " + EnumName(*ei) + " " + Got(v) + " (one of " + names + ")");
                } else {
                    std::memcpy(ptr, &x, sizeof x);
                }
                return;
            }
            case FieldKind::Layer: {
                const int l = v.is_string() ? Layers::NameToLayer(v.get<std::string>()) : -1;
                if (!v.is_string())
                    Err(site, "expected a layer name, got " + Got(v));
                else if (l < 0)
                    Err(site, "unknown layer " + Got(v));
                else
                    static_cast<LayerIndex*>(ptr)->value = l;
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
                    const Site es{site.file, site.ptr + "/" + std::to_string(i)};
                    const int l = v[i].is_string() ? Layers::NameToLayer(v[i].get<std::string>()) : -1;
                    if (!v[i].is_string()) {
                        Err(es, "expected a layer name, got " + Got(v[i]));
                        ok = false;
                    } else if (l < 0) {
                        Err(es, "unknown layer " + Got(v[i]));
                        ok = false;
                    } else {
                        m.value |= 1u << l;
                    }
                }
                if (ok) *static_cast<LayerMask*>(ptr) = m;
                return;
            }
            case FieldKind::Ref: AssignRef(*ri, ptr, v, site, scope); return;
            case FieldKind::Binding: AssignBinding(*static_cast<Binding*>(ptr), v, site, scope); return;
            case FieldKind::List: Err(site, "lists of lists are not supported"); return;
            case FieldKind::Event: Err(site, "events are not settable"); return;
        }
    }

    Engine& e_;
    const Prepared& doc_;
    Errors* errs_;
    std::unordered_map<const Node*, GameObject*> nodes_;
    std::vector<std::pair<const PreparedComponent*, Component*>> comps_;
};

// Builds into a throwaway engine to check what only a built scene shows:
// field names and kinds, references, designer tables. The caller's current
// engine stays current.
void CheckByBuilding(const Prepared& doc, Errors& errs) {
    Engine* prev = Engine::CurrentOrNull();
    {
        Engine scratch;
        scratch.logSink = nullptr;
        const size_t before = errs.count;
        Builder b(scratch, doc, &errs);
        b.Run(nullptr);
        if (errs.count == before) b.RunValidators();
    }
    if (prev) prev->MakeCurrent();
}

std::shared_ptr<Prepared> PrepareFile(const std::string& assetsDir, const std::string& file,
                                      std::vector<std::string>& errors) {
    Errors errs(errors);
    const std::string display = BaseName(file);
    J j;
    if (!ReadJson(file, display, j, errs)) return nullptr;
    auto doc = std::make_shared<Prepared>();
    Expander x(assetsDir, *doc, errs);
    x.Scene(j, display);
    CheckByBuilding(*doc, errs);
    return errs.count ? nullptr : doc;
}

std::shared_ptr<Prepared> PreparePrefab(const std::string& assetsDir, const std::string& name,
                                        std::vector<std::string>& errors) {
    Errors errs(errors);
    auto doc = std::make_shared<Prepared>();
    Expander x(assetsDir, *doc, errs);
    x.PrefabRoot(name);
    if (doc->roots.empty() && !errs.count) errs.Add(name + ".json", "", "no object");
    CheckByBuilding(*doc, errs);
    return errs.count ? nullptr : doc;
}

std::vector<fs::path> JsonFilesUnder(const fs::path& dir) {
    std::vector<fs::path> out;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return out;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file(ec) && it->path().extension() == ".json") out.push_back(it->path());
    std::sort(out.begin(), out.end());
    return out;
}

bool SafeRelativePath(const std::string& p) {
    if (p.empty() || p[0] == '/' || p[0] == '\\' || p.find(':') != std::string::npos) return false;
    for (auto& part : fs::path(p))
        if (part == "..") return false;
    return true;
}

}  // namespace

// ---------------------------------------------------------------- public

ValidationContext::ValidationContext(Engine& scratch, const PreparedComponent& where, std::vector<std::string>& out)
    : scratch_(scratch), where_(where), out_(out) {}

std::string ValidationContext::PathOf(const Object* o) const {
    if (!o) return "none";
    if (auto* go = dynamic_cast<const GameObject*>(o)) return scratch_.PathOf(go);
    if (auto* t = dynamic_cast<const Transform*>(o)) return scratch_.PathOf(t->gameObject());
    if (auto* c = dynamic_cast<const Component*>(o)) return scratch_.PathOf(c->gameObject()) + ":" + ComponentTypeName(c);
    return "?";
}

void ValidationContext::Error(const std::string& message) {
    out_.push_back(where_.site.file + ": " + (where_.site.ptr.empty() ? "/" : where_.site.ptr) + ": " + message);
}

void ValidationContext::FieldError(const std::string& field, const std::string& message) {
    Site s{where_.site.file, where_.site.ptr + "/" + Escape(field)};
    for (auto& v : where_.sets)
        if (v.field == field) s = v.site;
    out_.push_back(s.file + ": " + s.ptr + ": " + message);
}

void AddValidator(std::type_index type, Validator v) { ValidatorList::Get().byType[type].push_back(std::move(v)); }

SceneBuilder PrepareScene(Engine& e, const std::string& assetsDir, const std::string& file,
                          std::vector<std::string>& errors) {
    std::shared_ptr<Prepared> doc = PrepareFile(assetsDir, file, errors);
    if (!doc) return {};
    Engine* target = &e;
    return [doc, target] {
        Builder b(*target, *doc, nullptr);
        b.Run(nullptr);
    };
}

void InstallLoader(Engine& e, const std::string& assetsDir) {
    e.Get<SceneAssets>().dir = assetsDir;
    Engine* target = &e;
    e.preparer = [target, assetsDir](const std::string& file, std::vector<std::string>& errors) {
        return PrepareScene(*target, assetsDir, file, errors);
    };
}

GameObject* InstantiatePrefab(Engine& e, const std::string& name, Transform* parent,
                              std::vector<std::string>& errors) {
    auto* assets = e.TryGet<SceneAssets>();
    if (!assets || assets->dir.empty()) {
        errors.push_back(name + ".json: /: no assets folder (the loader is not installed)");
        return nullptr;
    }
    std::shared_ptr<Prepared> doc = PreparePrefab(assets->dir, name, errors);
    if (!doc) return nullptr;
    Engine* prev = Engine::CurrentOrNull();
    e.MakeCurrent();
    Builder b(e, *doc, nullptr);
    GameObject* root = b.Run(parent).front();
    if (!e.building() && root->activeInHierarchy()) e.AwakeObjects({root});
    if (prev) prev->MakeCurrent();
    return root;
}

bool LoadBuild(Engine& e, const std::string& assetsDir, std::vector<std::string>& errors) {
    const std::string file = "build.json";
    Errors errs(errors);
    J j;
    if (!ReadJson(assetsDir + "/" + file, file, j, errs)) return false;
    std::vector<BuildScene> scenes;
    std::vector<std::string> layers = Layers::Names();
    if (!j.is_object()) {
        errs.Add(file, "", "expected an object with \"scenes\", got " + Got(j));
        return false;
    }
    for (auto& [k, v] : j.items()) {
        const std::string kp = "/" + Escape(k);
        if (k == "$schema") {
            if (!v.is_string()) errs.Add(file, kp, "expected a string, got " + Got(v));
        } else if (k == "scenes") {
            if (!v.is_array() || v.empty()) {
                errs.Add(file, kp, "expected a list of scenes, boot scene first, got " + Got(v));
                continue;
            }
            std::set<std::string> names;
            for (size_t i = 0; i < v.size(); ++i) {
                const J& s = v[i];
                const std::string sp = kp + "/" + std::to_string(i);
                if (!s.is_object()) {
                    errs.Add(file, sp, "expected {\"name\", \"file\"}, got " + Got(s));
                    continue;
                }
                BuildScene b;
                for (auto& [sk, sv] : s.items()) {
                    const std::string skp = sp + "/" + Escape(sk);
                    if (sk != "name" && sk != "file") {
                        errs.Add(file, skp, "unknown key " + Quote(sk));
                    } else if (!sv.is_string() || sv.get<std::string>().empty()) {
                        errs.Add(file, skp, "expected a non-empty string, got " + Got(sv));
                    } else if (sk == "name") {
                        b.name = sv.get<std::string>();
                        if (!names.insert(b.name).second) errs.Add(file, skp, "scene " + Quote(b.name) + " is listed twice");
                    } else if (!SafeRelativePath(sv.get<std::string>())) {
                        errs.Add(file, skp, "expected a path inside the assets folder, got " + Got(sv));
                    } else {
                        b.file = assetsDir + "/" + sv.get<std::string>();
                    }
                }
                if (!s.contains("name")) errs.Add(file, sp, "missing \"name\"");
                if (!s.contains("file")) errs.Add(file, sp, "missing \"file\"");
                scenes.push_back(b);
            }
        } else if (k == "layers") {
            if (!v.is_array() || v.empty() || v.size() > 32) {
                errs.Add(file, kp, "expected a list of 1 to 32 layer names, got " + Got(v));
                continue;
            }
            layers.clear();
            for (size_t i = 0; i < v.size(); ++i) {
                const std::string lp = kp + "/" + std::to_string(i);
                if (!v[i].is_string() || v[i].get<std::string>().empty()) {
                    errs.Add(file, lp, "expected a layer name, got " + Got(v[i]));
                    layers.emplace_back();
                    continue;
                }
                const std::string n = v[i].get<std::string>();
                if (std::find(layers.begin(), layers.end(), n) != layers.end())
                    errs.Add(file, lp, "layer " + Quote(n) + " is listed twice");
                layers.push_back(n);
            }
        } else {
            errs.Add(file, kp, "unknown key " + Quote(k));
        }
    }
    if (!j.contains("scenes")) errs.Add(file, "", "missing \"scenes\"");
    if (errs.count) return false;
    e.build = std::move(scenes);
    Layers::Names() = std::move(layers);
    InstallLoader(e, assetsDir);
    return true;
}

bool CheckAll(const std::string& assetsDir, std::vector<std::string>& errors) {
    const std::vector<std::string> savedLayers = Layers::Names();
    Engine* prev = Engine::CurrentOrNull();
    std::vector<std::string> found;
    {
        Engine e;
        e.logSink = nullptr;
        if (LoadBuild(e, assetsDir, found)) {
            std::set<fs::path> checked;
            std::error_code ec;
            for (auto& s : e.build) {
                PrepareFile(assetsDir, s.file, found);
                checked.insert(fs::weakly_canonical(s.file, ec));
            }
            for (auto& p : JsonFilesUnder(fs::path(assetsDir) / "scenes"))
                if (!checked.count(fs::weakly_canonical(p, ec))) PrepareFile(assetsDir, p.string(), found);
            for (auto& p : JsonFilesUnder(fs::path(assetsDir) / "prefabs")) {
                // Prefabs are named by file name; ones in sub-folders cannot be used.
                if (p.parent_path() != fs::path(assetsDir) / "prefabs") {
                    found.push_back(p.filename().string() + ": /: prefabs must sit directly in prefabs/");
                    continue;
                }
                PreparePrefab(assetsDir, p.stem().string(), found);
            }
        }
    }
    if (prev) prev->MakeCurrent();
    Layers::Names() = savedLayers;
    std::set<std::string> seen;
    for (auto& f : found)
        if (seen.insert(f).second) errors.push_back(f);
    return found.empty();
}

}  // namespace eng::io
