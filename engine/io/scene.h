#pragma once
// Scene and prefab files.
//
// A file is prepared in two steps so that a bad one never loads half: the
// whole document is expanded (prefabs included) and built into a throwaway
// engine, where every field value, reference and designer table is checked;
// only when nothing was wrong does the returned builder hand those objects
// to the running engine (a prefab instance is built again under its parent).
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "engine/core/engine.h"

namespace eng::io {

// Where the current build's assets live (set by LoadBuild / InstallLoader).
struct SceneAssets : Subsystem {
    std::string dir;
};

// Reads <assetsDir>/build.json into Engine::build and the layer names and
// installs the scene loader. Nothing changes when the file is bad.
bool LoadBuild(Engine& e, const std::string& assetsDir, std::vector<std::string>& errors);

// Installs the scene loader for an assets folder without reading build.json.
void InstallLoader(Engine& e, const std::string& assetsDir);

// The preparer behind Engine::LoadSceneFileNow: parses and checks `file`;
// on success returns the step that builds it into `e`.
SceneBuilder PrepareScene(Engine& e, const std::string& assetsDir, const std::string& file,
                          std::vector<std::string>& errors);

// Builds <assets>/prefabs/<name>.json under `parent` and runs its creation
// steps at once (unless the engine is building). Null with errors when the
// prefab is bad; the scene is then untouched.
GameObject* InstantiatePrefab(Engine& e, const std::string& name, Transform* parent,
                              std::vector<std::string>& errors);

// Checks every scene of the build, every scene file under scenes/ and every
// prefab under prefabs/, collecting all errors. Leaves the layer names and
// the current engine as they were.
bool CheckAll(const std::string& assetsDir, std::vector<std::string>& errors);

// ---------------------------------------------------------------- designer checks
struct PreparedComponent;
struct CheckedComponents;

// Handed to a validator for one component of a file being checked. The
// component lives in the throwaway engine, with its fields and references
// loaded.
class ValidationContext {
public:
    ValidationContext(Engine& scratch, const PreparedComponent& where, std::vector<std::string>& out,
                      CheckedComponents& file);
    Engine& engine() const { return scratch_; }
    // The file's first component of type T in hierarchy order, inactive
    // objects included: engine().ComponentsOfType(all, true).front(), without
    // walking a large stage once per check that asks.
    template <class T>
    T* FirstOfType() const {
        for (Component* c : FirstOfEachClass())
            if (T* t = c->As<T>()) return t;
        return nullptr;
    }
    // "Path" of an object or transform, "Path:Type" of a component, "none".
    std::string PathOf(const Object* o) const;
    // Reported at the component's entry in the file.
    void Error(const std::string& message);
    // Reported at the place the field was last set (or at the entry).
    void FieldError(const std::string& field, const std::string& message);

private:
    // The first component of each concrete class, in hierarchy order.
    const std::vector<Component*>& FirstOfEachClass() const;
    Engine& scratch_;
    const PreparedComponent& where_;
    std::vector<std::string>& out_;
    CheckedComponents& file_;
};

using Validator = std::function<void(Component*, ValidationContext&)>;

// Adds a check run on every component of exactly this type in every file
// that has no other errors.
void AddValidator(std::type_index type, Validator v);
// `check(T&, ValidationContext&)`. Wrapped once, straight into a Validator:
// a std::function of its own per component type in between doubled the call
// wrappers and RTTI names each check brings into the browser's download.
template <class T, class Check>
void AddValidator(Check check) {
    AddValidator(std::type_index(typeid(T)),
                 [check = std::move(check)](Component* c, ValidationContext& ctx) { check(*static_cast<T*>(c), ctx); });
}

}  // namespace eng::io
