/*
 * Draws the 3D part of a frame through the first visible main camera. Draw sets the camera members
 * and the ambiance, paints the sky, has Collect build the sorted items_, and hands over to
 * DrawItems. That prepares one MeshDraw per item in meshes_, under the same index, and groups the
 * indices into calls_ so that draws of one GL state go together wherever the order cannot show.
 * Meshes go out instanced through DrawMeshGroup, while lines and particles append triangles to
 * colorVerts_ for FlushColor to send. The steps read what earlier ones left in members, so their
 * order in Draw matters.
 */
#include "engine/render/gl/scene_pass.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "engine/core/fmath.h"
#include "engine/render/camera.h"
#include "engine/render/gl/gl.h"
#include "engine/render/particles.h"
#include "engine/render/renderer.h"

namespace eng::gl {

namespace {

// Queues above this one are drawn back to front with blending.
constexpr int kOpaqueLastQueue = 2500;
// World units around a box: surfaces of two opaque meshes whose boxes are
// further apart than this never land on one depth step, so their order
// cannot show.
constexpr float kDepthMargin = 0.02f;

// Each name is interned once, so the per-frame lookups of material and global values go by
// integer.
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
    // Built at the first call instead of during static initialisation, so it does not depend on
    // the order in which other files' statics come up.
    static const Ids ids;
    return ids;
}

// Approximates the display curve with a power of 2.2: 0.5 becomes about 0.22. Negative channels
// are cut to 0, because a fractional power of a negative number is undefined; values above 1 pass
// through.
Vec3 ToLinear(const Vec3& c) {
    return {Pow(std::max(c.r, 0.0f), 2.2f), Pow(std::max(c.g, 0.0f), 2.2f), Pow(std::max(c.b, 0.0f), 2.2f)};
}

bool Visible(const Component* c) { return c && c->isActiveAndEnabled() && !c->destroying(); }

// Gives null for any other kind of renderer, and Collect then leaves it out.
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
    // Without a camera not even the sky is drawn.
    if (!cam) return;
    // A renderer prepared for a first frame without a camera has its 3D
    // programs still on their way; the first camera waits for them.
    if (!gpu_.SceneProgramsReady()) {
        // Logged once; later frames return quietly.
        if (!sceneErrorShown_) e.Log("renderer: the scene cannot be drawn: " + gpu_.sceneError());
        sceneErrorShown_ = true;
        return;
    }
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    // Keeps the near plane above 0 and the far plane beyond it, so the projection does not divide
    // by zero: near 0.3 with far 0.1 gives a far plane of 0.3003.
    const float n = std::max(cam->nearClipPlane, 1e-4f), f = std::max(cam->farClipPlane, n * 1.001f);
    const Mat4 view = cam->ViewMatrix();
    // A field of view of 0 or 180 degrees has no usable tangent, hence the clamp.
    const Mat4 proj = Perspective(glm::radians(std::clamp(cam->fieldOfView, 1.0f, 179.0f)), aspect, n, f);
    viewProj_ = proj * view;
    camPos_ = cam->position();
    camRight_ = cam->right();
    camUp_ = cam->up();
    camForward_ = cam->forward();
    // Comes after camPos_ and viewProj_ are set and before the sky, which is the first to send all
    // of these to a program.
    ReadAmbiance(e, cam);
    DrawSky();
    Collect(e);
    engine_ = &e;
    // ScreenBox divides by these while DrawItems prepares the items, so they are set first and
    // kept at 1 or more.
    pixelsWide_ = std::max(1, width);
    pixelsHigh_ = std::max(1, height);
    DrawItems();
}

void ScenePass::ReadAmbiance(Engine& e, const Camera* cam) {
    // Starts from the defaults each frame, so a value that is no longer published does not linger
    // from the frame before.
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
        // Mixes 45 percent white into the background: a channel of 0.2 becomes 0.2 * 0.55 + 0.45 =
        // 0.56.
        amb_.horizon = Color(glm::mix(bg, Vec3(1), 0.45f), 1);
        amb_.horizonLength = 0.6f;
    }
}

