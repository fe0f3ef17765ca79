#pragma once
// The page around the game: WebGL2 context on the canvas (the page's element,
// or an OffscreenCanvas when the game runs in a Worker), touches and mouse,
// localStorage, vibration, the page's visibility, and the frame loop on
// requestAnimationFrame. Browser builds only.
#ifdef __EMSCRIPTEN__
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/host/web/frame_pacer.h"
#include "engine/host/web/local_store.h"
#include "engine/host/web/present_buffer.h"
#include "engine/host/web/quality.h"
#include "engine/host/web/touch_source.h"

namespace eng::web {

// The page's localStorage.
std::unique_ptr<KeyValueStorage> PageStorage();

// Messages on the page (web/page.js): a notice leaves the game running; a
// failure replaces the game with the message.
void PageNotice(const std::string& text);
void PageFail(const std::string& text);

// A query parameter of the page's address; false when it is absent.
bool PageParam(const std::string& name, std::string& value);

class BrowserApp {
public:
    // GPU side of the game. `create` builds everything in the current
    // context (at start and again after a lost context came back) and returns
    // false with the reason; `release` forgets objects of a lost context;
    // `frame` runs before each engine frame (whose render step draws) with
    // the framebuffer to draw into (0: the canvas) and the drawing size.
    struct Gpu {
        std::function<bool(std::string& error)> create;
        std::function<void()> release;
        std::function<void(unsigned framebuffer, int width, int height)> frame;
        // Whether the next engine frame draws: all of them in play; with
        // the tests' speed-up only the last of a refresh's frames.
        std::function<void(bool draws)> drawing;
        // Work that later frames would otherwise do in one long stretch
        // (painting the font's glyphs and the sprites), a piece per call,
        // run between frames from the first frame on: true while more is
        // left.
        std::function<bool()> idle;
    };

    BrowserApp(Engine& e, std::string canvasSelector = "#canvas");
    ~BrowserApp();
    BrowserApp(const BrowserApp&) = delete;

    // The WebGL2 context. False with a message for the player when the
    // browser has none.
    bool CreateContext(std::string& error);
    // Settings on localStorage, haptics on navigator.vibrate, touches and
    // the mouse as the input source, the page's lifecycle hooks.
    void InstallPlatform();
    // Starts the frame loop; returns at once (the browser calls the frames).
    bool Start(Gpu gpu, std::string& error);

    BrowserTouchSource& touch() { return *touch_; }
    const std::string& canvasSelector() const { return canvas_; }
    int width() const { return pixelWidth_; }
    int height() const { return pixelHeight_; }
    float pixelRatio() const { return ratio_; }
    bool paused() const { return paused_; }
    bool contextLost() const { return lost_; }
    int contextRestores() const { return restores_; }

    // The colour of the game's picture at its edges (gamma RGB 0-255), for
    // the page around the canvas; false when there is none yet.
    void SetEdgeColour(std::function<bool(std::array<int, 3>& rgb)> f) { edgeColour_ = std::move(f); }
    const std::array<int, 3>& backdrop() const { return backdrop_; }

    // Tests only (the page's ?test hook): this many engine frames, each of
    // the usual length, per refresh of the page, so the game runs that many
    // times as fast with the frames it always has. 1 is normal play.
    void SetTestFramesPerRefresh(int n) { framesPerRefresh_ = n < 1 ? 1 : n > 16 ? 16 : n; }
    // Tests only (?test&slow-frame=MS): each drawn frame costs this much more
    // at full quality, less in proportion to the pixels drawn and half
    // without multisampling, as a GPU too slow for the screen would.
    void SetTestFrameCost(double ms) { testFrameCostMs_ = ms < 0 ? 0 : ms; }
    // Tests only (?test&slow-gpu=MS): a frame counts as still being drawn
    // until MS after it was sent, as on a GPU that takes that long.
    void SetTestGpuTime(double ms) { testGpuMs_ = ms < 0 ? 0 : ms; }

    // Frames handed to the canvas once the GPU had finished them; refreshes
    // that passed while one was still being drawn; frames handed over
    // unfinished after PresentBuffer::kLongestWaitMs.
    int presentedFrames() const { return present_.presented(); }
    int gpuWaits() const { return gpuWaits_; }
    int forcedPresents() const { return present_.forced(); }
    // Frames dropped because the buffers they were drawn into proved
    // incomplete (the browser could not make them at that size).
    int incompleteFrames() const { return present_.incomplete(); }

    // The drawing quality (QualityGovernor): adapts unless pinned
    // (?quality=N, for measuring).
    const QualityGovernor& quality() const { return quality_; }
    void PinQuality(int level) { quality_.Pin(level); }

    // The page's lifecycle (called from the page's event handlers). The game
    // waits while the page is hidden; SetCovered says that the page shows a
    // message over it (a phone held sideways).
    void OnHidden();
    void OnShown();
    void OnPageHide();
    void SetCovered(bool covered);
    bool covered() const { return covered_; }
    // A write handed to the page that did not reach its storage there (the
    // game in a Worker learns of it a message later).
    void OnUnstored(const std::string& storageKey, KeyValueStorage::Result r);

    static BrowserApp* Current();
    // The log lines held back for the first frame, printed now (it came,
    // or the game could not start and they may say why).
    void PrintHeldLog();
    void OnContextLostThunk() { OnContextLost(); }
    void OnContextRestoredThunk() { OnContextRestored(); }
    void OnSubmitThunk();

private:
    static void FrameThunk(void* self);
    static void IdleThunk(void* self);
    static void SoundThunk(void* self);
    void Frame();
    void RunFrame(float dt, bool straight);
    void Shown(double nowMs);
    void UpdateViewport();
    void SizeCanvas(int width, int height);
    void SpendTestCost();
    void OnContextLost();
    void OnContextRestored();

    Engine& e_;
    std::string canvas_;
    BrowserTouchSource* touch_ = nullptr;  // owned by the engine's Input
    LocalStorageStore* store_ = nullptr;   // owned by the engine
    FramePacer pacer_;
    PresentBuffer present_;
    bool submitQueued_ = false;
    bool idleDone_ = false;
    float queuedDt_ = 0;
    int gpuWaits_ = 0;
    double testGpuMs_ = 0;
    Gpu gpu_;
    int context_ = 0;
    int pixelWidth_ = 1, pixelHeight_ = 1;  // the size frames are drawn at
    int canvasWidth_ = 1, canvasHeight_ = 1;  // the canvas's drawing buffer
    double cssWidth_ = 1, cssHeight_ = 1;
    float ratio_ = 1;
    bool paused_ = false;
    bool covered_ = false;
    std::function<bool(std::array<int, 3>& rgb)> edgeColour_;
    double backdropAt_ = -1;
    std::array<int, 3> backdrop_{-1, -1, -1};
    bool lost_ = false;
    bool firstFrameShown_ = false;
    std::vector<std::string> heldLog_;  // logged before the first frame, printed after it
    int restores_ = 0;
    int framesPerRefresh_ = 1;
    QualityGovernor quality_;
    double lastShownMs_ = -1;
    // The browser's share of a shown frame: from the copy into the canvas
    // to the next task of ours, which waits behind the browser's commit.
    double presentedAtMs_ = -1;
    double idleSincePresentMs_ = 0;  // our own work between frames, not the browser's
    double browserMs_ = 0;
    bool smoothShown_ = false;
    double testFrameCostMs_ = 0;
};

}  // namespace eng::web
#endif
