/*
 * Gathers helper shapes from components into lists and turns those lists into debug lines. While
 * the debug drawing is enabled, each RenderStep runs one Collect, which empties the lists and
 * calls OnDrawGizmos on the drawers it finds; their KovraGizmos calls append shapes through the
 * current engine's SceneHelpers. A shape stores the shared helper colour at the moment it is
 * added, so a colour has to be set before the draw call it is meant for.
 */
#include "game/toolkit/KovraGizmos.h"

#include "engine/core/fmath.h"
#include "engine/dev/debug_draw.h"

#include <string>

#include "game/toolkit/KovraUtilities.h"

namespace game {

void SceneHelpers::Clear() {
    lines.clear();
    meshes.clear();
    spheres.clear();
    color = Color(1, 1, 1, 1);
}

void SceneHelpers::Collect(Engine& e) {
    Clear();
    std::vector<GizmoDrawer*> drawers;
    std::vector<GameObject*> stack;
    // Hierarchy order, depth first, so a pass draws the same each time.
    for (auto it = e.roots().rbegin(); it != e.roots().rend(); ++it) stack.push_back((*it)->gameObject());
    while (!stack.empty()) {
        GameObject* go = stack.back();
        stack.pop_back();
        // Skipping here leaves out the whole subtree, as children are pushed only further down.
        if (!go->activeInHierarchy() || go->destroying()) continue;
        for (auto& c : go->components())
            if (auto* d = dynamic_cast<GizmoDrawer*>(c.get()); d && c->enabled() && !c->destroying()) drawers.push_back(d);
        const auto& ch = go->transform()->children();
        // The stack hands back the last entry first, so children go on in reverse to come off in
        // their own order.
        for (auto it = ch.rbegin(); it != ch.rend(); ++it) stack.push_back((*it)->gameObject());
    }
    Engine* previous = Engine::CurrentOrNull();
    // Drawers reach the lists through Engine::Current(), so `e` has to be the current engine while
    // they run.
    e.MakeCurrent();
    for (GizmoDrawer* d : drawers) {
        // Reset for each drawer, so a colour left behind by one does not tint the next.
        color = Color(1, 1, 1, 1);
        d->OnDrawGizmos();
    }
    if (previous) previous->MakeCurrent();
}

void SceneHelpers::RenderStep() {
    Engine* e = Engine::CurrentOrNull();
    DebugDraw* draw = e ? e->TryGet<DebugDraw>() : nullptr;
    if (!draw || !draw->enabled) return;
    Collect(*e);
    for (const Line& l : lines) draw->Line(l.from, l.to, l.color);
    for (const Sphere& s : spheres) draw->WireSphere(s.centre, s.radius, s.color);
    for (const MeshDraw& m : meshes) {
        if (!m.mesh) continue;
        // Gizmo meshes are small: their triangle edges read as a wire model.
        const auto& v = m.mesh->vertices;
        const auto& idx = m.mesh->indices;
        auto at = [&](size_t i) { return m.position + m.rotation * v[idx[i]]; };
        // Indices left over after the last full triangle are ignored: 7 indices give two
        // triangles.
        for (size_t i = 0; i + 2 < idx.size(); i += 3) {
            draw->Line(at(i), at(i + 1), m.color);
            draw->Line(at(i + 1), at(i + 2), m.color);
            draw->Line(at(i + 2), at(i), m.color);
        }
    }
}

const Mesh* KovraGizmos::GetGizmoMesh(GizmoMesh type) {
    auto it = gizmoMeshes.find(type);
    if (it == gizmoMeshes.end()) {
        // A value without a name is stored as a null mesh, which RenderStep skips.
        const char* name = EnumNameOf(type);
        const Mesh* mesh = name ? Resources::LoadMesh(std::string("GizmoMesh/") + name) : nullptr;
        it = gizmoMeshes.emplace(type, mesh).first;
    }
    return it->second;
}

void KovraGizmos::DrawMesh(GizmoMesh mesh, const Vec3& position, const Quat& rotation) {
    Helpers().DrawMesh(GetGizmoMesh(mesh), position, rotation);
}

void KovraGizmos::DrawMesh(GizmoMesh mesh, Transform* transform) {
    if (!transform) return;
    // Only position and rotation are passed on, so the transform's scale has no effect on the
    // mesh.
    DrawMesh(mesh, transform->position(), transform->rotation());
}

void KovraGizmos::DrawTransformHandles(Transform* transform) {
    if (!transform) return;
    SceneHelpers& h = Helpers();
    const Color previous = h.color;
    const Vec3 p = transform->position();
    const Quat r = transform->rotation();
    // The arrow mesh points along its own forward axis.
    h.color = Color(0, 0, 1, 1);
    DrawMesh(GizmoMesh::Arrow, p, r);
    h.color = Color(0, 1, 0, 1);
    // The extra turn stands on the right, so it applies in local space before r: -90 degrees about
    // the right axis takes forward to up.
    DrawMesh(GizmoMesh::Arrow, p, r * eng::AngleAxis(glm::radians(-90.0f), kRight));
    h.color = Color(1, 0, 0, 1);
    DrawMesh(GizmoMesh::Arrow, p, r * eng::AngleAxis(glm::radians(90.0f), kUp));
    h.color = previous;
}

void KovraGizmos::DrawWireCircle(const Vec3& position, const Quat& rotation, float radius, int32_t resolution) {
    if (resolution <= 0) return;
    SceneHelpers& h = Helpers();
    Vec3 v = rotation * Vec3(0, 0, radius);
    const float degrees = 360.0f / static_cast<float>(resolution);
    // v is already in world space, so the step turns about the circle's rotated up axis; 18
    // segments give 20 degrees each.
    const Quat step = eng::AngleAxis(glm::radians(degrees), rotation * kUp);
    for (int32_t i = 0; i < resolution; ++i) {
        const Vec3 next = step * v;
        h.DrawLine(position + v, position + next);
        v = next;
    }
}

void KovraGizmos::DrawWireCircle(Transform* transform, float radius, int32_t resolution) {
    if (!transform) return;
    DrawWireCircle(transform->position(), transform->rotation(), radius, resolution);
}

void KovraGizmos::DrawParabola(const Vec3& start, const Vec3& end, float height, int32_t resolution) {
    SceneHelpers& h = Helpers();
    Vec3 prev = start;
    float t = 0;
    for (int32_t i = 0; i < resolution; ++i) {
        const Vec3 p = KovraUtilities::ParabolicLerp(start, end, height, t);
        h.DrawLine(prev, p);
        prev = p;
        t += 1.0f / static_cast<float>(resolution);
    }
    // With 15 steps the last sample lies at 14/15, and this segment closes the arc exactly on
    // `end`. For a resolution of 0 or less it is the only one, a straight line.
    h.DrawLine(prev, end);
}

void KovraGizmos::DrawTransformGizmo(Transform* target, float sphereSize, float rayLength) {
    if (!target) return;
    SceneHelpers& h = Helpers();
    const Vec3 p = target->position();
    h.DrawSphere(p, sphereSize);
    h.DrawRay(p, target->forward() * rayLength);
}

void GizmoTester::OnDrawGizmos() {
    Transform* t = transform();
    KovraGizmos::DrawTransformHandles(t);
    // DrawTransformHandles puts the previous colour back, so red is set after it and holds for
    // everything below.
    Engine::Current().Get<SceneHelpers>().color = Color(1, 0, 0, 1);
    KovraGizmos::DrawWireCircle(t->position(), t->rotation(), radius, resolution);
    if (t->childCount() < 2) return;
    KovraGizmos::DrawParabola(t->GetChild(0)->position(), t->GetChild(1)->position(), height, 15);
    KovraGizmos::DrawMesh(gizmoMesh, t->GetChild(0));
    KovraGizmos::DrawMesh(gizmoMesh, t->GetChild(1));
}

ENG_COMPONENT(GizmoTester)

}  // namespace game