// Writes to the program in use, so callers call Use on the same program first.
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
    // The sampler reads texture unit 0, the unit that BindTexture and DrawMeshGroup bind to.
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
        // A renderer without a material counts as ordinary opaque geometry. The depth is filled in
        // below, once the kind is known.
        DrawItem it{ItemKind::Mesh, m ? m->renderQueue : RenderQueue::Geometry, 0, order++, r, nullptr};
        if (auto* line = dynamic_cast<LineRenderer*>(r)) {
            // One point makes no segment, so there would be nothing to draw.
            if (line->positionCount() < 2) continue;
            it.kind = ItemKind::Line;
            // Overrides the opaque default from above, because lines are drawn blended.
            if (!m) it.queue = RenderQueue::Transparent;
            Vec3 c(0);
            for (int i = 0; i < line->positionCount(); ++i) c += line->WorldPosition(i);
            // Depth is measured along the view direction, not as straight distance: a point 10
            // ahead and 3 to the side has depth 10. A line uses the mean of its points, and a mesh
            // below uses its transform's position.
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
        // Stays null when the name is empty, unknown or there is no material registry; the system
        // then sorts as transparent.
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
    // Opaque queues go near to far, so the depth test can reject hidden pixels early; queues above
    // 2500 go far to near, so blending builds up correctly. Depths 5 and 9 stay 5, 9 in queue 2000
    // and become 9, 5 in queue 3000. The stable sort keeps ties in collection order, so equal
    // items do not swap between frames.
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
    // With no depth test and no depth writes, the sky fills the screen and leaves the depth buffer
    // as it was, so whatever is drawn next covers it.
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_BLEND);
    glBindVertexArray(gpu_.skyVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++stats_.drawCalls;
    ++stats_.triangles;
}

void ScenePass::BindTexture(const std::string& name) {
    // The unit is chosen before the lookup, because TextureNamed itself binds to the active unit
    // when it has to make the texture.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, gpu_.TextureNamed(name).id);
}

