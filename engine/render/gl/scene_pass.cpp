#include "engine/render/gl/scene_pass.h"

#include <algorithm>

#include "engine/core/fmath.h"
#include "engine/render/camera.h"
#include "engine/render/gl/gl.h"
#include "engine/render/particles.h"
#include "engine/render/renderer.h"

namespace eng::gl {

namespace {

// Queues above this one are drawn back to front with blending.
constexpr int kOpaqueLastQueue = 2500;

struct Ids {
    int tint = InternName("_tint"), tex = InternName("_tex"), mask = InternName("_alphaOverride");
    int exposure = InternName("_exposure"), alpha = InternName("_alpha"), pulse = InternName("_pulse");
    int pulseColor = InternName("_pulseColor"), outlineColor = InternName("_outlineColor");
    int outlineThickness = InternName("_outlineThickness"), outlineAlpha = InternName("_outlineAlpha");
    int baseColor = InternName("_BaseColor"), baseMap = InternName("_BaseMap");
    int emission = InternName("_EmissionColor");
    int shadowColor = InternName("_kovraAmbiance_shadowColor");
    int horizonColor = InternName("_kovraAmbiance_horizonColor");
    int skyColor = InternName("_kovraAmbiance_skyColor");
    int horizonLength = InternName("_kovraAmbiance_horizonLength");
    int horizonShift = InternName("_kovraAmbiance_horizonShift");
    int fogColor = InternName("_kovraAmbiance_fogColor");
    int linearFogStart = InternName("_kovraAmbiance_linearFogStart");
    int linearFogDepth = InternName("_kovraAmbiance_linearFogDepth");
    int linearFogBlend = InternName("_kovraAmbiance_linearFogBlend");
    int verticalFogStart = InternName("_kovraAmbiance_verticalFogStartHeight");
    int verticalFogDepth = InternName("_kovraAmbiance_verticalFogDepth");
    int verticalFogBlend = InternName("_kovraAmbiance_verticalFogBlend");
};
const Ids& ID() {
    static const Ids ids;
    return ids;
}

Vec3 ToLinear(const Vec3& c) {
    return {Pow(std::max(c.r, 0.0f), 2.2f), Pow(std::max(c.g, 0.0f), 2.2f), Pow(std::max(c.b, 0.0f), 2.2f)};
}

bool Visible(const Component* c) { return c && c->isActiveAndEnabled() && !c->destroying(); }

const Mesh* MeshOf(Renderer* r) {
    if (auto* mr = dynamic_cast<MeshRenderer*>(r)) return mr->mesh();
    if (auto* sr = dynamic_cast<SkinnedMeshRenderer*>(r)) return sr->sharedMesh();
    return nullptr;
}

}  // namespace

void ScenePass::Draw(Engine& e, int width, int height) {
    Camera* cam = nullptr;
    if (auto* world = e.TryGet<RenderWorld>())
        for (const Ref<Camera>& c : world->cameras)
            if (Camera* k = c.get(); Visible(k) && k->taggedMain()) {
                cam = k;
                break;
            }
    if (!cam) return;
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    const float n = std::max(cam->nearClipPlane, 1e-4f), f = std::max(cam->farClipPlane, n * 1.001f);
    const Mat4 view = cam->ViewMatrix();
    const Mat4 proj = Perspective(glm::radians(std::clamp(cam->fieldOfView, 1.0f, 179.0f)), aspect, n, f);
    viewProj_ = proj * view;
    camPos_ = cam->position();
    camRight_ = cam->right();
    camUp_ = cam->up();
    camForward_ = cam->forward();
    ReadAmbiance(e, cam);
    DrawSky();
    Collect(e);
    for (const DrawItem& it : items_) {
        if (it.kind == ItemKind::Mesh) {
            DrawMesh(it);
            ++stats_.renderers;
        } else if (it.kind == ItemKind::Line) {
            DrawLine(it);
            ++stats_.renderers;
        } else {
            DrawParticles(e, it);
        }
    }
}

void ScenePass::ReadAmbiance(Engine& e, const Camera* cam) {
    amb_ = Ambiance{};
    const Ids& id = ID();
    if (const auto* g = e.TryGet<ShaderGlobals>()) {
        auto col = [&](int i, Color& out) {
            if (g->HasColor(i)) out = g->GetColor(i);
        };
        auto flt = [&](int i, float& out) {
            if (g->HasFloat(i)) out = g->GetFloat(i);
        };
        col(id.shadowColor, amb_.shadow);
        col(id.horizonColor, amb_.horizon);
        col(id.skyColor, amb_.sky);
        col(id.fogColor, amb_.fog);
        flt(id.horizonLength, amb_.horizonLength);
        flt(id.horizonShift, amb_.horizonShift);
        flt(id.linearFogStart, amb_.linearFog.x);
        flt(id.linearFogDepth, amb_.linearFog.y);
        flt(id.linearFogBlend, amb_.linearFog.z);
        flt(id.verticalFogStart, amb_.verticalFog.x);
        flt(id.verticalFogDepth, amb_.verticalFog.y);
        flt(id.verticalFogBlend, amb_.verticalFog.z);
    }
    // A stage that never published a sky gets one from the camera's
    // background colour instead of black.
    if (amb_.horizon == Color(0) && amb_.sky == Color(0)) {
        const Vec3 bg = ToLinear(cam ? Vec3(cam->backgroundColor) : Vec3(0.55f, 0.75f, 0.95f));
        amb_.sky = Color(bg, 1);
        amb_.horizon = Color(glm::mix(bg, Vec3(1), 0.45f), 1);
        amb_.horizonLength = 0.6f;
    }
}

void ScenePass::SetAmbiance(Program& p) {
    glUniform4fv(p.Uniform("uShadowColor"), 1, &amb_.shadow.x);
    glUniform4fv(p.Uniform("uHorizonColor"), 1, &amb_.horizon.x);
    glUniform4fv(p.Uniform("uSkyColor"), 1, &amb_.sky.x);
    glUniform1f(p.Uniform("uHorizonLength"), amb_.horizonLength);
    glUniform1f(p.Uniform("uHorizonShift"), amb_.horizonShift);
    glUniform4fv(p.Uniform("uFogColor"), 1, &amb_.fog.x);
    glUniform3fv(p.Uniform("uLinearFog"), 1, &amb_.linearFog.x);
    glUniform3fv(p.Uniform("uVerticalFog"), 1, &amb_.verticalFog.x);
    glUniform3fv(p.Uniform("uCameraPos"), 1, &camPos_.x);
    glUniform3fv(p.Uniform("uLightDir"), 1, &lightDir_.x);
    glUniformMatrix4fv(p.Uniform("uViewProj"), 1, GL_FALSE, &viewProj_[0][0]);
    glUniform1i(p.Uniform("uTex"), 0);
}

void ScenePass::Collect(Engine& e) {
    items_.clear();
    RenderWorld* world = e.TryGet<RenderWorld>();
    if (!world) return;
    size_t order = 0;
    for (const Ref<Renderer>& ref : world->renderers) {
        Renderer* r = ref.get();
        if (!Visible(r)) continue;
        const Material* m = r->sharedMaterial();
        DrawItem it{ItemKind::Mesh, m ? m->renderQueue : RenderQueue::Geometry, 0, order++, r, nullptr};
        if (auto* line = dynamic_cast<LineRenderer*>(r)) {
            if (line->positionCount() < 2) continue;
            it.kind = ItemKind::Line;
            if (!m) it.queue = RenderQueue::Transparent;
            Vec3 c(0);
            for (int i = 0; i < line->positionCount(); ++i) c += line->WorldPosition(i);
            it.depth = glm::dot(c / static_cast<float>(line->positionCount()) - camPos_, camForward_);
        } else {
            const Mesh* mesh = MeshOf(r);
            if (!mesh || mesh->indices.empty()) continue;
            it.depth = glm::dot(r->transform()->position() - camPos_, camForward_);
        }
        items_.push_back(it);
    }
    for (const Ref<ParticleSystem>& ref : world->particleSystems) {
        const ParticleSystem* ps = ref.get();
        if (!Visible(ps) || ps->particles().empty()) continue;
        const Material* m = nullptr;
        if (!ps->materialName.empty())
            if (auto* mats = e.TryGet<Materials>()) m = mats->Find(ps->materialName);
        DrawItem it{ItemKind::Particles,
                    m ? m->renderQueue : RenderQueue::Transparent,
                    glm::dot(ps->transform()->position() - camPos_, camForward_),
                    order++,
                    nullptr,
                    ps};
        items_.push_back(it);
    }
    std::stable_sort(items_.begin(), items_.end(), [](const DrawItem& a, const DrawItem& b) {
        if (a.queue != b.queue) return a.queue < b.queue;
        if (a.queue <= kOpaqueLastQueue) return a.depth < b.depth;
        return a.depth > b.depth;
    });
}

void ScenePass::DrawSky() {
    gpu_.sky.Use();
    SetAmbiance(gpu_.sky);
    const Mat4 inv = glm::inverse(viewProj_);
    glUniformMatrix4fv(gpu_.sky.Uniform("uInvViewProj"), 1, GL_FALSE, &inv[0][0]);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_BLEND);
    glBindVertexArray(gpu_.skyVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++stats_.drawCalls;
    ++stats_.triangles;
}

void ScenePass::BindTexture(const std::string& name) {
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, gpu_.TextureNamed(name).id);
}

