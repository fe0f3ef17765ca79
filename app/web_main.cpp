// The browser entry point: the game on a WebGL2 canvas, driven by the page's
// frame callbacks, saving to localStorage. Built only by the web preset.
#ifdef __EMSCRIPTEN__
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/edge_colour.h"
#include "app/game_driver.h"
#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "engine/io/dump.h"
#include "engine/platform/sdk.h"
#include "engine/host/web/browser.h"
#include "engine/host/web/web_audio.h"

#include "engine/render/gl/gl_renderer.h"

// clang-format off
EM_JS(void, gl_mark, (const char* name), {
    if (self.gridlightPage) self.gridlightPage.mark(UTF8ToString(name));
});
// clang-format on

namespace {

struct WebGame {
    explicit WebGame(app::GameOptions o) : game(std::move(o)), engine(game.engine()) {}
    app::GameDriver game;
    eng::Engine& engine;
    std::unique_ptr<eng::web::BrowserApp> app;
    // Made before the scene loads so the browser compiles its programs
    // meanwhile; it joins the engine when the frames start (as last
    // subsystem, where a renderer made then has always been).
    std::unique_ptr<eng::gl::GlRenderer> prepared;
    std::string answer;  // the last test-hook reply, alive until the next call
};

WebGame* g_game = nullptr;

const char* Answer(const nlohmann::ordered_json& j) {
    g_game->answer = j.dump();
    return g_game->answer.c_str();
}


std::string Joined(const std::vector<std::string>& lines) {
    std::string s;
    for (auto& l : lines) s += (s.empty() ? "" : "\n") + l;
    return s;
}

eng::web::BrowserApp::Gpu MakeGpu(eng::Engine& e) {
    eng::web::BrowserApp::Gpu gpu;
    gpu.create = [&e](std::string& error) {
        // A fresh renderer: after a lost context every old GL name is void.
        auto& prepared = g_game->prepared;
        e.Set<eng::gl::GlRenderer>(prepared ? std::move(prepared) : std::make_unique<eng::gl::GlRenderer>());
        auto& r = e.Get<eng::gl::GlRenderer>();
        return r.Init(error) || r.ready();
    };
    gpu.release = [&e] { e.Set<eng::gl::GlRenderer>(nullptr); };
    gpu.frame = [&e](unsigned framebuffer, int w, int h) {
        if (auto* r = e.TryGet<eng::gl::GlRenderer>()) r->SetTarget(framebuffer, w, h);
    };
    gpu.drawing = [&e](bool draws) {
        if (auto* r = e.TryGet<eng::gl::GlRenderer>()) r->SetDrawing(draws);
    };
    // The glyphs and sprites the stage's first frame would otherwise paint
    // in one go (a quarter of a second here, more on a phone).
    gpu.idle = [&e] {
        auto* r = e.TryGet<eng::gl::GlRenderer>();
        return r && r->PrepareOnCpuStep();
    };
    return gpu;
}

int Fail(const std::string& why) {
    eng::web::PageFail(why);
    return 1;
}

}  // namespace

// ---- hooks for the page's end-to-end test (web/e2e); the page exposes them
// only when opened with ?test.
extern "C" {
EMSCRIPTEN_KEEPALIVE const char* gridlight_test_dump() {
    if (!g_game) return "null";
    return Answer(eng::io::DumpState(g_game->engine));
}

EMSCRIPTEN_KEEPALIVE const char* gridlight_test_screen_point(const char* path) {
    if (!g_game) return "null";
    eng::Vec2 px;
    nlohmann::ordered_json j;
    j["found"] = g_game->game.ScreenPoint(path, px);
    j["x"] = px.x;
    j["y"] = px.y;
    j["width"] = g_game->app->width();
    j["height"] = g_game->app->height();
    return Answer(j);
}

// The game this many times as fast (whole engine frames of the usual length
// per refresh), so a test plays a stage in seconds instead of minutes.
EMSCRIPTEN_KEEPALIVE void gridlight_test_speed(int framesPerRefresh) {
    if (g_game && g_game->app) g_game->app->SetTestFramesPerRefresh(framesPerRefresh);
}

// Holds one drawing quality level (0-4); -1 lets it adapt from there.
EMSCRIPTEN_KEEPALIVE void gridlight_test_quality(int level) {
    if (g_game && g_game->app) g_game->app->PinQuality(level);
}

EMSCRIPTEN_KEEPALIVE const char* gridlight_test_status() {
    if (!g_game || !g_game->app) return "null";
    auto& a = *g_game->app;
    nlohmann::ordered_json j;
    j["frame"] = g_game->engine.frameCount();
    j["paused"] = a.paused();
    j["covered"] = a.covered();
    j["contextLost"] = a.contextLost();
    j["contextRestores"] = a.contextRestores();
    j["width"] = a.width();
    j["height"] = a.height();
    j["pixelRatio"] = a.pixelRatio();
    j["frames"] = {{"presented", a.presentedFrames()},
                   {"gpuWaits", a.gpuWaits()},
                   {"forced", a.forcedPresents()},
                   {"incomplete", a.incompleteFrames()}};
    const auto& q = a.quality();
    j["quality"] = {{"level", q.level()},
                    {"multisample", q.current().multisample},
                    {"scale", q.current().scale},
                    {"pinned", q.pinned()},
                    {"climbing", q.climbing()},
                    {"stepsDown", q.stepsDown()},
                    {"stepsUp", q.stepsUp()},
                    {"medianFrameMs", q.lastMedianMs()},
                    {"browserMs", q.lastBrowserMs()}};
    const auto& b = a.backdrop();
    j["backdrop"] = {b[0], b[1], b[2]};
    j["fingers"] = g_game->engine.Get<eng::Input>().pointers().size();
    j["audio"] = nlohmann::ordered_json::parse(eng::web::PageAudioState(), nullptr, false);
    return Answer(j);
}
}

