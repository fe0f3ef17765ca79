#pragma once
// The picture a frame is drawn into before it reaches the canvas, handed
// over only once the GPU has finished it. Browser builds only.
//
// A browser that composites the page without a GPU reads a WebGL canvas
// back at every change, and that read waits on the main thread until every
// command before it has run. A frame drawn straight into the canvas thus
// holds the page for all of its drawing. Drawn here instead, with a fence
// behind it, the canvas is touched only by a copy of a picture the GPU has
// already finished: the read waits for the copy alone, and the main thread
// never queues a frame behind one still being drawn (on any GPU).
#ifdef __EMSCRIPTEN__
#include "engine/render/gl/gl.h"

namespace eng::web {

class PresentBuffer {
public:
    // A frame still unfinished after this long is handed over anyway (the
    // copy then waits for it, as a frame drawn straight would): a fence
    // the browser never signals must not stop the picture.
    static constexpr double kLongestWaitMs = 1000;

    PresentBuffer() = default;
    ~PresentBuffer() { Release(); }
    PresentBuffer(const PresentBuffer&) = delete;
    PresentBuffer& operator=(const PresentBuffer&) = delete;

    // The framebuffer the next frame draws into, at the drawing size
    // (made again when it changes); 0 when none could be made, and the
    // frame then goes straight to the canvas.
    GLuint Target(int width, int height);
    // After the frame's commands: the fence behind them, sent on its way.
    void Submitted(double nowMs);
    bool inFlight() const { return inFlight_; }
    // Whether the frame in flight may be handed over now. Asks the fence
    // without waiting. Until `minimumMs` after Submitted the fence counts as
    // not yet passed (the tests' stand-in for a slow GPU).
    bool Finished(double nowMs, double minimumMs = 0);
    // Copies the frame into the canvas, whose drawing buffer must have the
    // frame's size (width(), height()) by then.
    void Present();
    int width() const { return width_; }
    int height() const { return height_; }
    // The context was lost: its names are void, nothing may be deleted.
    void Forget();
    void Release();

    int presented() const { return presented_; }
    int forced() const { return forced_; }

private:
    GLuint fbo_ = 0, color_ = 0, depth_ = 0;
    int width_ = 0, height_ = 0;
    int failedW_ = 0, failedH_ = 0;  // a size the buffer could not be made at
    GLsync fence_ = nullptr;
    bool inFlight_ = false;
    double submittedMs_ = 0;
    int presented_ = 0;
    int forced_ = 0;
};

}  // namespace eng::web
#endif
