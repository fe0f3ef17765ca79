// GLES 3 drawing for the developer tools: ImGui's draw lists and the debug lines.
#include <imgui.h>

#include <cstdint>

#include "engine/host/window/inspector.h"
#include "engine/render/gl/gl.h"
#include "engine/render/gl/program.h"

namespace eng::dev {

namespace {

constexpr const char* kPanelVertex = R"(#version 300 es
precision highp float;
layout(location = 0) in vec2 aPos;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aColor;
uniform mat4 uProj;
out vec2 vUv;
out vec4 vColor;
void main() {
    vUv = aUv;
    vColor = aColor;
    gl_Position = uProj * vec4(aPos, 0.0, 1.0);
}
)";

constexpr const char* kPanelFragment = R"(#version 300 es
precision mediump float;
uniform sampler2D uTex;
in vec2 vUv;
in vec4 vColor;
out vec4 outColor;
void main() { outColor = vColor * texture(uTex, vUv); }
)";

constexpr const char* kLineVertex = R"(#version 300 es
precision highp float;
layout(location = 0) in vec3 aPos;
layout(location = 3) in vec4 aColor;
uniform mat4 uViewProj;
out vec4 vColor;
void main() {
    vColor = aColor;
    gl_Position = uViewProj * vec4(aPos, 1.0);
}
)";

constexpr const char* kLineFragment = R"(#version 300 es
precision mediump float;
uniform float uAlpha;
in vec4 vColor;
out vec4 outColor;
void main() { outColor = vec4(vColor.rgb, vColor.a * uAlpha); }
)";

}  // namespace

// ---------------------------------------------------------------- ImGui

struct ImGuiGles3::Impl {
    gl::Program program;
    GLuint vao = 0, vbo = 0, ibo = 0, font = 0;
    ~Impl() {
        if (font) glDeleteTextures(1, &font);
        if (ibo) glDeleteBuffers(1, &ibo);
        if (vbo) glDeleteBuffers(1, &vbo);
        if (vao) glDeleteVertexArrays(1, &vao);
    }
};

ImGuiGles3::ImGuiGles3() = default;
ImGuiGles3::~ImGuiGles3() = default;

bool ImGuiGles3::Init(std::string& error) {
    auto impl = std::make_unique<Impl>();
    if (!impl->program.Build("dev panels", kPanelVertex, kPanelFragment, error)) return false;
    glGenVertexArrays(1, &impl->vao);
    glGenBuffers(1, &impl->vbo);
    glGenBuffers(1, &impl->ibo);
    glBindVertexArray(impl->vao);
    glBindBuffer(GL_ARRAY_BUFFER, impl->vbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, impl->ibo);
    glEnableVertexAttribArray(gl::kPosition);
    glVertexAttribPointer(gl::kPosition, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert),
                          reinterpret_cast<void*>(offsetof(ImDrawVert, pos)));
    glEnableVertexAttribArray(gl::kUv);
    glVertexAttribPointer(gl::kUv, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert),
                          reinterpret_cast<void*>(offsetof(ImDrawVert, uv)));
    glEnableVertexAttribArray(gl::kColor);
    glVertexAttribPointer(gl::kColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(ImDrawVert),
                          reinterpret_cast<void*>(offsetof(ImDrawVert, col)));
    glBindVertexArray(0);

    ImGuiIO& io = ImGui::GetIO();
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    glGenTextures(1, &impl->font);
    glBindTexture(GL_TEXTURE_2D, impl->font);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glBindTexture(GL_TEXTURE_2D, 0);
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(impl->font)));
    io.BackendRendererName = "gridlight_gles3";
    // GLES 3.0 has no base-vertex draws: the index lists restart per draw list.
    io.BackendFlags &= ~ImGuiBackendFlags_RendererHasVtxOffset;
    impl_ = std::move(impl);
    return true;
}

