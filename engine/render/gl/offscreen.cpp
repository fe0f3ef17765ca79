/*
 * Holds a colour and depth framebuffer to draw into and, when that one is multisampled, a
 * single-sampled colour framebuffer beside it. Create must succeed first; a finished picture then
 * leaves through Read, as bytes in memory, or through ResolveInto, as a blit into another
 * framebuffer. Read goes through Resolved to merge the samples, and so does ResolveInto once the
 * driver has refused the direct blit. ResolveInto gives up the drawn contents, so a Read of the
 * same picture has to come before it.
 */
#include "engine/render/gl/offscreen.h"

#include <algorithm>

#include "engine/render/gl/gl.h"

namespace eng::gl {

OffscreenTarget::~OffscreenTarget() { Release(); }

// GL ignores name 0 in a delete, so a target without resolve buffers can pass its zeros along.
// Clearing the names afterwards makes a second call harmless.
void OffscreenTarget::Release() {
    GLuint fbos[] = {drawFbo_, resolveFbo_};
    GLuint rbs[] = {colorRb_, depthRb_, resolveRb_};
    if (drawFbo_ || resolveFbo_) glDeleteFramebuffers(2, fbos);
    if (colorRb_ || depthRb_ || resolveRb_) glDeleteRenderbuffers(3, rbs);
    drawFbo_ = resolveFbo_ = colorRb_ = depthRb_ = resolveRb_ = 0;
    width_ = height_ = samples_ = 0;
}

// The old buffers are released before the size is checked, so a refused size leaves the target
// empty.
bool OffscreenTarget::Create(int width, int height, std::string& error, bool rgb) {
    Release();
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSize);
    if (width <= 0 || height <= 0 || width > maxSize || height > maxSize) {
        error = "a picture of " + std::to_string(width) + " x " + std::to_string(height) +
                " pixels cannot be drawn (1 to " + std::to_string(maxSize) + " each way)";
        return false;
    }
    GLint maxSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    const GLsizei samples = std::min(4, maxSamples);
    const GLenum colorFormat = rgb ? GL_RGB8 : GL_RGBA8;
    auto make = [&](GLuint& fbo, GLuint& color, GLuint* depth, GLsizei s) {
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glGenRenderbuffers(1, &color);
        glBindRenderbuffer(GL_RENDERBUFFER, color);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, s, colorFormat, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
        if (depth) {
            glGenRenderbuffers(1, depth);
            glBindRenderbuffer(GL_RENDERBUFFER, *depth);
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, s, GL_DEPTH_COMPONENT24, width, height);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, *depth);
        }
        return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    };
    bool ok = make(drawFbo_, colorRb_, &depthRb_, samples);
    // With 0 samples drawFbo_ is already single-sampled, and resolveFbo_ stays 0 to tell Resolved
    // so.
    if (ok && samples > 0) ok = make(resolveFbo_, resolveRb_, nullptr, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!ok) {
        Release();
        error = "the offscreen framebuffer is incomplete";
        return false;
    }
    width_ = width;
    height_ = height;
    samples_ = samples;
    checked_ = false;
    direct_ = true;
    return true;
}

namespace {
// Both rectangles are the same because a multisampled source may not be scaled or flipped.
void Blit(GLuint from, GLuint to, int w, int h) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to);
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
}
}  // namespace

unsigned OffscreenTarget::Resolved() {
    if (!resolveFbo_) return drawFbo_;
    Blit(drawFbo_, resolveFbo_, width_, height_);
    return resolveFbo_;
}

void OffscreenTarget::ResolveInto(unsigned framebuffer) {
    // Old errors are drained before the first blit, so the error read after it is the blit's own.
    // A refusal clears direct_, and the fallback below still delivers this same frame.
    if (direct_) {
        // Asked once: an error means a round trip to the GPU in a browser.
        if (!checked_)
            while (glGetError() != GL_NO_ERROR) {
            }
        Blit(drawFbo_, framebuffer, width_, height_);
        if (!checked_) {
            checked_ = true;
            direct_ = glGetError() == GL_NO_ERROR;
        }
    }
    if (!direct_) Blit(Resolved(), framebuffer, width_, height_);
    // Nothing reads these again: a tiled GPU need not write them back.
    const GLenum drop[] = {GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT};
    glBindFramebuffer(GL_FRAMEBUFFER, drawFbo_);
    glInvalidateFramebuffer(GL_FRAMEBUFFER, 2, drop);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
}

// glReadPixels cannot read a multisampled framebuffer, hence Resolved. With 3 rows, row 0 of the
// result is raw row 2.
void OffscreenTarget::Read(std::vector<uint8_t>& rgba) {
    glBindFramebuffer(GL_FRAMEBUFFER, Resolved());
    const auto w = static_cast<size_t>(width_), h = static_cast<size_t>(height_);
    std::vector<uint8_t> raw(w * h * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    rgba.resize(raw.size());
    // GL reads bottom row first; pictures are stored top row first.
    for (size_t y = 0; y < h; ++y) std::copy_n(&raw[(h - 1 - y) * w * 4], w * 4, &rgba[y * w * 4]);
}

}  // namespace eng::gl
