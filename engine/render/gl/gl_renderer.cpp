#include "engine/render/gl/gl_renderer.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "engine/core/fmath.h"
#include "engine/input/input.h"
#include "engine/render/camera.h"
#include "engine/render/gl/context.h"
#include "engine/render/gl/font.h"
#include "engine/render/gl/gl.h"
#include "engine/render/gl/png.h"
#include "engine/render/gl/program.h"
#include "engine/render/gl/shaders.h"
#include "engine/render/gl/sprites.h"
#include "engine/render/particles.h"
#include "engine/render/renderer.h"
#include "engine/ui/ui.h"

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

struct GpuMesh {
    GLuint vao = 0, pos = 0, nrm = 0, uv = 0, ibo = 0;
    GLsizei indexCount = 0;
    size_t vertexCount = 0;
};

// A skinned renderer's own copy of the positions, sharing the rest.
struct SkinnedGpu {
    GLuint vao = 0, pos = 0;
    const Mesh* mesh = nullptr;
};

struct Tex {
    GLuint id = 0;
    int width = 1, height = 1, border = 0;
};

struct Ambiance {
    Color shadow{0, 0, 0, 0}, horizon{0, 0, 0, 0}, sky{0, 0, 0, 0}, fog{0, 0, 0, 0};
    float horizonLength = 0, horizonShift = 0;
    Vec3 linearFog{100, 100, 1}, verticalFog{-1, 10, 1};
};

enum class ItemKind { Mesh, Line, Particles };

struct DrawItem {
    ItemKind kind;
    int queue;
    float depth;
    size_t order;
    Renderer* renderer = nullptr;
    const ParticleSystem* particles = nullptr;
};

struct ColorVertex {
    float x, y, z, u, v, r, g, b, a;
};
struct UiVertex {
    float x, y, u, v, r, g, b, a;
};

Vec3 ToLinear(const Vec3& c) {
    return {Pow(std::max(c.r, 0.0f), 2.2f), Pow(std::max(c.g, 0.0f), 2.2f),
            Pow(std::max(c.b, 0.0f), 2.2f)};
}

}  // namespace

struct GlRenderer::Impl {
    bool ready = false;
    bool drawing = true;
    GLuint target = 0;
    int width = 1, height = 1;
    bool multisample = false;
    int framesDrawn = 0;
    OffscreenTarget smooth;
    int smoothFailedW = 0, smoothFailedH = 0;  // a size the buffers could not be made at
    RenderStats stats;

    Program toon, lit, sky, color, ui;
    std::unordered_map<const Mesh*, GpuMesh> meshes;
    std::unordered_map<const Component*, SkinnedGpu> skinned;
    std::unordered_map<std::string, Tex> textures;
    GLuint skyVao = 0, skyVbo = 0;
    GLuint streamVao = 0, streamVbo = 0;
    GLuint uiVao = 0, uiVbo = 0;
    Font font;
    bool fontOk = false;
    std::string fontError;
    bool prepared = false;
    GLuint fontTex = 0;

    std::vector<DrawItem> items;
    std::vector<ColorVertex> colorVerts;
    std::vector<UiVertex> uiVerts;
    std::vector<UiDrawItem> uiList;
    std::vector<GlyphQuad> glyphs;

    Mat4 view{1}, proj{1}, viewProj{1};
    Vec3 camPos{0}, camRight{1, 0, 0}, camUp{0, 1, 0}, camForward{0, 0, 1};
    Ambiance amb;
    const Vec3 lightDir = glm::normalize(Vec3(-0.45f, 0.8f, -0.4f));

    ~Impl() {
        for (auto& [m, g] : meshes) {
            glDeleteVertexArrays(1, &g.vao);
            GLuint b[] = {g.pos, g.nrm, g.uv, g.ibo};
            glDeleteBuffers(4, b);
        }
        for (auto& [c, s] : skinned) {
            glDeleteVertexArrays(1, &s.vao);
            glDeleteBuffers(1, &s.pos);
        }
        for (auto& [n, t] : textures) glDeleteTextures(1, &t.id);
        if (fontTex) glDeleteTextures(1, &fontTex);
        GLuint vaos[] = {skyVao, streamVao, uiVao};
        GLuint vbos[] = {skyVbo, streamVbo, uiVbo};
        glDeleteVertexArrays(3, vaos);
        glDeleteBuffers(3, vbos);
    }

