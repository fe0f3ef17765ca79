/*
 * Estimates one colour for the rim of the screen. EdgeColour reads the sky and fog settings and
 * the opaque renderers once, then casts rays through points along the four sides. Each ray takes
 * the colour of the nearest box it enters, fogged, or the sky where it enters none, and the screen
 * fader is blended on top. The median of each channel is the answer. Bounding boxes stand in for
 * triangles and no lighting is applied, so this is an approximation.
 */
#include "app/edge_colour.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer.h"
#include "engine/render/shader.h"
#include "engine/ui/ui.h"

namespace app {

namespace {

constexpr int kPerEdge = 8;
// The last queue drawn opaque (the scene pass's): later ones are blended
// over what lies behind and do not decide an edge's colour.
constexpr int kOpaqueLastQueue = 2500;
constexpr const char* kFader = "HUD/ScreenFader";

struct Ambiance {
    eng::Color horizon{0}, sky{0}, fog{0};
    float horizonLength = 0, horizonShift = 0;
    eng::Vec3 linearFog{0}, verticalFog{0};  // start, depth, blend
};

// The floor at zero matters because a fractional power of a negative number is not a number.
eng::Vec3 ToLinear(eng::Vec3 c) { return glm::pow(glm::max(c, eng::Vec3(0)), eng::Vec3(2.2f)); }
eng::Vec3 ToGamma(eng::Vec3 c) { return glm::pow(glm::max(c, eng::Vec3(0)), eng::Vec3(1 / 2.2f)); }

// The same globals the scene pass reads, with its stand-in for a stage that
// published no sky.
Ambiance ReadAmbiance(eng::Engine& e, const eng::Camera& cam) {
    Ambiance a;
    // Globals that were not published keep the zeros they start with, which later reads as no fog.
    if (const auto* g = e.TryGet<eng::ShaderGlobals>()) {
        auto col = [&](const char* n, eng::Color& out) {
            if (const int id = eng::InternName(n); g->HasColor(id)) out = g->GetColor(id);
        };
        auto flt = [&](const char* n, float& out) {
            if (const int id = eng::InternName(n); g->HasFloat(id)) out = g->GetFloat(id);
        };
        col("_kovraAmbiance_horizonColor", a.horizon);
        col("_kovraAmbiance_skyColor", a.sky);
        col("_kovraAmbiance_fogColor", a.fog);
        flt("_kovraAmbiance_horizonLength", a.horizonLength);
        flt("_kovraAmbiance_horizonShift", a.horizonShift);
        flt("_kovraAmbiance_linearFogStart", a.linearFog.x);
        flt("_kovraAmbiance_linearFogDepth", a.linearFog.y);
        flt("_kovraAmbiance_linearFogBlend", a.linearFog.z);
        flt("_kovraAmbiance_verticalFogStartHeight", a.verticalFog.x);
        flt("_kovraAmbiance_verticalFogDepth", a.verticalFog.y);
        flt("_kovraAmbiance_verticalFogBlend", a.verticalFog.z);
    }
    if (a.horizon == eng::Color(0) && a.sky == eng::Color(0)) {
        const eng::Vec3 bg = ToLinear(eng::Vec3(cam.backgroundColor));
        a.sky = eng::Color(bg, 1);
        a.horizon = eng::Color(glm::mix(bg, eng::Vec3(1), 0.45f), 1);
        a.horizonLength = 0.6f;
    }
    return a;
}

// Below the horizon t clamps to 0 and gives the plain horizon colour. With length 0.6 and no
// shift, a direction with y 0.3 gives t 0.5, an even mix.
eng::Vec3 SkyAt(const Ambiance& a, eng::Vec3 dir) {
    const float len = std::max(a.horizonLength, 0.01f);
    const float t = std::clamp((dir.y + a.horizonShift) / len, 0.0f, 1.0f);
    return glm::mix(eng::Vec3(a.horizon), eng::Vec3(a.sky), t);
}

// The stronger of distance fog and height fog wins; they do not add up. With start 10, depth 20
// and blend 2, a point 20 away gives 0.5, squared to 0.25. The fog colour's alpha scales the
// result, so alpha 0 leaves the colour untouched whatever the distances.
eng::Vec3 Fogged(const Ambiance& a, eng::Vec3 c, eng::Vec3 at, eng::Vec3 camPos) {
    const float d = glm::distance(at, camPos);
    float lin = std::clamp((d - a.linearFog.x) / std::max(a.linearFog.y, 1e-4f), 0.0f, 1.0f);
    lin = std::pow(lin, std::max(a.linearFog.z, 0.01f));
    float ver = std::clamp((a.verticalFog.x - at.y) / std::max(a.verticalFog.y, 1e-4f), 0.0f, 1.0f);
    ver = std::pow(ver, std::max(a.verticalFog.z, 0.01f));
    return glm::mix(c, eng::Vec3(a.fog), std::max(lin, ver) * a.fog.a);
}

const eng::Mesh* MeshOf(eng::Renderer* r) {
    if (auto* mr = dynamic_cast<eng::MeshRenderer*>(r)) return mr->mesh();
    if (auto* sr = dynamic_cast<eng::SkinnedMeshRenderer*>(r)) return sr->sharedMesh();
    return nullptr;
}

struct Surface {
    eng::Mat4 toLocal;
    eng::Vec3 lo, hi;  // the mesh's box, in its own space
    eng::Vec3 colour;  // gamma
};

// Where a ray enters a box in the box's own space; the ray's parameter is
// the world's, as the direction is carried over unnormalised.
bool Enters(const eng::Ray& r, const Surface& s, float& t) {
    const eng::Vec3 o = eng::Vec3(s.toLocal * eng::Vec4(r.origin, 1));
    const eng::Vec3 d = eng::Vec3(s.toLocal * eng::Vec4(r.direction, 0));
    // The ray is inside the box where its spans between the three pairs of faces overlap: spans 2
    // to 5 and 4 to 7 give entry at 4. Starting near at 0 rejects boxes behind the origin and
    // makes a ray that starts inside enter at 0.
    float near = 0, far = std::numeric_limits<float>::max();
    for (int k = 0; k < 3; ++k) {
        // A ray parallel to this pair of faces would divide by almost zero; it either misses
        // outright or is not limited by them.
        if (std::abs(d[k]) < 1e-12f) {
            if (o[k] < s.lo[k] || o[k] > s.hi[k]) return false;
            continue;
        }
        float a = (s.lo[k] - o[k]) / d[k], b = (s.hi[k] - o[k]) / d[k];
        if (a > b) std::swap(a, b);
        near = std::max(near, a);
        far = std::min(far, b);
        if (near > far) return false;
    }
    t = near;
    return true;
}

std::vector<Surface> OpaqueSurfaces(eng::Engine& e) {
    std::vector<Surface> out;
    auto* world = e.TryGet<eng::RenderWorld>();
    if (!world) return out;
    const int tint = eng::InternName("_tint"), base = eng::InternName("_BaseColor");
    for (const eng::Ref<eng::Renderer>& ref : world->renderers) {
        eng::Renderer* r = ref.get();
        if (!r || !r->isActiveAndEnabled() || r->destroying()) continue;
        const eng::Mesh* mesh = MeshOf(r);
        const eng::Material* mat = r->sharedMaterial();
        // The box below is seeded from the first vertex, so a mesh without vertices must not get
        // past here.
        if (!mesh || mesh->vertices.empty() || mesh->indices.empty()) continue;
        if (mat && mat->renderQueue > kOpaqueLastQueue) continue;
        // A renderer with no material or no shader counts as Toon and is kept.
        const eng::ShaderKind kind = mat && mat->shader() ? mat->shader()->kind : eng::ShaderKind::Toon;
        if (kind != eng::ShaderKind::Toon && kind != eng::ShaderKind::Lit) continue;
        Surface s;
        s.lo = s.hi = mesh->vertices.front();
        for (const eng::Vec3& v : mesh->vertices) {
            s.lo = glm::min(s.lo, v);
            s.hi = glm::max(s.hi, v);
        }
        s.toLocal = glm::inverse(r->transform()->localToWorldMatrix());
        const eng::Color c = !mat ? eng::Color(0.8f, 0.8f, 0.8f, 1)
                             : kind == eng::ShaderKind::Toon ? r->DrawnColor(tint)
                                                             : r->DrawnColor(base);
        s.colour = eng::Vec3(c);
        out.push_back(s);
    }
    return out;
}

}  // namespace

// Without a main camera it returns false and leaves rgb as it was; otherwise rgb holds gamma
// values from 0 to 255.
bool EdgeColour(eng::Engine& e, std::array<int, 3>& rgb) {
    eng::Camera* cam = eng::Camera::main();
    if (!cam) return false;
    const Ambiance amb = ReadAmbiance(e, *cam);
    const std::vector<Surface> surfaces = OpaqueSurfaces(e);
    const float w = static_cast<float>(cam->pixelWidth()), h = static_cast<float>(cam->pixelHeight());
    const eng::Vec3 camPos = cam->transform()->position();

    // Alpha 0 makes the later blend do nothing when the fader is absent, inactive or disabled.
    eng::Color fade(0);
    if (eng::GameObject* go = e.Find(kFader); go && go->activeInHierarchy())
        if (auto* img = go->GetComponent<eng::Image>(); img && img->enabled()) fade = img->color;

    std::array<std::vector<float>, 3> channels;
    auto sample = [&](float x, float y) {
        const eng::Ray ray = cam->ScreenPointToRay(eng::Vec2(x, y));
        float nearest = std::numeric_limits<float>::max();
        const Surface* hit = nullptr;
        for (const Surface& s : surfaces) {
            float t;
            if (Enters(ray, s, t) && t < nearest) {
                nearest = t;
                hit = &s;
            }
        }
        // Surface colours are stored in gamma and must be made linear before fogging; the sky is
        // linear already.
        eng::Vec3 c = hit ? ToGamma(Fogged(amb, ToLinear(hit->colour), ray.GetPoint(nearest), camPos))
                          : ToGamma(SkyAt(amb, ray.direction));
        c = glm::mix(c, eng::Vec3(fade), std::clamp(fade.a, 0.0f, 1.0f));
        for (int k = 0; k < 3; ++k) channels[static_cast<size_t>(k)].push_back(c[k]);
    };
    for (int i = 0; i < kPerEdge; ++i) {
        // The half step keeps samples off the corners: for a height of 1600 they fall at 100, 300,
        // up to 1500.
        const float f = (static_cast<float>(i) + 0.5f) / kPerEdge;
        sample(0.5f, f * h);
        sample(w - 0.5f, f * h);
        sample(f * w, 0.5f);
        sample(f * w, h - 0.5f);
    }
    for (size_t k = 0; k < 3; ++k) {
        auto& v = channels[k];
        // Of the 32 values this puts the seventeenth smallest in place without sorting the rest.
        // An object covering a few samples hardly shifts it, unlike a mean. Channels are taken
        // separately, so the result may be a colour that no single sample had.
        std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
        rgb[k] = static_cast<int>(std::lround(std::clamp(v[v.size() / 2], 0.0f, 1.0f) * 255));
    }
    return true;
}

}  // namespace app
