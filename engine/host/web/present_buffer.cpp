#ifdef __EMSCRIPTEN__
#include "engine/host/web/present_buffer.h"

namespace eng::web {

GLuint PresentBuffer::Target(int width, int height) {
    if (fbo_ && width == width_ && height == height_) return fbo_;
    if (width == failedW_ && height == failedH_) return 0;
    Release();
    // RGB like the canvas (made without alpha): the renderer resolves its
    // multisampled buffers straight into it, and it copies straight on.
    glGenRenderbuffers(1, &color_);
    glBindRenderbuffer(GL_RENDERBUFFER, color_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGB8, width, height);
    glGenRenderbuffers(1, &depth_);
    glBindRenderbuffer(GL_RENDERBUFFER, depth_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glGenFramebuffers(1, &fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
    // Asked once per size (a round trip to the GPU in a browser), not per frame.
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!complete) {
        Release();
        failedW_ = width;
        failedH_ = height;
        return 0;
    }
    width_ = width;
    height_ = height;
    return fbo_;
}

void PresentBuffer::Submitted(double nowMs) {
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
    bool done = waited >= minimumMs;
    // A failed wait (GL_WAIT_FAILED) says nothing more will come: hand it over.
    if (done && fence_) done = glClientWaitSync(fence_, 0, 0) != GL_TIMEOUT_EXPIRED;
    if (!done && waited >= kLongestWaitMs) {
        ++forced_;
        done = true;
    }
    return done;
}

void PresentBuffer::Present() {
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
    fbo_ = color_ = depth_ = 0;
    fence_ = nullptr;
    inFlight_ = false;
    width_ = height_ = failedW_ = failedH_ = 0;
}

void PresentBuffer::Release() {
    if (fence_) glDeleteSync(fence_);
    if (fbo_) glDeleteFramebuffers(1, &fbo_);
    if (color_) glDeleteRenderbuffers(1, &color_);
    if (depth_) glDeleteRenderbuffers(1, &depth_);
    fbo_ = color_ = depth_ = 0;
    fence_ = nullptr;
    inFlight_ = false;
    width_ = height_ = 0;
}

}  // namespace eng::web
#endif