// Works out the state and the instance record of one mesh without drawing it, so that DrawItems
// can compare and group the results first. Buffers and textures seen for the first time are
// uploaded here.
ScenePass::MeshDraw ScenePass::PrepareMesh(const DrawItem& it) {
    Renderer* r = it.renderer;
    const Mesh* mesh = MeshOf(r);
    const GpuMesh& g = gpu_.MeshBuffers(mesh);
    MeshDraw d;
    d.vao = g.vao;
    d.indexCount = g.indexCount;
    // The box of the mesh at rest; Skinned replaces it with the box of the blended vertices, which
    // can reach further.
    Vec3 lo = g.lo, hi = g.hi;
    if (auto* sr = dynamic_cast<SkinnedMeshRenderer*>(r)) {
        // With all weights at zero the shape equals the mesh, so its shared vertex array serves
        // and the blend and upload are saved.
        const bool weighted =
            std::any_of(sr->blendShapeWeights.begin(), sr->blendShapeWeights.end(), [](float w) { return w != 0; });
        if (weighted && mesh->blendShapeCount() > 0) d.vao = gpu_.Skinned(sr, mesh, g, lo, hi);
    }
    const Material* mat = r->sharedMaterial();
    // Without a material or a shader the mesh is drawn as toon.
    const ShaderKind kind = mat && mat->shader() ? mat->shader()->kind : ShaderKind::Toon;
    const bool transparentQueue = it.queue > kOpaqueLastQueue;
    const Mat4 model = r->transform()->localToWorldMatrix();
    // The inverse transpose keeps normals perpendicular to their surface under uneven scale: a
    // scale of (2, 1, 1) turns into (0.5, 1, 1) for normals.
    const glm::mat3 normalMat = glm::transpose(glm::inverse(glm::mat3(model)));
    // Meshes face outward by (b - a) x (c - a); the camera's mirrored
    // view turns that into clockwise on screen. A mirrored model flips it back.
    d.mirrored = glm::determinant(glm::mat3(model)) < 0;
    const Ids& id = ID();
    float grow = 0;
    MeshInstance& in = d.body;
    // glm stores matrices column by column without gaps, so the 16 and 9 floats can be copied
    // straight from the first element.
    std::copy_n(&model[0][0], 16, in.model);
    std::copy_n(&normalMat[0][0], 9, in.normal);
    auto put = [](float* to, const Color& c) { std::copy_n(&c.x, 4, to); };

    if (kind == ShaderKind::Toon || kind == ShaderKind::ToonTransparent) {
        // For toon the shader kind decides about blending, not the queue; the lit branch below
        // goes by the queue.
        const bool see = kind == ShaderKind::ToonTransparent;
        const float alpha = r->DrawnFloat(id.alpha);
        put(in.tint, r->DrawnColor(id.tint));
        put(in.mask, r->DrawnColor(id.mask));
        put(in.pulseColor, r->DrawnColor(id.pulseColor));
        in.params[0] = r->DrawnFloat(id.exposure);
        in.params[1] = alpha;
        in.params[2] = r->DrawnFloat(id.pulse);
        d.mode = see ? 1 : 0;
        d.blendBody = see;
        d.texture = gpu_.TextureNamed(mat ? mat->GetTexture(id.tex) : std::string()).id;
        // The outline: the back faces pushed out along their normals,
        // drawn first so the body covers its inner half.
        const float thick = r->DrawnFloat(id.outlineThickness);
        float oAlpha = std::clamp(r->DrawnFloat(id.outlineAlpha), 0.0f, 1.0f);
        // A see-through body takes its outline along as it fades: outline alpha 0.8 with body
        // alpha 0.5 gives 0.4.
        if (see) oAlpha *= std::clamp(alpha, 0.0f, 1.0f);
        // An outline with no thickness or no opacity is skipped, which saves a second draw.
        if (thick > 0 && oAlpha > 0) {
            Color oc = r->DrawnColor(id.outlineColor);
            oc.a = oAlpha;
            d.outline = true;
            d.blendOutline = oAlpha < 1 || see;
            // Copied only after the body's record is complete, so the rim shares its matrices and
            // colours and differs just in the thickness and outline colour set next.
            d.rim = in;
            d.rim.params[3] = thick;
            put(d.rim.outline, oc);
        }
        // The rim reaches past the mesh by its thickness, so the box has to grow by as much.
        if (d.outline) grow = thick;
    } else {
        d.lit = true;
        // Light grey stands in when there is no material to ask.
        put(in.tint, mat ? r->DrawnColor(id.baseColor) : Color(0.8f, 0.8f, 0.8f, 1));
        put(in.mask, r->DrawnColor(id.emission));
        d.mode = transparentQueue ? 1 : 0;
        d.blendBody = transparentQueue;
        d.texture = gpu_.TextureNamed(mat ? mat->GetTexture(id.baseMap) : std::string()).id;
    }
    // The world box of the mesh's box, pushed out by its rim and by a margin
    // that keeps boxes this far apart out of each other's depth steps.
    d.lo = Vec3(std::numeric_limits<float>::max());
    d.hi = Vec3(-std::numeric_limits<float>::max());
    // The three bits of c pick a corner: c = 5, binary 101, takes hi.x, lo.y and hi.z. All eight
    // are needed because a rotation can make any of them the outermost.
    for (int c = 0; c < 8; ++c) {
        const Vec3 w = Vec3(model * Vec4(c & 1 ? hi.x : lo.x, c & 2 ? hi.y : lo.y, c & 4 ? hi.z : lo.z, 1));
        d.lo = glm::min(d.lo, w);
        d.hi = glm::max(d.hi, w);
    }
    // Both boxes of a pair carry the margin, so without rims two meshes count as apart once the
    // gap along some axis reaches 0.04.
    d.lo -= Vec3(grow + kDepthMargin);
    d.hi += Vec3(grow + kDepthMargin);
    // Taken from the enlarged box, so the rim is covered on screen as well.
    d.box = ScreenBox(d.lo, d.hi);
    return d;
}

