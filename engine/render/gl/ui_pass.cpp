/*
 * Turns the UI's draw list into textured quads and draws them in as few GL calls as eight texture
 * units allow. Draw sets the GL state and hands each item to DrawImage or DrawText, which choose
 * texture, mode and edge through Batch and Edge, then append vertices with Quad. Quad stamps the
 * current choice into its vertices, so it must be settled first. Flush draws the queue, and has to
 * run before a held unit or the font atlas changes under queued quads.
 */
#include "engine/render/gl/ui_pass.h"

#include <algorithm>

#include "engine/input/input.h"
#include "engine/render/gl/gl.h"

namespace eng::gl {

void UiPass::Flush() {
    // The quads that follow without a new Batch still read the current
    // texture: it stays, alone, at unit 0.
    auto keepCurrent = [&] {
        // With textures 5, 9, 7 held and unit_ at 2, texture 7 moves to slot 0 and the other two
        // are forgotten.
        if (unitCount_ == 0) return;
        units_[0] = units_[unit_];
        unit_ = 0;
        unitCount_ = 1;
    };
    if (verts_.empty()) {
        keepCurrent();
        return;
    }
    glBindVertexArray(gpu_.uiVao);
    glBindBuffer(GL_ARRAY_BUFFER, gpu_.uiVbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(verts_.size() * sizeof(UiVertex)), verts_.data(),
                 GL_STREAM_DRAW);
    for (int i = 0; i < unitCount_; ++i) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(i));
        glBindTexture(GL_TEXTURE_2D, units_[i]);
    }
    glActiveTexture(GL_TEXTURE0);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(verts_.size()));
    ++stats_.drawCalls;
    stats_.triangles += static_cast<int64_t>(verts_.size() / 3);
    verts_.clear();
    keepCurrent();
}

void UiPass::Batch(GLuint tex, int mode) {
    if (!batching && (mode != mode_ || (unitCount_ > 0 && units_[0] != tex))) Flush();
    mode_ = mode;
    for (int i = 0; i < unitCount_; ++i)
        if (units_[i] == tex) {
            unit_ = i;
            return;
        }
    // A ninth texture finds the count at 8; the flush leaves one held, so the new one lands in
    // unit 1 and the count becomes 2.
    if (unitCount_ == kUnits) Flush();
    units_[unitCount_] = tex;
    unit_ = unitCount_++;
}

void UiPass::Edge(float edge) {
    // Each vertex carries its edge, so a batched queue can mix edges without a draw between them.
    if (!batching && edge != edge_) Flush();
    edge_ = edge;
}

void UiPass::Quad(Vec2 a, Vec2 b, Vec2 ua, Vec2 ub, const Color& c) {
    const auto unit = static_cast<float>(unit_), mode = static_cast<float>(mode_);
    auto v = [&](float x, float y, float u, float w) {
        verts_.push_back({x, y, u, w, c.r, c.g, c.b, c.a, unit, mode, edge_});
    };
    // Two triangles share the diagonal from a to b, six vertices without an index buffer; `ua`
    // belongs to corner a, `ub` to b.
    v(a.x, a.y, ua.x, ua.y), v(b.x, a.y, ub.x, ua.y), v(b.x, b.y, ub.x, ub.y);
    v(a.x, a.y, ua.x, ua.y), v(b.x, b.y, ub.x, ub.y), v(a.x, b.y, ua.x, ub.y);
    ++stats_.uiQuads;
}

void UiPass::DrawImage(const Image& img, const UiDrawItem& item) {
    const GpuTexture& t = gpu_.TextureNamed(img.sprite);
    Batch(t.id, 0);
    const ScreenRect& r = item.rect;
    if (t.border <= 0) {
        // Texture rows run top first: v = 0 is the top of the picture.
        Quad(r.min, r.max, {0, 1}, {1, 0}, item.color);
        return;
    }
    // Nine slices: corners keep their shape, edges and middle stretch.
    const float ppu = LayoutOf(img.transform()).pixelsPerUnit.x;
    float bpx = static_cast<float>(t.border) * 0.75f * ppu;
    // Opposite corners may meet but not cross: in a 40 by 20 rect a border of 16 becomes min(16,
    // 20, 10) = 10, and the middle row has no height.
    bpx = std::min({bpx, r.size().x * 0.5f, r.size().y * 0.5f});
    const float bu = static_cast<float>(t.border) / static_cast<float>(t.width);
    const float xs[4] = {r.min.x, r.min.x + bpx, r.max.x - bpx, r.max.x};
    const float ys[4] = {r.min.y, r.min.y + bpx, r.max.y - bpx, r.max.y};
    const float us[4] = {0, bu, 1 - bu, 1};
    // v falls as y rises: r.min takes the bottom of the picture, v = 1.
    const float vs[4] = {1, 1 - bu, bu, 0};
    for (int yi = 0; yi < 3; ++yi)
        for (int xi = 0; xi < 3; ++xi)
            Quad({xs[xi], ys[yi]}, {xs[xi + 1], ys[yi + 1]}, {us[xi], vs[yi]}, {us[xi + 1], vs[yi + 1]}, item.color);
}

