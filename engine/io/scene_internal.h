#pragma once
// What the scene loader's files share, and nothing else includes: the parsed
// and expanded document, the error list with its file/pointer form, and one
// entry point per stage.
//
//   scene_parse.cpp     JSON text -> document, the value readers, error texts
//   scene_json.cpp      the one-pass reader of plain JSON scene_parse tries first
//   scene_expand.cpp    prefabs and "set" overrides -> one tree of Nodes
//   scene_build.cpp     Nodes -> objects and components, field values assigned
//   scene_validate.cpp  the designer checks registered with AddValidator
//   scene_check.cpp     a file or prefab checked whole in a throwaway engine
//   scene.cpp           build.json and the loader the engine calls
#include <deque>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/reflect.h"
#include "engine/io/scene.h"

namespace eng::io {

namespace scenefile {

using J = nlohmann::ordered_json;

struct Site {
    std::string file;  // display name ("stage2.json")
    std::string ptr;   // JSON pointer into it
};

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

struct Node;

// Field and value point into the parsed files, the site into the
// document's places: a prefab used a thousand times shares them.
struct ValueSet {
    const std::string* field;
    const J* value;
    const Site* site;
    const Node* scope;  // paths start here; null = the file's top level
};

}  // namespace scenefile

// Named in scene.h: validators are told where their component was written.
struct PreparedComponent {
    const TypeInfo* type = nullptr;
    bool enabled = true;
    const scenefile::Site* site = nullptr;
    std::vector<scenefile::ValueSet> sets;
};

namespace scenefile {

// ---------------------------------------------------------------- the expanded document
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
    // What the build in progress made of it (builds run one at a time).
    mutable GameObject* built = nullptr;
};

// Tears down a throwaway engine without leaving it, or nothing, current.
struct ScratchEngineDeleter {
    void operator()(Engine* e) const;
};
using ScratchEngine = std::unique_ptr<Engine, ScratchEngineDeleter>;

struct Prepared {
    std::vector<std::unique_ptr<Node>> roots;
    // The check build of a file without errors, never woken: a scene load
    // takes these very objects (Engine::AdoptObjects) instead of building
    // the file a second time. Null once taken, and for prefabs.
    ScratchEngine checked;
    // The roots by name, in order, for paths from the top level (a large
    // stage has a thousand roots and a reference or two into each).
    mutable std::unordered_map<std::string, std::vector<const Node*>> rootsByName;
    mutable size_t rootsIndexed = 0;
    // The parsed scene and prefab files the values point into, and the
    // places they were written (a deque: the sites never move).
    std::vector<std::unique_ptr<J>> files;
    std::deque<Site> sites;
};

// ---------------------------------------------------------------- parse (scene_parse.cpp)
// A JSON pointer segment: "~" and "/" escaped.
std::string Escape(const std::string& key);
// A value as quoted in an error, cut to fit a line.
std::string Got(const J& j);
std::string Quote(const std::string& s);
std::string BaseName(const std::string& file);
// Reads and parses; also refuses duplicate keys, which the parser would
// otherwise resolve silently in favour of the last one.
bool ReadJson(const std::string& path, const std::string& display, J& out, Errors& errs);
bool ValidPrefabName(const std::string& n);
// [x, y, ...] of exactly n finite floats; `why` says so when a number is out
// of range, and stays empty for a value of the wrong shape.
bool ReadVec(const J& v, int n, float* out, std::string& why);
// A layer by its name in build.json; `why` says what is wrong otherwise.
bool ReadLayer(const J& v, int& layer, std::string& why);

// ---------------------------------------------------------------- expand (scene_expand.cpp)
void ExpandScene(const std::string& assetsDir, const J& j, const std::string& file, Prepared& doc, Errors& errs);
// The prefab `name` as a root of the document (InstantiatePrefab, checks).
void ExpandPrefab(const std::string& assetsDir, const std::string& name, Prepared& doc, Errors& errs);
// The node a path names below `scope` (the top level when null); sets
// `suppressed` when the walk ran into a prefab that already failed, whose
// error is listed elsewhere.
const Node* FindScoped(const Prepared& doc, const Node* scope, const std::string& path, bool& suppressed);

// ---------------------------------------------------------------- build (scene_build.cpp)
// Each built component beside the entry it came from, in file order.
using BuiltComponents = std::vector<std::pair<const PreparedComponent*, Component*>>;
// Builds the document into `e` under `parent` and returns its roots. With
// `errs`, every value that does not fit its field is listed there; without,
// the document is one that was checked already.
std::vector<GameObject*> Build(Engine& e, const Prepared& doc, Transform* parent, Errors* errs = nullptr,
                               BuiltComponents* built = nullptr);
std::string ComponentTypeName(const Component* c);

// ---------------------------------------------------------------- validate (scene_validate.cpp)
void RunValidators(Engine& scratch, const BuiltComponents& built, Errors& errs);

// ---------------------------------------------------------------- check (scene_check.cpp)
// Parsed, expanded and checked whole; null with the errors listed.
std::shared_ptr<Prepared> PrepareFile(const std::string& assetsDir, const std::string& file,
                                      std::vector<std::string>& errors);
std::shared_ptr<Prepared> PreparePrefab(const std::string& assetsDir, const std::string& name,
                                        std::vector<std::string>& errors);

}  // namespace scenefile
}  // namespace eng::io