    // ------------------------------------------------------------ resources
    // Everything that needs no answer from the driver: the programs are
    // handed over to compile and link while the caller goes on.
    void Prepare() {
        if (prepared) return;
        prepared = true;
        const std::string frag = glsl::kFragmentHeader;
        const std::string amb = glsl::kAmbiance;
        toon.Start("toon", glsl::kMeshVertex, frag + amb + glsl::kToonFragment);
        lit.Start("lit", glsl::kMeshVertex, frag + amb + glsl::kLitFragment);
        sky.Start("sky", glsl::kSkyVertex, frag + amb + glsl::kSkyFragment);
        color.Start("color", glsl::kColorVertex, frag + amb + glsl::kColorFragment);
        ui.Start("ui", glsl::kUiVertex, glsl::kUiFragment);
        glFlush();  // on its way to the driver now, not at the next frame

        glGenVertexArrays(1, &skyVao);
        glGenBuffers(1, &skyVbo);
        glBindVertexArray(skyVao);
        glBindBuffer(GL_ARRAY_BUFFER, skyVbo);
        const float tri[] = {-1, -1, 0, 3, -1, 0, -1, 3, 0};
        glBufferData(GL_ARRAY_BUFFER, sizeof(tri), tri, GL_STATIC_DRAW);
        glEnableVertexAttribArray(kPosition);
        glVertexAttribPointer(kPosition, 3, GL_FLOAT, GL_FALSE, 0, nullptr);

        glGenVertexArrays(1, &streamVao);
        glGenBuffers(1, &streamVbo);
        glBindVertexArray(streamVao);
        glBindBuffer(GL_ARRAY_BUFFER, streamVbo);
        const auto cs = static_cast<GLsizei>(sizeof(ColorVertex));
        glEnableVertexAttribArray(kPosition);
        glVertexAttribPointer(kPosition, 3, GL_FLOAT, GL_FALSE, cs, nullptr);
        glEnableVertexAttribArray(kUv);
        glVertexAttribPointer(kUv, 2, GL_FLOAT, GL_FALSE, cs, reinterpret_cast<void*>(3 * sizeof(float)));
        glEnableVertexAttribArray(kColor);
        glVertexAttribPointer(kColor, 4, GL_FLOAT, GL_FALSE, cs, reinterpret_cast<void*>(5 * sizeof(float)));

        glGenVertexArrays(1, &uiVao);
        glGenBuffers(1, &uiVbo);
        glBindVertexArray(uiVao);
        glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
        const auto us = static_cast<GLsizei>(sizeof(UiVertex));
        glEnableVertexAttribArray(kPosition);
        glVertexAttribPointer(kPosition, 2, GL_FLOAT, GL_FALSE, us, nullptr);
        glEnableVertexAttribArray(kUv);
        glVertexAttribPointer(kUv, 2, GL_FLOAT, GL_FALSE, us, reinterpret_cast<void*>(2 * sizeof(float)));
        glEnableVertexAttribArray(kColor);
        glVertexAttribPointer(kColor, 4, GL_FLOAT, GL_FALSE, us, reinterpret_cast<void*>(4 * sizeof(float)));
        glBindVertexArray(0);

        fontOk = font.Load(Font::DefaultPath(), fontError);
        if (fontOk) {
            glGenTextures(1, &fontTex);
            glBindTexture(GL_TEXTURE_2D, fontTex);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            // Starts empty; glyphs' rows are uploaded as they are drawn, and
            // filtering reads the empty texels around them. WebGL hands out
            // new textures cleared, GLES leaves them undefined.
#ifdef __EMSCRIPTEN__
            const uint8_t* empty = nullptr;
#else
            const std::vector<uint8_t> cleared(static_cast<size_t>(Font::kAtlasSize) * Font::kAtlasSize, 0);
            const uint8_t* empty = cleared.data();
#endif
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, Font::kAtlasSize, Font::kAtlasSize, 0, GL_RED, GL_UNSIGNED_BYTE,
                         empty);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
            // Common text keeps the atlas places it always had; every glyph
            // is drawn into the atlas as it first shows.
            font.Reserve(32, 127);
        }
    }

    // Waits for the programs; false with the first one that failed. A
    // missing font leaves its reason in `error` but is no failure.
    bool Build(std::string& error) {
        Prepare();
        for (Program* p : {&toon, &lit, &sky, &color, &ui})
            if (!p->Finish(error)) return false;
        if (!fontOk) error = fontError;
        return true;
    }

    const Tex& GetTex(const std::string& name) {
        const std::string& key = name.empty() ? std::string(eng::Texture::white) : name;
        auto it = textures.find(key);
        if (it != textures.end()) return it->second;
        SpriteImage img;
        MakeSprite(key, img);  // an unknown name gets the white texel
        Tex t;
        t.width = img.width;
        t.height = img.height;
        t.border = img.border;
        glGenTextures(1, &t.id);
        glBindTexture(GL_TEXTURE_2D, t.id);
        const GLint filter = img.filterNearest ? GL_NEAREST : GL_LINEAR;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, img.filterNearest ? GL_NEAREST : GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, img.width, img.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, img.rgba.data());
        if (!img.filterNearest) glGenerateMipmap(GL_TEXTURE_2D);
        return textures.emplace(key, t).first->second;
    }

    const GpuMesh& Upload(const Mesh* m) {
        auto it = meshes.find(m);
        if (it != meshes.end()) return it->second;
        GpuMesh g;
        g.vertexCount = m->vertices.size();
        // Missing normals or uvs are filled so every program can read them.
        std::vector<Vec3> nrm = m->normals;
        if (nrm.size() != m->vertices.size()) nrm.assign(m->vertices.size(), kUp);
        std::vector<Vec2> uv = m->uv;
        if (uv.size() != m->vertices.size()) uv.assign(m->vertices.size(), Vec2(0.5f));
        std::vector<uint32_t> idx;
        idx.reserve(m->indices.size());
        for (uint32_t i : m->indices)
            if (i < m->vertices.size()) idx.push_back(i);
        idx.resize(idx.size() / 3 * 3);
        g.indexCount = static_cast<GLsizei>(idx.size());
        glGenVertexArrays(1, &g.vao);
        glBindVertexArray(g.vao);
        auto buffer = [](GLuint& b, GLenum target, size_t bytes, const void* data) {
            glGenBuffers(1, &b);
            glBindBuffer(target, b);
            glBufferData(target, static_cast<GLsizeiptr>(bytes), data, GL_STATIC_DRAW);
        };
        buffer(g.pos, GL_ARRAY_BUFFER, m->vertices.size() * sizeof(Vec3), m->vertices.data());
        glEnableVertexAttribArray(kPosition);
        glVertexAttribPointer(kPosition, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
        buffer(g.nrm, GL_ARRAY_BUFFER, nrm.size() * sizeof(Vec3), nrm.data());
        glEnableVertexAttribArray(kNormal);
        glVertexAttribPointer(kNormal, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
        buffer(g.uv, GL_ARRAY_BUFFER, uv.size() * sizeof(Vec2), uv.data());
        glEnableVertexAttribArray(kUv);
        glVertexAttribPointer(kUv, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        buffer(g.ibo, GL_ELEMENT_ARRAY_BUFFER, idx.size() * sizeof(uint32_t), idx.data());
        glBindVertexArray(0);
        return meshes.emplace(m, g).first->second;
    }

    // The VAO to draw a skinned renderer with its current blend weights.
    GLuint Skinned(const SkinnedMeshRenderer* r, const Mesh* m, const GpuMesh& base) {
        SkinnedGpu& s = skinned[r];
        if (s.mesh != m) {
            if (s.vao) {
                glDeleteVertexArrays(1, &s.vao);
                glDeleteBuffers(1, &s.pos);
            }
            s.mesh = m;
            glGenVertexArrays(1, &s.vao);
            glGenBuffers(1, &s.pos);
            glBindVertexArray(s.vao);
            glBindBuffer(GL_ARRAY_BUFFER, s.pos);
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m->vertices.size() * sizeof(Vec3)), nullptr,
                         GL_DYNAMIC_DRAW);
            glEnableVertexAttribArray(kPosition);
            glVertexAttribPointer(kPosition, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
            glBindBuffer(GL_ARRAY_BUFFER, base.nrm);
            glEnableVertexAttribArray(kNormal);
            glVertexAttribPointer(kNormal, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
            glBindBuffer(GL_ARRAY_BUFFER, base.uv);
            glEnableVertexAttribArray(kUv);
            glVertexAttribPointer(kUv, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, base.ibo);
            glBindVertexArray(0);
        }
        const std::vector<Vec3> v = m->BlendedVertices(r->blendShapeWeights);
        glBindBuffer(GL_ARRAY_BUFFER, s.pos);
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(v.size() * sizeof(Vec3)), v.data());
        return s.vao;
    }

    // ------------------------------------------------------------ frame
    void ReadAmbiance(Engine& e, const Camera* cam) {
        amb = Ambiance{};
        const Ids& id = ID();
        if (const auto* g = e.TryGet<ShaderGlobals>()) {
            auto col = [&](int i, Color& out) {
                if (g->HasColor(i)) out = g->GetColor(i);
            };
            auto flt = [&](int i, float& out) {
                if (g->HasFloat(i)) out = g->GetFloat(i);
            };
            col(id.shadowColor, amb.shadow);
            col(id.horizonColor, amb.horizon);
            col(id.skyColor, amb.sky);
            col(id.fogColor, amb.fog);
            flt(id.horizonLength, amb.horizonLength);
            flt(id.horizonShift, amb.horizonShift);
            flt(id.linearFogStart, amb.linearFog.x);
            flt(id.linearFogDepth, amb.linearFog.y);
            flt(id.linearFogBlend, amb.linearFog.z);
            flt(id.verticalFogStart, amb.verticalFog.x);
            flt(id.verticalFogDepth, amb.verticalFog.y);
            flt(id.verticalFogBlend, amb.verticalFog.z);
        }
        // A stage that never published a sky gets one from the camera's
        // background colour instead of black.
        if (amb.horizon == Color(0) && amb.sky == Color(0)) {
            const Vec3 bg = ToLinear(cam ? Vec3(cam->backgroundColor) : Vec3(0.55f, 0.75f, 0.95f));
            amb.sky = Color(bg, 1);
            amb.horizon = Color(glm::mix(bg, Vec3(1), 0.45f), 1);
            amb.horizonLength = 0.6f;
        }
    }

    void SetAmbiance(Program& p) {
        glUniform4fv(p.Uniform("uShadowColor"), 1, &amb.shadow.x);
        glUniform4fv(p.Uniform("uHorizonColor"), 1, &amb.horizon.x);
        glUniform4fv(p.Uniform("uSkyColor"), 1, &amb.sky.x);
        glUniform1f(p.Uniform("uHorizonLength"), amb.horizonLength);
        glUniform1f(p.Uniform("uHorizonShift"), amb.horizonShift);
        glUniform4fv(p.Uniform("uFogColor"), 1, &amb.fog.x);
        glUniform3fv(p.Uniform("uLinearFog"), 1, &amb.linearFog.x);
        glUniform3fv(p.Uniform("uVerticalFog"), 1, &amb.verticalFog.x);
        glUniform3fv(p.Uniform("uCameraPos"), 1, &camPos.x);
        glUniform3fv(p.Uniform("uLightDir"), 1, &lightDir.x);
        glUniformMatrix4fv(p.Uniform("uViewProj"), 1, GL_FALSE, &viewProj[0][0]);
        glUniform1i(p.Uniform("uTex"), 0);
    }

    static bool Visible(const Component* c) { return c && c->isActiveAndEnabled() && !c->destroying(); }

    const Mesh* MeshOf(Renderer* r) const {
        if (auto* mr = dynamic_cast<MeshRenderer*>(r)) return mr->mesh();
        if (auto* sr = dynamic_cast<SkinnedMeshRenderer*>(r)) return sr->sharedMesh();
        return nullptr;
    }

    void Collect(Engine& e) {
        items.clear();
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
                it.depth = glm::dot(c / static_cast<float>(line->positionCount()) - camPos, camForward);
            } else {
                const Mesh* mesh = MeshOf(r);
                if (!mesh || mesh->indices.empty()) continue;
                it.depth = glm::dot(r->transform()->position() - camPos, camForward);
            }
            items.push_back(it);
        }
        for (const Ref<ParticleSystem>& ref : world->particleSystems) {
            const ParticleSystem* ps = ref.get();
            if (!Visible(ps) || ps->particles().empty()) continue;
            const Material* m = nullptr;
            if (!ps->materialName.empty())
                if (auto* mats = e.TryGet<Materials>()) m = mats->Find(ps->materialName);
            DrawItem it{ItemKind::Particles, m ? m->renderQueue : RenderQueue::Transparent,
                        glm::dot(ps->transform()->position() - camPos, camForward), order++, nullptr, ps};
            items.push_back(it);
        }
        std::stable_sort(items.begin(), items.end(), [](const DrawItem& a, const DrawItem& b) {
            if (a.queue != b.queue) return a.queue < b.queue;
            if (a.queue <= kOpaqueLastQueue) return a.depth < b.depth;
            return a.depth > b.depth;
        });
    }

    void DrawSky() {
        sky.Use();
        SetAmbiance(sky);
        const Mat4 inv = glm::inverse(viewProj);
        glUniformMatrix4fv(sky.Uniform("uInvViewProj"), 1, GL_FALSE, &inv[0][0]);
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        glDisable(GL_BLEND);
        glBindVertexArray(skyVao);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        ++stats.drawCalls;
        ++stats.triangles;
    }

    void BindTexture(const std::string& name) {
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, GetTex(name).id);
    }

    void DrawMesh(const DrawItem& it) {
        Renderer* r = it.renderer;
        const Mesh* mesh = MeshOf(r);
        const GpuMesh& g = Upload(mesh);
        GLuint vao = g.vao;
        if (auto* sr = dynamic_cast<SkinnedMeshRenderer*>(r)) {
            const bool weighted = std::any_of(sr->blendShapeWeights.begin(), sr->blendShapeWeights.end(),
                                              [](float w) { return w != 0; });
            if (weighted && mesh->blendShapeCount() > 0) vao = Skinned(sr, mesh, g);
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
            ++stats.drawCalls;
            stats.triangles += g.indexCount / 3;
        };
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_CULL_FACE);

        if (kind == ShaderKind::Toon || kind == ShaderKind::ToonTransparent) {
            const bool see = kind == ShaderKind::ToonTransparent;
            const float alpha = r->DrawnFloat(id.alpha);
            common(toon);
            // The outline: the back faces pushed out along their normals,
            // drawn first so the body covers its inner half.
            const float thick = r->DrawnFloat(id.outlineThickness);
            float oAlpha = std::clamp(r->DrawnFloat(id.outlineAlpha), 0.0f, 1.0f);
            if (see) oAlpha *= std::clamp(alpha, 0.0f, 1.0f);
            if (thick > 0 && oAlpha > 0) {
                Color oc = r->DrawnColor(id.outlineColor);
                oc.a = oAlpha;
                glUniform1i(toon.Uniform("uMode"), 2);
                glUniform4fv(toon.Uniform("uOutline"), 1, &oc.x);
                glUniform1f(toon.Uniform("uExtrude"), thick);
                glFrontFace(mirrored ? GL_CW : GL_CCW);
                blend(oAlpha < 1 || see);
                draw();
                glUniform1f(toon.Uniform("uExtrude"), 0);
            }
            glFrontFace(mirrored ? GL_CCW : GL_CW);
            const Color tint = r->DrawnColor(id.tint), mask = r->DrawnColor(id.mask), pc = r->DrawnColor(id.pulseColor);
            glUniform4fv(toon.Uniform("uTint"), 1, &tint.x);
            glUniform4fv(toon.Uniform("uMask"), 1, &mask.x);
            glUniform4fv(toon.Uniform("uPulseColor"), 1, &pc.x);
            glUniform1f(toon.Uniform("uExposure"), r->DrawnFloat(id.exposure));
            glUniform1f(toon.Uniform("uAlpha"), alpha);
            glUniform1f(toon.Uniform("uPulse"), r->DrawnFloat(id.pulse));
            glUniform1i(toon.Uniform("uMode"), see ? 1 : 0);
            BindTexture(mat ? mat->GetTexture(id.tex) : std::string());
            blend(see);
            draw();
        } else {
            common(lit);
            glFrontFace(mirrored ? GL_CCW : GL_CW);
            Color base = mat ? r->DrawnColor(id.baseColor) : Color(0.8f, 0.8f, 0.8f, 1);
            Color emission = r->DrawnColor(id.emission);
            glUniform4fv(lit.Uniform("uBaseColor"), 1, &base.x);
            glUniform4fv(lit.Uniform("uEmission"), 1, &emission.x);
            glUniform1i(lit.Uniform("uMode"), transparentQueue ? 1 : 0);
            BindTexture(mat ? mat->GetTexture(id.baseMap) : std::string());
            blend(transparentQueue);
            draw();
        }
        glFrontFace(GL_CCW);
    }

    void FlushColor(const std::string& texture) {
        if (colorVerts.empty()) return;
        color.Use();
        SetAmbiance(color);
        BindTexture(texture);
        glEnable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glEnable(GL_BLEND);
        glDepthMask(GL_FALSE);
        glBindVertexArray(streamVao);
        glBindBuffer(GL_ARRAY_BUFFER, streamVbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(colorVerts.size() * sizeof(ColorVertex)),
                     colorVerts.data(), GL_STREAM_DRAW);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(colorVerts.size()));
        ++stats.drawCalls;
        stats.triangles += static_cast<int64_t>(colorVerts.size() / 3);
        colorVerts.clear();
    }

    void Quad(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d, const Color& ca, const Color& cb) {
        // a-b at one end (colour ca), d-c at the other (colour cb).
        auto v = [&](const Vec3& p, float u, float w, const Color& k) {
            colorVerts.push_back({p.x, p.y, p.z, u, w, k.r, k.g, k.b, k.a});
        };
        v(a, 0, 0, ca), v(b, 1, 0, ca), v(c, 1, 1, cb);
        v(a, 0, 0, ca), v(c, 1, 1, cb), v(d, 0, 1, cb);
    }

    void DrawLine(const DrawItem& it) {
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
            Vec3 s = glm::cross(t, camPos - p[i]);
            const float len = glm::length(s);
            s = len > 1e-6f ? s / len : camRight;
            side[i] = s * (line->width * 0.5f);
        }
        for (size_t i = 0; i + 1 < p.size(); ++i)
            Quad(p[i] - side[i], p[i] + side[i], p[i + 1] + side[i + 1], p[i + 1] - side[i + 1], k, k);
        FlushColor(mat ? mat->GetTexture(ID().baseMap) : std::string());
    }

    void DrawParticles(Engine& e, const DrawItem& it) {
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
            const Vec3 rx = camRight * (q.size * 0.5f), uy = camUp * (q.size * 0.5f);
            Quad(q.position - rx - uy, q.position + rx - uy, q.position + rx + uy, q.position - rx + uy, k, k);
        }
        FlushColor(mat ? mat->GetTexture(ID().baseMap) : std::string());
    }

    // ------------------------------------------------------------ UI
    GLuint uiTexture = 0;
    int uiMode = -1;

    void FlushUi() {
        if (uiVerts.empty()) return;
        glBindVertexArray(uiVao);
        glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(uiVerts.size() * sizeof(UiVertex)), uiVerts.data(),
                     GL_STREAM_DRAW);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, uiTexture);
        glUniform1i(ui.Uniform("uMode"), uiMode);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(uiVerts.size()));
        ++stats.drawCalls;
        stats.triangles += static_cast<int64_t>(uiVerts.size() / 3);
        uiVerts.clear();
    }

    void UiBatch(GLuint tex, int mode) {
        if (tex != uiTexture || mode != uiMode) {
            FlushUi();
            uiTexture = tex;
            uiMode = mode;
        }
    }

    // The distance-field value a text pass cuts at: the glyph's own edge, or
    // further out for its outline. Quads cut at one edge go in one batch.
    float uiEdge = -1;
    void UiEdge(float edge) {
        if (edge == uiEdge) return;
        FlushUi();
        uiEdge = edge;
        glUniform1f(ui.Uniform("uEdge"), edge);
    }

    void UiQuad(Vec2 a, Vec2 b, Vec2 ua, Vec2 ub, const Color& c) {
        auto v = [&](float x, float y, float u, float w) { uiVerts.push_back({x, y, u, w, c.r, c.g, c.b, c.a}); };
        v(a.x, a.y, ua.x, ua.y), v(b.x, a.y, ub.x, ua.y), v(b.x, b.y, ub.x, ub.y);
        v(a.x, a.y, ua.x, ua.y), v(b.x, b.y, ub.x, ub.y), v(a.x, b.y, ua.x, ub.y);
        ++stats.uiQuads;
    }

    void DrawImage(const Image& img, const UiDrawItem& item) {
        const Tex& t = GetTex(img.sprite);
        UiBatch(t.id, 0);
        const ScreenRect& r = item.rect;
        if (t.border <= 0) {
            // Texture rows run top first: v = 0 is the top of the picture.
            UiQuad(r.min, r.max, {0, 1}, {1, 0}, item.color);
            return;
        }
        // Nine slices: corners keep their shape, edges and middle stretch.
        const float ppu = LayoutOf(img.transform()).pixelsPerUnit.x;
        float bpx = static_cast<float>(t.border) * 0.75f * ppu;
        bpx = std::min({bpx, r.size().x * 0.5f, r.size().y * 0.5f});
        const float bu = static_cast<float>(t.border) / static_cast<float>(t.width);
        const float xs[4] = {r.min.x, r.min.x + bpx, r.max.x - bpx, r.max.x};
        const float ys[4] = {r.min.y, r.min.y + bpx, r.max.y - bpx, r.max.y};
        const float us[4] = {0, bu, 1 - bu, 1};
        const float vs[4] = {1, 1 - bu, bu, 0};
        for (int yi = 0; yi < 3; ++yi)
            for (int xi = 0; xi < 3; ++xi)
                UiQuad({xs[xi], ys[yi]}, {xs[xi + 1], ys[yi + 1]}, {us[xi], vs[yi]}, {us[xi + 1], vs[yi + 1]},
                       item.color);
    }

    void DrawText(const Text& text, const UiDrawItem& item) {
        if (!fontOk || text.text.empty()) return;
        const float ppu = LayoutOf(text.transform()).pixelsPerUnit.y;
        glyphs.clear();
        font.Layout(text.text, static_cast<float>(text.fontSize) * ppu, item.rect, text.alignment, glyphs);
        if (font.dirty()) {
            FlushUi();
            glBindTexture(GL_TEXTURE_2D, fontTex);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            // Only the rows that changed.
            const int top = font.dirtyTop();
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, top, Font::kAtlasSize, font.dirtyBottom() - top, GL_RED,
                            GL_UNSIGNED_BYTE, font.atlas().data() + static_cast<size_t>(top) * Font::kAtlasSize);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
            font.ClearDirty();
        }
        UiBatch(fontTex, 1);
        const float glyphEdge = static_cast<float>(Font::kOnEdge) / 255.0f;
        if (text.outlineWidth > 0 && text.outlineColor.a > 0) {
            // The rim first, cut further out in the same field. The field
            // reaches kPadding texels of the bake beyond the edge; a wider
            // rim is clipped to that.
            const float px = text.outlineWidth * ppu;
            const float bakePx = std::min(px * Font::kBakePx / std::max(1.0f, text.fontSize * ppu),
                                          static_cast<float>(Font::kPadding) - 0.5f);
            const float perTexel = static_cast<float>(Font::kOnEdge) / Font::kPadding;
            UiEdge((static_cast<float>(Font::kOnEdge) - bakePx * perTexel) / 255.0f);
            Color rim = text.outlineColor;
            rim.a *= item.color.a;
            for (const GlyphQuad& q : glyphs) UiQuad(q.min, q.max, q.uvMin, q.uvMax, rim);
        }
        UiEdge(glyphEdge);
        for (const GlyphQuad& q : glyphs) UiQuad(q.min, q.max, q.uvMin, q.uvMax, item.color);
    }

    void DrawUi(Engine& e) {
        uiList.clear();
        e.Get<UiSystem>().CollectDrawList(uiList);
        if (uiList.empty()) return;
        ui.Use();
        const Vec2 screen{static_cast<float>(width), static_cast<float>(height)};
        // The UI lays out on the input's screen; draw it stretched onto the target.
        Vec2 layoutScreen = screen;
        if (auto* in = e.TryGet<Input>()) layoutScreen = in->screenSize();
        glUniform2fv(ui.Uniform("uScreen"), 1, &layoutScreen.x);
        glUniform1i(ui.Uniform("uTex"), 0);
        uiEdge = static_cast<float>(Font::kOnEdge) / 255.0f;
        glUniform1f(ui.Uniform("uEdge"), uiEdge);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glDepthMask(GL_FALSE);
        glEnable(GL_BLEND);
        uiTexture = 0;
        uiMode = -1;
        for (const UiDrawItem& item : uiList) {
            if (item.color.a <= 0 || item.rect.empty()) continue;
            if (auto* img = dynamic_cast<const Image*>(item.graphic))
                DrawImage(*img, item);
            else if (auto* txt = dynamic_cast<const Text*>(item.graphic))
                DrawText(*txt, item);
        }
        FlushUi();
    }

    // Where this frame is drawn: the target, or the multisampled buffers
    // at its size (remade when it changes) from the second frame on.
    GLuint FrameBuffer() {
        if (!multisample || framesDrawn++ == 0) return target;
        if (smooth.framebuffer() && smooth.width() == width && smooth.height() == height) return smooth.framebuffer();
        if (width == smoothFailedW && height == smoothFailedH) return target;
        // The screen's format, so that the resolve may copy straight into it.
        // A screen that has multisampling after all (a browser may give it
        // unasked) cannot be blitted into, and needs nothing of ours.
        GLint alphaBits = 8, screenSamples = 0;
        glBindFramebuffer(GL_FRAMEBUFFER, target);
        glGetIntegerv(GL_SAMPLES, &screenSamples);
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, target ? GL_COLOR_ATTACHMENT0 : GL_BACK,
                                              GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE, &alphaBits);
        std::string err;
        if (screenSamples == 0 && smooth.Create(width, height, err, alphaBits == 0) && smooth.samples() > 0)
            return smooth.framebuffer();
        // Too big, no multisampling here, or the screen's own: drawn straight.
        smooth.Release();
        smoothFailedW = width;
        smoothFailedH = height;
        return target;
    }

    void Frame(Engine& e) {
        stats = RenderStats{};
        const GLuint into = FrameBuffer();
        glBindFramebuffer(GL_FRAMEBUFFER, into);
        glViewport(0, 0, width, height);
        glDepthMask(GL_TRUE);
        glClearColor(0.1f, 0.1f, 0.12f, 1);
        glClearDepthf(1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);

        Camera* cam = nullptr;
        if (auto* world = e.TryGet<RenderWorld>())
            for (const Ref<Camera>& c : world->cameras)
                if (Camera* k = c.get(); Visible(k) && k->taggedMain()) {
                    cam = k;
                    break;
                }
        if (cam) {
            const float aspect = static_cast<float>(width) / static_cast<float>(height);
            const float n = std::max(cam->nearClipPlane, 1e-4f), f = std::max(cam->farClipPlane, n * 1.001f);
            view = cam->ViewMatrix();
            proj = Perspective(glm::radians(std::clamp(cam->fieldOfView, 1.0f, 179.0f)), aspect, n, f);
            viewProj = proj * view;
            camPos = cam->position();
            camRight = cam->right();
            camUp = cam->up();
            camForward = cam->forward();
            ReadAmbiance(e, cam);
            DrawSky();
            Collect(e);
            for (const DrawItem& it : items) {
                if (it.kind == ItemKind::Mesh) {
                    DrawMesh(it);
                    ++stats.renderers;
                } else if (it.kind == ItemKind::Line) {
                    DrawLine(it);
                    ++stats.renderers;
                } else {
                    DrawParticles(e, it);
                }
            }
        }
        glDisable(GL_CULL_FACE);
        DrawUi(e);
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
        glBindVertexArray(0);
        if (into != target) smooth.ResolveInto(target);
    }
};