// Fills in only what grouping needs, the texture and the boxes; the triangles are built later by
// DrawLine. The cast is sound because Collect marks an item as a line only after its dynamic_cast
// succeeded.
ScenePass::MeshDraw ScenePass::PrepareLine(const DrawItem& it) {
    auto* line = static_cast<LineRenderer*>(it.renderer);
    const Material* mat = line->sharedMaterial();
    MeshDraw d;
    d.kind = ItemKind::Line;
    d.texture = gpu_.TextureNamed(mat ? mat->GetTexture(ID().baseMap) : std::string()).id;
    d.lo = Vec3(std::numeric_limits<float>::max());
    d.hi = Vec3(-std::numeric_limits<float>::max());
    for (int i = 0; i < line->positionCount(); ++i) {
        d.lo = glm::min(d.lo, line->WorldPosition(i));
        d.hi = glm::max(d.hi, line->WorldPosition(i));
    }
    // The absolute value keeps a negative width from shrinking the box. A width of 0.1 adds 0.05 +
    // 0.02 = 0.07 on each side.
    const float half = std::abs(line->width) * 0.5f + kDepthMargin;
    d.lo -= Vec3(half);
    d.hi += Vec3(half);
    d.box = ScreenBox(d.lo, d.hi);
    return d;
}

// The rectangle a world box covers in normalised device coordinates, as low x, low y, high x, high
// y. It may be too large but should not be too small, since Meet treats separate rectangles as
// sharing no pixel.
Vec4 ScenePass::ScreenBox(const Vec3& wlo, const Vec3& whi) const {
    // Larger than the visible -1 to 1 square, so it overlaps everything that is on screen.
    const Vec4 all{-2, -2, 2, 2};
    Vec2 slo(std::numeric_limits<float>::max()), shi(-std::numeric_limits<float>::max());
    for (int c = 0; c < 8; ++c) {
        const Vec4 q = viewProj_ * Vec4(c & 1 ? whi.x : wlo.x, c & 2 ? whi.y : wlo.y, c & 4 ? whi.z : wlo.z, 1);
        // A corner level with the camera or behind it has no usable projection, so the box is
        // taken to cover the screen. Written as a negation so that a NaN ends up here too.
        if (!(q.w > 1e-5f)) return all;
        const Vec2 ndc = Vec2(q) / q.w;
        slo = glm::min(slo, ndc);
        shi = glm::max(shi, ndc);
    }
    // Two pixels of slack for the samples of the edge pixels.
    const Vec2 pad(4.0f / static_cast<float>(pixelsWide_), 4.0f / static_cast<float>(pixelsHigh_));
    // The window spans 2 units, so a pixel is 2 / width and two pixels are 4 / width: 0.004 at
    // 1000 pixels.
    return {slo.x - pad.x, slo.y - pad.y, shi.x + pad.x, shi.y + pad.y};
}

