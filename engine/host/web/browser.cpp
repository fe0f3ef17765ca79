#ifdef __EMSCRIPTEN__
#include "engine/host/web/browser.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/input/input.h"
#include "engine/io/read_file.h"
#include "engine/io/scene_json.h"
#include "engine/platform/audio.h"
#include "engine/platform/haptics.h"
#include "engine/host/web/web_audio.h"

// ---------------------------------------------------------------- page side
// Everything only the page has goes through `self.gridlightPage`: on the
// page's own thread that is web/page.js's object itself; in the Worker it is
// web/worker.js's stand-in, which answers from what the page sent it and
// passes the rest on as messages. Without either (a bare harness) messages
// go to the console.

// clang-format off
EM_JS(int, gl_ls_load, (const char* prefix), {
    var page = self.gridlightPage;
    var all = page ? page.storeLoad() : null;
    if (!all) return -1;
    var p = UTF8ToString(prefix);
    var out = {};
    Object.keys(all).forEach(function (k) { if (k.indexOf(p) === 0) out[k.substring(p.length)] = all[k]; });
    Module.gridlightText = JSON.stringify(out);
    return lengthBytesUTF8(Module.gridlightText);
});
EM_JS(int, gl_text_param, (const char* name), {
    var page = self.gridlightPage;
    var v = page ? page.param(UTF8ToString(name)) : null;
    if (v === null || v === undefined) return -1;
    Module.gridlightText = v;
    return lengthBytesUTF8(v);
});
EM_JS(void, gl_text_take, (char* buffer, int size), {
    stringToUTF8(Module.gridlightText || "", buffer, size);
    Module.gridlightText = null;
});
EM_JS(int, gl_ls_set, (const char* key, const char* value), {
    var page = self.gridlightPage;
    return page ? page.storeSet(UTF8ToString(key), UTF8ToString(value)) : 2;
});
EM_JS(int, gl_ls_remove, (const char* key), {
    var page = self.gridlightPage;
    return page ? page.storeRemove(UTF8ToString(key)) : 2;
});
EM_JS(void, gl_page_notice, (const char* text), {
    var t = UTF8ToString(text);
    if (self.gridlightPage) self.gridlightPage.notice(t); else console.warn(t);
});
EM_JS(void, gl_page_fail, (const char* text), {
    var t = UTF8ToString(text);
    if (self.gridlightPage) self.gridlightPage.fail(t); else console.error(t);
});
// The stages and prefabs come after the first frame (web/late_files.js);
// a file asked for before they are in brings them in now: 1 if any came.
EM_JS(int, gl_late_files_now, (), {
    return Module["lateFilesNow"] ? Module["lateFilesNow"]() : 0;
});
EM_JS(void, gl_page_first_frame, (), {
    if (self.gridlightPage) self.gridlightPage.firstFrame();
});
EM_JS(void, gl_page_mark, (const char* name), {
    if (self.gridlightPage) self.gridlightPage.mark(UTF8ToString(name));
});
EM_JS(void, gl_vibrate, (int ms), {
    if (self.gridlightPage) self.gridlightPage.vibrate(ms);
});
// [left, top, width, height] of the canvas in CSS pixels and the device's
// pixel ratio within the page's cap.
EM_JS(void, gl_canvas_box, (double* out), {
    var page = self.gridlightPage;
    var b = page ? page.box() : [0, 0, 1, 1, 1];
    for (var i = 0; i < 5; i++) HEAPF64[(out >> 3) + i] = b[i];
});
// The colour around the canvas: the game's edges, worked out by the game.
EM_JS(void, gl_backdrop, (int r, int g, int b), {
    if (self.gridlightPage) self.gridlightPage.backdrop("rgb(" + r + "," + g + "," + b + ")");
});
// The canvas the game draws on: the page's element, or in the Worker the
// OffscreenCanvas it was handed. The runtime finds it by the selector the
// game passes ("#canvas"), which a Worker has no document to look up.
EM_JS(void, gl_canvas_target, (const char* selector), {
    specialHTMLTargets[UTF8ToString(selector)] = Module["canvas"];
});
// A lost context is told on the canvas itself, element or OffscreenCanvas.
EM_JS(void, gl_context_hooks, (), {
    var c = Module["canvas"];
    c.addEventListener("webglcontextlost", function (e) { e.preventDefault(); _gridlight_context_lost(); }, false);
    c.addEventListener("webglcontextrestored", function () { _gridlight_context_restored(); }, false);
});
// clang-format on