void UiPass::DrawText(const Text& text, const UiDrawItem& item) {
    if (!gpu_.fontOk() || text.text.empty()) return;
    const float ppu = LayoutOf(text.transform()).pixelsPerUnit.y;
    glyphs_.clear();
    gpu_.font.Layout(text.text, static_cast<float>(text.fontSize) * ppu, item.rect, text.alignment, glyphs_);
    if (gpu_.font.dirty()) {
        // Quads already queued read the atlas as it was.
        Flush();
        gpu_.UploadFontRows();
    }
    Batch(gpu_.fontTexture, 1);
    const float glyphEdge = static_cast<float>(Font::kOnEdge) / 255.0f;
    if (text.outlineWidth > 0 && text.outlineColor.a > 0) {
        // The rim first, cut further out in the same field. The field
        // reaches kPadding texels of the bake beyond the edge; a wider
        // rim is clipped to that.
        const float px = text.outlineWidth * ppu;
        // Screen pixels become bake pixels: a 2 pixel rim on text drawn at half the bake size is
        // 4. The half texel held back keeps the cut-off above 0, and the max avoids dividing by
        // zero.
        const float bakePx = std::min(px * Font::kBakePx / std::max(1.0f, text.fontSize * ppu),
                                      static_cast<float>(Font::kPadding) - 0.5f);
        const float perTexel = static_cast<float>(Font::kOnEdge) / Font::kPadding;
        Edge((static_cast<float>(Font::kOnEdge) - bakePx * perTexel) / 255.0f);
        Color rim = text.outlineColor;
        rim.a *= item.color.a;
        // All rims go in before any face, so no rim covers a neighbouring glyph of this text.
        for (const GlyphQuad& q : glyphs_) Quad(q.min, q.max, q.uvMin, q.uvMax, rim);
    }
    Edge(glyphEdge);
    for (const GlyphQuad& q : glyphs_) Quad(q.min, q.max, q.uvMin, q.uvMax, item.color);
}

void UiPass::Draw(Engine& e, int width, int height) {
    list_.clear();
    e.Get<UiSystem>().CollectDrawList(list_);
    if (list_.empty()) return;
    gpu_.ui.Use();
    const Vec2 screen{static_cast<float>(width), static_cast<float>(height)};
    // The UI lays out on the input's screen; draw it stretched onto the target.
    Vec2 layoutScreen = screen;
    if (auto* in = e.TryGet<Input>()) layoutScreen = in->screenSize();
    glUniform2fv(gpu_.ui.Uniform("uScreen"), 1, &layoutScreen.x);
    static constexpr GLint kUnitsBound[kUnits] = {0, 1, 2, 3, 4, 5, 6, 7};
    glUniform1iv(gpu_.ui.Uniform("uTextures"), kUnits, kUnitsBound);
    edge_ = static_cast<float>(Font::kOnEdge) / 255.0f;
    // List order alone decides what covers what, so depth is neither tested nor written. These
    // states stay set on return.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    // Slot 0 may still hold the last frame's texture; start with none held.
    unitCount_ = 0;
    unit_ = 0;
    for (const UiDrawItem& item : list_) {
        if (item.color.a <= 0 || item.rect.empty()) continue;
        if (auto* img = dynamic_cast<const Image*>(item.graphic))
            DrawImage(*img, item);
        else if (auto* txt = dynamic_cast<const Text*>(item.graphic))
            DrawText(*txt, item);
    }
    Flush();
}

}  // namespace eng::gl
