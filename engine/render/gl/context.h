#pragma once
// A GL context with no window: EGL on Mesa's surfaceless platform, drawing
// into framebuffer objects. Screenshots and tests use it; it needs no display.
#include <memory>
#include <string>

namespace eng::gl {

class OffscreenContext {
public:
    // A current GLES 3 context, or none with the reason in `error`.
    static std::unique_ptr<OffscreenContext> Create(std::string& error);
    ~OffscreenContext();
    OffscreenContext(const OffscreenContext&) = delete;
    OffscreenContext& operator=(const OffscreenContext&) = delete;

    void MakeCurrent();
    const std::string& rendererName() const { return renderer_; }

private:
    OffscreenContext() = default;
    void* display_ = nullptr;
    void* context_ = nullptr;
    std::string renderer_;
};

// The process-wide offscreen context, created on first use and kept: Mesa
// does not like contexts coming and going by the hundred in one process.
// Null (with the reason) when EGL cannot give one.
OffscreenContext* SharedOffscreenContext(std::string* error = nullptr);

}  // namespace eng::gl
