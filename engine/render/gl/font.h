#pragma once
// Text for the UI: DejaVu Sans through stb_truetype, baked glyph by glyph
// as signed distance fields into one atlas, so one bake serves every size.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/ui/ui.h"

namespace eng::gl {

// Where a glyph sits in the atlas and how it is placed, in pixels of the
// bake size (kBakePx); an empty glyph (space) has zero size.
struct Glyph {
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
    float xoff = 0, yoff = 0;  // from the pen to the top-left, y down
    float w = 0, h = 0;
    float advance = 0;
};

// One glyph to draw: a screen rect (origin bottom-left, y up) and its atlas part.
struct GlyphQuad {
    Vec2 min, max;
    Vec2 uvMin, uvMax;  // uv at min and max (v runs down the atlas)
};

class Font {
public:
    static constexpr int kAtlasSize = 1024;
    static constexpr float kBakePx = 48;
    static constexpr int kPadding = 6;
    // Distance-field value on the glyph's edge, 0..255.
    static constexpr int kOnEdge = 160;

    Font();
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // False with the reason when the file is missing or not a font.
    bool Load(const std::string& path, std::string& error);
    bool loaded() const { return loaded_; }

    // Bakes the glyph on first use. A code point the font lacks draws as
    // the font's missing-glyph box; a full atlas draws nothing new.
    const Glyph& Get(uint32_t codepoint);
    // Places [first, last) in the atlas now, in order, but draws each into
    // its place only on first use: the atlas layout of baking them all up
    // front without the cost of glyphs that never show.
    void Reserve(uint32_t first, uint32_t last);

    // Lines of `text` (UTF-8) laid out in `rect`: explicit newlines break,
    // words wrap at the rect's width, lines stack from the top, and the
    // block is aligned as asked. `pixelSize` is the font size in pixels.
    void Layout(const std::string& text, float pixelSize, const ScreenRect& rect, TextAlignment align,
                std::vector<GlyphQuad>& out);
    // Width in pixels of one line of text at `pixelSize`.
    float Measure(const std::string& text, float pixelSize);
    float lineHeight(float pixelSize) const { return (ascent_ - descent_ + lineGap_) * pixelSize / kBakePx; }

    // The atlas (one byte per texel, kAtlasSize wide) as far down as glyphs
    // reach; the rows below are empty. Dirty after glyphs were added, in
    // rows [dirtyTop, dirtyBottom).
    const std::vector<uint8_t>& atlas() const { return atlas_; }
    bool dirty() const { return dirtyTop_ < dirtyBottom_; }
    int dirtyTop() const { return dirtyTop_; }
    int dirtyBottom() const { return dirtyBottom_; }
    void ClearDirty() { dirtyTop_ = kAtlasSize, dirtyBottom_ = 0; }

    static std::string DefaultPath();
    static std::vector<uint32_t> DecodeUtf8(const std::string& s);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    bool loaded_ = false;
    // A glyph whose atlas place is taken (by Reserve) but not drawn yet.
    struct Slot {
        Glyph glyph;
        int index = 0;     // the font's glyph index
        int x = 0, y = 0;  // its place in the atlas, in texels
        bool drawn = false;
    };
    Slot& Place(uint32_t codepoint);
    void Draw(Slot& s);
    void MarkDirty(int top, int bottom);

    std::vector<uint8_t> atlas_;
    int dirtyTop_ = kAtlasSize, dirtyBottom_ = 0;
    std::unordered_map<uint32_t, Slot> glyphs_;
    int penX_ = 1, penY_ = 1, rowH_ = 0;
    float ascent_ = 0, descent_ = 0, lineGap_ = 0;  // at kBakePx
};

}  // namespace eng::gl
