// Turns a parsed scene or prefab file into one tree of Nodes: prefab
// instances are read (once each) and copied in, their "set" overrides and
// merged components applied, paths resolved against the file that wrote
// them. Nothing is built here; the tree says what to build and where each
// value was written, so every error can point at the place in the file that
// caused it.
#include <algorithm>
#include <filesystem>
#include <map>
#include <unordered_map>

#include "engine/io/scene_internal.h"

namespace eng::io::scenefile {

namespace fs = std::filesystem;

namespace {

// A document that fans out through nested prefabs is refused long before it
// could exhaust memory or the stack.
constexpr int kMaxDepth = 64;
// Fan-out multiplies: six nested levels of ten instances each give over a million objects from
// seven small files, so the limit counts copied prefab objects too.
constexpr size_t kMaxObjects = 200000;

// "Name" or "Name[2]".
void SplitSegment(std::string seg, std::string& name, int& index) {
    index = 0;
    // For "Name[2]" the bracket is at 4, so one digit is cut out and the result is "Name" with
    // index 2. Anything that does not fit the pattern, such as "Name[]" or "Name[x]", stays whole
    // as a literal name with index 0.
    if (!seg.empty() && seg.back() == ']') {
        const size_t lb = seg.rfind('[');
        if (lb != std::string::npos && lb + 2 <= seg.size() - 1) {
            const std::string digits = seg.substr(lb + 1, seg.size() - lb - 2);
            // At most six digits are accepted, so stoi cannot overflow an int.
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
// `byName`, when given, indexes the first level.
const Node* FindIn(const std::vector<std::unique_ptr<Node>>& top, const std::string& path, bool& suppressed,
                   const std::unordered_map<std::string, std::vector<const Node*>>* byName = nullptr) {
    suppressed = false;
    if (path.empty()) return nullptr;
    const std::vector<std::unique_ptr<Node>>* level = &top;
    const Node* found = nullptr;
    size_t start = 0;
    // Each round takes one segment and goes down one level. "Arm/Hand[1]" picks the first "Arm",
    // then the second "Hand" among its children.
    while (true) {
        const size_t slash = path.find('/', start);
        std::string name;
        int want = 0;
        SplitSegment(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start), name, want);
        found = nullptr;
        // The index holds first-level nodes only, so deeper levels are scanned. Both ways must
        // count same-named nodes in document order, or "[n]" would mean different nodes.
        if (level == &top && byName) {
            if (auto it = byName->find(name); it != byName->end() && want < static_cast<int>(it->second.size()))
                found = it->second[static_cast<size_t>(want)];
        } else {
            // The counter moves only on a name match, because && stops before it otherwise; it
            // numbers the siblings of that name, not all children.
            int seen = 0;
            for (auto& n : *level)
                if (n->name == name && seen++ == want) {
                    found = n.get();
                    break;
                }
        }
        if (!found) return nullptr;
        // This return comes before the broken test on purpose: a broken node can itself be found,
        // only a path leading below it is suppressed.
        if (slash == std::string::npos) return found;
        if (found->broken) {
            suppressed = true;
            return nullptr;
        }
        level = &found->children;
        start = slash + 1;
    }
}

// Expands one document and is then thrown away. Object() recurses through children and, by way of
// Prefab(), into prefab files; the counters, the name stack and both caches are shared by the
// whole walk, so limits and cycles are judged across files.
class Expander {
public:
    Expander(std::string assetsDir, Prepared& doc, Errors& errs)
        : dir_(std::move(assetsDir)), doc_(doc), errs_(errs) {}
    // The prefab files stay with the document: its values point into them.
    ~Expander() {
        // Moving the unique_ptr leaves the parsed JSON where it is, so the key and value pointers
        // stored in the nodes stay valid. Failed files are null entries and are skipped.
        for (auto& [name, file] : prefabs_)
            if (file) doc_.files.push_back(std::move(file));
    }
    Expander(const Expander&) = delete;
    Expander& operator=(const Expander&) = delete;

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
                // The index in the error path is the place in the file, not in doc_.roots, so it
                // stays right after a rejected entry was dropped. The null scope makes paths
                // written here start at the document's roots.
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
        // With `top` set there is no referring file to blame, so a missing file is left for
        // ReadJson to report.
        const J* doc = PrefabDoc(name, name + ".json", "", true);
        if (!doc) return;
        // The name must be on the stack during the walk, or a prefab containing itself would not
        // be caught until it had been expanded once more.
        stack_.push_back(name);
        if (auto n = Object(*doc, name + ".json", "", nullptr, true, true, 0)) doc_.roots.push_back(std::move(n));
        stack_.pop_back();
    }

private:
    void Err(const std::string& file, const std::string& ptr, const std::string& msg) { errs_.Add(file, ptr, msg); }
    // Components and values keep the returned pointer, so doc_.sites must be a container that does
    // not move its elements as it grows.
    const Site* Place(const std::string& file, const std::string& ptr) { return &doc_.sites.emplace_back(Site{file, ptr}); }

    const J* PrefabDoc(const std::string& name, const std::string& file, const std::string& ptr, bool top) {
        // Each file is read at most once, and a null entry remembers a failure. Three instances of
        // a file with a syntax error report it once, while three instances of a missing file
        // report it three times, each at the place that names it.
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
        // The cache keeps ownership; the pointer also outlives this Expander, since the destructor
        // hands the files to the document.
        return it->second.get();
    }

    std::unique_ptr<Node> Prefab(const std::string& name, const std::string& file, const std::string& ptr,
                                 int depth) {
        if (!ValidPrefabName(name)) {
            Err(file, ptr, "bad prefab name " + Quote(name));
            return nullptr;
        }
        // With A, B and C being expanded, a use of B inside C reports "B -> C -> B". Prefabs
        // outside the loop, here A, are left out.
        if (std::find(stack_.begin(), stack_.end(), name) != stack_.end()) {
            std::string chain;
            auto from = std::find(stack_.begin(), stack_.end(), name);
            for (auto i = from; i != stack_.end(); ++i) chain += *i + " -> ";
            Err(file, ptr, "prefab cycle: " + chain + name);
            return nullptr;
        }
        // A prefab used again comes out the same: its first expansion is
        // copied instead of walking its file again. Only while the file is
        // clean, and only where the copy stays within the depth and object
        // limits, so any error is found and worded as the walk finds it.
        if (auto t = templates_.find(name); t != templates_.end() && errs_.count == 0 &&
                                             depth + 1 + t->second.height <= kMaxDepth &&
                                             objects_ + t->second.objects <= kMaxObjects) {
            // The copy must count as the walk would have. The instance object was already counted
            // by Object(), so ten uses of a three-object prefab add 10 * (1 + 3) = 40.
            objects_ += t->second.objects;
            // An enclosing prefab may be measuring its own height just now, and has to see the
            // levels this copy adds.
            deepest_ = std::max(deepest_, depth + 1 + t->second.height);
            std::vector<std::pair<const Node*, const Node*>> chain;
            return Copy(*t->second.root, chain);
        }
        const J* doc = PrefabDoc(name, file, ptr, false);
        if (!doc) return nullptr;
        const size_t objectsBefore = objects_;
        const int deepestBefore = deepest_;
        // The mark is lowered to the prefab root's depth so that only this subtree is measured.
        // For an instance at depth 2 whose walk reaches depth 6, the height is 6 - 3 = 3;
        // afterwards the larger of the old and new marks is put back.
        deepest_ = depth + 1;
        stack_.push_back(name);
        auto n = Object(*doc, name + ".json", "", nullptr, true, true, depth + 1);
        stack_.pop_back();
        const int height = deepest_ - (depth + 1);
        deepest_ = std::max(deepest_, deepestBefore);
        // The template is a copy because the caller goes on to change the returned tree with the
        // instance's own keys. Storing it only without errors keeps incomplete trees from being
        // copied later.
        if (n && errs_.count == 0 && !templates_.count(name)) {
            std::vector<std::pair<const Node*, const Node*>> chain;
            templates_.emplace(name, Template{Copy(*n, chain), objects_ - objectsBefore, height});
        }
        return n;
    }

    // A copy of an expanded tree. Value scopes are the node itself or one
    // above it, so they are found on the chain of nodes copied so far.
    static std::unique_ptr<Node> Copy(const Node& from, std::vector<std::pair<const Node*, const Node*>>& chain) {
        auto n = std::make_unique<Node>();
        n->name = from.name;
        n->active = from.active;
        n->layer = from.layer;
        n->position = from.position;
        n->rotation = from.rotation;
        n->scale = from.scale;
        n->broken = from.broken;
        // Pushed before the children and popped after them, so the chain holds just the ancestors
        // and the node itself.
        chain.emplace_back(&from, n.get());
        // Copies share the key, value and site pointers, which belong to the document. Only the
        // scope must be redirected: left alone it would point into the template, which is
        // destroyed with the Expander.
        n->comps = from.comps;
        for (auto& c : n->comps)
            for (auto& v : c.sets)
                for (auto it = chain.rbegin(); it != chain.rend(); ++it)
                    if (v.scope == it->first) {
                        v.scope = it->second;
                        break;
                    }
        n->children.reserve(from.children.size());
        for (auto& ch : from.children) n->children.push_back(Copy(*ch, chain));
        chain.pop_back();
        return n;
    }

    // Properties an object and a "set" entry share. False when `k` is none.
    bool Property(Node& n, const std::string& k, const J& v, const std::string& file, const std::string& kp) {
        // A known key with a bad value reports its error, leaves the old value and still returns
        // true; false would make the caller report an unknown key as well.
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
            int l = 0;
            if (ReadLayer(v, l, why))
                n.layer = l;
            else
                Err(file, kp, why);
        } else if (k == "position" || k == "rotation" || k == "scale") {
            if (!ReadVec(v, 3, f, why)) {
                // ReadVec may leave `why` empty, and then the general wording is used.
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
        for (auto it = c.begin(); it != c.end(); ++it) {
            // The key itself, not a copy: the value set points at it.
            const std::string& k = it.key();
            const J& v = it.value();
            if (k == "type") continue;
            const std::string kp = ptr + "/" + Escape(k);
            if (k == "enabled") {
                if (v.is_boolean())
                    entry.enabled = v.get<bool>();
                else
                    Err(file, kp, "expected a boolean, got " + Got(v));
                continue;
            }
            // Values are appended, not replaced: a field set by the prefab and again by the
            // instance is listed twice, the prefab's value first. Each keeps its own site and
            // scope, so errors and paths refer to the file that wrote it.
            entry.sets.push_back({&k, &v, Place(file, kp), scope});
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
        // Entries added earlier by the same instance are found too, so two entries of one type on
        // an instance end up in one component. On a plain object each entry makes its own.
        PreparedComponent* entry = nullptr;
        if (merge)
            for (auto& s : n.comps)
                if (s.type == ti) {
                    entry = &s;
                    break;
                }
        if (!entry) {
            // A new component starts enabled, whereas a merged one keeps the prefab's state unless
            // the entry says otherwise. The pointer is taken after push_back, which may move the
            // list.
            n.comps.push_back({ti, true, Place(file, ptr), {}});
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
            // The last colon splits the key, so "Gate:Left:Light" means type "Light" on the object
            // "Gate:Left". The instance's root is written ".", as in ".:Light"; an empty path
            // finds nothing.
            const size_t colon = k.rfind(':');
            const std::string path = colon == std::string::npos ? k : k.substr(0, colon);
            const std::string type = colon == std::string::npos ? "" : k.substr(colon + 1);
            bool suppressed = false;
            const Node* target = FindScoped(doc_, &root, path, suppressed);
            if (!target) {
                if (!suppressed) Err(file, kp, "no object at " + Quote(path) + " in the prefab");
                continue;
            }
            // The node lies in the tree of `root`, which is not const here; the cast only removes
            // the const that FindScoped adds.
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
            // Unlike a "components" entry, a "set" entry does not add a missing component; it is
            // an error.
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
            // The scope is the one of the file holding the instance, not the target's prefab, so
            // paths in these values are looked up where they were written.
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
        // Depth starts at 0 and 64 is still allowed. The template test in Prefab() has to agree
        // with this bound.
        if (depth > kMaxDepth) {
            Err(file, ptr, "objects nested too deeply");
            return nullptr;
        }
        deepest_ = std::max(deepest_, depth);
        // Only the first object over the limit is reported; later ones are dropped silently. This
        // relies on the counter passing kMaxObjects + 1 in a single step, which holds because
        // template copies are refused when they would cross the limit.
        if (++objects_ > kMaxObjects) {
            if (objects_ == kMaxObjects + 1) Err(file, ptr, "too many objects (prefabs nest too widely)");
            return nullptr;
        }
        const bool instance = j.contains("prefab");
        std::unique_ptr<Node> n;
        // The prefab is expanded before the other keys are read, so that name, position and the
        // rest written on the instance override the prefab's values.
        if (instance) {
            const J& p = j["prefab"];
            if (!p.is_string())
                Err(file, ptr + "/prefab", "expected a prefab name, got " + Got(p));
            else
                n = Prefab(p.get<std::string>(), file, ptr + "/prefab", depth);
            if (!n) {
                // A placeholder stands in for the failed prefab. The rest of the entry is still
                // checked, and `broken` silences errors about paths below it that could not be
                // found anyway.
                n = std::make_unique<Node>();
                n->name = p.is_string() ? p.get<std::string>() : "";
                n->broken = true;
            }
        } else {
            n = std::make_unique<Node>();
        }
        // Taken only now because an instance gets its node from Prefab(). A prefab file's root
        // starts a new scope; everything below it inherits that scope, down to the next prefab
        // file.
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
                // Children written on an instance come after the prefab's own, so for equal names
                // the prefab's child keeps index 0.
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
            // Applied after the loop, whatever the key order, so "set" can also reach children and
            // components this same entry added. A broken node is skipped, as its contents are
            // unknown.
            if (auto s = j.find("set"); s != j.end() && !n->broken) Set(*n, *s, file, ptr + "/set", here);
        } else if (!j.contains("name")) {
            // An instance needs no name of its own because it takes the one from the prefab.
            Err(file, ptr, "missing \"name\"");
        }
        return n;
    }

    std::string dir_;
    Prepared& doc_;
    Errors& errs_;
    // By prefab name; a null value marks a file that could not be read.
    std::map<std::string, std::unique_ptr<J>> prefabs_;
    // A prefab as its file describes it, without any instance's overrides. Its value scopes point
    // into its own tree until Copy() redirects them.
    struct Template {
        std::unique_ptr<Node> root;
        size_t objects;  // what its expansion counted against kMaxObjects
        int height;      // levels below its root
    };
    std::map<std::string, Template> templates_;
    // Greatest depth reached since the innermost running measurement in Prefab() began.
    int deepest_ = 0;
    // Prefabs being expanded right now, outermost first; each push needs its pop, or later uses
    // would be taken for cycles.
    std::vector<std::string> stack_;
    size_t objects_ = 0;
};

}  // namespace

const Node* FindScoped(const Prepared& doc, const Node* scope, const std::string& path, bool& suppressed) {
    suppressed = false;
    if (scope) {
        // Tested before `broken`, since the root itself exists even when its prefab failed. Other
        // paths start at the scope's children: in a prefab "Door" with a child "Hinge" the path is
        // "Hinge", not "Door/Hinge".
        if (path == ".") return scope;
        if (scope->broken) {
            suppressed = true;
            return nullptr;
        }
        return FindIn(scope->children, path, suppressed);
    }
    // The index is rebuilt only when the number of roots changes. Renaming or swapping a root
    // after the first lookup would go unnoticed, and because a const document is written to here,
    // lookups in one document must not run in parallel.
    if (doc.rootsIndexed != doc.roots.size()) {
        doc.rootsByName.clear();
        for (auto& n : doc.roots) doc.rootsByName[n->name].push_back(n.get());
        doc.rootsIndexed = doc.roots.size();
    }
    return FindIn(doc.roots, path, suppressed, &doc.rootsByName);
}

void ExpandScene(const std::string& assetsDir, const J& j, const std::string& file, Prepared& doc, Errors& errs) {
    // The temporary Expander dies at the end of this statement and hands over the prefab files.
    // The scene's own JSON is not among them: the nodes point into `j`, so the caller has to keep
    // it alive as long as `doc`.
    Expander(assetsDir, doc, errs).Scene(j, file);
}

void ExpandPrefab(const std::string& assetsDir, const std::string& name, Prepared& doc, Errors& errs) {
    // On failure `doc` may be left without a root, so callers have to check for that.
    Expander(assetsDir, doc, errs).PrefabRoot(name);
}

}  // namespace eng::io::scenefile
