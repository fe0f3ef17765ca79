// Pictures of small stages, checked for what a broken renderer would get
// wrong: colours in the right places, not pixel-exact goldens.
#include <cstdio>
#include <fstream>

#define GLM_ENABLE_EXPERIMENTAL
#include <glm/gtx/string_cast.hpp>

#include "engine/render/particles.h"
#include "tests/render_gl/gl_scene.h"

namespace rgl {
namespace {

// These tests build a small stage, render it to a picture, then check averaged colours or pixel
// counts in chosen regions, with wide tolerances for shading. Most of them first publish a sky
// through global shader values, usually plain black, so that whatever is drawn stands out. They
// then take one picture as a baseline, change a single thing and render again, so the order of
// pictures and changes matters. Regions are fractions of the frame, with y running down from the
// top. The last tests cover the file output, refused sizes and the screen size the game sees.
void PublishSky(Color horizon, Color sky, float length, float shift) {
    Shader::SetGlobalColor("_kovraAmbiance_horizonColor", horizon);
    Shader::SetGlobalColor("_kovraAmbiance_skyColor", sky);
    Shader::SetGlobalFloat("_kovraAmbiance_horizonLength", length);
    Shader::SetGlobalFloat("_kovraAmbiance_horizonShift", shift);
}

TEST_F(GlScene, SkyRunsFromHorizonColourToSkyColour) {
    camera->transform()->SetEulerAngles({-20, 0, 0});  // looking a little up
    PublishSky({1, 0.3f, 0.1f, 1}, {0.1f, 0.3f, 1, 1}, 0.4f, 0);
    Picture p = Shoot();
    const Vec4 top = p.Mean(0, 0, 1, 0.05f), bottom = p.Mean(0, 0.95f, 1, 1);
    EXPECT_GT(top.b, top.r) << "the top of the frame shows the sky colour";
    EXPECT_GT(bottom.r, bottom.b) << "toward the horizon the horizon colour takes over";

    // The shift moves the band: raised far enough, the whole frame is sky.
    PublishSky({1, 0.3f, 0.1f, 1}, {0.1f, 0.3f, 1, 1}, 0.4f, 2);
    // The same bottom strip that was mostly horizon red in the first picture must now be mostly
    // blue, with the camera and both colours unchanged.
    Picture shifted = Shoot();
    const Vec4 low = shifted.Mean(0, 0.95f, 1, 1);
    EXPECT_GT(low.b, low.r);
}

// No sky is published here, so the green can only come from the camera's backgroundColor. Green
// has to lead both other channels by 0.1, which a grey or black frame would not do.
TEST_F(GlScene, StageWithoutAmbianceStillGetsASkyFromTheCamera) {
    camera->backgroundColor = {0.2f, 0.6f, 0.3f, 1};
    camera->transform()->SetEulerAngles({-30, 0, 0});
    Picture p = Shoot();
    const Vec4 top = p.Mean(0, 0, 1, 0.1f);
    EXPECT_GT(top.g, top.r + 0.1f);
    EXPECT_GT(top.g, top.b + 0.1f);
}

// One toon object in the middle of the frame, against a known sky.
class ToonProps : public GlScene {
protected:
    // The base SetUp has to run first, and the material has to be defined under "toon" before
    // AddMesh refers to it by that name. The mid-grey tint has equal channels, so a case can
    // brighten it or pull it toward one hue and either change is measurable.
    void SetUp() override {
        GlScene::SetUp();
        PublishSky({0, 0, 0, 1}, {0, 0, 0, 1}, 1, 0);  // black sky: anything drawn shows
        Define("toon", ShaderNames::Toon)->SetColor("_tint", {0.5f, 0.5f, 0.5f, 1});
        cube = AddMesh("Cube", "GizmoMesh/Cube", "toon", {0, 3, -2}, Vec3(2.5f));
    }
    // Renders a new picture on each call, so it reflects the state at that moment. The box is the
    // middle tenth of the frame, well inside the cube, which keeps edges and sky out of the
    // average.
    Vec4 Centre() { return Shoot().Mean(0.45f, 0.45f, 0.55f, 0.55f); }
    MeshRenderer* cube = nullptr;
};

// Runs a table of single changes against one idle colour taken before the loop. Each case edits
// the cube's own material, renders, and then drops that material, so every case starts from the
// same grey cube.
TEST_F(ToonProps, EachPropertyChangesTheSurface) {
    const Vec4 idle = Centre();
    ASSERT_GT(idle.r, 0.2f) << "the cube is drawn over the black sky";
    struct Case {
        const char* what;
        std::function<void(Material&)> set;
        // Gets both colours because some cases are judged relative to idle (exposure, texture,
        // alpha) and others by the changed colour alone.
        std::function<bool(Vec4, Vec4)> expect;  // (idle, changed)
    };
    const Case cases[] = {
        {"tint", [](Material& m) { m.SetColor("_tint", {0.9f, 0.1f, 0.1f, 1}); },
         [](Vec4, Vec4 c) { return c.r > c.g + 0.3f; }},
        {"exposure", [](Material& m) { m.SetFloat("_exposure", 2.5f); },
         [](Vec4 i, Vec4 c) { return c.r > i.r + 0.15f; }},
        {"pulse", [](Material& m) {
             // The grey cube has about equal red and green, so a green lead of 0.2 has to come
             // from the pulse colour.
             m.SetFloat("_pulse", 1);
             m.SetColor("_pulseColor", {0, 1, 0, 1});
         },
         [](Vec4, Vec4 c) { return c.g > c.r + 0.2f; }},
        {"mask colour", [](Material& m) { m.SetColor("_alphaOverride", {0, 0, 1, 1}); },
         [](Vec4, Vec4 c) { return c.b > c.r + 0.3f; }},
        {"texture", [](Material& m) { m.SetTexture("_tex", "palette"); },
         [](Vec4 i, Vec4 c) { return Diff(i, c) > 0.05f; }},
        {"alpha on the opaque shader", [](Material& m) { m.SetFloat("_alpha", 0.1f); },
         [](Vec4 i, Vec4 c) { return Diff(i, c) < 0.02f; }},
    };
    for (const Case& c : cases) {
        c.set(*cube->material());
        const Vec4 changed = Centre();
        EXPECT_TRUE(c.expect(idle, changed)) << c.what << ": idle " << glm::to_string(idle) << " now "
                                             << glm::to_string(changed);
        // Without this the changes would pile up: the red tint of the first case would still be
        // there when exposure is compared with the grey idle colour.
        cube->DestroyOwnMaterial();
    }
}

// With a pure red cube before a pure blue sky, the red channel reads as the cube's opacity and the
// blue channel as what shows through it.
TEST_F(ToonProps, TransparentVariantUsesAlphaAsOpacity) {
    PublishSky({0, 0, 1, 1}, {0, 0, 1, 1}, 1, 0);
    Material* m = cube->material();
    m->SetColor("_tint", {1, 0, 0, 1});
    m->SetShader(Shader::Find(ShaderNames::ToonTransparent));
    // The queue is set by hand together with the shader, so the cube is drawn after the opaque
    // things and blends over what is already there.
    m->renderQueue = RenderQueue::Transparent;
    struct Case {
        float alpha;
        float minRed, maxRed;
    };
    // Alpha 0.4 should give roughly 0.4 red over 0.6 blue, so the bounds of 0.2 to 0.8 leave room
    // for shading. At alpha 0 the lower bound of -1 cannot fail; only the upper bound of 0.05
    // counts.
    for (const Case& c : {Case{1, 0.8f, 1.01f}, Case{0.4f, 0.2f, 0.8f}, Case{0, -1, 0.05f}}) {
        m->SetFloat("_alpha", c.alpha);
        const Vec4 px = Centre();
        EXPECT_GE(px.r, c.minRed) << "alpha " << c.alpha;
        EXPECT_LE(px.r, c.maxRed) << "alpha " << c.alpha;
        // Skipped at alpha 1, where the cube hides the sky and no blue is expected.
        if (c.alpha < 1) {
            EXPECT_GT(px.b, 0.1f) << "the sky shows through at alpha " << c.alpha;
        }
    }
}

TEST_F(ToonProps, OutlineComesFromThePropertyBlock) {
    // Renders and counts strongly green, hardly red pixels along the left half of the middle row.
    // Neither the grey cube nor the black sky can match, so a hit means outline.
    auto ring = [&] {
        // Just outside the cube's silhouette, left of centre.
        Picture p = Shoot();
        int hits = 0;
        for (int x = 0; x < p.w / 2; ++x) {
            const Vec4 c = p.At(x, p.h / 2);
            if (c.g > 0.6f && c.r < 0.3f) ++hits;
        }
        return hits;
    };
    EXPECT_EQ(ring(), 0);
    MaterialPropertyBlock block;
    block.SetColor("_outlineColor", {0, 1, 0, 1});
    block.SetFloat("_outlineThickness", 0.15f);
    block.SetFloat("_outlineAlpha", 1);
    cube->SetPropertyBlock(block);
    EXPECT_GT(ring(), 2) << "a green rim around the cube";
    EXPECT_FALSE(cube->hasOwnMaterial()) << "outlines never copy the material";
    // Colour and thickness stay in the block, so this shows that zero alpha alone is enough to
    // remove the rim.
    block.SetFloat("_outlineAlpha", 0);
    cube->SetPropertyBlock(block);
    EXPECT_EQ(ring(), 0);
}

TEST_F(GlScene, FogCoversFarThingsAndLowThings) {
    PublishSky({0, 0, 0, 1}, {0, 0, 0, 1}, 1, 0);
    Define("toon", ShaderNames::Toon)->SetColor("_tint", {0.2f, 0.2f, 0.9f, 1});
    AddMesh("Cube", "GizmoMesh/Cube", "toon", {0, 3, -2}, Vec3(2.5f));
    // The unfogged colour is kept as the reference for the last check, which has to come back to
    // it.
    const Vec4 clear = Shoot().Mean(0.45f, 0.45f, 0.55f, 0.55f);
    Shader::SetGlobalColor("_kovraAmbiance_fogColor", {1, 0, 0, 1});
    Shader::SetGlobalFloat("_kovraAmbiance_linearFogStart", 0);
    Shader::SetGlobalFloat("_kovraAmbiance_linearFogDepth", 1);
    Shader::SetGlobalFloat("_kovraAmbiance_linearFogBlend", 1);
    // Puts the start of the vertical fog far below the cube at height 3, so only the linear fog
    // can redden it in this picture.
    Shader::SetGlobalFloat("_kovraAmbiance_verticalFogStartHeight", -100);
    const Vec4 fogged = Shoot().Mean(0.45f, 0.45f, 0.55f, 0.55f);
    EXPECT_LT(clear.r, 0.4f);
    EXPECT_GT(fogged.r, 0.9f) << "past the fog depth only the fog colour is left";

    // Linear fog far away; the vertical fog alone reddens what lies below its start.
    Shader::SetGlobalFloat("_kovraAmbiance_linearFogStart", 1000);
    // The cube at height 3 lies about 7 below the start, well past the depth of 1, so the vertical
    // fog should cover it completely.
    Shader::SetGlobalFloat("_kovraAmbiance_verticalFogStartHeight", 10);
    Shader::SetGlobalFloat("_kovraAmbiance_verticalFogDepth", 1);
    EXPECT_GT(Shoot().Mean(0.45f, 0.45f, 0.55f, 0.55f).r, 0.9f);
    // A fog colour with zero alpha (the untouched default) fogs nothing.
    Shader::SetGlobalColor("_kovraAmbiance_fogColor", {1, 0, 0, 0});
    // The vertical fog is still set up to cover the cube, so getting the clear colour back is due
    // to the fog colour's zero alpha.
    EXPECT_LT(Diff(Shoot().Mean(0.45f, 0.45f, 0.55f, 0.55f), clear), 0.02f);
}

TEST_F(GlScene, EmissiveWindowsOutshineIdleOnes) {
    PublishSky({0, 0, 0, 1}, {0, 0, 0, 1}, 1, 0);
    Define("window", ShaderNames::Lit)->SetColor("_BaseColor", {0.3f, 0.3f, 0.3f, 1});
    MeshRenderer* r = AddMesh("Windows", "GizmoMesh/Cube", "window", {0, 3, -2}, Vec3(2.5f));
    const Vec4 idle = Shoot().Mean(0.45f, 0.45f, 0.55f, 0.55f);
    r->material()->SetColor("_EmissionColor", {1, 0.8f, 0.2f, 1});
    const Vec4 boosted = Shoot().Mean(0.45f, 0.45f, 0.55f, 0.55f);
    EXPECT_GT(boosted.r, idle.r + 0.3f);
    // The idle grey has equal channels, while the emission is 1 in red and 0.2 in blue. The gap
    // therefore shows that the emission's hue arrives, not just extra brightness.
    EXPECT_GT(boosted.r, boosted.b + 0.3f);
}

TEST_F(GlScene, NearerOpaqueCoversFartherWhateverTheListOrder) {
    PublishSky({0, 0, 0, 1}, {0, 0, 0, 1}, 1, 0);
    Define("red", ShaderNames::Toon)->SetColor("_tint", {1, 0, 0, 1});
    Define("blue", ShaderNames::Toon)->SetColor("_tint", {0, 0, 1, 1});
    // The near cube is added first on purpose: drawing in list order without a depth test would
    // leave the blue one on top.
    AddMesh("Near", "GizmoMesh/Cube", "red", {0, 3, -2}, Vec3(1.5f));
    AddMesh("Far", "GizmoMesh/Cube", "blue", {0, 1.5f, 4}, Vec3(5));
    const Vec4 c = Shoot().Mean(0.47f, 0.47f, 0.53f, 0.53f);
    EXPECT_GT(c.r, 0.5f);
    EXPECT_LT(c.b, 0.1f);

    // A transparent queue draws after the opaque ones and blends over them.
    Material* glass = Define("glass", ShaderNames::ToonTransparent);
    glass->SetColor("_tint", {0, 1, 0, 1});
    // At half opacity about half the green and half the red should remain, so both are checked
    // against 0.3, with some room for shading.
    glass->SetFloat("_alpha", 0.5f);
    AddMesh("Glass", "GizmoMesh/Cube", "glass", {0, 3.5f, -4}, Vec3(1));
    const Vec4 g = Shoot().Mean(0.47f, 0.47f, 0.53f, 0.53f);
    EXPECT_GT(g.g, 0.3f);
    EXPECT_GT(g.r, 0.3f) << "the red cube shows through the glass";
}

TEST_F(GlScene, InactiveAndDisabledRenderersAreNotDrawn) {
    PublishSky({0, 0, 0, 1}, {0, 0, 0, 1}, 1, 0);
    Define("toon", ShaderNames::Toon);
    MeshRenderer* r = AddMesh("Cube", "GizmoMesh/Cube", "toon", {0, 3, -2}, Vec3(2.5f));
    EXPECT_GT(Shoot().Mean(0.45f, 0.45f, 0.55f, 0.55f).r, 0.2f);
    r->gameObject()->SetActive(false);
    EXPECT_LT(Shoot().Mean(0.45f, 0.45f, 0.55f, 0.55f).r, 0.02f);
    // Reactivating the object first leaves the renderer's own enabled flag as the only reason for
    // the next picture to be empty.
    r->gameObject()->SetActive(true);
    r->SetEnabled(false);
    EXPECT_LT(Shoot().Mean(0.45f, 0.45f, 0.55f, 0.55f).r, 0.02f);
}

TEST_F(GlScene, PacketBlendShapeSwellsIt) {
    PublishSky({0, 0, 0, 1}, {0, 0, 0, 1}, 1, 0);
    Define("toon", ShaderNames::Toon)->SetColor("_tint", {1, 1, 0, 1});
    GameObject* go = e.CreateObject("Packet");
    go->transform()->SetPosition({0, 3, -2});
    go->transform()->SetLocalScale(Vec3(6));
    auto* s = go->AddComponent<SkinnedMeshRenderer>();
    s->materialName = "toon";
    s->meshPath = "Energy/Packet";
    // The weight list needs an entry for shape 0 before SetBlendShapeWeight is used on it.
    s->blendShapeWeights.assign(1, 0);
    // Counts the pixels that are still black, meaning those the packet does not cover, so a larger
    // packet gives a smaller number.
    auto lit = [&] { return Shoot().Count(0, 0, 1, 1, {0, 0, 0}, 0.05f); };
    const int darkIdle = lit();
    s->SetBlendShapeWeight(0, 100);
    const int darkSwollen = lit();
    EXPECT_LT(darkSwollen, darkIdle - 200) << "more of the frame is covered at full weight";
    s->SetBlendShapeWeight(0, 0);
    // Exact equality works because the same stage is drawn again; a leftover of the swollen shape
    // would change the count.
    EXPECT_EQ(lit(), darkIdle) << "back at weight 0, the base mesh again";
}

TEST_F(GlScene, LineStripsAndParticlesShow) {
    PublishSky({0, 0, 0, 1}, {0, 0, 0, 1}, 1, 0);
    GameObject* go = e.CreateObject("Guide");
    auto* line = go->AddComponent<LineRenderer>();
    line->positions = {{-3, 3, -2}, {0, 3.2f, -2}, {3, 3, -2}};
    line->width = 0.3f;
    line->color = {0, 1, 1, 1};
    Picture p = Shoot();
    EXPECT_GT(p.Count(0, 0.4f, 1, 0.6f, {0, 1, 1}, 0.2f), 50);

    line->SetPositionCount(1);
    EXPECT_EQ(Shoot().Count(0, 0, 1, 1, {0, 1, 1}, 0.2f), 0) << "one point is no strip";

    GameObject* fx = e.CreateObject("Confetti");
    fx->transform()->SetPosition({0, 3, -2});
    auto* ps = fx->AddComponent<ParticleSystem>();
    ps->startColor = {1, 0, 1, 1};
    ps->startSize = 0.4f;
    ps->startSpeed = 1;
    ps->gravity = 0;
    // A system that has not been played must draw nothing; this also shows that no magenta was in
    // the frame beforehand.
    EXPECT_EQ(Shoot().Count(0, 0, 1, 1, {1, 0, 1}, 0.25f), 0);
    ps->Play();
    // Play alone is not enough: time has to pass for particles to appear. At speed 1 and without
    // gravity, 0.05 seconds moves them only about 0.05 units, so they are still near the emitter
    // and in view.
    e.Frame(0.05f);
    EXPECT_GT(Shoot().Count(0, 0, 1, 1, {1, 0, 1}, 0.25f), 30);
}

TEST_F(GlScene, PngOnDiskAndBadSizesRefused) {
    const std::string path = ::testing::TempDir() + "/gl_scene_shot.png";
    // Removes a picture left by an earlier run, which could otherwise pass the signature check.
    std::remove(path.c_str());
    std::string err;
    ASSERT_TRUE(gl::RenderToPng(e, 64, 96, path, &err)) << err;
    std::ifstream in(path, std::ios::binary);
    char sig[8] = {};
    in.read(sig, 8);
    // A PNG begins with one non-text byte followed by the letters PNG, hence the offset of 1. The
    // buffer starts zeroed, so a missing or empty file fails here.
    EXPECT_EQ(std::string(sig + 1, 3), "PNG");

    std::vector<uint8_t> px;
    // Covers a zero width, a negative height and a width of 1048576. The first pair is spelled out
    // because the element type is deduced from it; the plain braces after it could not supply one.
    for (auto [w, h] : {std::pair{0, 10}, {10, -1}, {1 << 20, 10}}) {
        // Cleared each time so the message checked below belongs to this size and not to the
        // previous one.
        err.clear();
        EXPECT_FALSE(gl::RenderToPixels(e, w, h, px, &err)) << w << " x " << h;
        EXPECT_NE(err.find("cannot be drawn"), std::string::npos) << err;
    }
    // The size is fine here, so the failure has to come from writing into a folder that does not
    // exist.
    EXPECT_FALSE(gl::RenderToPng(e, 8, 8, "/no/such/folder/x.png", &err));
}

// Drawing at 100 x 50 must leave the size that game code reads from Input at 270 x 480; otherwise
// taking a picture would change the game's own layout.
TEST_F(GlScene, PictureSizeDoesNotLeakIntoTheGame) {
    std::vector<uint8_t> px;
    ASSERT_TRUE(gl::RenderToPixels(e, 100, 50, px));
    EXPECT_EQ(e.Get<Input>().screenWidth(), 270);
    EXPECT_EQ(e.Get<Input>().screenHeight(), 480);
}

}  // namespace
}  // namespace rgl
