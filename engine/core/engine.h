#pragma once
// The runtime: owns the scene objects and runs the frame.
//
// Frame order (Engine::Frame):
//  1 time            2 start steps        3 physics (trigger entries)
//  4 input + UI      5 frame steps        6 routines
//  7 tweens          8 late frame steps   9 render
// 10 end of frame: due destructions, then a requested scene load.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/gameobject.h"
#include "engine/core/random.h"
#include "engine/core/routine.h"

namespace eng {

// Where a subsystem's frame hooks run among the other subsystems' hooks of
// the same step, lowest first. Each subsystem type with hooks declares its
// place (`static constexpr HookOrder kHookOrder = HookOrder::Physics;`), so
// which subsystem happened to be asked for first never decides the order.
// A type that declares none runs at Last; ties keep the order of creation.
// The destruction and activity notifications go out in the same order.
enum class HookOrder : uint8_t {
    Services,  // leaf services (the SDK's start-up delay runs out before physics)
    Physics,   // trigger entries
    Input,     // the finger list, brought up to date for the frame
    Ui,        // pointer events, from that list
    Tweens,
    Helpers,   // debug lines the scene's helpers add for the frame
    Last,      // drawing the frame, and any subsystem that declares no place
};

// A piece of the runtime with its own place in the frame (tweens, physics,
// input, rendering, platform services). Reached with Engine::Get<T>().
class Subsystem {
public:
    virtual ~Subsystem() = default;
    virtual void PhysicsStep() {}
    virtual void InputStep() {}
    virtual void TweenStep(float dt) { (void)dt; }
    virtual void RenderStep() {}
    // Called before the engine deletes these (their Refs still read alive).
    virtual void OnComponentDestroyed(Component* c) { (void)c; }
    virtual void OnObjectDestroyed(GameObject* go) { (void)go; }
    // An object's activity in the scene changed.
    virtual void OnActivityChanged(GameObject* go) { (void)go; }
    // A scene load destroyed the old scene's objects; the new one is not built yet.
    virtual void OnSceneUnloaded() {}
};

struct BuildScene {
    std::string name;  // "stage1"
    std::string file;  // path of the scene file
};

// Prepares a scene file: parses and checks it without touching the running
// scene. On success returns the step that builds it; on failure returns an
// empty function and fills `errors`.
using SceneBuilder = std::function<void()>;
using ScenePreparer = std::function<SceneBuilder(const std::string& file, std::vector<std::string>& errors)>;

struct AppSettings {
    int targetFrameRate = -1;  // -1: platform default
    int vSyncCount = 1;
    bool neverSleep = false;
    bool isEditor = false;     // the --dev switch: "running inside the development editor"
};

class Engine {
public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;

    // The engine the game's static helpers (Time, Random, ...) talk to.
    static Engine& Current();
    static Engine* CurrentOrNull();
    void MakeCurrent();

    // ---- time
    float deltaTime() const { return deltaTime_; }
    float time() const { return static_cast<float>(time_); }
    double timeExact() const { return time_; }
    int64_t frameCount() const { return frameCount_; }
    Random& random() { return random_; }

    // ---- the frame
    void Frame(float dt);

    // ---- objects
    GameObject* CreateObject(const std::string& name, Transform* parent = nullptr);
    // Clone a subtree. The clone's fields are copied through the field lists;
    // references into the cloned subtree point at the clone's parts.
    GameObject* Instantiate(GameObject* original, Transform* parent = nullptr);
    GameObject* Instantiate(GameObject* original, const Vec3& position, const Quat& rotation,
                            Transform* parent = nullptr);
    template <class T>
    T* Instantiate(T* originalComponent, const Vec3& position, const Quat& rotation, Transform* parent = nullptr) {
        GameObject* go = Instantiate(originalComponent->gameObject(), position, rotation, parent);
        return go->GetComponent<T>();
    }
    // Takes effect at the end of the frame in which it is due.
    void Destroy(Object* target, float delay = 0);
    void DontDestroyOnLoad(GameObject* go);
    const std::vector<Transform*>& roots() const {
        if (rootGaps_) CompactRoots();
        return roots_;
    }
    // Every component of a type in the loaded scenes, in hierarchy order,
    // appended to `out` (objects inactive in the scene only when asked).
    template <class T>
    void ComponentsOfType(std::vector<T*>& out, bool includeInactive = false) const {
        for (Transform* root : roots()) root->gameObject()->GetComponentsInChildren(out, includeInactive);
    }
    size_t objectCount() const { return objects_.size(); }
    // Object by path from the scene root ("HUD/Upgrades/StationButton",
    // "Name[1]" for a repeated sibling name).
    GameObject* Find(const std::string& path) const;
    std::string PathOf(const GameObject* go) const;

