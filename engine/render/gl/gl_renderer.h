#pragma once
// Draws an engine's render data with OpenGL ES 3 / WebGL2.
//
// A frame: the sky from the ambiance globals; every active renderer of the
// render world in render-queue order (queues up to 2500 front to back with
// depth writes, later queues back to front blended); toon outlines from the
// renderers' property blocks right before their owner; line strips and
// particles as camera-facing quads; then the UI draw list on top, in its
// own back-to-front order (the screen fader is the last thing drawn when its
// canvas sorts highest).
//
// Material colours are taken as the designer picked them (gamma); the
// ambiance's horizon, sky and fog colours arrive already in linear space, as
// published. Lighting and fog happen in linear space; the output is gamma.
//
// This file ties the frame together (target, smoothing, pass order);
// scene_pass.h and ui_pass.h draw, resources.h keeps what lives on the GPU.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/render/gl/offscreen.h"

namespace eng::gl {

struct RenderStats {
    int drawCalls = 0;
    int64_t triangles = 0;
    int renderers = 0;  // scene renderers drawn (not UI)
    int uiQuads = 0;
};

class GlRenderer : public Subsystem {
public:
    GlRenderer();
    ~GlRenderer() override;
    GlRenderer(const GlRenderer&) = delete;
    GlRenderer& operator=(const GlRenderer&) = delete;

    // Builds programs and textures in the current GL context. False with the
    // reason (a shader that did not compile, a missing font) in `error`;
    // a missing font only loses text.
    bool Init(std::string& error);
    // The part of Init that waits for nothing: the interface's program
    // handed to the driver to compile and link, buffers, the font. Called
    // early, the compiling goes on while the caller loads its scene; Init
    // then only waits for what is left. The 3D programs follow after the
    // first frame, or at the first frame that has a camera (which then waits
    // for them): a first frame of text only, as the boot scene's is, does
    // not wait for programs it does not draw with.
    void Prepare();
    // Before Prepare, on any one thread, no GL context needed: the CPU's
    // share of the first frame (the font's glyphs, the built-in sprites),
    // done while the window is still being opened. Nothing else may use
    // the renderer until it returns.
    void PrepareOnCpu();
    // The same a piece at a time (each a few milliseconds), on the thread
    // that draws, between frames: false once nothing is left.
    bool PrepareOnCpuStep();
    bool ready() const;
    // Before Init: what the driver works out the same way every launch (the
    // sprites' mipmap chains) is kept in `dir` (GpuCache::DefaultDir() for
    // the player's window) and taken from there next time. Without it
    // nothing is kept: tests and screenshots leave no files behind.
    void SetCacheDir(const std::string& dir);

    // Where frames go: framebuffer 0 for a window, else an FBO; in pixels.
    void SetTarget(unsigned framebuffer, int width, int height);
    int width() const;
    int height() const;
    // On: frames are drawn into the renderer's own 4x multisampled buffers
    // (at the target's size) and resolved into the target at the end of
    // each, for a target made without multisampling. The browser's screen is
    // one: a context without is made tens of milliseconds quicker. The first
    // frame drawn goes straight to the target, so it does not wait for the
    // buffers either; from the second the edges are smooth. Off by default.
    void SetMultisample(bool on);
    // Off: render steps draw nothing (frames run ahead of the screen, as in
    // the browser tests' speed-up). On by default.
    void SetDrawing(bool on);
    // Off: every renderer in its own call in the sorted order, and a UI call
    // per run of one texture, mode and text edge: the picture batching must
    // match, and the calls it saves. On by default.
    void SetBatching(bool on);

    // The frame's render step: draws the current engine.
    void RenderStep() override;
    void Draw(Engine& e);
    const RenderStats& stats() const;

    void OnComponentDestroyed(Component* c) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Draws one frame of `e` offscreen (EGL, no display needed) at w x h.
// The UI and camera lay out for w x h for this picture only. False with the
// reason when there is no GL or the size is not drawable.
bool RenderToPixels(Engine& e, int w, int h, std::vector<uint8_t>& rgba, std::string* error = nullptr);
bool RenderToPng(Engine& e, int w, int h, const std::string& path, std::string* error = nullptr);

}  // namespace eng::gl