GlRenderer::GlRenderer() : impl_(std::make_unique<Impl>()) {}
GlRenderer::~GlRenderer() = default;

void GlRenderer::Prepare() { impl_->Prepare(); }

bool GlRenderer::Init(std::string& error) {
    std::string e;
    if (!impl_->Build(e) && !impl_->toon.valid()) {
        error = e;
        return false;
    }
    if (!impl_->ui.valid()) {
        error = e;
        return false;
    }
    if (!e.empty()) error = e;  // the font: text is lost, the rest draws
    impl_->ready = true;
    return true;
}

bool GlRenderer::ready() const { return impl_->ready; }

void GlRenderer::SetTarget(unsigned framebuffer, int width, int height) {
    impl_->target = framebuffer;
    impl_->width = std::max(1, width);
    impl_->height = std::max(1, height);
}
void GlRenderer::SetMultisample(bool on) {
    impl_->multisample = on;
    if (!on) impl_->smooth.Release();
}
void GlRenderer::SetDrawing(bool on) { impl_->drawing = on; }
int GlRenderer::width() const { return impl_->width; }
int GlRenderer::height() const { return impl_->height; }

void GlRenderer::RenderStep() { Draw(Engine::Current()); }

void GlRenderer::Draw(Engine& e) {
    if (impl_->ready && impl_->drawing) impl_->Frame(e);
}

