// CPU time of one drawn frame of a stage-sized scene: ground, station,
// ten houses with windows, nodes and sockets, a cable or two, packets, a
// HUD of labels and buttons. Reports draw calls and triangles per frame.
// Offscreen (EGL surfaceless, llvmpipe here), so GPU time is CPU time too;
// the "prepare" benchmark leaves the GPU out by measuring an empty target.
// The shipped stages follow (the boot scene, stage 1 in its tutorial,
// stage 5 with packets flowing), and a frame that only clears the same
// target: on a software rasteriser what is left above it is our drawing.
#include <benchmark/benchmark.h>

#include "app/autoplay_hand.h"
#include "app/game_driver.h"
#include "engine/input/input.h"
#include "engine/render/camera.h"
#include "engine/render/gl/context.h"
#include "engine/render/gl/gl.h"
#include "engine/render/gl/gl_renderer.h"
#include "engine/render/material.h"
#include "engine/render/renderer.h"
#include "engine/ui/ui.h"

using namespace eng;

namespace {

// Builds the whole scene in its constructor and never changes it afterwards, so repeated draws see
// the same content. It owns the engine, so it has to outlive each Draw that is handed `e`.
struct Stage {
    Engine e;
    Stage() {
        // Shader::Find and the SetGlobal calls below are static and are passed no engine, so this
        // one is made current ahead of them.
        e.MakeCurrent();
        // This size is fixed here, independent of the w and h given to Frame, so shrinking the
        // render target does not change it.
        e.Get<Input>().SetScreenSize(540, 960);
        GameObject* cam = e.CreateObject("Main Camera");
        cam->transform()->SetPosition({0, 14, -12});
        cam->transform()->SetEulerAngles({48, 0, 0});
        auto* c = cam->AddComponent<Camera>();
        c->isMain = true;
        c->fieldOfView = 45;
        auto& mats = e.Get<Materials>();
        mats.Define("house", Shader::Find(ShaderNames::Toon))->SetTexture("_tex", "palette");
        mats.Define("ground", Shader::Find(ShaderNames::Toon))->SetColor("_tint", {0.56f, 0.8f, 0.45f, 1});
        mats.Define("windows", Shader::Find(ShaderNames::Lit))->SetColor("_EmissionColor", {1, 0.8f, 0.3f, 1});
        Shader::SetGlobalColor("_kovraAmbiance_horizonColor", {0.9f, 0.8f, 0.7f, 1});
        Shader::SetGlobalColor("_kovraAmbiance_skyColor", {0.3f, 0.6f, 1, 1});
        Shader::SetGlobalFloat("_kovraAmbiance_horizonLength", 0.5f);
        Shader::SetGlobalColor("_kovraAmbiance_fogColor", {0.8f, 0.85f, 0.9f, 1});
        Shader::SetGlobalFloat("_kovraAmbiance_linearFogStart", 20);
        Shader::SetGlobalFloat("_kovraAmbiance_linearFogDepth", 30);
        Shader::SetGlobalFloat("_kovraAmbiance_linearFogBlend", 1);

        Add("Ground", "Ground", "ground", {0, 0, 0});
        Add("Station", "Station/L2", "house", {0, 0, -4});
        Add("StationWindows", "Station/Windows/L2", "windows", {0, 0, -4});
        for (int i = 0; i < 10; ++i) {
            // Even i goes to x = -3 and odd i to x = 3, with z growing by 1.8 per house: i = 0 is
            // at z = -2, i = 9 at z = 14.2. Levels cycle through i % 4, so 0 and 1 appear three
            // times, 2 and 3 twice.
            const Vec3 at{static_cast<float>(i % 2 ? 3 : -3), 0, static_cast<float>(i) * 1.8f - 2};
            const std::string level = std::to_string(i % 4);
            MeshRenderer* h = Add("House", "House/L" + level, "house", at);
            // The outline is set per renderer because the station, nodes, sockets and packets
            // share the "house" material; setting it there would reach them too.
            MaterialPropertyBlock b;
            b.SetFloat("_outlineThickness", 0.03f);
            b.SetColor("_outlineColor", {0.2f, 0.2f, 0.3f, 1});
            h->SetPropertyBlock(b);
            Add("Windows", "House/Windows/L" + level, "windows", at);
            // Both sit 1.2 nearer the camera's side than their house. The socket is raised by 0.01
            // so that faces modelled at the same height do not coincide with the node's.
            Add("Node", "Cable/Node", "house", at + Vec3(0, 0, -1.2f));
            Add("Socket", "Cable/Socket", "house", at + Vec3(0, 0.01f, -1.2f));
        }
        for (int i = 0; i < 3; ++i) {
            GameObject* p = e.CreateObject("Packet");
            p->transform()->SetPosition({0, 0.6f, static_cast<float>(i)});
            auto* s = p->AddComponent<SkinnedMeshRenderer>();
            s->meshPath = "Energy/Packet";
            s->materialName = "house";
            s->blendShapeWeights = {50};
        }
        auto* line = e.CreateObject("Guide")->AddComponent<LineRenderer>();
        line->positions = {{0, 0.5f, -3}, {1, 0.5f, 0}, {3, 0.5f, 2}};

        GameObject* hud = e.CreateObject("HUD");
        hud->AddComponent<Canvas>();
        for (int i = 0; i < 3; ++i) {
            GameObject* b = e.CreateObject("Button", hud->transform());
            auto* rt = b->AddComponent<RectTransform>();
            rt->anchorMin = rt->anchorMax = {0, 0};
            // x comes out as 60, 400 and 740. A step of 340 against a width of 300 leaves a gap of
            // 40 between buttons.
            rt->anchoredPosition = {60 + 340.0f * static_cast<float>(i), 60};
            rt->sizeDelta = {300, 200};
            b->AddComponent<Image>()->sprite = "button";
            GameObject* t = e.CreateObject("Label", b->transform());
            auto* text = t->AddComponent<Text>();
            text->text = "Upgrade 1,200";
            text->fontSize = 50;
            text->alignment = TextAlignment::MiddleCenter;
            text->color = {0.2f, 0.2f, 0.3f, 1};
        }
    }
    // Mesh and material are given by name, and `mat` should match one of the Define calls in the
    // constructor. The renderer is returned so that the caller can add overrides, as the houses
    // do.
    MeshRenderer* Add(const char* name, const std::string& mesh, const char* mat, Vec3 at) {
        GameObject* go = e.CreateObject(name);
        go->transform()->SetPosition(at);
        go->AddComponent<MeshFilter>()->meshPath = mesh;
        auto* r = go->AddComponent<MeshRenderer>();
        r->materialName = mat;
        return r;
    }
};

void Frame(benchmark::State& state, int w, int h) {
    std::string err;
    if (!gl::SharedOffscreenContext(&err)) {
        state.SkipWithError(err.c_str());
        return;
    }
    Stage stage;
    gl::OffscreenTarget target;
    gl::GlRenderer r;
    // The || stops at the first failure, so Init does not run after a failed Create and err still
    // holds the message of the step that failed.
    if (!target.Create(w, h, err) || !r.Init(err)) {
        state.SkipWithError(err.c_str());
        return;
    }
    r.SetTarget(target.framebuffer(), w, h);
    r.Draw(stage.e);  // uploads meshes and textures once
    for (auto _ : state) {
        r.Draw(stage.e);
        // GL may queue commands and return early. Waiting here charges each frame's rendering to
        // its own iteration instead of letting work pile up into later ones.
        glFinish();
    }
    // Stored after the loop, outside the timed part. Plain counters are reported as they are, not
    // divided by iterations or time.
    state.counters["draw_calls"] = r.stats().drawCalls;
    state.counters["triangles"] = static_cast<double>(r.stats().triangles);
    state.counters["renderers"] = r.stats().renderers;
}

void BM_StageFrame540x960(benchmark::State& s) { Frame(s, 540, 960); }
// A single-pixel target leaves almost nothing to fill, so the time is mainly that of walking the
// scene and issuing it.
void BM_StagePrepareOnly(benchmark::State& s) { Frame(s, 1, 1); }
BENCHMARK(BM_StageFrame540x960)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StagePrepareOnly)->Unit(benchmark::kMillisecond);