void ScenePass::DrawMesh(const DrawItem& it) {
    Renderer* r = it.renderer;
    const Mesh* mesh = MeshOf(r);
    const GpuMesh& g = gpu_.MeshBuffers(mesh);
    GLuint vao = g.vao;
    if (auto* sr = dynamic_cast<SkinnedMeshRenderer*>(r)) {
        const bool weighted =
            std::any_of(sr->blendShapeWeights.begin(), sr->blendShapeWeights.end(), [](float w) { return w != 0; });
        if (weighted && mesh->blendShapeCount() > 0) vao = gpu_.Skinned(sr, mesh, g);
    }
    const Material* mat = r->sharedMaterial();
    const ShaderKind kind = mat && mat->shader() ? mat->shader()->kind : ShaderKind::Toon;
    const bool transparentQueue = it.queue > kOpaqueLastQueue;
    const Mat4 model = r->transform()->localToWorldMatrix();
    const glm::mat3 normalMat = glm::transpose(glm::inverse(glm::mat3(model)));
    // Meshes face outward by (b - a) x (c - a); the camera's mirrored
    // view turns that into clockwise on screen. A mirrored model flips it back.
    const bool mirrored = glm::determinant(glm::mat3(model)) < 0;
    const Ids& id = ID();

    auto common = [&](Program& p) {
        p.Use();
        SetAmbiance(p);
        glUniformMatrix4fv(p.Uniform("uModel"), 1, GL_FALSE, &model[0][0]);
        glUniformMatrix3fv(p.Uniform("uNormalMatrix"), 1, GL_FALSE, &normalMat[0][0]);
        glUniform1f(p.Uniform("uExtrude"), 0);
    };
    auto blend = [&](bool on) {
        if (on) {
            glEnable(GL_BLEND);
            glDepthMask(GL_FALSE);
        } else {
            glDisable(GL_BLEND);
            glDepthMask(GL_TRUE);
        }
    };
    auto draw = [&] {
        glBindVertexArray(vao);
        glDrawElements(GL_TRIANGLES, g.indexCount, GL_UNSIGNED_INT, nullptr);
        ++stats_.drawCalls;
        stats_.triangles += g.indexCount / 3;
    };
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);

    if (kind == ShaderKind::Toon || kind == ShaderKind::ToonTransparent) {
        const bool see = kind == ShaderKind::ToonTransparent;
        const float alpha = r->DrawnFloat(id.alpha);
        common(gpu_.toon);
        // The outline: the back faces pushed out along their normals,
        // drawn first so the body covers its inner half.
        const float thick = r->DrawnFloat(id.outlineThickness);
        float oAlpha = std::clamp(r->DrawnFloat(id.outlineAlpha), 0.0f, 1.0f);
        if (see) oAlpha *= std::clamp(alpha, 0.0f, 1.0f);
        if (thick > 0 && oAlpha > 0) {
            Color oc = r->DrawnColor(id.outlineColor);
            oc.a = oAlpha;
            glUniform1i(gpu_.toon.Uniform("uMode"), 2);
            glUniform4fv(gpu_.toon.Uniform("uOutline"), 1, &oc.x);
            glUniform1f(gpu_.toon.Uniform("uExtrude"), thick);
            glFrontFace(mirrored ? GL_CW : GL_CCW);
            blend(oAlpha < 1 || see);
            draw();
            glUniform1f(gpu_.toon.Uniform("uExtrude"), 0);
        }
        glFrontFace(mirrored ? GL_CCW : GL_CW);
        const Color tint = r->DrawnColor(id.tint), mask = r->DrawnColor(id.mask), pc = r->DrawnColor(id.pulseColor);
        glUniform4fv(gpu_.toon.Uniform("uTint"), 1, &tint.x);
        glUniform4fv(gpu_.toon.Uniform("uMask"), 1, &mask.x);
        glUniform4fv(gpu_.toon.Uniform("uPulseColor"), 1, &pc.x);
        glUniform1f(gpu_.toon.Uniform("uExposure"), r->DrawnFloat(id.exposure));
        glUniform1f(gpu_.toon.Uniform("uAlpha"), alpha);
        glUniform1f(gpu_.toon.Uniform("uPulse"), r->DrawnFloat(id.pulse));
        glUniform1i(gpu_.toon.Uniform("uMode"), see ? 1 : 0);
        BindTexture(mat ? mat->GetTexture(id.tex) : std::string());
        blend(see);
        draw();
    } else {
        common(gpu_.lit);
        glFrontFace(mirrored ? GL_CCW : GL_CW);
        Color base = mat ? r->DrawnColor(id.baseColor) : Color(0.8f, 0.8f, 0.8f, 1);
        Color emission = r->DrawnColor(id.emission);
        glUniform4fv(gpu_.lit.Uniform("uBaseColor"), 1, &base.x);
        glUniform4fv(gpu_.lit.Uniform("uEmission"), 1, &emission.x);
        glUniform1i(gpu_.lit.Uniform("uMode"), transparentQueue ? 1 : 0);
        BindTexture(mat ? mat->GetTexture(id.baseMap) : std::string());
        blend(transparentQueue);
        draw();
    }
    glFrontFace(GL_CCW);
}

