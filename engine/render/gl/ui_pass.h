#pragma once
// The UI on top of the scene: the UI system's draw list (screen-space and
// world-space canvases alike, already laid out in screen pixels and sorted
// back to front) as sprite quads, nine-sliced where the sprite has a border,
// and text from the distance-field font atlas, outlines first. Quads go in
// one draw, in list order, until a ninth texture is needed (or the font's
// atlas grows): each quad carries its texture unit, mode and cut-off edge.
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
    bool batching = true;  // off: a call per run of one texture, mode and edge

private:
    void DrawImage(const Image& img, const UiDrawItem& item);
    void DrawText(const Text& text, const UiDrawItem& item);
    void Quad(Vec2 a, Vec2 b, Vec2 ua, Vec2 ub, const Color& c);
    // The quads that follow read `texture` in `mode`; a full set of units
    // draws what is queued first.
    void Batch(GLuint texture, int mode);
    void Edge(float edge);
    void Flush();

    GpuResources& gpu_;
    RenderStats& stats_;
    std::vector<UiDrawItem> list_;
    std::vector<GlyphQuad> glyphs_;
    std::vector<UiVertex> verts_;
    static constexpr int kUnits = 8;  // uTextures in the program
    GLuint units_[kUnits] = {};
    int unitCount_ = 0;
    int unit_ = 0;  // of the quads being queued
    int mode_ = 0;
    // The distance-field value a text pass cuts at: the glyph's own edge, or
    // further out for its outline.
    float edge_ = -1;
};

}  // namespace eng::gl