// A shipped scene at 540 x 960 after `seconds` of play: the autoplay player
// touching when `play`, else left alone (stage 1 stays in its tutorial).
void Shipped(benchmark::State& state, int scene, float seconds, bool play) {
    std::string err;
    if (!gl::SharedOffscreenContext(&err)) {
        state.SkipWithError(err.c_str());
        return;
    }
    app::GameDriver game({.screenWidth = 540, .screenHeight = 960, .quiet = true, .scene = scene});
    std::vector<std::string> errors;
    if (!game.Boot(errors)) {
        state.SkipWithError("the game did not boot");
        return;
    }
    app::AutoplayHand hand(game, 1);
    // One second counts as 60 frames and the product is truncated: 1.5 gives 90 frames, 3 gives
    // 180, 40 gives 2400. All of them run before the timed loop.
    for (int i = 0; i < static_cast<int>(seconds * 60); ++i) {
        // The hand acts before the frame, so its touches are in place when that frame runs.
        if (play) hand.BeforeFrame();
        game.Frame();
    }
    gl::OffscreenTarget target;
    gl::GlRenderer r;
    if (!target.Create(540, 960, err) || !r.Init(err)) {
        state.SkipWithError(err.c_str());
        return;
    }
    r.SetTarget(target.framebuffer(), 540, 960);
    Engine& e = game.engine();
    e.MakeCurrent();
    // An untimed first draw, which keeps one-off uploads out of the measurement.
    r.Draw(e);
    // game.Frame() is not called in here, so the game stands still and the iterations draw the
    // moment the loop above stopped at.
    for (auto _ : state) {
        r.Draw(e);
        glFinish();
    }
    state.counters["draw_calls"] = r.stats().drawCalls;
    state.counters["triangles"] = static_cast<double>(r.stats().triangles);
    state.counters["renderers"] = r.stats().renderers;
    state.counters["ui_quads"] = r.stats().uiQuads;
}

