/*
 * Settles what each renderer draws: its material, per-renderer overrides, mesh and line points. A
 * property is read from the block first, then from the renderer's own material instance, then from
 * the shared material, which is looked up by name when needed. Renderers enter the RenderWorld
 * list in Awake and leave it in OnDestroy. Mesh and material lookups are repeated or cached so
 * that names may be changed or registered late.
 */
#include "engine/render/renderer.h"

namespace eng {

ENG_COMPONENT(MeshFilter)
ENG_COMPONENT(MeshRenderer)
ENG_COMPONENT(SkinnedMeshRenderer)
ENG_COMPONENT(LineRenderer)

// ---------------------------------------------------------------- Renderer
Material* Renderer::sharedMaterial() const {
    // While an own instance exists, changes to materialName have no effect on what is drawn.
    if (instance_) return instance_.get();
    // A scene (or the inspector) may change the name, and a name may be
    // defined after the renderer was made (or removed and defined again).
    if (!resolved_ || resolvedName_ != materialName || (!shared_ && !materialName.empty())) {
        resolved_ = true;
        resolvedName_ = materialName;
        // A name that is not found is looked up again on each call until it exists; an empty name
        // is settled at once.
        shared_ = materialName.empty() ? nullptr : engine().Get<Materials>().Find(materialName);
    }
    return shared_.get();
}

void Renderer::SetSharedMaterial(Material* m) {
    instance_.reset();
    shared_ = m;
    // Keep the name field saying what is drawn, for scene dumps.
    materialName = m ? m->name : std::string();
    // Marking the name as resolved keeps sharedMaterial from replacing m with a registry entry, so
    // m need not be registered.
    resolvedName_ = materialName;
    resolved_ = true;
}

Material* Renderer::material() {
    if (instance_) return instance_.get();
    Material* src = sharedMaterial();
    if (!src) return nullptr;
    // A copy, so later edits to the shared material do not reach this renderer until the instance
    // is dropped.
    instance_ = std::make_unique<Material>(*src);
    instance_->name = src->name + " (Instance)";
    instance_->owner_ = this;
    return instance_.get();
}

void Renderer::DestroyOwnMaterial() { instance_.reset(); }

void Renderer::SetPropertyBlock(const MaterialPropertyBlock& block) {
    // Replaces the whole block, without merging. To change one value, get the block, edit it and
    // set it again.
    block_ = block;
    hasBlock_ = true;
}

void Renderer::GetPropertyBlock(MaterialPropertyBlock& out) const { out = block_; }

void Renderer::ClearPropertyBlock() {
    block_.Clear();
    hasBlock_ = false;
}

float Renderer::DrawnFloat(int id) const {
    // Decided per property: a block that holds only one value leaves the others to the material.
    if (hasBlock_ && block_.HasFloat(id)) return block_.GetFloat(id);
    const Material* m = sharedMaterial();
    return m ? m->GetFloat(id) : 0.0f;
}

Color Renderer::DrawnColor(int id) const {
    if (hasBlock_ && block_.HasColor(id)) return block_.GetColor(id);
    const Material* m = sharedMaterial();
    return m ? m->GetColor(id) : Color(0, 0, 0, 0);
}

// A renderer type that overrides Awake or OnDestroy has to call these too, or the list goes wrong.
void Renderer::Awake() {
    RenderWorld& w = engine().Get<RenderWorld>();
    w.Add(w.renderers, this, worldSlot_);
}
void Renderer::OnDestroy() {
    RenderWorld& w = engine().Get<RenderWorld>();
    w.Remove(w.renderers, this, worldSlot_);
}

// ---------------------------------------------------------------- meshes
const Mesh* MeshRenderer::mesh() const {
    const MeshFilter* f = GetComponent<MeshFilter>();
    return f ? f->mesh() : nullptr;
}

const Mesh* SkinnedMeshRenderer::sharedMesh() const {
    // Comparing the text catches a changed meshPath; the table's key outlives this pointer.
    if (foundName_ && *foundName_ == meshPath) return foundMesh_;
    foundMesh_ = Resources::LoadMesh(meshPath, &foundName_);
    // A failed load leaves the old name in place. Without this, going from "A" to an unknown "B"
    // and back to "A" would match the name and return the null mesh.
    if (!foundMesh_) foundName_ = nullptr;  // a name registered later is found then
    return foundMesh_;
}

int SkinnedMeshRenderer::blendShapeCount() const {
    const Mesh* m = sharedMesh();
    return m ? m->blendShapeCount() : 0;
}

void SkinnedMeshRenderer::SetBlendShapeWeight(int index, float weight) {
    const int n = blendShapeCount();
    if (index < 0 || index >= n) return;
    // Grows the list to one weight per shape, with the new ones at 0. A longer list is not cut.
    if (blendShapeWeights.size() < static_cast<size_t>(n)) blendShapeWeights.resize(static_cast<size_t>(n), 0.0f);
    blendShapeWeights[static_cast<size_t>(index)] = weight;
}

float SkinnedMeshRenderer::GetBlendShapeWeight(int index) const {
    // The list may be shorter than the mesh's shapes; missing weights read 0.
    if (index < 0 || index >= blendShapeCount() || static_cast<size_t>(index) >= blendShapeWeights.size()) return 0;
    return blendShapeWeights[static_cast<size_t>(index)];
}

// ---------------------------------------------------------------- lines
void LineRenderer::SetPositionCount(int n) { positions.resize(static_cast<size_t>(std::max(0, n)), Vec3(0)); }

void LineRenderer::SetPosition(int index, const Vec3& p) {
    // Does not grow the strip; SetPositionCount has to come first.
    if (index < 0 || index >= positionCount()) return;
    positions[static_cast<size_t>(index)] = p;
}

Vec3 LineRenderer::GetPosition(int index) const {
    if (index < 0 || index >= positionCount()) return Vec3(0);
    return positions[static_cast<size_t>(index)];
}

Vec3 LineRenderer::WorldPosition(int index) const {
    const Vec3 p = GetPosition(index);
    // For a strip in local space, an index outside it gives the object's own position, because
    // GetPosition returns the local origin.
    return useWorldSpace ? p : transform()->TransformPoint(p);
}

}  // namespace eng