    // Takes over every object of `from`, a scene built there and never woken
    // (the loader's check build), as if it had been built here: its roots
    // follow this engine's roots in their order. Returns those roots.
    std::vector<GameObject*> AdoptObjects(Engine& from);

    // While building a scene, creation steps wait until AwakeObjects.
    void BeginBuild() { ++building_; }
    void EndBuild() { --building_; }
    bool building() const { return building_ > 0; }
    // Creation (and enable) steps of these subtrees, depth first, pre-order.
    void AwakeObjects(const std::vector<GameObject*>& roots);

    // ---- scenes
    std::vector<BuildScene> build;
    ScenePreparer preparer;
    int sceneCountInBuildSettings() const { return static_cast<int>(build.size()); }
    int activeSceneBuildIndex() const { return sceneIndex_; }
    const std::string& activeSceneName() const { return sceneName_; }
    // The file the running scene was loaded from ("" before the first load).
    const std::string& activeSceneFile() const { return sceneFile_; }
    // Requests a load at the end of the frame.
    void LoadScene(int buildIndex);
    void LoadSceneFile(const std::string& file);
    // Loads at once (used at start-up and by tools). False with errors when
    // the scene could not be prepared; the running scene is then kept.
    bool LoadSceneNow(int buildIndex, std::vector<std::string>* errors = nullptr);
    bool LoadSceneFileNow(const std::string& file, std::vector<std::string>* errors = nullptr);
    int scenesLoaded() const { return scenesLoaded_; }

    // ---- settings of the application
    AppSettings app;

    // ---- engine log (standard error natively)
    std::function<void(const std::string&)> logSink;
    void Log(const std::string& line);

    // ---- subsystems
    template <class T>
    T& Get() {
        const size_t id = ServiceId<T>();
        if (id >= services_.size()) services_.resize(id + 1);
        if (!services_[id]) {
            if constexpr (std::is_abstract_v<T> || !std::is_default_constructible_v<T>) {
                Fail("subsystem used before it was set");
            } else {
                services_[id] = std::make_unique<T>();
                AddHooks(services_[id].get(), HookOrderOf<T>());
            }
        }
        return static_cast<T&>(*services_[id]);
    }
    template <class T>
    T* TryGet() {
        const size_t id = ServiceId<T>();
        return id < services_.size() ? static_cast<T*>(services_[id].get()) : nullptr;
    }
    // Installs a backend for an interface (Set<SettingsStore>(sqlite)).
    template <class T>
    void Set(std::unique_ptr<T> s) {
        const size_t id = ServiceId<T>();
        if (id >= services_.size()) services_.resize(id + 1);
        if (services_[id]) RemoveHooks(services_[id].get());
        services_[id] = std::move(s);
        if (services_[id]) AddHooks(services_[id].get(), HookOrderOf<T>());
    }

    // ---- routines
    RoutineHandle StartRoutine(Component* owner, Routine r);
    void StopRoutine(RoutineHandle h);
    void StopRoutinesOf(Component* owner);
    size_t routineCount() const;

    // ---- lifecycle plumbing for the subsystems
    // Runs the trigger entry step on the components of `go`.
    void SendTriggerEnter(GameObject* go, Collider* other);
    size_t behaviourCount() const { return behaviours_.size(); }

private:
    friend class GameObject;
    friend class Component;
    friend class Transform;
    struct RoutineEntry;
    struct PendingDestroy {
        RefBase target;
        double due;
    };