// Called by the page (web/page.js), directly or through the Worker's
// messages (web/worker.js).
extern "C" {
EMSCRIPTEN_KEEPALIVE void gridlight_page_hidden() {
    if (auto* a = eng::web::BrowserApp::Current()) a->OnHidden();
}
EMSCRIPTEN_KEEPALIVE void gridlight_page_shown() {
    if (auto* a = eng::web::BrowserApp::Current()) a->OnShown();
}
EMSCRIPTEN_KEEPALIVE void gridlight_page_hide() {
    if (auto* a = eng::web::BrowserApp::Current()) a->OnPageHide();
}
EMSCRIPTEN_KEEPALIVE void gridlight_page_covered(int covered) {
    if (auto* a = eng::web::BrowserApp::Current()) a->SetCovered(covered != 0);
}
// One changed touch, in CSS pixels from the canvas's top-left corner.
// kind: 0 start, 1 move, 2 end, 3 cancel.
EMSCRIPTEN_KEEPALIVE void gridlight_page_touch(int kind, double id, double x, double y) {
    auto* a = eng::web::BrowserApp::Current();
    if (!a) return;
    auto& t = a->touch();
    const auto key = static_cast<long>(id);
    const auto fx = static_cast<float>(x), fy = static_cast<float>(y);
    switch (kind) {
        case 0: t.TouchStart(key, fx, fy); break;
        case 1: t.TouchMove(key, fx, fy); break;
        case 2: t.TouchEnd(key, fx, fy); break;
        default: t.TouchCancel(key); break;
    }
}
// The main mouse button, the same way: 0 down, 1 move, 2 up.
EMSCRIPTEN_KEEPALIVE void gridlight_page_mouse(int kind, double x, double y) {
    auto* a = eng::web::BrowserApp::Current();
    if (!a) return;
    auto& t = a->touch();
    const auto fx = static_cast<float>(x), fy = static_cast<float>(y);
    if (kind == 0) t.MouseDown(fx, fy);
    else if (kind == 1) t.MouseMove(fx, fy);
    else t.MouseUp(fx, fy);
}
EMSCRIPTEN_KEEPALIVE void gridlight_page_blur() {
    if (auto* a = eng::web::BrowserApp::Current()) a->touch().ReleaseAll();
}
// A write the Worker handed to the page did not reach localStorage there
// (1 full, 2 refused); the store keeps it to retry, as for one refused here.
EMSCRIPTEN_KEEPALIVE void gridlight_page_unstored(const char* key, int code) {
    if (auto* a = eng::web::BrowserApp::Current())
        a->OnUnstored(key, code == 1 ? eng::web::KeyValueStorage::Result::Full : eng::web::KeyValueStorage::Result::Denied);
}
EMSCRIPTEN_KEEPALIVE void gridlight_context_lost() {
    if (auto* a = eng::web::BrowserApp::Current()) a->OnContextLostThunk();
}
EMSCRIPTEN_KEEPALIVE void gridlight_context_restored() {
    if (auto* a = eng::web::BrowserApp::Current()) a->OnContextRestoredThunk();
}
}

