#pragma once
// Renderers: what a scene object draws, with which material and which
// per-renderer overrides. The GPU side reads these and nothing else.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/reflect.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"

namespace eng {

class Renderer;
class Camera;
class ParticleSystem;
class VirtualCamera;

// Everything that draws or looks, per engine, in creation order. Entries
// are added on creation and removed on destruction; a list may hold
// references that read none (a target being destroyed, or the gap a removed
// entry left). Each member remembers its index, so removing one is constant
// work; the gaps are closed all at once when they make up half of a list,
// which keeps the order (draw order breaks ties by it) and the cost per
// removal constant on average.
class RenderWorld : public Subsystem {
public:
    std::vector<Ref<Renderer>> renderers;
    std::vector<Ref<Camera>> cameras;
    std::vector<Ref<ParticleSystem>> particleSystems;
    std::vector<Ref<VirtualCamera>> virtualCameras;

    // Where a member sits in its list; kept by the member.
    struct Slot {
        static constexpr size_t kNone = static_cast<size_t>(-1);
        size_t index = kNone;
    };

    template <class T>
    void Add(std::vector<Ref<T>>& list, T* c, Slot& slot) {
        slot.index = list.size();
        list.emplace_back(c);
    }
    template <class T>
    void Remove(std::vector<Ref<T>>& list, T* c, Slot& slot) {
        const size_t at = slot.index;
        slot.index = Slot::kNone;
        if (at >= list.size()) return;
        T* held = list[at].get();
        if (held && held != c) return;  // not this member's entry
        list[at] = nullptr;
        size_t& gaps = GapsOf(list);
        if (++gaps * 2 >= list.size()) Close(list);
    }
    // Gaps in a list, for the tests of the bookkeeping.
    template <class T>
    size_t gaps(const std::vector<Ref<T>>& list) const {
        return const_cast<RenderWorld*>(this)->GapsOf(const_cast<std::vector<Ref<T>>&>(list));
    }

private:
    size_t& GapsOf(std::vector<Ref<Renderer>>&) { return rendererGaps_; }
    size_t& GapsOf(std::vector<Ref<Camera>>&) { return cameraGaps_; }
    size_t& GapsOf(std::vector<Ref<ParticleSystem>>&) { return particleGaps_; }
    size_t& GapsOf(std::vector<Ref<VirtualCamera>>&) { return virtualCameraGaps_; }
    // Drops every entry that reads none and renumbers the rest, in order.
    template <class T>
    void Close(std::vector<Ref<T>>& list) {
        size_t out = 0;
        for (size_t i = 0; i < list.size(); ++i) {
            T* c = list[i].get();
            if (!c) continue;
            c->worldSlot_.index = out;
            if (out != i) list[out] = std::move(list[i]);
            ++out;
        }
        list.resize(out);
        GapsOf(list) = 0;
    }

    size_t rendererGaps_ = 0, cameraGaps_ = 0, particleGaps_ = 0, virtualCameraGaps_ = 0;
};

class Renderer : public Component {
public:
    // Name of a material in the engine's Materials registry.
    std::string materialName;

    template <class V> void Fields(V& v) { v("material", materialName); }

    // The material this renderer draws with: its own instance once it has
    // one, else the one set in code, else the named one. May be none.
    Material* sharedMaterial() const;
    // Drops any own instance (references to it read none).
    void SetSharedMaterial(Material* m);
    // The renderer's own material: the first request copies the shared
    // material into an instance no other renderer shares; later requests
    // return that instance. None when there is no material to copy.
    Material* material();
    bool hasOwnMaterial() const { return instance_ != nullptr; }
    // Drops the own instance; the renderer draws the shared material again.
    void DestroyOwnMaterial();

    // The block is copied in and out; the renderer keeps its own copy.
    void SetPropertyBlock(const MaterialPropertyBlock& block);
    void GetPropertyBlock(MaterialPropertyBlock& out) const;
    void ClearPropertyBlock();
    bool hasPropertyBlock() const { return hasBlock_; }

    // The value drawn: the property block's, else the material's.
    float DrawnFloat(int id) const;
    Color DrawnColor(int id) const;

    void Awake() override;
    void OnDestroy() override;

protected:
    Renderer() = default;

private:
    mutable Ref<Material> shared_;
    mutable std::string resolvedName_;
    mutable bool resolved_ = false;
    std::unique_ptr<Material> instance_;
    MaterialPropertyBlock block_;
    bool hasBlock_ = false;
    friend class RenderWorld;
    RenderWorld::Slot worldSlot_;
};

// The mesh a MeshRenderer draws, by resource path.
class MeshFilter : public Component {
public:
    std::string meshPath;
    template <class V> void Fields(V& v) { v("mesh", meshPath); }
    const Mesh* mesh() const { return Resources::LoadMesh(meshPath); }
};

class MeshRenderer : public Renderer {
public:
    template <class V> void Fields(V& v) { Renderer::Fields(v); }
    const Mesh* mesh() const;  // from the MeshFilter on the same object
};

class SkinnedMeshRenderer : public Renderer {
public:
    std::string meshPath;
    std::vector<float> blendShapeWeights;  // 0..100 each, one per blend shape

    template <class V> void Fields(V& v) {
        Renderer::Fields(v);
        v("mesh", meshPath);
        v("blendShapeWeights", blendShapeWeights);
    }

    const Mesh* sharedMesh() const;
    int blendShapeCount() const;
    // An index outside the mesh's blend shapes is ignored (reads 0).
    void SetBlendShapeWeight(int index, float weight);
    float GetBlendShapeWeight(int index) const;

private:
    // The last mesh found and the table's name for it: a packet sets its
    // blend weight every frame, and a search of the mesh table by name per
    // call was a few string compares and misses each. Made meshes never
    // move, so the pair stays good while meshPath names it.
    mutable const Mesh* foundMesh_ = nullptr;
    mutable const std::string* foundName_ = nullptr;
};

// A strip of connected points.
class LineRenderer : public Renderer {
public:
    std::vector<Vec3> positions;
    float width = 0.1f;
    Color color{1, 1, 1, 1};
    bool useWorldSpace = true;

    template <class V> void Fields(V& v) {
        Renderer::Fields(v);
        v("positions", positions);
        v("width", width);
        v("color", color);
        v("useWorldSpace", useWorldSpace);
    }

    int positionCount() const { return static_cast<int>(positions.size()); }
    // Keeps the points that remain; new points start at the origin.
    void SetPositionCount(int n);
    // An index outside the strip is ignored (reads the origin).
    void SetPosition(int index, const Vec3& p);
    Vec3 GetPosition(int index) const;
    void SetPositions(const std::vector<Vec3>& ps) { positions = ps; }
    // Point i in world space, whichever space the strip is kept in.
    Vec3 WorldPosition(int index) const;
};

}  // namespace eng
