#include "engine/host/window/window.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <dlfcn.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "engine/input/input.h"
#include "engine/platform/store.h"
#include "engine/render/gl/gl.h"
#include "engine/render/gl/gl_renderer.h"
#include "engine/render/gl/gpu_cache.h"

namespace eng::window {

namespace {

// The mouse as finger 0: press, drag, release. Positions come in window
// coordinates (origin top-left) and leave in framebuffer pixels with the
// origin bottom-left, as every finger is.
class MouseSource : public InputSource {
public:
    explicit MouseSource(GLFWwindow* w) : window_(w) {}
    void Poll(std::vector<RawTouch>& out) override {
        for (const RawTouch& t : pending_) out.push_back(t);
        pending_.clear();
    }
    void Button(int button, int action) {
        if (button != GLFW_MOUSE_BUTTON_LEFT) return;
        if (action == GLFW_PRESS && !down_) {
            down_ = true;
            pending_.push_back({RawTouch::Kind::Down, 0, Position(), true});
        } else if (action == GLFW_RELEASE && down_) {
            down_ = false;
            pending_.push_back({RawTouch::Kind::Up, 0, Position(), true});
        }
    }
    void Moved() {
        if (down_) pending_.push_back({RawTouch::Kind::Move, 0, Position(), true});
    }
    // Focus lost while held: the finger lifts where it was.
    void Cancel() {
        if (!down_) return;
        down_ = false;
        pending_.push_back({RawTouch::Kind::Up, 0, {0, 0}, false});
    }

private:
    Vec2 Position() const {
        double x = 0, y = 0;
        glfwGetCursorPos(window_, &x, &y);
        int ww = 1, wh = 1, fw = 1, fh = 1;
        glfwGetWindowSize(window_, &ww, &wh);
        glfwGetFramebufferSize(window_, &fw, &fh);
        const double sx = static_cast<double>(fw) / std::max(ww, 1), sy = static_cast<double>(fh) / std::max(wh, 1);
        return {static_cast<float>(x * sx), static_cast<float>(static_cast<double>(fh) - y * sy)};
    }
    GLFWwindow* window_;
    std::vector<RawTouch> pending_;
    bool down_ = false;
};

MouseSource* g_mouse = nullptr;
// The window went to the background (focus lost, minimised): the player may
// not come back, so what is saved so far is made durable.
bool g_paused = false;

void ApplySwapInterval(const AppSettings& app) { glfwSwapInterval(std::max(0, app.vSyncCount)); }

// GLFW holds the screen saver off only for full-screen windows. For a
// window on X11 the saver's timer is reset every few seconds instead; the
// X functions are looked up at run time so the build needs no X headers.
void KeepAwake() {
    using Clock = std::chrono::steady_clock;
    static Clock::time_point lastReset{};
    const auto now = Clock::now();
    if (now - lastReset < std::chrono::seconds(20)) return;
    lastReset = now;
    using GetDisplay = void* (*)();
    using Reset = int (*)(void*);
    static auto getDisplay = reinterpret_cast<GetDisplay>(dlsym(RTLD_DEFAULT, "glfwGetX11Display"));
    static auto reset = reinterpret_cast<Reset>(dlsym(RTLD_DEFAULT, "XResetScreenSaver"));
    if (!getDisplay || !reset) return;
    if (void* dpy = getDisplay()) reset(dpy);
}

}  // namespace

bool WindowAvailable() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

int RunWindow(Engine& e, const WindowOptions& o) {
    // Opening the window and its context takes most of a launch and is the
    // window system's and driver's own wait; the renderer's CPU work for
    // the first frame is done beside it. Joined before the context is used
    // (and, being made after it, before the renderer goes on an early return).
    auto renderer = std::make_unique<gl::GlRenderer>();
    std::jthread painting([r = renderer.get()] { r->PrepareOnCpu(); });
    // The scene's load is CPU work too; it goes beside the window as well.
    int bootCode = 0;
    std::jthread booting;
    if (o.boot) booting = std::jthread([&bootCode, &o] { bootCode = o.boot(); });
    // Every way out waits for the boot first: it is using the engine.
    auto booted = [&] {
        if (booting.joinable()) booting.join();
        return bootCode;
    };
    glfwSetErrorCallback([](int, const char* what) { std::fprintf(stderr, "gridlight: window: %s\n", what); });
    if (!glfwInit()) {
        std::fprintf(stderr, "gridlight: no window system to open a window on\n");
        if (const int rc = booted()) return rc;
        return 1;
    }
    glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_ES_API);
    glfwWindowHint(GLFW_CONTEXT_CREATION_API, GLFW_EGL_CONTEXT_API);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    glfwWindowHint(GLFW_RESIZABLE, GLFW_TRUE);
    glfwWindowHint(GLFW_SAMPLES, 4);
    GLFWwindow* win = glfwCreateWindow(o.width, o.height, o.title.c_str(), nullptr, nullptr);
    if (!win) {
        // Some drivers want the native context API for GLES.
        glfwWindowHint(GLFW_CONTEXT_CREATION_API, GLFW_NATIVE_CONTEXT_API);
        glfwWindowHint(GLFW_SAMPLES, 0);
        win = glfwCreateWindow(o.width, o.height, o.title.c_str(), nullptr, nullptr);
    }
    if (!win) {
        std::fprintf(stderr, "gridlight: could not open a window with OpenGL ES 3\n");
        glfwTerminate();
        if (const int rc = booted()) return rc;
        return 1;
    }
    glfwMakeContextCurrent(win);
    painting.join();

