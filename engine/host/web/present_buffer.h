#pragma once
// The picture a frame is drawn into before it reaches the canvas, handed
// over only once the GPU has finished it; smoothed (4x multisampled, then
// resolved) when the quality level asks for it. Browser builds only.
//
// A browser that composites the page without a GPU reads a WebGL canvas
// back at every change, and that read waits on the main thread until every
// command before it has run. A frame drawn straight into the canvas thus
// holds the page for all of its drawing. Drawn here instead, with a fence
// behind it, the canvas is touched only by a copy of a picture the GPU has
// already finished: the read waits for the copy alone, and the main thread
// never queues a frame behind one still being drawn (on any GPU).
//
// New buffers are not asked whether they are complete when they are made:
// in a browser that question waits for the GPU to finish everything before
// it, here the making of the buffers (tens of milliseconds for multisampled
// ones at a phone's full size). It is asked once their first frame's fence
// has passed, when the answer costs a round trip and nothing else.
#ifdef __EMSCRIPTEN__
#include "engine/render/gl/gl.h"

namespace eng::web {

class PresentBuffer {
public:
    // A frame still unfinished after this long is handed over anyway (the
    // copy then waits for it, as a frame drawn straight would): a fence
    // the browser never signals must not stop the picture.
    static constexpr double kLongestWaitMs = 1000;
    // Samples of a smoothed frame, where the driver allows as many.
    static constexpr int kSamples = 4;

    PresentBuffer() = default;
    ~PresentBuffer() { Release(); }
    PresentBuffer(const PresentBuffer&) = delete;
    PresentBuffer& operator=(const PresentBuffer&) = delete;

    // The framebuffer the next frame draws into, at the drawing size and
    // multisampled when `smooth` (made again when either changes); 0 when
    // none could be made, and the frame then goes straight to the canvas.
    // Buffers that proved incomplete at a size and smoothing are not made
    // again: a smoothed frame is then drawn without, a plain one straight.
    GLuint Target(int width, int height, bool smooth);
    // After the frame's commands: the multisampled picture resolved, the
    // fence behind it, sent on its way.
    void Submitted(double nowMs);
    bool inFlight() const { return inFlight_; }
    // Whether the frame in flight may be handed over now. Asks the fence
    // without waiting. Until `minimumMs` after Submitted the fence counts as
    // not yet passed (the tests' stand-in for a slow GPU).
    bool Finished(double nowMs, double minimumMs = 0);
    // Whether the finished frame may be copied: false when the buffers it
    // was drawn into prove incomplete (asked once per buffer). It is then
    // dropped, and the next Target makes others.
    bool Presentable();
    // Copies the finished frame into the canvas, whose drawing buffer must
    // have the frame's size (width(), height()) by then.
    void Present();
    int width() const { return width_; }
    int height() const { return height_; }
    // Whether the frame in flight (or the last one handed over) was smoothed.
    bool smooth() const { return msFbo_ != 0; }
    // The context was lost: its names are void, nothing may be deleted.
    void Forget();
    void Release();

    int presented() const { return presented_; }
    int forced() const { return forced_; }
    int incomplete() const { return incomplete_; }

private:
    GLuint fbo_ = 0, color_ = 0, depth_ = 0;  // what the canvas copies from
    GLuint msFbo_ = 0, msColor_ = 0, msDepth_ = 0;  // drawn into when smoothing
    int width_ = 0, height_ = 0;
    bool checked_ = false;
    GLint maxSize_ = -1, maxSamples_ = 0;  // the context's limits, asked once
    // Sizes the buffers could not be made at, plain and smoothed.
    int failedW_ = 0, failedH_ = 0, failedSmoothW_ = 0, failedSmoothH_ = 0;
    GLsync fence_ = nullptr;
    bool inFlight_ = false;
    double submittedMs_ = 0;
    int presented_ = 0;
    int forced_ = 0;
    int incomplete_ = 0;
};

}  // namespace eng::web
#endif
