#pragma once
// The world as the main camera sees it: the sky from the ambiance globals,
// then every active renderer and particle system in render-queue order
// (queues up to 2500 front to back with depth writes, later queues back to
// front blended), toon outlines right before their owner, line strips and
// particles as camera-facing quads streamed per draw.
#include <cstddef>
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

private:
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
    void DrawMesh(const DrawItem& it);
    void DrawLine(const DrawItem& it);
    void DrawParticles(Engine& e, const DrawItem& it);
    // a-b at one end (colour ca), d-c at the other (colour cb).
    void Quad(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d, const Color& ca, const Color& cb);
    void FlushColor(const std::string& texture);

    GpuResources& gpu_;
    RenderStats& stats_;
    std::vector<DrawItem> items_;
    std::vector<ColorVertex> colorVerts_;
    Mat4 viewProj_{1};
    Vec3 camPos_{0}, camRight_{1, 0, 0}, camUp_{0, 1, 0}, camForward_{0, 0, 1};
    Ambiance amb_;
    const Vec3 lightDir_ = glm::normalize(Vec3(-0.45f, 0.8f, -0.4f));
};

}  // namespace eng::gl
