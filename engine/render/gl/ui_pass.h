#pragma once
// The UI on top of the scene: the UI system's draw list (screen-space and
// world-space canvases alike, already laid out in screen pixels and sorted
// back to front) as sprite quads, nine-sliced where the sprite has a border,
// and text from the distance-field font atlas, outlines first. Quads that
// share a texture, mode and cut-off edge go in one draw.
#include <vector>

#include "engine/core/engine.h"
#include "engine/render/gl/font.h"
#include "engine/render/gl/gl_renderer.h"
#include "engine/render/gl/resources.h"
#include "engine/render/gl/vertex_layout.h"
#include "engine/ui/ui.h"

namespace eng::gl {

class UiPass {
public:
    UiPass(GpuResources& gpu, RenderStats& stats) : gpu_(gpu), stats_(stats) {}

    // Into the bound framebuffer at `width` x `height`: the UI lays out on
    // the input's screen and is stretched onto the target.
    void Draw(Engine& e, int width, int height);

private:
    void DrawImage(const Image& img, const UiDrawItem& item);
    void DrawText(const Text& text, const UiDrawItem& item);
    void Quad(Vec2 a, Vec2 b, Vec2 ua, Vec2 ub, const Color& c);
    // Starts a new batch when the texture or the mode changes.
    void Batch(GLuint texture, int mode);
    void Edge(float edge);
    void Flush();

    GpuResources& gpu_;
    RenderStats& stats_;
    std::vector<UiDrawItem> list_;
    std::vector<GlyphQuad> glyphs_;
    std::vector<UiVertex> verts_;
    GLuint texture_ = 0;
    int mode_ = -1;
    // The distance-field value a text pass cuts at: the glyph's own edge, or
    // further out for its outline. Quads cut at one edge go in one batch.
    float edge_ = -1;
};

}  // namespace eng::gl
