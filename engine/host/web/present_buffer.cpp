/*
 * Draws frames off screen and copies each to the canvas later. For one frame the order is Target,
 * the drawing, Submitted, then Finished asked repeatedly until it says yes, Presentable, and
 * Present. The plain framebuffer is what gets copied; with smoothing a multisampled one is drawn
 * into and resolved into it. One fence and one in-flight flag serve the whole object, so a single
 * frame is tracked at a time.
 */
#ifdef __EMSCRIPTEN__
#include "engine/host/web/present_buffer.h"

#include <algorithm>

namespace eng::web {

namespace {

GLuint Renderbuffer(GLsizei samples, GLenum format, int width, int height) {
    GLuint rb = 0;
    glGenRenderbuffers(1, &rb);
    glBindRenderbuffer(GL_RENDERBUFFER, rb);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, width, height);
    return rb;
}

GLuint Framebuffer(GLuint color, GLuint depth) {
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
    if (depth) glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    return fbo;
}

bool Complete(GLuint fbo) {
    // Zero stands for a framebuffer not in use, as msFbo_ is without smoothing, and must not fail
    // the check.
    if (!fbo) return true;
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

}  // namespace

GLuint PresentBuffer::Target(int width, int height, bool smooth) {
    if (maxSize_ < 0) {
        glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSize_);
        glGetIntegerv(GL_MAX_SAMPLES, &maxSamples_);
    }
    if (width > maxSize_ || height > maxSize_) return 0;
    // Smoothing is settled before the reuse test below. A size that failed smoothed thus counts as
    // plain, and its plain buffers are reused instead of being rebuilt each frame.
    smooth = smooth && maxSamples_ > 0 && !(width == failedSmoothW_ && height == failedSmoothH_);
    if (fbo_ && width == width_ && height == height_ && smooth == (msFbo_ != 0)) return msFbo_ ? msFbo_ : fbo_;
    // The plain buffers failed at this size as well, so the caller draws straight to the canvas.
    if (!smooth && width == failedW_ && height == failedH_) return 0;
    Release();
    // RGB like the canvas (made without alpha): the multisampled picture
    // resolves straight into it, and it copies straight on.
    color_ = Renderbuffer(0, GL_RGB8, width, height);
    if (smooth) {
        const GLsizei samples = std::min(kSamples, static_cast<int>(maxSamples_));
        msColor_ = Renderbuffer(samples, GL_RGB8, width, height);
        msDepth_ = Renderbuffer(samples, GL_DEPTH_COMPONENT24, width, height);
        msFbo_ = Framebuffer(msColor_, msDepth_);
    } else {
        // Depth is needed only where drawing happens: here in the plain framebuffer, otherwise in
        // the multisampled one, which leaves depth_ at 0.
        depth_ = Renderbuffer(0, GL_DEPTH_COMPONENT24, width, height);
    }
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    fbo_ = Framebuffer(color_, depth_);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    width_ = width;
    height_ = height;
    checked_ = false;
    return msFbo_ ? msFbo_ : fbo_;
}

void PresentBuffer::Submitted(double nowMs) {
    if (msFbo_) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, msFbo_);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo_);
        // A multisampled source needs equal rectangles and matching colour formats, which is why
        // both buffers share one size and GL_RGB8.
        glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        // Nothing reads the samples again: a tiled GPU need not write them back.
        const GLenum drop[] = {GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT};
        glBindFramebuffer(GL_FRAMEBUFFER, msFbo_);
        glInvalidateFramebuffer(GL_FRAMEBUFFER, 2, drop);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    if (fence_) glDeleteSync(fence_);
    fence_ = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    // Without a flush the fence may sit in the command buffer until the
    // next frame, and never be seen to pass.
    glFlush();
    inFlight_ = true;
    submittedMs_ = nowMs;
}

bool PresentBuffer::Finished(double nowMs, double minimumMs) {
    if (!inFlight_) return false;
    const double waited = nowMs - submittedMs_;
    // With minimumMs 50 and 30 ms waited the fence is not even asked. A minimum above
    // kLongestWaitMs still ends at that limit, as a forced frame.
    bool done = waited >= minimumMs;
    // A failed wait (GL_WAIT_FAILED) says nothing more will come: hand it over.
    if (done && fence_) done = glClientWaitSync(fence_, 0, 0) != GL_TIMEOUT_EXPIRED;
    if (!done && waited >= kLongestWaitMs) {
        ++forced_;
        done = true;
    }
    return done;
}

bool PresentBuffer::Presentable() {
    if (checked_ || !fbo_) return fbo_ != 0;
    checked_ = true;
    if (Complete(msFbo_) && Complete(fbo_)) return true;
    ++incomplete_;
    // The failure is noted for the kind of buffers that failed. At the same size the next Target
    // goes from smoothed to plain, and after a plain failure to 0.
    if (msFbo_) {
        failedSmoothW_ = width_;
        failedSmoothH_ = height_;
    } else {
        failedW_ = width_;
        failedH_ = height_;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Clears inFlight_ too, which is what drops the frame. The failed sizes survive it.
    Release();
    return false;
}

void PresentBuffer::Present() {
    // The fence and the flag are cleared even when there is no framebuffer to copy, so that the
    // next frame can start.
    if (fence_) glDeleteSync(fence_);
    fence_ = nullptr;
    inFlight_ = false;
    if (!fbo_) return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    ++presented_;
}

void PresentBuffer::Forget() {
    fbo_ = color_ = depth_ = msFbo_ = msColor_ = msDepth_ = 0;
    fence_ = nullptr;
    inFlight_ = false;
    width_ = height_ = failedW_ = failedH_ = failedSmoothW_ = failedSmoothH_ = 0;
    // Makes Target ask for the limits again, since a restored context may have others; the failed
    // sizes are cleared for the same reason. With every name at 0, a later Release makes no GL
    // calls.
    maxSize_ = -1;
}

void PresentBuffer::Release() {
    if (fence_) glDeleteSync(fence_);
    const GLuint fbos[] = {fbo_, msFbo_};
    const GLuint rbs[] = {color_, depth_, msColor_, msDepth_};
    // Names that are 0 are silently ignored by the delete calls, so fixed arrays do for both kinds
    // of buffers.
    if (fbo_ || msFbo_) glDeleteFramebuffers(2, fbos);
    if (color_ || depth_ || msColor_ || msDepth_) glDeleteRenderbuffers(4, rbs);
    fbo_ = color_ = depth_ = msFbo_ = msColor_ = msDepth_ = 0;
    fence_ = nullptr;
    inFlight_ = false;
    width_ = height_ = 0;
}

}  // namespace eng::web
#endif
