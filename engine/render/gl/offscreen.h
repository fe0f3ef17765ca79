#pragma once
// Framebuffers of the renderer's own: pictures drawn without a window
// (screenshots, the pixel tests, the screen audit) and the multisampled
// buffers a frame is smoothed in before it reaches a screen made without.
#include <cstdint>
#include <string>
#include <vector>

namespace eng::gl {

// A colour + depth framebuffer (4x multisampled when the driver allows)
// that can be read back or resolved into another framebuffer.
class OffscreenTarget {
public:
    OffscreenTarget() = default;
    ~OffscreenTarget();
    OffscreenTarget(const OffscreenTarget&) = delete;
    OffscreenTarget& operator=(const OffscreenTarget&) = delete;

    // `rgb`: a colour buffer without alpha, the format of a screen made
    // without (a multisampled buffer resolves straight into the same format).
    bool Create(int width, int height, std::string& error, bool rgb = false);
    void Release();
    unsigned framebuffer() const { return drawFbo_; }
    int width() const { return width_; }
    int height() const { return height_; }
    int samples() const { return samples_; }
    // RGBA8, top row first.
    void Read(std::vector<uint8_t>& rgba);
    // Copies the picture into `framebuffer` (the same size) and lets the
    // driver drop this one's contents. Where the driver refuses a
    // multisampled buffer into that target, it goes through the
    // single-sampled one from then on.
    void ResolveInto(unsigned framebuffer);

private:
    // The single-sampled picture: the draw buffer itself, or resolved.
    unsigned Resolved();
    unsigned drawFbo_ = 0, resolveFbo_ = 0;
    unsigned colorRb_ = 0, depthRb_ = 0, resolveRb_ = 0;
    int width_ = 0, height_ = 0, samples_ = 0;
    bool checked_ = false, direct_ = true;
};

}  // namespace eng::gl
