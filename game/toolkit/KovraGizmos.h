#pragma once
// Editor scene helpers: standard helper meshes, axis arrows, wire circles,
// parabolic arcs and a sphere with a forward ray. Helpers are collected into
// the engine's SceneHelpers list when the editor asks components to draw
// them; the running game never asks.
#include <cstdint>
#include <map>
#include <vector>

#include "engine/render/mesh.h"
#include "game/common.h"

namespace game {

enum class GizmoMesh : int32_t {
    Arrow = 0,
    Circle = 1,
    Disk = 2,
    DottedCircle = 3,
    Exclamation = 4,
    HollowPanel = 5,
    Panel = 6,
    Prism = 7,
    Question = 8,
};

// A component that draws scene helpers when the editor asks.
class GizmoDrawer {
public:
    virtual ~GizmoDrawer() = default;
    virtual void OnDrawGizmos() = 0;
};

// What one pass of scene helpers drew, in order, each in the helper colour
// current at the time.
class SceneHelpers : public Subsystem {
public:
    static constexpr HookOrder kHookOrder = HookOrder::Helpers;
    struct Line {
        Vec3 from, to;
        Color color;
    };
    struct MeshDraw {
        const Mesh* mesh;  // none when the resource is missing
        Vec3 position;
        Quat rotation;
        Color color;
    };
    struct Sphere {
        Vec3 centre;
        float radius;
        Color color;
    };

    Color color{1, 1, 1, 1};
    std::vector<Line> lines;
    std::vector<MeshDraw> meshes;
    std::vector<Sphere> spheres;

    void DrawLine(const Vec3& from, const Vec3& to) { lines.push_back({from, to, color}); }
    void DrawRay(const Vec3& from, const Vec3& direction) { DrawLine(from, from + direction); }
    void DrawMesh(const Mesh* mesh, const Vec3& position, const Quat& rotation) {
        meshes.push_back({mesh, position, rotation, color});
    }
    void DrawSphere(const Vec3& centre, float radius) { spheres.push_back({centre, radius, color}); }
    void Clear();

    // One editor pass: clears the list, then asks every active, enabled
    // helper-drawing component, in creation order, to draw (white first).
    void Collect(Engine& e);

    // With the developer overlay on, every frame's pass is handed to the
    // debug drawing, which draws it over the scene.
    void RenderStep() override;
};

class KovraGizmos {
public:
    static void DrawMesh(GizmoMesh mesh, const Vec3& position, const Quat& rotation);
    static void DrawMesh(GizmoMesh mesh, Transform* transform);
    static void DrawTransformHandles(Transform* transform);
    static void DrawWireCircle(const Vec3& position, const Quat& rotation, float radius = 1, int32_t resolution = 18);
    static void DrawWireCircle(Transform* transform, float radius = 1, int32_t resolution = 18);
    static void DrawParabola(const Vec3& start, const Vec3& end, float height, int32_t resolution = 15);
    static void DrawTransformGizmo(Transform* target, float sphereSize = 0.25f, float rayLength = 3);

private:
    // Loaded on first use, missing meshes included, so each loads once a run.
    static inline std::map<GizmoMesh, const Mesh*> gizmoMeshes;
    static const Mesh* GetGizmoMesh(GizmoMesh type);
    static SceneHelpers& Helpers() { return Engine::Current().Get<SceneHelpers>(); }
};

// Shows the helpers on its own transform and its first two children.
class GizmoTester : public Component, public GizmoDrawer {
public:
    void Awake() override { engine().Get<SceneHelpers>(); }
    // "Parabola"
    float height = 0;
    GizmoMesh gizmoMesh = GizmoMesh::Arrow;
    // "Circle"
    int32_t resolution = 0;
    float radius = 0;

    template <class V> void Fields(V& v) {
        v("height", height);
        v("gizmoMesh", gizmoMesh);
        v("resolution", resolution);
        v("radius", radius);
    }

    void OnDrawGizmos() override;
};

}  // namespace game

ENG_ENUM(game::GizmoMesh, Arrow, Circle, Disk, DottedCircle, Exclamation, HollowPanel, Panel, Prism, Question)