// Draws all the meshes of one call with the state of its first, so the group may hold only entries
// that SameState matched. Only the instance records differ between them.
void ScenePass::DrawMeshGroup(const std::vector<size_t>& group) {
    const MeshDraw& d = meshes_[group.front()];
    Program& p = d.lit ? gpu_.lit : gpu_.toon;
    p.Use();
    SetAmbiance(p);
    // Blended draws are still tested against depth but do not write it, so they do not hide what
    // is drawn behind them later.
    auto blend = [&](bool on) {
        if (on) {
            glEnable(GL_BLEND);
            glDepthMask(GL_FALSE);
        } else {
            glDisable(GL_BLEND);
            glDepthMask(GL_TRUE);
        }
    };
    // The member pointer selects which record, rim or body, is gathered from each mesh of the
    // group.
    auto draw = [&](MeshInstance MeshDraw::*which) {
        instances_.clear();
        for (size_t i : group) instances_.push_back(meshes_[i].*which);
        glBindBuffer(GL_ARRAY_BUFFER, gpu_.instanceVbo);
        // The whole buffer is specified anew for each draw, which lets the driver hand out fresh
        // storage instead of waiting for the previous draw to finish reading.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instances_.size() * sizeof(MeshInstance)),
                     instances_.data(), GL_STREAM_DRAW);
        glBindVertexArray(d.vao);
        const auto n = static_cast<GLsizei>(instances_.size());
        glDrawElementsInstanced(GL_TRIANGLES, d.indexCount, GL_UNSIGNED_INT, nullptr, n);
        ++stats_.drawCalls;
        // 300 indices and 4 instances count as 400 triangles.
        stats_.triangles += static_cast<int64_t>(d.indexCount / 3) * n;
    };
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    if (d.outline) {
        glUniform1i(p.Uniform("uMode"), 2);
        // Outward faces appear clockwise on screen, so naming the other winding as front culls
        // them and leaves the back faces for the rim. A mirrored model swaps both settings.
        glFrontFace(d.mirrored ? GL_CW : GL_CCW);
        blend(d.blendOutline);
        draw(&MeshDraw::rim);
    }
    // The body uses the opposite winding from the rim, so its outward faces are the ones kept.
    glFrontFace(d.mirrored ? GL_CCW : GL_CW);
    glUniform1i(p.Uniform("uMode"), d.mode);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, d.texture);
    blend(d.blendBody);
    draw(&MeshDraw::body);
    // Back to GL's default, so a later draw with culling still on does not inherit this group's
    // winding.
    glFrontFace(GL_CCW);
}

namespace {
// The first two components are the low corner and the last two the high one. The comparisons are
// strict, so boxes that only touch do not overlap.
bool Overlap(const Vec4& a, const Vec4& b) { return a.x < b.z && b.x < a.z && a.y < b.w && b.y < a.w; }
// Renderers ordered together: the work grows with the window's square, so
// a stage of any size stays linear in its renderers.
constexpr size_t kWindow = 256;
}  // namespace

// Tells whether swapping the two could change the picture. Without a shared pixel it cannot; with
// blending, any shared pixel counts. Two opaque meshes are sorted out by the depth test unless
// their world boxes overlap, where surfaces might fall on the same depth step. A yes that was not
// needed costs some batching, not correctness.
bool ScenePass::Meet(const MeshDraw& a, const MeshDraw& b) const {
    if (!Overlap(a.box, b.box)) return false;
    if (a.blends() || b.blends()) return true;
    return a.lo.x < b.hi.x && b.lo.x < a.hi.x && a.lo.y < b.hi.y && b.lo.y < a.hi.y && a.lo.z < b.hi.z &&
           b.lo.z < a.hi.z;
}