    // A returning player's first frame takes what the driver made last time.
    renderer->SetCacheDir(gl::GpuCache::DefaultDir());
    std::string err;
    if (!renderer->Init(err)) {
        std::fprintf(stderr, "gridlight: renderer: %s\n", err.c_str());
        glfwDestroyWindow(win);
        glfwTerminate();
        if (const int rc = booted()) return rc;
        return 1;
    }
    if (!err.empty()) std::fprintf(stderr, "gridlight: %s (text will not show)\n", err.c_str());
    if (const int rc = booted()) {
        glfwDestroyWindow(win);
        glfwTerminate();
        return rc;
    }
    gl::GlRenderer* r = renderer.get();
    e.Set<gl::GlRenderer>(std::move(renderer));

    Input& input = e.Get<Input>();
    auto mouse = std::make_unique<MouseSource>(win);
    g_mouse = mouse.get();
    InputSource* mouseSource = input.AddSource(std::move(mouse));
    glfwSetMouseButtonCallback(win, [](GLFWwindow*, int b, int a, int) {
        if (g_mouse) g_mouse->Button(b, a);
    });
    glfwSetCursorPosCallback(win, [](GLFWwindow*, double, double) {
        if (g_mouse) g_mouse->Moved();
    });
    glfwSetWindowFocusCallback(win, [](GLFWwindow*, int focused) {
        if (!focused && g_mouse) g_mouse->Cancel();
        if (!focused) g_paused = true;
    });
    glfwSetWindowIconifyCallback(win, [](GLFWwindow*, int iconified) {
        if (iconified) g_paused = true;
    });

    WindowOverlay* overlay = o.overlay && o.overlay->Open(win, e) ? o.overlay : nullptr;

    AppSettings applied = e.app;
    ApplySwapInterval(applied);
    using Clock = std::chrono::steady_clock;
    auto last = Clock::now();
    double played = 0;
    int64_t shown = 0;
    while (!glfwWindowShouldClose(win)) {
        glfwPollEvents();
        if (g_paused) {
            g_paused = false;
            if (auto* store = e.TryGet<SettingsStore>()) store->Flush();
        }
        int fw = 1, fh = 1;
        glfwGetFramebufferSize(win, &fw, &fh);
        if (fw > 0 && fh > 0) {
            // The canvas and camera follow the window.
            input.SetScreenSize(fw, fh);
            r->SetTarget(0, fw, fh);
        }
        if (e.app.vSyncCount != applied.vSyncCount) ApplySwapInterval(e.app);
        applied = e.app;
        if (e.app.neverSleep) KeepAwake();

        const auto now = Clock::now();
        double dt = std::chrono::duration<double>(now - last).count();
        last = now;
        // A stall (a dragged window, a breakpoint) is one long frame, not a jump.
        dt = std::clamp(dt, 0.0, 0.1);
        if (overlay) overlay->BeforeFrame(e);
        if (o.beforeFrame) o.beforeFrame(dt);
        e.Frame(static_cast<float>(dt));
        if (overlay && fw > 0 && fh > 0) overlay->Draw(e, fw, fh);
        glfwSwapBuffers(win);
        played += dt;
        ++shown;
        if (o.seconds >= 0 && played >= o.seconds) break;
        if (o.frames >= 0 && shown >= o.frames) break;

        if (e.app.vSyncCount <= 0 && e.app.targetFrameRate > 0) {
            const auto budget = std::chrono::duration<double>(1.0 / e.app.targetFrameRate);
            const auto spent = Clock::now() - now;
            if (spent < budget) std::this_thread::sleep_for(budget - spent);
        }
    }
    if (overlay) overlay->Close();
    input.RemoveSource(mouseSource);
    g_mouse = nullptr;
    e.Set<gl::GlRenderer>(nullptr);
    glfwDestroyWindow(win);
    glfwTerminate();
    return 0;
}

}  // namespace eng::window