    static size_t NextServiceId();
    template <class T>
    static size_t ServiceId() {
        static const size_t id = NextServiceId();
        return id;
    }
    [[noreturn]] static void Fail(const char* what);
    template <class T>
    static constexpr HookOrder HookOrderOf() {
        if constexpr (requires { T::kHookOrder; }) {
            return T::kHookOrder;
        } else {
            return HookOrder::Last;
        }
    }
    void AddHooks(Subsystem* s, HookOrder at);
    void RemoveHooks(Subsystem* s);
    // Runs `step` of every subsystem in hook order. A subsystem brought up by
    // a hook while the step runs takes its place at once: it runs in this
    // step if its place is still ahead, and nobody runs twice.
    template <class Step>
    void RunHooks(Step&& step) {
        for (hookCursor_ = 0; hookCursor_ < static_cast<ptrdiff_t>(order_.size()); ++hookCursor_)
            step(*order_[static_cast<size_t>(hookCursor_)]);
        hookCursor_ = -1;
    }

    void StartStep();
    void UpdateStep();
    void LateUpdateStep();
    void RunFrameStep(uint8_t step, void (Component::*fn)());
    void RoutineStep();
    void EndOfFrame();
    void DoLoad();
    bool LoadFile(const std::string& file, int buildIndex, std::vector<std::string>& errs);

    void AwakeComponent(Component* c);
    void RelistFrameSteps(Component* c);
    void ActivateTree(GameObject* go);    // go became active in the scene
    void DeactivateTree(GameObject* go);  // go became inactive in the scene
    void RefreshActivity(GameObject* go, bool parentActive);
    void DestroyNow(GameObject* go);
    void DestroyComponentNow(Component* c);
    void Shutdown();
    void ResumeRoutine(RoutineEntry& e);
    void CollectSubtree(GameObject* go, std::vector<GameObject*>& out);
    void RemoveObjectRecord(GameObject* go);
    void CompactBehaviours();
    // A destroyed root leaves a gap instead of an erase of the whole list:
    // a scene unloading root by root would be quadratic in its roots. Every
    // read closes the gaps first, so destroy steps running meanwhile see the
    // list as if each root had been erased at once.
    void EraseRoot(Transform* t);
    void CompactRoots() const;
    std::vector<Transform*>& RootList() {
        if (rootGaps_) CompactRoots();
        return roots_;
    }

    // Working lists of the clone, destroy and activation walks, and the
    // child and component lists of deleted objects, kept with their capacity
    // so cloning and destroying objects every frame needs no heap. A walk
    // takes a list and gives it back, so a walk nested in another (a creation
    // step that clones) gets its own.
    struct Scratch;
    std::unique_ptr<Scratch> scratch_;
    std::vector<GameObject*> TakeObjectList();
    void GiveBack(std::vector<GameObject*>&& v);

    std::vector<std::unique_ptr<GameObject>> objects_;
    mutable std::vector<Transform*> roots_;  // null = a gap (see EraseRoot)
    mutable size_t rootGaps_ = 0;
    mutable size_t rootHint_ = 0;  // where EraseRoot starts looking
    std::vector<Component*> behaviours_;  // awoken components, creation order (null = removed)
    std::vector<uint8_t> behaviourSteps_;  // the frame steps of each entry's class (0 = removed)
    size_t behaviourGaps_ = 0;
    bool behavioursDirty_ = false;
    std::vector<RefBase> startQueue_;
    std::vector<PendingDestroy> destroyQueue_;
    std::vector<std::unique_ptr<RoutineEntry>> routines_;
    uint64_t nextRoutineId_ = 0;
    uint64_t runningRoutine_ = 0;
    std::vector<std::unique_ptr<Subsystem>> services_;
    std::vector<Subsystem*> order_;      // hook order (see HookOrder)
    std::vector<HookOrder> orderPlace_;  // parallel to order_
    ptrdiff_t hookCursor_ = -1;          // the subsystem RunHooks is at, -1 outside

    double time_ = 0;
    float deltaTime_ = 0;
    int64_t frameCount_ = 0;
    Random random_;
    int building_ = 0;

    int sceneIndex_ = -1;
    std::string sceneName_;
    std::string sceneFile_;
    int pendingLoad_ = -2;  // -2 none, -1 a file, >= 0 a build index
    std::string pendingFile_;
    int scenesLoaded_ = 0;
};

// Static helpers over the current engine, as the game code reads them.
struct Time {
    static float deltaTime() { return Engine::Current().deltaTime(); }
    static float time() { return Engine::Current().time(); }
    static int64_t frameCount() { return Engine::Current().frameCount(); }
};

inline void Destroy(Object* o, float delay = 0) { Engine::Current().Destroy(o, delay); }

}  // namespace eng