void ScenePass::DrawItems() {
    const size_t n = items_.size();
    // Kept in step with items_: index k means the same renderer in both, and calls_ stores these
    // indices.
    meshes_.resize(n);
    for (size_t k = 0; k < n; ++k) {
        if (items_[k].kind == ItemKind::Mesh)
            meshes_[k] = PrepareMesh(items_[k]);
        else if (items_[k].kind == ItemKind::Line)
            meshes_[k] = PrepareLine(items_[k]);
        else
            meshes_[k] = MeshDraw{.kind = ItemKind::Particles};  // the whole screen: nothing passes it
    }
    // Window by window of the sorted list (windows keep their order), each
    // call takes every renderer of its state that nothing undrawn must
    // precede: a topological order of "meets and comes earlier" that keeps
    // the states together.
    callCount_ = 0;
    // With batching off, each item is its own call, in sorted order.
    for (size_t k = 0; k < n && !batching; ++k) {
        // Only the first callCount_ entries belong to this frame. The vectors behind them are kept
        // so that their memory is reused.
        if (calls_.size() <= callCount_) calls_.emplace_back();
        calls_[callCount_++].assign(1, k);
    }
    // 600 items give windows of 256, 256 and 88. Renderers in different windows are not grouped,
    // and a window is emptied before the next begins.
    for (size_t start = 0; start < n && batching; start += kWindow) {
        const size_t m = std::min(kWindow, n - start);
        const MeshDraw* w = meshes_.data() + start;
        // Cell i * m + j says that i has to be drawn before j, and waiting_[j] counts how many
        // such i are still undrawn. Only pairs with i < j are marked, so the sorted order decides
        // and no cycle can form.
        before_.assign(m * m, 0);
        waiting_.assign(m, 0);
        for (size_t j = 0; j < m; ++j)
            for (size_t i = 0; i < j; ++i)
                if (Meet(w[i], w[j])) {
                    before_[i * m + j] = 1;
                    ++waiting_[j];
                }
        drawn_.assign(m, 0);
        size_t left = m;
        auto ready = [&](size_t i) { return !drawn_[i] && waiting_[i] == 0; };
        // Marks one renderer as drawn and releases the later ones that waited for it.
        auto take = [&](size_t i, std::vector<size_t>& call) {
            drawn_[i] = 1;
            --left;
            for (size_t j = i + 1; j < m; ++j)
                if (before_[i * m + j]) --waiting_[j];
            // Calls hold indices into the whole list, while the loops here count within the
            // window.
            call.push_back(start + i);
        };
        // Ends after at most m rounds: the earliest undrawn renderer can only wait for earlier
        // ones, which are all drawn, so at least one is ready each time.
        while (left > 0) {
            // The first state none of whose renderers waits any more, so a
            // state is not split for want of a blocker drawn first; else the
            // first ready renderer's.
            size_t lead = m;
            // Take X1, Y1, X2 in sorted order, where X2 must follow Y1. State X is passed over
            // because X2 still waits, so Y1 goes first and X1 and X2 then share a call: two calls
            // instead of three.
            for (size_t i = 0; i < m && lead == m; ++i) {
                if (!ready(i)) continue;
                bool whole = true;
                for (size_t j = i + 1; j < m && whole; ++j)
                    whole = drawn_[j] || waiting_[j] == 0 || !w[j].SameState(w[i]);
                if (whole) lead = i;
            }
            // No state is free as a whole, so one has to be split. The search needs no bound,
            // because a ready renderer exists while any are left.
            if (lead == m)
                for (lead = 0; !ready(lead);) ++lead;
            if (calls_.size() <= callCount_) calls_.emplace_back();
            // The reference is taken after calls_ has grown, since growing may move the vectors.
            std::vector<size_t>& call = calls_[callCount_++];
            call.clear();
            take(lead, call);
            for (size_t i = 0; i < m;) {
                // A call with outlines draws every rim before the bodies, so
                // its renderers must not meet one another either.
                const bool fits = ready(i) && w[i].SameState(w[lead]) &&
                                  !(w[i].outline && std::any_of(call.begin(), call.end(),
                                                                [&](size_t c) { return Meet(meshes_[c], w[i]); }));
                if (!fits) {
                    ++i;
                    continue;
                }
                take(i, call);
                i = 0;  // what it held back may be free now
            }
        }
    }
    for (size_t c = 0; c < callCount_; ++c) {
        const std::vector<size_t>& call = calls_[c];
        // The first item stands for the whole call when choosing how to draw it.
        const DrawItem& it = items_[call.front()];
        if (it.kind == ItemKind::Mesh) {
            DrawMeshGroup(call);
        } else if (it.kind == ItemKind::Line) {
            // The lines of a call pile up in colorVerts_ and leave as one draw with the first
            // line's texture.
            for (size_t k : call) DrawLine(items_[k]);
            const Material* mat = it.renderer->sharedMaterial();
            FlushColor(mat ? mat->GetTexture(ID().baseMap) : std::string());
        } else {
            DrawParticles(*engine_, it);
        }
        if (it.kind != ItemKind::Particles) stats_.renderers += static_cast<int>(call.size());
    }
}