const RenderStats& GlRenderer::stats() const { return impl_->stats; }

void GlRenderer::OnComponentDestroyed(Component* c) {
    auto it = impl_->skinned.find(c);
    if (it == impl_->skinned.end()) return;
    glDeleteVertexArrays(1, &it->second.vao);
    glDeleteBuffers(1, &it->second.pos);
    impl_->skinned.erase(it);
}

// ---------------------------------------------------------------- offscreen
OffscreenTarget::~OffscreenTarget() { Release(); }

void OffscreenTarget::Release() {
    GLuint fbos[] = {drawFbo_, resolveFbo_};
    GLuint rbs[] = {colorRb_, depthRb_, resolveRb_};
    if (drawFbo_ || resolveFbo_) glDeleteFramebuffers(2, fbos);
    if (colorRb_ || depthRb_ || resolveRb_) glDeleteRenderbuffers(3, rbs);
    drawFbo_ = resolveFbo_ = colorRb_ = depthRb_ = resolveRb_ = 0;
    width_ = height_ = samples_ = 0;
}

bool OffscreenTarget::Create(int width, int height, std::string& error, bool rgb) {
    Release();
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSize);
    if (width <= 0 || height <= 0 || width > maxSize || height > maxSize) {
        error = "a picture of " + std::to_string(width) + " x " + std::to_string(height) +
                " pixels cannot be drawn (1 to " + std::to_string(maxSize) + " each way)";
        return false;
    }
    GLint maxSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    const GLsizei samples = std::min(4, maxSamples);
    const GLenum colorFormat = rgb ? GL_RGB8 : GL_RGBA8;
    auto make = [&](GLuint& fbo, GLuint& color, GLuint* depth, GLsizei s) {
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glGenRenderbuffers(1, &color);
        glBindRenderbuffer(GL_RENDERBUFFER, color);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, s, colorFormat, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
        if (depth) {
            glGenRenderbuffers(1, depth);
            glBindRenderbuffer(GL_RENDERBUFFER, *depth);
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, s, GL_DEPTH_COMPONENT24, width, height);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, *depth);
        }
        return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    };
    bool ok = make(drawFbo_, colorRb_, &depthRb_, samples);
    if (ok && samples > 0) ok = make(resolveFbo_, resolveRb_, nullptr, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!ok) {
        Release();
        error = "the offscreen framebuffer is incomplete";
        return false;
    }
    width_ = width;
    height_ = height;
    samples_ = samples;
    checked_ = false;
    direct_ = true;
    return true;
}

