// Batching must not change a pixel: each stage is drawn once with every
// renderer and UI run in its own call and once batched, and the two
// pictures compared byte for byte. The stages hold what batching could get
// wrong: per-renderer property blocks, outlines opaque and fading, mirrored
// models, two cubes in exactly the same place (the first drawn must keep
// winning the depth tie), blended cubes and lines crossing opaque ones, and
// UI runs that switch texture, mode and text edge.
#include <algorithm>

#include "engine/render/gl/offscreen.h"
#include "tests/render_gl/gl_scene.h"

namespace rgl {
namespace {

struct Drawn {
    std::vector<uint8_t> rgba;
    gl::RenderStats stats;
};

class Batching : public GlScene {
protected:
    Drawn Draw(bool batching) {
        constexpr int w = 270, h = 480;
        Drawn d;
        std::string err;
        gl::OffscreenTarget target;
        gl::GlRenderer r;
        EXPECT_TRUE(target.Create(w, h, err)) << err;
        EXPECT_TRUE(r.Init(err) || r.ready()) << err;
        r.SetBatching(batching);
        r.SetTarget(target.framebuffer(), w, h);
        r.Draw(e);
        d.stats = r.stats();
        target.Read(d.rgba);
        return d;
    }

    void Crowd() {
        BlackSky();
        Define("toon", ShaderNames::Toon)->SetColor("_tint", {0.9f, 0.9f, 0.9f, 1});
        AddMesh("Ground", "GizmoMesh/Cube", "toon", {0, -0.5f, 0}, {14, 1, 14});
        for (int i = 0; i < 20; ++i) {
            const float x = static_cast<float>(i % 5) * 1.6f - 3.2f, z = static_cast<float>(i / 5) * 1.6f - 2;
            // Every third one mirrored: its faces wind the other way.
            const Vec3 scale = i % 3 == 0 ? Vec3(-1, 1, 1) : Vec3(1);
            MeshRenderer* r = AddMesh("House", "GizmoMesh/Cube", "toon", {x, 0.5f, z}, scale);
            MaterialPropertyBlock b;
            b.SetColor("_tint", {0.2f + 0.04f * static_cast<float>(i), 0.5f, 1 - 0.04f * static_cast<float>(i), 1});
            b.SetFloat("_pulse", static_cast<float>(i % 4) * 0.25f);
            b.SetColor("_pulseColor", {1, 1, 0, 1});
            b.SetFloat("_exposure", 0.8f + 0.02f * static_cast<float>(i));
            if (i % 2 == 0) {
                b.SetFloat("_outlineThickness", 0.06f);
                b.SetColor("_outlineColor", {0.1f, 0.1f, 0.3f, 1});
                b.SetFloat("_outlineAlpha", i % 4 == 0 ? 1.0f : 0.5f);
            }
            r->SetPropertyBlock(b);
        }
        // Two in the very same place: the depth tie goes to the one drawn first.
        MeshRenderer* a = AddMesh("Twin", "GizmoMesh/Cube", "toon", {0, 2.5f, -3}, Vec3(1.2f));
        MeshRenderer* b = AddMesh("Twin", "GizmoMesh/Cube", "toon", {0, 2.5f, -3}, Vec3(1.2f));
        MaterialPropertyBlock red, green;
        red.SetColor("_tint", {1, 0, 0, 1});
        green.SetColor("_tint", {0, 1, 0, 1});
        a->SetPropertyBlock(red);
        b->SetPropertyBlock(green);
    }

    void Glass() {
        Crowd();
        Material* glass = Define("glass", ShaderNames::ToonTransparent);
        glass->SetColor("_tint", {0.3f, 1, 0.6f, 1});
        glass->SetFloat("_alpha", 0.45f);
        for (int i = 0; i < 6; ++i)
            AddMesh("Glass", "GizmoMesh/Cube", "glass",
                    {static_cast<float>(i) * 0.7f - 1.8f, 1.2f, -1 + 0.3f * static_cast<float>(i)}, Vec3(1.1f));
        for (int i = 0; i < 3; ++i) {
            auto* line = e.CreateObject("Cable")->AddComponent<LineRenderer>();
            line->positions = {
                {-4, 0.6f, static_cast<float>(i) - 1}, {0, 1.4f, 0}, {4, 0.6f, 1 - static_cast<float>(i)}};
            line->width = 0.2f;
            line->color = {1, 0.5f, 0.1f, 0.8f};
        }
    }

    void Hud() {
        Crowd();
        GameObject* hud = e.CreateObject("HUD");
        hud->AddComponent<Canvas>();
        const char* sprites[] = {"button", "coin", "panel", "power",  "circle",
                                 "ring",   "hand", "white", "button", "coin"};
        for (int i = 0; i < 10; ++i) {
            GameObject* box = UiRect(
                e, hud, "Box", {40 + 100.0f * static_cast<float>(i), 200 + 140.0f * static_cast<float>(i)}, {300, 160});
            auto* img = box->AddComponent<Image>();
            img->sprite = sprites[i];
            img->color = {1, 1 - 0.05f * static_cast<float>(i), 1, 0.9f};
            auto* label = UiRect(e, box, "Label", {0, 0}, {300, 160})->AddComponent<Text>();
            label->text = "Upgrade " + std::to_string(100 * i);
            label->fontSize = 40;
            label->alignment = TextAlignment::MiddleCenter;
            label->color = {0.1f, 0.1f, 0.2f, 1};
            if (i % 2) {
                label->outlineWidth = 2 + static_cast<float>(i % 3);
                label->outlineColor = {1, 1, 1, 1};
            }
        }
    }
};

// Draws the stage built so far both ways and compares.
void ExpectSamePictureInFewerCalls(const Drawn& single, const Drawn& batched) {
    ASSERT_EQ(single.rgba.size(), batched.rgba.size());
    size_t differ = 0, first = single.rgba.size();
    for (size_t i = 0; i < single.rgba.size(); ++i)
        if (single.rgba[i] != batched.rgba[i]) {
            ++differ;
            first = std::min(first, i);
        }
    EXPECT_EQ(differ, 0u) << "first at pixel " << first / 4 % 270 << ", " << first / 4 / 270;
    EXPECT_EQ(batched.stats.renderers, single.stats.renderers);
    EXPECT_EQ(batched.stats.triangles, single.stats.triangles);
    EXPECT_LT(batched.stats.drawCalls, single.stats.drawCalls)
        << batched.stats.drawCalls << " batched against " << single.stats.drawCalls;
}

TEST_F(Batching, CrowdOfOneMeshWithItsOwnProperties) {
    Crowd();
    ExpectSamePictureInFewerCalls(Draw(false), Draw(true));
}

TEST_F(Batching, BlendedCubesAndLinesOverOpaqueOnes) {
    Glass();
    ExpectSamePictureInFewerCalls(Draw(false), Draw(true));
}

TEST_F(Batching, UiSwitchingTextureModeAndTextEdge) {
    Hud();
    ExpectSamePictureInFewerCalls(Draw(false), Draw(true));
}

}  // namespace
}  // namespace rgl
