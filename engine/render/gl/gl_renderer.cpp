#include "engine/render/gl/gl_renderer.h"

#include <algorithm>

#include "engine/input/input.h"
#include "engine/render/gl/context.h"
#include "engine/render/gl/gl.h"
#include "engine/render/gl/png.h"
#include "engine/render/gl/resources.h"
#include "engine/render/gl/scene_pass.h"
#include "engine/render/gl/ui_pass.h"

namespace eng::gl {

// The frame's target and its smoothing; the GPU resources and the two
// passes that draw with them.
struct GlRenderer::Impl {
    bool ready = false;
    bool drawing = true;
    GLuint target = 0;
    int width = 1, height = 1;
    bool multisample = false;
    int framesDrawn = 0;
    int frames = 0;
    std::string cacheDir;
    OffscreenTarget smooth;
    int smoothFailedW = 0, smoothFailedH = 0;  // a size the buffers could not be made at
    RenderStats stats;
    GpuResources gpu;
    ScenePass scene{gpu, stats};
    UiPass ui{gpu, stats};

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
        // What Prepare left for later goes to the driver once the first
        // picture is out (a first frame with a camera took it already).
        if (++frames == 2) gpu.StartScenePrograms();
        stats = RenderStats{};
        const GLuint into = FrameBuffer();
        glBindFramebuffer(GL_FRAMEBUFFER, into);
        glViewport(0, 0, width, height);
        glDepthMask(GL_TRUE);
        glClearColor(0.1f, 0.1f, 0.12f, 1);
        glClearDepthf(1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        scene.Draw(e, width, height);
        glDisable(GL_CULL_FACE);
        ui.Draw(e, width, height);
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
        glBindVertexArray(0);
        if (into != target) smooth.ResolveInto(target);
        gpu.KeepNewMipmaps();
    }
};

GlRenderer::GlRenderer() : impl_(std::make_unique<Impl>()) {}
GlRenderer::~GlRenderer() = default;

void GlRenderer::Prepare() { impl_->gpu.Prepare(/*sceneLater=*/true); }
void GlRenderer::PrepareOnCpu() { impl_->gpu.PrepareOnCpu(); }
bool GlRenderer::PrepareOnCpuStep() { return impl_->gpu.PrepareOnCpuStep(); }

void GlRenderer::SetCacheDir(const std::string& dir) { impl_->cacheDir = dir; }

bool GlRenderer::Init(std::string& error) {
    if (!impl_->cacheDir.empty()) impl_->gpu.UseCache(GpuCache(impl_->cacheDir, GpuCache::CurrentDriver()));
    std::string e;
    if (!impl_->gpu.Build(e) && !impl_->gpu.toon.valid()) {
        error = e;
        return false;
    }
    if (!impl_->gpu.ui.valid()) {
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
void GlRenderer::SetBatching(bool on) {
    impl_->scene.batching = on;
    impl_->ui.batching = on;
}
int GlRenderer::width() const { return impl_->width; }
int GlRenderer::height() const { return impl_->height; }

void GlRenderer::RenderStep() { Draw(Engine::Current()); }

void GlRenderer::Draw(Engine& e) {
    if (impl_->ready && impl_->drawing) impl_->Frame(e);
}

const RenderStats& GlRenderer::stats() const { return impl_->stats; }

void GlRenderer::OnComponentDestroyed(Component* c) { impl_->gpu.Forget(c); }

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
