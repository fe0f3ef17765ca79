// GLES 3 drawing for the developer tools: ImGui's draw lists and the debug lines.
#include <imgui.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/host/window/inspector.h"
#include "engine/render/gl/gl.h"
#include "engine/render/gl/program.h"
#include "engine/render/gl/shaders.h"
#include "engine/render/gl/vertex_layout.h"

namespace eng::dev {

namespace {

// The panels are flat programs like the game's UI: ImGui's vertices are a
// position, a texture coordinate and a colour.
constexpr const char* kPanelVertex = R"(
uniform mat4 uProj;
void main() {
    vUv = aUv;
    vColor = aColor;
    gl_Position = uProj * vec4(aPosition.xy, 0.0, 1.0);
}
)";
// The panel shaders declare no inputs or outputs of their own: vUv, vColor, uTex and outColor come
// from the flat inputs that Init puts in front.
constexpr const char* kPanelFragment = "void main() { outColor = vColor * texture(uTex, vUv); }\n";

// Unlike the panel shader this one declares its own inputs, so only the shared vertex header goes
// before it.
constexpr const char* kLineVertex = R"(
in vec3 aPosition;
in vec4 aColor;
uniform mat4 uViewProj;
out vec4 vColor;
void main() {
    vColor = aColor;
    gl_Position = uViewProj * vec4(aPosition, 1.0);
}
)";
// uAlpha scales the line's own alpha, so both passes of Draw can use the same vertices.
constexpr const char* kLineFragment = R"(
uniform float uAlpha;
in vec4 vColor;
out vec4 outColor;
void main() { outColor = vec4(vColor.rgb, vColor.a * uAlpha); }
)";

}  // namespace

// ---------------------------------------------------------------- ImGui

struct ImGuiGles3::Impl {
    gl::Program program;
    // Zero means not made yet, so the destructor can also clean up after an Init that stopped
    // early. It calls GL, so the context that made these names must still be current.
    GLuint vao = 0, vbo = 0, ibo = 0, font = 0;
    ~Impl() {
        if (font) glDeleteTextures(1, &font);
        if (ibo) glDeleteBuffers(1, &ibo);
        if (vbo) glDeleteBuffers(1, &vbo);
        if (vao) glDeleteVertexArrays(1, &vao);
    }
};

// Defined here, where Impl is complete: the unique_ptr in the header cannot delete an incomplete
// type.
ImGuiGles3::ImGuiGles3() = default;
ImGuiGles3::~ImGuiGles3() = default;

// Everything is built in a local Impl that moves into impl_ only at the end. After a failed build
// impl_ is unchanged, and while it is null Render does nothing.
bool ImGuiGles3::Init(std::string& error) {
    auto impl = std::make_unique<Impl>();
    const std::string vertex = std::string(gl::glsl::kVertexHeader) + gl::glsl::kFlatVertexInputs + kPanelVertex;
    const std::string fragment =
        std::string(gl::glsl::kFlatFragmentHeader) + gl::glsl::kFlatFragmentInputs + kPanelFragment;
    if (!impl->program.Build("dev panels", vertex, fragment, error)) return false;
    glGenVertexArrays(1, &impl->vao);
    glGenBuffers(1, &impl->vbo);
    glGenBuffers(1, &impl->ibo);
    // The vertex array records the index buffer binding and the attribute layout, so it is bound
    // first and released before other GL work can alter it.
    glBindVertexArray(impl->vao);
    glBindBuffer(GL_ARRAY_BUFFER, impl->vbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, impl->ibo);
    // The colour is four packed bytes, normalised on the way in: 255 reaches the shader as 1.0.
    gl::SetVertexLayout(sizeof(ImDrawVert), {{gl::kPosition, 2, offsetof(ImDrawVert, pos)},
                                             {gl::kUv, 2, offsetof(ImDrawVert, uv)},
                                             {gl::kColor, 4, offsetof(ImDrawVert, col), GL_UNSIGNED_BYTE, GL_TRUE}});
    glBindVertexArray(0);

    ImGuiIO& io = ImGui::GetIO();
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    // The pixels belong to ImGui's font atlas; glTexImage2D copies them, so nothing is freed here.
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
    // The texture name travels through ImGui as an opaque id and comes back in the draw commands,
    // where Render casts it back to a GLuint.
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(impl->font)));
    io.BackendRendererName = "gridlight_gles3";
    // GLES 3.0 has no base-vertex draws: the index lists restart per draw list.
    io.BackendFlags &= ~ImGuiBackendFlags_RendererHasVtxOffset;
    impl_ = std::move(impl);
    return true;
}

