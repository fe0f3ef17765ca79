// The loader the engine calls: build.json (the scene list and the layer
// names), the preparer behind LoadSceneFileNow and prefab instancing. Each
// goes through the same check before it touches the running game; the
// stages themselves live in scene_parse/expand/build/validate/check.cpp.
#include "engine/io/scene.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <utility>

#include "engine/io/scene_internal.h"

namespace eng::io {

namespace fs = std::filesystem;
using namespace scenefile;

namespace {

// Judges the text alone, without touching the disk. A leading slash or backslash, a colon anywhere
// (which covers drive letters) or a ".." part is refused: "scenes/a.json" passes, while
// "scenes/../a.json" fails even though it would resolve inside the folder.
bool SafeRelativePath(const std::string& p) {
    if (p.empty() || p[0] == '/' || p[0] == '\\' || p.find(':') != std::string::npos) return false;
    for (auto& part : fs::path(p))
        if (part == "..") return false;
    return true;
}

}  // namespace

// An empty builder means failure, with the reasons in `errors`. The returned step shares ownership
// of the prepared document, so it can run long after this returns, but it holds the engine by
// plain pointer and must not outlive it.
SceneBuilder PrepareScene(Engine& e, const std::string& assetsDir, const std::string& file,
                          std::vector<std::string>& errors) {
    std::shared_ptr<Prepared> doc = PrepareFile(assetsDir, file, errors);
    if (!doc) return {};
    Engine* target = &e;
    return [doc, target] {
        // The checked objects go over once; a builder run again builds anew.
        if (doc->checked)
            target->AdoptObjects(*std::exchange(doc->checked, nullptr));
        else
            Build(*target, *doc, nullptr);
    };
}

// The folder is kept twice: in SceneAssets for InstantiatePrefab and by value inside the preparer
// for scenes. Changing the subsystem's copy alone would leave scenes loading from the old folder,
// so call this again to move both.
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
    // `e` is made current for the build and the awake step, then the previous engine is put back.
    // If there was none, `e` stays current.
    Engine* prev = Engine::CurrentOrNull();
    e.MakeCurrent();
    // front() relies on a prepared prefab having at least one root.
    GameObject* root = Build(e, *doc, parent).front();
    // Inside a running build, or when the new root is inactive itself or through its parent, the
    // awake step is not run here.
    if (!e.building() && root->activeInHierarchy()) e.AwakeObjects({root});
    if (prev) prev->MakeCurrent();
    return root;
}

// Everything is read into local lists and handed over at the end, which is what keeps a bad file
// from changing anything. Most errors do not stop the reading, so one call can report many.
bool LoadBuild(Engine& e, const std::string& assetsDir, std::vector<std::string>& errors) {
    const std::string file = "build.json";
    Errors errs(errors);
    J j;
    if (!ReadJson(assetsDir + "/" + file, file, j, errs)) return false;
    std::vector<BuildScene> scenes;
    // Starts as a copy of the current names, so a file without "layers" keeps them.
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
                // Errors are placed by JSON pointer: a bad name in the second scene is reported at
                // "/scenes/1/name".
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
                // Added even when incomplete; the error count checked at the end keeps such an
                // entry out of the engine.
                scenes.push_back(b);
            }
        } else if (k == "layers") {
            // A layer mask has 32 bits, one per layer, which sets the upper limit.
            if (!v.is_array() || v.empty() || v.size() > 32) {
                errs.Add(file, kp, "expected a list of 1 to 32 layer names, got " + Got(v));
                continue;
            }
            layers.clear();
            for (size_t i = 0; i < v.size(); ++i) {
                const std::string lp = kp + "/" + std::to_string(i);
                if (!v[i].is_string() || v[i].get<std::string>().empty()) {
                    errs.Add(file, lp, "expected a layer name, got " + Got(v[i]));
                    // An empty name holds the place, so the names after it keep their index.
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
    // Past the last check that can refuse the file, so the scene list, layer names and loader
    // change together.
    e.build = std::move(scenes);
    Layers::Names() = std::move(layers);
    InstallLoader(e, assetsDir);
    return true;
}

}  // namespace eng::io
