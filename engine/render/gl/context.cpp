/*
 * Gives the caller a current OpenGL ES 3 context without a window, through EGL's surfaceless
 * platform. Create takes the EGL steps in order (display, API, config, context, make current) and,
 * once the display is initialized, undoes them when a later one fails. The object it returns owns
 * the display and context until its destructor ends both. SharedOffscreenContext keeps one such
 * object for the process and makes it current again on each call. None of this is built for
 * Emscripten.
 */
#include "engine/render/gl/context.h"

#ifndef __EMSCRIPTEN__
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include "engine/render/gl/gl.h"

namespace eng::gl {

std::unique_ptr<OffscreenContext> OffscreenContext::Create(std::string& error) {
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) {
        error = "EGL has no eglGetPlatformDisplayEXT";
        return nullptr;
    }
    EGLDisplay dpy = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (dpy == EGL_NO_DISPLAY) {
        error = "no surfaceless EGL display";
        return nullptr;
    }
    EGLint major = 0, minor = 0;
    // Until this succeeds there is nothing to undo; every failure after it has to call
    // eglTerminate before returning.
    if (!eglInitialize(dpy, &major, &minor)) {
        error = "eglInitialize failed";
        return nullptr;
    }
    if (!eglBindAPI(EGL_OPENGL_ES_API)) {
        eglTerminate(dpy);
        error = "EGL cannot bind OpenGL ES";
        return nullptr;
    }
    const EGLint configAttribs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT,
                                    EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // Surfaceless contexts do not need a config; take one when there is one.
    if (!eglChooseConfig(dpy, configAttribs, &config, 1, &count) || count == 0) config = EGL_NO_CONFIG_KHR;
    const EGLint ctxAttribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
    EGLContext ctx = eglCreateContext(dpy, config, EGL_NO_CONTEXT, ctxAttribs);
    if (ctx == EGL_NO_CONTEXT) {
        eglTerminate(dpy);
        error = "eglCreateContext failed for OpenGL ES 3";
        return nullptr;
    }
    // With no surface bound there is no default framebuffer, so drawing needs a framebuffer
    // object. The context must be current before glGetString below can answer.
    if (!eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, ctx)) {
        eglDestroyContext(dpy, ctx);
        eglTerminate(dpy);
        error = "eglMakeCurrent without a surface failed";
        return nullptr;
    }
    std::unique_ptr<OffscreenContext> c(new OffscreenContext());
    c->display_ = dpy;
    c->context_ = ctx;
    // glGetString may return null, which a std::string cannot be built from; the name then stays
    // empty.
    if (const auto* r = glGetString(GL_RENDERER)) c->renderer_ = reinterpret_cast<const char*>(r);
    return c;
}

OffscreenContext::~OffscreenContext() {
    auto dpy = static_cast<EGLDisplay>(display_);
    // EGL puts off destroying a context while it is current, so it is released first.
    eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(dpy, static_cast<EGLContext>(context_));
    eglTerminate(dpy);
}

void OffscreenContext::MakeCurrent() {
    eglMakeCurrent(static_cast<EGLDisplay>(display_), EGL_NO_SURFACE, EGL_NO_SURFACE,
                   static_cast<EGLContext>(context_));
}

OffscreenContext* SharedOffscreenContext(std::string* error) {
    // Static like ctx, because creation is tried only once: after a failure every later call
    // returns null and reports this same reason.
    static std::string reason;
    // Kept until the process ends: tearing EGL down at exit unloads the
    // driver while its own allocations are still being counted.
    static OffscreenContext* ctx = OffscreenContext::Create(reason).release();
    if (!ctx && error) *error = reason;
    if (ctx) ctx->MakeCurrent();
    return ctx;
}

}  // namespace eng::gl

#if defined(__SANITIZE_ADDRESS__)
// Mesa's drivers keep a few allocations for the life of the process; they
// are not ours to free.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libgallium\nleak:swrast_dri\nleak:libEGL_mesa\nleak:libLLVM\nleak:libglapi\nleak:dri_\n";
}
#endif
#endif