void BM_BootScene(benchmark::State& s) { Shipped(s, 0, 1.5f, false); }
void BM_Stage1Tutorial(benchmark::State& s) { Shipped(s, 1, 3, false); }
// The library may call this function several times while it settles on an iteration count, and
// each call boots the game and plays the 2400 frames again. The run therefore takes much longer
// than the reported time suggests.
void BM_Stage5Packets(benchmark::State& s) { Shipped(s, 5, 40, true); }
BENCHMARK(BM_BootScene)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stage1Tutorial)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stage5Packets)->Unit(benchmark::kMillisecond);

// The same multisampled 540 x 960 target, only cleared and resolved.
void BM_ClearFrame540x960(benchmark::State& state) {
    std::string err;
    if (!gl::SharedOffscreenContext(&err)) {
        state.SkipWithError(err.c_str());
        return;
    }
    // Created the same way and at the same size as in the full-size benchmarks; keep them equal,
    // or this time can no longer be subtracted from theirs as a baseline.
    gl::OffscreenTarget target;
    if (!target.Create(540, 960, err)) {
        state.SkipWithError(err.c_str());
        return;
    }
    // Raw GL without a GlRenderer, so no scene work is included. glClear ignores the viewport and
    // covers the whole target, and glFinish makes the clear complete within the iteration that is
    // timed.
    for (auto _ : state) {
        glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer());
        glViewport(0, 0, 540, 960);
        glClearColor(0.1f, 0.1f, 0.12f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glFinish();
    }
}
BENCHMARK(BM_ClearFrame540x960)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
