#pragma once
// The world as the main camera sees it: the sky from the ambiance globals,
// then every active renderer and particle system in render-queue order
// (queues up to 2500 front to back with depth writes, later queues back to
// front blended), toon outlines right before their owner, line strips and
// particles as camera-facing quads streamed per draw. Renderers of one mesh
// in one state (program, texture, mode, facing, outline) draw as one
// instanced call, and line strips of one texture as one streamed call. Two
// renderers change places only when they cannot meet (two opaque meshes:
// boxes apart in the world, so depth alone decides; otherwise apart on
// screen): every pair whose order shows keeps it, and the picture stays
// the same to the bit.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/render/gl/gl_renderer.h"
#include "engine/render/gl/resources.h"
#include "engine/render/gl/vertex_layout.h"

namespace eng {
class Camera;
class ParticleSystem;
class Renderer;
}  // namespace eng

namespace eng::gl {

class ScenePass {
public:
    ScenePass(GpuResources& gpu, RenderStats& stats) : gpu_(gpu), stats_(stats) {}

    // Into the bound framebuffer at `width` x `height`; nothing without an
    // active camera tagged main.
    void Draw(Engine& e, int width, int height);
    bool batching = true;  // off: one call per renderer, in the sorted order

private:
    bool sceneErrorShown_ = false;  // the 3D programs' failure, logged once
    struct Ambiance {
        Color shadow{0, 0, 0, 0}, horizon{0, 0, 0, 0}, sky{0, 0, 0, 0}, fog{0, 0, 0, 0};
        float horizonLength = 0, horizonShift = 0;
        Vec3 linearFog{100, 100, 1}, verticalFog{-1, 10, 1};
    };
    enum class ItemKind { Mesh, Line, Particles };
    struct DrawItem {
        ItemKind kind;
        int queue;
        float depth;   // along the camera's view
        size_t order;  // ties keep creation order
        Renderer* renderer = nullptr;
        const ParticleSystem* particles = nullptr;
    };

    void ReadAmbiance(Engine& e, const Camera* cam);
    void SetAmbiance(Program& p);
    void Collect(Engine& e);
    void DrawSky();
    void BindTexture(const std::string& name);
    // What a mesh item draws with; items that compare equal under
    // SameState draw in one call.
    struct MeshDraw {
        ItemKind kind = ItemKind::Mesh;
        bool lit = false;
        GLuint vao = 0;
        GLsizei indexCount = 0;
        GLuint texture = 0;
        int mode = 0;
        bool mirrored = false;
        bool blendBody = false;
        bool outline = false, blendOutline = false;
        MeshInstance body{}, rim{};
        Vec4 box{-2, -2, 2, 2};      // what it may cover on screen: x0, y0, x1, y1 in device coordinates
        Vec3 lo{-1e30f}, hi{1e30f};  // ... and in the world
        bool blends() const { return kind != ItemKind::Mesh || blendBody || (outline && blendOutline); }
        bool SameState(const MeshDraw& o) const {
            return kind == o.kind && kind != ItemKind::Particles && lit == o.lit && vao == o.vao &&
                   texture == o.texture && mode == o.mode && mirrored == o.mirrored && blendBody == o.blendBody &&
                   outline == o.outline && blendOutline == o.blendOutline;
        }
    };
    MeshDraw PrepareMesh(const DrawItem& it);
    MeshDraw PrepareLine(const DrawItem& it);
    // Where a world box may fall on screen; the whole screen when any of it
    // is behind the camera.
    Vec4 ScreenBox(const Vec3& lo, const Vec3& hi) const;
    // Whether drawing `a` and `b` in either order could give another picture.
    bool Meet(const MeshDraw& a, const MeshDraw& b) const;
    void DrawItems();
    // One instanced draw of meshes_[i] for every i in `group` (all in the same state).
    void DrawMeshGroup(const std::vector<size_t>& group);
    // Queues the strip's quads; FlushColor draws them.
    void DrawLine(const DrawItem& it);
    void DrawParticles(Engine& e, const DrawItem& it);
    // a-b at one end (colour ca), d-c at the other (colour cb).
    void Quad(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d, const Color& ca, const Color& cb);
    void FlushColor(const std::string& texture);

    GpuResources& gpu_;
    RenderStats& stats_;
    std::vector<DrawItem> items_;
    std::vector<MeshDraw> meshes_;  // per item of items_ (used for mesh items)
    // The frame's calls in order: the items each one draws (inner lists keep
    // their room from frame to frame).
    std::vector<std::vector<size_t>> calls_;
    size_t callCount_ = 0;
    // Within a window of items: whether i must precede j, how many undrawn
    // ones each still waits for, and which are drawn.
    std::vector<uint8_t> before_, drawn_;
    std::vector<int> waiting_;
    int pixelsWide_ = 1, pixelsHigh_ = 1;
    std::vector<MeshInstance> instances_;
    Engine* engine_ = nullptr;  // during Draw
    std::vector<ColorVertex> colorVerts_;
    Mat4 viewProj_{1};
    Vec3 camPos_{0}, camRight_{1, 0, 0}, camUp_{0, 1, 0}, camForward_{0, 0, 1};
    Ambiance amb_;
    const Vec3 lightDir_ = glm::normalize(Vec3(-0.45f, 0.8f, -0.4f));
};

}  // namespace eng::gl