void ScenePass::FlushColor(const std::string& texture) {
    // Nothing was queued, so no state is changed and no draw is counted.
    if (colorVerts_.empty()) return;
    gpu_.color.Use();
    SetAmbiance(gpu_.color);
    BindTexture(texture);
    glEnable(GL_DEPTH_TEST);
    // Ribbons and particle squares may show either side, so neither is culled.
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
    // Emptied so that the next call does not draw these triangles again.
    colorVerts_.clear();
}

// Takes the corners in order around the quad and appends two triangles, a b c and a c d. `ca`
// colours the a-b edge and `cb` the c-d edge; u runs from a to b and v from a to d.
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
    // Converted after the two colours are multiplied; alpha is coverage, not light, and stays as
    // it is.
    k = Color(ToLinear(Vec3(k)), k.a);
    const int n = line->positionCount();
    std::vector<Vec3> p(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) p[static_cast<size_t>(i)] = line->WorldPosition(i);
    std::vector<Vec3> side(p.size());
    for (size_t i = 0; i < p.size(); ++i) {
        // The direction at a point runs from its previous to its next neighbour, with the ends
        // using themselves: of four points, point 0 uses p1 - p0 and point 2 uses p3 - p1.
        const Vec3 t = p[std::min(i + 1, p.size() - 1)] - p[i > 0 ? i - 1 : 0];
        // Perpendicular to both the line and the direction to the camera, so the ribbon turns its
        // flat side to the viewer.
        Vec3 s = glm::cross(t, camPos_ - p[i]);
        const float len = glm::length(s);
        // The cross product vanishes where the line points straight at the camera or its
        // neighbours coincide. The camera's right vector then stands in for a division by almost
        // zero.
        s = len > 1e-6f ? s / len : camRight_;
        side[i] = s * (line->width * 0.5f);
    }
    // Adjoining segments share the offset at their common point, so the ribbon has no gaps at its
    // bends. The i + 1 form also keeps an empty list from wrapping around.
    for (size_t i = 0; i + 1 < p.size(); ++i)
        Quad(p[i] - side[i], p[i] + side[i], p[i + 1] + side[i + 1], p[i + 1] - side[i + 1], k, k);
}

void ScenePass::DrawParticles(Engine& e, const DrawItem& it) {
    const ParticleSystem* ps = it.particles;
    const Material* mat = nullptr;
    if (!ps->materialName.empty())
        if (auto* mats = e.TryGet<Materials>()) mat = mats->Find(ps->materialName);
    // White leaves the particle's own colour unchanged when no material was found.
    const Color tint = mat ? mat->GetColor(ID().baseColor) : Color(1);
    for (const Particle& q : ps->particles()) {
        // A particle without a positive lifetime counts as finished, which makes it fully
        // transparent below.
        const float life = q.lifetime > 0 ? std::clamp(q.age / q.lifetime, 0.0f, 1.0f) : 1.0f;
        // Full strength for the first 70 percent of its life, then a straight fade to zero: at
        // 0.85 the factor is 0.5.
        const float fade = 1 - std::clamp((life - 0.7f) / 0.3f, 0.0f, 1.0f);
        Color k = q.color * tint;
        k = Color(ToLinear(Vec3(k)), k.a * fade);
        // Half the size along the camera's right and up vectors, so each square faces the screen
        // whatever the system's own rotation.
        const Vec3 rx = camRight_ * (q.size * 0.5f), uy = camUp_ * (q.size * 0.5f);
        Quad(q.position - rx - uy, q.position + rx - uy, q.position + rx + uy, q.position - rx + uy, k, k);
    }
    // Sent once per system, since the next one may use another texture.
    FlushColor(mat ? mat->GetTexture(ID().baseMap) : std::string());
}

}  // namespace eng::gl