// The page's parameters, as the runner's options: the seed, the dev switch
// and the first scene.
bool PageOptions(app::GameOptions& o, std::string& why) {
    std::string v;
    o.seed.reset();
    if (eng::web::PageParam("seed", v)) o.seed = std::strtoull(v.c_str(), nullptr, 10);
    o.dev = eng::web::PageParam("dev", v);
    o.screenWidth = o.screenHeight = 0;  // the canvas sets it
    if (eng::web::PageParam("scene-file", v)) {
        // Only files packed with the game, named from the assets folder.
        if (v.empty() || v[0] == '/' || v.find("..") != std::string::npos) {
            why = "The game could not start: \"" + v + "\" is not a scene of this build.";
            return false;
        }
        o.sceneFile = std::string(GRIDLIGHT_ASSETS) + "/" + v;
    } else {
        o.scene = eng::web::PageParam("scene", v) ? std::atoi(v.c_str()) : 0;
    }
    o.progress = [](const char* step) { gl_mark(step); };
    return true;
}

// Start-up in steps, each its own task, so the page can paint and take
// input between them instead of sitting through one long task (a phone's
// slower CPU makes each of these several times longer): the context and
// the shader programs (which then compile on the browser's threads), the
// services and build, the first scene, then the renderer and the frame
// loop. The first frame waits for the next refresh after the last step
// either way.
void StartFrames(void*) {
    auto& app = *g_game->app;
    std::string error;
    if (!app.Start(MakeGpu(g_game->engine), error)) {
        Fail("The game could not start: " + error);
        return;
    }
    gl_mark("renderer-ready");
}

// One half of booting; when it does not load, the page shows why.
bool Booted(bool (app::GameDriver::*half)(std::vector<std::string>&)) {
    std::vector<std::string> errors;
    if ((g_game->game.*half)(errors)) return true;
    Fail("The game could not start:\n" + Joined(errors));
    return false;
}

void BootScene(void*) {
    if (Booted(&app::GameDriver::BootScene)) emscripten_async_call(StartFrames, nullptr, 0);
}

void BootServices(void*) {
    if (Booted(&app::GameDriver::BootServices)) emscripten_async_call(BootScene, nullptr, 0);
}

int main() {
    gl_mark("main");
    app::GameOptions options;
    std::string error;
    if (!PageOptions(options, error)) return Fail(error);
    g_game = new WebGame(std::move(options));  // lives as long as the page
    eng::Engine& e = g_game->engine;

    g_game->app = std::make_unique<eng::web::BrowserApp>(e);
    auto& app = *g_game->app;
    if (!app.CreateContext(error)) return Fail(error);
    gl_mark("context");
    app.InstallPlatform();
    app.SetEdgeColour([&e](std::array<int, 3>& rgb) { return app::EdgeColour(e, rgb); });
    std::string v;
    // For measuring one level (0 full: 4x smoothing at the full ratio).
    if (eng::web::PageParam("quality", v) && !v.empty())
        app.PinQuality(std::clamp(std::atoi(v.c_str()), 0, eng::web::QualityGovernor::kLevels - 1));
    // Tests only: a GPU too slow for the screen, as extra time per frame.
    if (eng::web::PageParam("test", v) && eng::web::PageParam("slow-frame", v))
        app.SetTestFrameCost(std::atof(v.c_str()));
    // Tests only: a GPU that takes this long over every frame.
    if (eng::web::PageParam("test", v) && eng::web::PageParam("slow-gpu", v))
        app.SetTestGpuTime(std::atof(v.c_str()));
    gl_mark("platform");
    g_game->prepared = std::make_unique<eng::gl::GlRenderer>();
    g_game->prepared->Prepare();
    gl_mark("renderer-prepared");

    auto& sdk = e.Get<eng::PublisherSdk>();
    if (eng::web::PageParam("privacy-region", v)) eng::PublisherSdk::ParsePrivacyRegion(v, sdk.privacyRegion);

    emscripten_async_call(BootServices, nullptr, 0);
    return 0;
}
#endif