namespace {
void Blit(GLuint from, GLuint to, int w, int h) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to);
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
}
}  // namespace

unsigned OffscreenTarget::Resolved() {
    if (!resolveFbo_) return drawFbo_;
    Blit(drawFbo_, resolveFbo_, width_, height_);
    return resolveFbo_;
}

void OffscreenTarget::ResolveInto(unsigned framebuffer) {
    if (direct_) {
        // Asked once: an error means a round trip to the GPU in a browser.
        if (!checked_)
            while (glGetError() != GL_NO_ERROR) {
            }
        Blit(drawFbo_, framebuffer, width_, height_);
        if (!checked_) {
            checked_ = true;
            direct_ = glGetError() == GL_NO_ERROR;
        }
    }
    if (!direct_) Blit(Resolved(), framebuffer, width_, height_);
    // Nothing reads these again: a tiled GPU need not write them back.
    const GLenum drop[] = {GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT};
    glBindFramebuffer(GL_FRAMEBUFFER, drawFbo_);
    glInvalidateFramebuffer(GL_FRAMEBUFFER, 2, drop);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
}

void OffscreenTarget::Read(std::vector<uint8_t>& rgba) {
    glBindFramebuffer(GL_FRAMEBUFFER, Resolved());
    const auto w = static_cast<size_t>(width_), h = static_cast<size_t>(height_);
    std::vector<uint8_t> raw(w * h * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    rgba.resize(raw.size());
    // GL reads bottom row first; pictures are stored top row first.
    for (size_t y = 0; y < h; ++y) std::copy_n(&raw[(h - 1 - y) * w * 4], w * 4, &rgba[y * w * 4]);
}

bool RenderToPixels(Engine& e, int w, int h, std::vector<uint8_t>& rgba, std::string* error) {
    std::string err;
    auto fail = [&](const std::string& m) {
        if (error) *error = m;
        return false;
    };
    if (!SharedOffscreenContext(&err)) return fail("no offscreen GL: " + err);
    OffscreenTarget target;
    if (!target.Create(w, h, err)) return fail(err);
    GlRenderer r;
    if (!r.Init(err) && !r.ready()) return fail(err);
    r.SetTarget(target.framebuffer(), w, h);

    Engine* previous = Engine::CurrentOrNull();
    e.MakeCurrent();
    // Lay the picture out for its own size, then give the game its screen back.
    Input& in = e.Get<Input>();
    const int sw = in.screenWidth(), sh = in.screenHeight();
    in.SetScreenSize(w, h);
    r.Draw(e);
    in.SetScreenSize(sw, sh);
    if (previous) previous->MakeCurrent();
    target.Read(rgba);
    return true;
}

bool RenderToPng(Engine& e, int w, int h, const std::string& path, std::string* error) {
    std::vector<uint8_t> rgba;
    if (!RenderToPixels(e, w, h, rgba, error)) return false;
    if (!WritePng(path, w, h, rgba)) {
        if (error) *error = "cannot write \"" + path + "\"";
        return false;
    }
    return true;
}

}  // namespace eng::gl