namespace eng::web {

namespace {

BrowserApp* g_current = nullptr;

std::string TakeText(int length) {
    std::string s(static_cast<size_t>(length) + 1, '\0');
    gl_text_take(s.data(), length + 1);
    s.resize(static_cast<size_t>(length));
    return s;
}

KeyValueStorage::Result FromCode(int code) {
    return code == 0 ? KeyValueStorage::Result::Ok
                     : code == 1 ? KeyValueStorage::Result::Full : KeyValueStorage::Result::Denied;
}

class PageLocalStorage : public KeyValueStorage {
public:
    Result Load(const std::string& prefix, std::map<std::string, std::string>& out) override {
        const int n = gl_ls_load(prefix.c_str());
        if (n < 0) return Result::Denied;
        nlohmann::ordered_json j;
        if (!io::ParseJson(TakeText(n), j) || !j.is_object()) return Result::Denied;
        for (auto& [k, v] : j.items())
            if (v.is_string()) out[k] = v.get<std::string>();
        return Result::Ok;
    }
    Result Set(const std::string& key, const std::string& value) override {
        return FromCode(gl_ls_set(key.c_str(), value.c_str()));
    }
    Result Remove(const std::string& key) override { return FromCode(gl_ls_remove(key.c_str())); }
};

// A light tap and a firmer knock: two lengths a phone's motor tells apart.
constexpr int kLightPulseMs = 12;
constexpr int kHeavyPulseMs = 35;

// How often the colour around the canvas is worked out again: often enough
// to follow a stage change and the fade-in without a visible step.
constexpr double kBackdropEveryMs = 250;

}  // namespace

std::unique_ptr<KeyValueStorage> PageStorage() { return std::make_unique<PageLocalStorage>(); }
void PageNotice(const std::string& text) { gl_page_notice(text.c_str()); }
void PageFail(const std::string& text) {
    if (auto* a = BrowserApp::Current()) a->PrintHeldLog();
    gl_page_fail(text.c_str());
}

bool PageParam(const std::string& name, std::string& value) {
    const int n = gl_text_param(name.c_str());
    if (n < 0) return false;
    value = TakeText(n);
    return true;
}

BrowserApp* BrowserApp::Current() { return g_current; }

BrowserApp::BrowserApp(Engine& e, std::string canvasSelector) : e_(e), canvas_(std::move(canvasSelector)) {
    g_current = this;
    io::SetLateFiles([] { return gl_late_files_now() != 0; });
}

BrowserApp::~BrowserApp() {
    PrintHeldLog();
    if (e_.logSink) e_.logSink = [](const std::string& line) { std::printf("%s\n", line.c_str()); };
    if (g_current == this) g_current = nullptr;
}

void BrowserApp::PrintHeldLog() {
    for (const std::string& line : heldLog_) std::printf("%s\n", line.c_str());
    heldLog_.clear();
    heldLog_.shrink_to_fit();
}

bool BrowserApp::CreateContext(std::string& error) {
    EmscriptenWebGLContextAttributes attrs;
    emscripten_webgl_init_context_attributes(&attrs);
    attrs.majorVersion = 2;
    attrs.minorVersion = 0;
    attrs.alpha = EM_FALSE;
    attrs.depth = EM_TRUE;
    attrs.stencil = EM_FALSE;
    // Smooth edges come from multisampled buffers of our own (PresentBuffer)
    // once the quality level that smooths is reached: a context with
    // multisampling takes tens of milliseconds longer to make, and a
    // browser without a GPU could not afford it at all.
    attrs.antialias = EM_FALSE;
    attrs.premultipliedAlpha = EM_FALSE;
    attrs.preserveDrawingBuffer = EM_FALSE;
    attrs.powerPreference = EM_WEBGL_POWER_PREFERENCE_DEFAULT;
    attrs.failIfMajorPerformanceCaveat = EM_FALSE;
    // The renderer needs WebGL 2 alone; switching every extension the
    // browser offers on costs tens of milliseconds at start.
    attrs.enableExtensionsByDefault = EM_FALSE;
    gl_canvas_target(canvas_.c_str());
    const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE ctx = emscripten_webgl_create_context(canvas_.c_str(), &attrs);
    if (ctx <= 0) {
        error = "This browser cannot show the game: it needs WebGL 2, which is switched off or not supported here.";
        return false;
    }
    context_ = static_cast<int>(ctx);
    emscripten_webgl_make_context_current(ctx);
    // Shaders compile on the browser's own threads while the game loads.
    emscripten_webgl_enable_extension(ctx, "KHR_parallel_shader_compile");
    // The page may have sized the canvas and made this context already;
    // setting the same size again would throw its drawing buffer away.
    emscripten_get_canvas_element_size(canvas_.c_str(), &pixelWidth_, &pixelHeight_);
    canvasWidth_ = pixelWidth_;
    canvasHeight_ = pixelHeight_;
    UpdateViewport();
    return true;
}

void BrowserApp::InstallPlatform() {
    // The engine's log lines are information (the SDK's start-up lines), not
    // problems: the console's log, not its warnings.
    // Lines logged before the first picture (the SDK's start-up, the boot
    // scene's components waking) wait until it is up: each one through the
    // console costs a phone a millisecond or more of the start-up it reports.
    e_.logSink = [this](const std::string& line) {
        if (firstFrameShown_ && heldLog_.empty()) std::printf("%s\n", line.c_str());
        else heldLog_.push_back(line);
    };
    auto store = std::make_unique<LocalStorageStore>(
        PageStorage(), [](const std::string& m) { PageNotice(m); },
        e_.app.isEditor ? LocalStorageStore::kDevPrefix : LocalStorageStore::kPrefix);
    store_ = store.get();
    e_.Set<SettingsStore>(std::move(store));
    e_.Get<Haptics>().backend = [](Haptics::Pulse p) { gl_vibrate(p == Haptics::Pulse::Light ? kLightPulseMs : kHeavyPulseMs); };
    auto src = std::make_unique<BrowserTouchSource>();
    touch_ = src.get();
    auto& input = e_.Get<Input>();
    input.AddSource(std::move(src));
    UpdateViewport();
    // Touches, the mouse, focus and the page's lifecycle come from the page
    // (web/page.js), which listens for them on its own thread whichever
    // thread the game runs on; only the context's loss is the canvas's.
    gl_context_hooks();
}

void BrowserApp::OnUnstored(const std::string& storageKey, KeyValueStorage::Result r) {
    if (store_ && e_.TryGet<SettingsStore>() == store_) store_->Unstored(storageKey, r);
}

// A new size clears the canvas: it changes only with a picture to put in it,
// or the page would show an empty canvas while the GPU draws the next one.
void BrowserApp::SizeCanvas(int width, int height) {
    if (width == canvasWidth_ && height == canvasHeight_) return;
    canvasWidth_ = width;
    canvasHeight_ = height;
    emscripten_set_canvas_element_size(canvas_.c_str(), width, height);
}

void BrowserApp::UpdateViewport() {
    double box[5];
    gl_canvas_box(box);
    cssWidth_ = std::max(box[2], 1.0);
    cssHeight_ = std::max(box[3], 1.0);
    // A lower quality level draws fewer pixels, but never below one per CSS
    // pixel where the screen has more: below that the HUD's text breaks up.
    const double full = std::max(box[4], 0.5);
    quality_.SetScaleFloor(static_cast<float>(std::min(full, 1.0) / full));
    ratio_ = static_cast<float>(full * std::max(quality_.current().scale, quality_.scaleFloor()));
    const int w = std::max(1, static_cast<int>(std::lround(cssWidth_ * ratio_)));
    const int h = std::max(1, static_cast<int>(std::lround(cssHeight_ * ratio_)));
    pixelWidth_ = w;
    pixelHeight_ = h;
    e_.Get<Input>().SetScreenSize(pixelWidth_, pixelHeight_);
    if (touch_) touch_->SetViewport(static_cast<float>(cssWidth_), static_cast<float>(cssHeight_), pixelWidth_, pixelHeight_);
}

void BrowserApp::OnContextLost() {
    lost_ = true;
    present_.Forget();
    if (gpu_.release) gpu_.release();
}

void BrowserApp::OnContextRestored() {
    emscripten_webgl_make_context_current(context_);
    std::string err;
    if (gpu_.create && !gpu_.create(err)) {
        PageFail("The game could not draw again after the graphics were reset: " + err);
        emscripten_cancel_main_loop();
        return;
    }
    lost_ = false;
    ++restores_;
    quality_.Restart();
    // The new renderer has painted nothing yet either.
    if (idleDone_) {
        idleDone_ = false;
        emscripten_async_call(IdleThunk, this, 0);
    }
}

void BrowserApp::SpendTestCost() {
    if (testFrameCostMs_ <= 0) return;
    const double ms = testFrameCostMs_ * quality_.Fill(quality_.level()) / 2;
    const double until = emscripten_get_now() + ms;
    while (emscripten_get_now() < until) {
    }
}

bool BrowserApp::Start(Gpu gpu, std::string& error) {
    gpu_ = std::move(gpu);
    if (gpu_.create && !gpu_.create(error)) return false;
    emscripten_set_main_loop_arg(&BrowserApp::FrameThunk, this, 0, EM_FALSE);
    return true;
}

void BrowserApp::FrameThunk(void* self) { static_cast<BrowserApp*>(self)->Frame(); }

void BrowserApp::SoundThunk(void* self) {
    auto& a = *static_cast<BrowserApp*>(self);
    a.PrintHeldLog();
    a.e_.Get<Audio>().SetDevice(MakePageAudio());
}

namespace {
void SubmitThunk(void* self) { static_cast<BrowserApp*>(self)->OnSubmitThunk(); }
}  // namespace

// A piece of the work between frames at a time, several while they stay
// short, then the page's turn again: a task over ~12 ms is one a phone's
// slower CPU makes long enough for a touch to wait on.
void BrowserApp::IdleThunk(void* self) {
    auto& a = *static_cast<BrowserApp*>(self);
    constexpr double kSliceMs = 8;
    const double start = emscripten_get_now(), until = start + kSliceMs;
    while (!a.idleDone_ && emscripten_get_now() < until) a.idleDone_ = !a.gpu_.idle || !a.gpu_.idle();
    if (a.presentedAtMs_ >= 0) a.idleSincePresentMs_ += emscripten_get_now() - start;
    if (!a.idleDone_) emscripten_async_call(IdleThunk, self, 0);
}

// Each refresh: hand the last frame to the canvas once the GPU has finished
// it, then, when a frame is due, draw the next one in a task of its own.
// Drawn in this refresh, its commands would come before the canvas read at
// the end of it, and that read would wait for all of them.
void BrowserApp::Frame() {
    if (paused_ || submitQueued_) return;
    const double tick = emscripten_get_now();
    if (present_.inFlight()) {
        if (!lost_ && !present_.Finished(tick, testGpuMs_)) {
            pacer_.Skip();
            ++gpuWaits_;
            return;
        }
        // Buffers that proved incomplete drop their frame; the next one
        // is drawn into others.
        if (!lost_ && present_.Presentable()) {
            SizeCanvas(present_.width(), present_.height());
            present_.Present();
            Shown(tick);
            presentedAtMs_ = emscripten_get_now();
            idleSincePresentMs_ = 0;
        }
    }
    float dt;
    if (!pacer_.Tick(tick, e_.app, dt)) return;
    // The first picture goes straight to the canvas: nothing is on the GPU
    // yet, and the player waits for it. So do frames without a context.
    if (!firstFrameShown_ || lost_) {
        RunFrame(dt, true);
        return;
    }
    submitQueued_ = true;
    queuedDt_ = dt;
    emscripten_async_call(SubmitThunk, this, 0);
}

void BrowserApp::OnSubmitThunk() {
    submitQueued_ = false;
    if (presentedAtMs_ >= 0) {
        browserMs_ = std::max(0.0, emscripten_get_now() - presentedAtMs_ - idleSincePresentMs_);
        presentedAtMs_ = -1;
    }
    // Hidden since the refresh that asked for it: the pause restarts the clock.
    if (paused_) return;
    RunFrame(queuedDt_, false);
}

void BrowserApp::RunFrame(float dt, bool straight) {
    UpdateViewport();
    GLuint into = 0;
    if (!lost_ && !straight) into = present_.Target(pixelWidth_, pixelHeight_, quality_.current().multisample);
    if (!into) SizeCanvas(pixelWidth_, pixelHeight_);
    if (!lost_ && gpu_.frame) gpu_.frame(into, pixelWidth_, pixelHeight_);
    for (int i = 0; i < framesPerRefresh_; ++i) {
        if (gpu_.drawing && framesPerRefresh_ > 1) gpu_.drawing(i == framesPerRefresh_ - 1);
        e_.Frame(dt);
    }
    const double now = emscripten_get_now();
    if (!lost_) {
        SpendTestCost();
        if (into) present_.Submitted(now);
        else Shown(now);
    }
    if (edgeColour_ && (backdropAt_ < 0 || now - backdropAt_ >= kBackdropEveryMs)) {
        backdropAt_ = now;
        std::array<int, 3> rgb{};
        if (edgeColour_(rgb) && rgb != backdrop_) {
            backdrop_ = rgb;
            gl_backdrop(rgb[0], rgb[1], rgb[2]);
        }
    }
    if (!firstFrameShown_ && !lost_) {
        firstFrameShown_ = true;
        gl_page_first_frame();
        // Sound waits until the picture is up: nothing can be heard before
        // the first touch anyway. Making the cues is a task of its own (90 ms
        // at a phone's speed): in this one it held the first picture back,
        // since the browser shows it only once this task is over.
        emscripten_async_call(SoundThunk, this, 0);
        emscripten_async_call(IdleThunk, this, 0);
    }
}

// A picture reached the canvas. The time between two of them is what the
// player sees, GPU and all, and what the drawing quality follows.
void BrowserApp::Shown(double nowMs) {
    if (lastShownMs_ >= 0 &&
        quality_.Frame(nowMs - lastShownMs_, IntendedFrameMs(e_.app.vSyncCount, e_.app.targetFrameRate), browserMs_)) {
        const std::string name = "quality-" + std::to_string(quality_.level());
        gl_page_mark(name.c_str());
    }
    lastShownMs_ = nowMs;
    if (!smoothShown_ && present_.smooth()) {
        smoothShown_ = true;
        gl_page_mark("first-smooth-frame");
    }
}

void BrowserApp::OnHidden() {
    if (paused_) return;
    paused_ = true;
    if (touch_) touch_->ReleaseAll();
    if (auto* s = e_.TryGet<SettingsStore>()) s->Flush();
    emscripten_pause_main_loop();
}

void BrowserApp::OnShown() {
    if (!paused_) return;
    paused_ = false;
    pacer_.Restart();
    quality_.Restart();
    lastShownMs_ = -1;
    presentedAtMs_ = -1;
    emscripten_resume_main_loop();
}

void BrowserApp::SetCovered(bool covered) {
    // The game goes on behind the message, as it would behind any notice:
    // the colour around it keeps following the stage. A finger held when it
    // came up is lifted, since the game no longer sees it end.
    covered_ = covered;
    if (covered && touch_) touch_->ReleaseAll();
}

void BrowserApp::OnPageHide() {
    if (auto* s = e_.TryGet<SettingsStore>()) s->Flush();
}

}  // namespace eng::web
#endif