void ImGuiGles3::Render(const ImDrawData* d, int fbw, int fbh) {
    if (!impl_ || !d || fbw <= 0 || fbh <= 0 || d->DisplaySize.x <= 0 || d->DisplaySize.y <= 0) return;
    glViewport(0, 0, fbw, fbh);
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glEnable(GL_SCISSOR_TEST);

    const float l = d->DisplayPos.x, r = d->DisplayPos.x + d->DisplaySize.x;
    const float t = d->DisplayPos.y, b = d->DisplayPos.y + d->DisplaySize.y;
    const Mat4 proj = glm::ortho(l, r, b, t, -1.0f, 1.0f);
    impl_->program.Use();
    glUniformMatrix4fv(impl_->program.Uniform("uProj"), 1, GL_FALSE, &proj[0][0]);
    glUniform1i(impl_->program.Uniform("uTex"), 0);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(impl_->vao);
    glBindBuffer(GL_ARRAY_BUFFER, impl_->vbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, impl_->ibo);

    const ImVec2 off = d->DisplayPos, scale = d->FramebufferScale;
    constexpr GLenum kIndexType = sizeof(ImDrawIdx) == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
    for (int n = 0; n < d->CmdListsCount; ++n) {
        const ImDrawList* list = d->CmdLists[n];
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(list->VtxBuffer.Size) * sizeof(ImDrawVert),
                     list->VtxBuffer.Data, GL_STREAM_DRAW);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(list->IdxBuffer.Size) * sizeof(ImDrawIdx),
                     list->IdxBuffer.Data, GL_STREAM_DRAW);
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            if (cmd.UserCallback) {
                // The panels register none; a reset request needs nothing either.
                if (cmd.UserCallback != ImDrawCallback_ResetRenderState) cmd.UserCallback(list, &cmd);
                continue;
            }
            const float x0 = (cmd.ClipRect.x - off.x) * scale.x, y0 = (cmd.ClipRect.y - off.y) * scale.y;
            const float x1 = (cmd.ClipRect.z - off.x) * scale.x, y1 = (cmd.ClipRect.w - off.y) * scale.y;
            if (x1 <= x0 || y1 <= y0) continue;
            glScissor(static_cast<GLint>(x0), static_cast<GLint>(static_cast<float>(fbh) - y1),
                      static_cast<GLsizei>(x1 - x0), static_cast<GLsizei>(y1 - y0));
            glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(reinterpret_cast<intptr_t>(cmd.GetTexID())));
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(cmd.ElemCount), kIndexType,
                           reinterpret_cast<void*>(static_cast<uintptr_t>(cmd.IdxOffset) * sizeof(ImDrawIdx)));
        }
    }
    glBindVertexArray(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glUseProgram(0);
}

// ---------------------------------------------------------------- lines

struct LineDrawer::Impl {
    gl::Program program;
    GLuint vao = 0, vbo = 0;
    std::vector<float> scratch;
    ~Impl() {
        if (vbo) glDeleteBuffers(1, &vbo);
        if (vao) glDeleteVertexArrays(1, &vao);
    }
};

LineDrawer::LineDrawer() = default;
LineDrawer::~LineDrawer() = default;

bool LineDrawer::Init(std::string& error) {
    auto impl = std::make_unique<Impl>();
    if (!impl->program.Build("dev lines", kLineVertex, kLineFragment, error)) return false;
    glGenVertexArrays(1, &impl->vao);
    glGenBuffers(1, &impl->vbo);
    glBindVertexArray(impl->vao);
    glBindBuffer(GL_ARRAY_BUFFER, impl->vbo);
    constexpr GLsizei stride = 7 * sizeof(float);
    glEnableVertexAttribArray(gl::kPosition);
    glVertexAttribPointer(gl::kPosition, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
    glEnableVertexAttribArray(gl::kColor);
    glVertexAttribPointer(gl::kColor, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(3 * sizeof(float)));
    glBindVertexArray(0);
    impl_ = std::move(impl);
    return true;
}

void LineDrawer::Draw(const std::vector<DebugLine>& lines, const Mat4& viewProj, int width, int height) {
    if (!impl_ || lines.empty() || width <= 0 || height <= 0) return;
    auto& v = impl_->scratch;
    v.clear();
    v.reserve(lines.size() * 14);
    for (const DebugLine& l : lines)
        for (const Vec3& p : {l.a, l.b}) v.insert(v.end(), {p.x, p.y, p.z, l.color.r, l.color.g, l.color.b, l.color.a});
    glViewport(0, 0, width, height);
    glBindVertexArray(impl_->vao);
    glBindBuffer(GL_ARRAY_BUFFER, impl_->vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(float)), v.data(), GL_STREAM_DRAW);
    impl_->program.Use();
    glUniformMatrix4fv(impl_->program.Uniform("uViewProj"), 1, GL_FALSE, &viewProj[0][0]);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    const auto count = static_cast<GLsizei>(lines.size() * 2);
    // Behind scenery: faint, so a collider inside a house still shows.
    glDepthFunc(GL_GREATER);
    glUniform1f(impl_->program.Uniform("uAlpha"), 0.3f);
    glDrawArrays(GL_LINES, 0, count);
    glDepthFunc(GL_LEQUAL);
    glUniform1f(impl_->program.Uniform("uAlpha"), 1.0f);
    glDrawArrays(GL_LINES, 0, count);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glBindVertexArray(0);
    glUseProgram(0);
}

}  // namespace eng::dev