void ScenePass::FlushColor(const std::string& texture) {
    if (colorVerts_.empty()) return;
    gpu_.color.Use();
    SetAmbiance(gpu_.color);
    BindTexture(texture);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glDepthMask(GL_FALSE);
    glBindVertexArray(gpu_.streamVao);
    glBindBuffer(GL_ARRAY_BUFFER, gpu_.streamVbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(colorVerts_.size() * sizeof(ColorVertex)), colorVerts_.data(),
                 GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(colorVerts_.size()));
    ++stats_.drawCalls;
    stats_.triangles += static_cast<int64_t>(colorVerts_.size() / 3);
    colorVerts_.clear();
}

void ScenePass::Quad(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d, const Color& ca, const Color& cb) {
    auto v = [&](const Vec3& p, float u, float w, const Color& k) {
        colorVerts_.push_back({p.x, p.y, p.z, u, w, k.r, k.g, k.b, k.a});
    };
    v(a, 0, 0, ca), v(b, 1, 0, ca), v(c, 1, 1, cb);
    v(a, 0, 0, ca), v(c, 1, 1, cb), v(d, 0, 1, cb);
}

void ScenePass::DrawLine(const DrawItem& it) {
    auto* line = static_cast<LineRenderer*>(it.renderer);
    const Material* mat = line->sharedMaterial();
    Color k = line->color;
    if (mat && mat->HasColor(ID().baseColor)) k *= line->DrawnColor(ID().baseColor);
    k = Color(ToLinear(Vec3(k)), k.a);
    const int n = line->positionCount();
    std::vector<Vec3> p(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) p[static_cast<size_t>(i)] = line->WorldPosition(i);
    std::vector<Vec3> side(p.size());
    for (size_t i = 0; i < p.size(); ++i) {
        const Vec3 t = p[std::min(i + 1, p.size() - 1)] - p[i > 0 ? i - 1 : 0];
        Vec3 s = glm::cross(t, camPos_ - p[i]);
        const float len = glm::length(s);
        s = len > 1e-6f ? s / len : camRight_;
        side[i] = s * (line->width * 0.5f);
    }
    for (size_t i = 0; i + 1 < p.size(); ++i)
        Quad(p[i] - side[i], p[i] + side[i], p[i + 1] + side[i + 1], p[i + 1] - side[i + 1], k, k);
    FlushColor(mat ? mat->GetTexture(ID().baseMap) : std::string());
}

void ScenePass::DrawParticles(Engine& e, const DrawItem& it) {
    const ParticleSystem* ps = it.particles;
    const Material* mat = nullptr;
    if (!ps->materialName.empty())
        if (auto* mats = e.TryGet<Materials>()) mat = mats->Find(ps->materialName);
    const Color tint = mat ? mat->GetColor(ID().baseColor) : Color(1);
    for (const Particle& q : ps->particles()) {
        const float life = q.lifetime > 0 ? std::clamp(q.age / q.lifetime, 0.0f, 1.0f) : 1.0f;
        const float fade = 1 - std::clamp((life - 0.7f) / 0.3f, 0.0f, 1.0f);
        Color k = q.color * tint;
        k = Color(ToLinear(Vec3(k)), k.a * fade);
        const Vec3 rx = camRight_ * (q.size * 0.5f), uy = camUp_ * (q.size * 0.5f);
        Quad(q.position - rx - uy, q.position + rx - uy, q.position + rx + uy, q.position - rx + uy, k, k);
    }
    FlushColor(mat ? mat->GetTexture(ID().baseMap) : std::string());
}

}  // namespace eng::gl