void ImGuiGles3::Render(const ImDrawData* d, int fbw, int fbh) {
    // An empty display would make the projection divide by zero.
    if (!impl_ || !d || fbw <= 0 || fbh <= 0 || d->DisplaySize.x <= 0 || d->DisplaySize.y <= 0) return;
    glViewport(0, 0, fbw, fbh);
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    // Alpha has its own factors so that the target keeps its coverage: a half-transparent panel
    // over an opaque pixel gives 0.5 + 1 * 0.5 = 1, where the colour factors would give 0.75.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glEnable(GL_SCISSOR_TEST);

    const float l = d->DisplayPos.x, r = d->DisplayPos.x + d->DisplaySize.x;
    const float t = d->DisplayPos.y, b = d->DisplayPos.y + d->DisplaySize.y;
    // Bottom is the larger y because ImGui counts downwards: in a display 600 high at origin 0, y
    // = 0 maps to +1 and y = 600 to -1.
    const Mat4 proj = glm::ortho(l, r, b, t, -1.0f, 1.0f);
    impl_->program.Use();
    glUniformMatrix4fv(impl_->program.Uniform("uProj"), 1, GL_FALSE, &proj[0][0]);
    glUniform1i(impl_->program.Uniform("uTex"), 0);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(impl_->vao);
    // The array buffer binding is not part of the vertex array, and the uploads below go to
    // whichever buffer is bound.
    glBindBuffer(GL_ARRAY_BUFFER, impl_->vbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, impl_->ibo);

    const ImVec2 off = d->DisplayPos, scale = d->FramebufferScale;
    constexpr GLenum kIndexType = sizeof(ImDrawIdx) == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
    for (int n = 0; n < d->CmdListsCount; ++n) {
        const ImDrawList* list = d->CmdLists[n];
        // Each list replaces the contents of both buffers, so its indices start again from its own
        // first vertex.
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
            // Clip rectangles are in display units: with a scale of 2 and origin 0, an edge at 110
            // lands on pixel 220.
            const float x0 = (cmd.ClipRect.x - off.x) * scale.x, y0 = (cmd.ClipRect.y - off.y) * scale.y;
            const float x1 = (cmd.ClipRect.z - off.x) * scale.x, y1 = (cmd.ClipRect.w - off.y) * scale.y;
            // A negative width or height would be a GL error in glScissor.
            if (x1 <= x0 || y1 <= y0) continue;
            // The scissor box is measured from the bottom left: in a framebuffer 1200 high, a
            // lower edge at y1 = 300 becomes 900.
            glScissor(static_cast<GLint>(x0), static_cast<GLint>(static_cast<float>(fbh) - y1),
                      static_cast<GLsizei>(x1 - x0), static_cast<GLsizei>(y1 - y0));
            glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(reinterpret_cast<intptr_t>(cmd.GetTexID())));
            // The last argument is an offset in bytes into the bound index buffer: IdxOffset 300
            // with 16-bit indices is 600.
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(cmd.ElemCount), kIndexType,
                           reinterpret_cast<void*>(static_cast<uintptr_t>(cmd.IdxOffset) * sizeof(ImDrawIdx)));
        }
    }
    glBindVertexArray(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    // Depth writes must come back on, since the mask also blocks depth clears. Depth testing and
    // culling stay off, so later drawing sets what it needs.
    glDepthMask(GL_TRUE);
    glUseProgram(0);
}

// ---------------------------------------------------------------- lines

struct LineDrawer::Impl {
    gl::Program program;
    GLuint vao = 0, vbo = 0;
    // Kept between calls so that its capacity is reused.
    std::vector<gl::LineVertex> scratch;
    ~Impl() {
        if (vbo) glDeleteBuffers(1, &vbo);
        if (vao) glDeleteVertexArrays(1, &vao);
    }
};

LineDrawer::LineDrawer() = default;
LineDrawer::~LineDrawer() = default;

bool LineDrawer::Init(std::string& error) {
    auto impl = std::make_unique<Impl>();
    if (!impl->program.Build("dev lines", std::string(gl::glsl::kVertexHeader) + kLineVertex,
                             std::string(gl::glsl::kFlatFragmentHeader) + kLineFragment, error))
        return false;
    glGenVertexArrays(1, &impl->vao);
    glGenBuffers(1, &impl->vbo);
    glBindVertexArray(impl->vao);
    glBindBuffer(GL_ARRAY_BUFFER, impl->vbo);
    // The layout refers to the buffer bound at this moment, so both bindings above come first.
    gl::LineVertex::SetLayout();
    glBindVertexArray(0);
    impl_ = std::move(impl);
    return true;
}

// Draws the same vertices twice with opposite depth tests, so the bound framebuffer must still
// hold the scene's depth.
void LineDrawer::Draw(const std::vector<DebugLine>& lines, const Mat4& viewProj, int width, int height) {
    if (!impl_ || lines.empty() || width <= 0 || height <= 0) return;
    auto& v = impl_->scratch;
    v.clear();
    v.reserve(lines.size() * 2);
    for (const DebugLine& l : lines)
        for (const Vec3& p : {l.a, l.b}) v.push_back({p.x, p.y, p.z, l.color.r, l.color.g, l.color.b, l.color.a});
    glViewport(0, 0, width, height);
    glBindVertexArray(impl_->vao);
    glBindBuffer(GL_ARRAY_BUFFER, impl_->vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(gl::LineVertex)), v.data(), GL_STREAM_DRAW);
    impl_->program.Use();
    glUniformMatrix4fv(impl_->program.Uniform("uViewProj"), 1, GL_FALSE, &viewProj[0][0]);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    // With depth writes on, the first pass would store the hidden lines' own depth, and the second
    // would then pass at equal depth and draw them in full colour.
    glDepthMask(GL_FALSE);
    const auto count = static_cast<GLsizei>(lines.size() * 2);
    // Behind scenery: faint, so a collider inside a house still shows.
    glDepthFunc(GL_GREATER);
    glUniform1f(impl_->program.Uniform("uAlpha"), 0.3f);
    glDrawArrays(GL_LINES, 0, count);
    // The exact complement of GL_GREATER, so a fragment passes one test only: against scene depth
    // 0.6, a line at 0.8 is faint and one at 0.6 or 0.5 is full.
    glDepthFunc(GL_LEQUAL);
    glUniform1f(impl_->program.Uniform("uAlpha"), 1.0f);
    glDrawArrays(GL_LINES, 0, count);
    // GL_LESS is GL's default; depth testing itself stays enabled.
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glBindVertexArray(0);
    glUseProgram(0);
}

}  // namespace eng::dev
