/*
 * Turns UTF-8 text into textured quads, using signed distance fields that stb_truetype makes from
 * a font file. Load must succeed first; Layout then decodes the text, breaks it into lines and
 * asks Get for each glyph. Get finds the glyph's slot or has Place assign one in the atlas, and
 * has Draw fill in the pixels on first use. Place and Draw are separate so that Reserve can fix
 * the atlas layout without paying for the fields. Changed atlas rows gather in a dirty range until
 * ClearDirty resets it.
 */
#include "engine/render/gl/font.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wshadow=local"
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb/stb_truetype.h>
#pragma GCC diagnostic pop

#include "engine/io/read_file.h"

namespace eng::gl {

struct Font::Impl {
    std::string data;  // the file's bytes as read: stb_truetype points into them
    stbtt_fontinfo info{};
    float scale = 1;
};

// The constructor and destructor are defined here because unique_ptr needs the complete Impl,
// which the header only declares.
Font::Font() : impl_(std::make_unique<Impl>()) {}
Font::~Font() = default;

// The environment variable wins without a check, then the packed font if it can be read. The last
// path is not checked either; a missing file shows up when Load fails.
std::string Font::DefaultPath() {
    if (const char* env = std::getenv("GRIDLIGHT_FONT")) return env;
#ifdef GRIDLIGHT_ASSETS
    {
        const std::string packed = std::string(GRIDLIGHT_ASSETS) + "/fonts/DejaVuSans.ttf";
        if (io::CanRead(packed)) return packed;
    }
#endif
    return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
}

// The file is read into a local first, so an unreadable path leaves an earlier font untouched.
bool Font::Load(const std::string& path, std::string& error) {
    std::string bytes;
    if (!io::ReadFile(path, bytes)) {
        error = "cannot read the font \"" + path + "\"";
        return false;
    }
    impl_->data = std::move(bytes);
    auto* font = reinterpret_cast<unsigned char*>(impl_->data.data());
    // An empty file has no header to look at, so it is turned down before stb_truetype reads any
    // bytes.
    const int offset = impl_->data.empty() ? -1 : stbtt_GetFontOffsetForIndex(font, 0);
    if (offset < 0 || !stbtt_InitFont(&impl_->info, font, offset)) {
        error = "\"" + path + "\" is not a TrueType font";
        impl_->data.clear();
        return false;
    }
    impl_->scale = stbtt_ScaleForPixelHeight(&impl_->info, kBakePx);
    int a = 0, d = 0, g = 0;
    stbtt_GetFontVMetrics(&impl_->info, &a, &d, &g);
    ascent_ = static_cast<float>(a) * impl_->scale;
    descent_ = static_cast<float>(d) * impl_->scale;
    lineGap_ = static_cast<float>(g) * impl_->scale;
    // Old slots hold glyph indices and atlas places of the previous font, so they go together with
    // the pen position reset below. References handed out by Get end here.
    glyphs_.clear();
    // Rows an earlier font drew into go back to empty on the texture too.
    std::fill(atlas_.begin(), atlas_.end(), 0);
    MarkDirty(0, static_cast<int>(atlas_.size() / kAtlasSize));
    penX_ = penY_ = 1;
    rowH_ = 0;
    loaded_ = true;
    return true;
}

void Font::MarkDirty(int top, int bottom) {
    dirtyTop_ = std::min(dirtyTop_, top);
    dirtyBottom_ = std::max(dirtyBottom_, bottom);
}

// Call this only for a code point not yet in glyphs_: emplace would keep the old slot, yet the pen
// would already have moved on. A glyph that finds no room is stored too, with its advance but zero
// size, so text keeps its spacing and the search is not repeated.
Font::Slot& Font::Place(uint32_t cp) {
    Slot s;
    s.drawn = true;  // nothing to draw unless a place is found below
    if (loaded_) {
        Glyph& g = s.glyph;
        s.index = stbtt_FindGlyphIndex(&impl_->info, static_cast<int>(cp));
        int adv = 0, lsb = 0;
        stbtt_GetGlyphHMetrics(&impl_->info, s.index, &adv, &lsb);
        g.advance = static_cast<float>(adv) * impl_->scale;
        // The box stb_truetype's distance field will have: the glyph's
        // bitmap box grown by the padding (an empty box has no field).
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        stbtt_GetGlyphBitmapBoxSubpixel(&impl_->info, s.index, impl_->scale, impl_->scale, 0, 0, &x0, &y0, &x1, &y1);
        if (x0 != x1 && y0 != y1) {
            const int w = x1 - x0 + 2 * kPadding, h = y1 - y0 + 2 * kPadding;
            // Starts a new row when the glyph and its one-texel gap would cross the right edge:
            // with penX_ at 1000 and w at 30, 1031 is over 1024. The new row lies below the
            // tallest glyph of the old one.
            if (penX_ + w + 1 > kAtlasSize) {
                penX_ = 1;
                penY_ += rowH_ + 1;
                rowH_ = 0;
            }
            if (penY_ + h + 1 <= kAtlasSize) {
                const float inv = 1.0f / kAtlasSize;
                s.x = penX_;
                s.y = penY_;
                g.u0 = static_cast<float>(penX_) * inv;
                g.v0 = static_cast<float>(penY_) * inv;
                g.u1 = static_cast<float>(penX_ + w) * inv;
                g.v1 = static_cast<float>(penY_ + h) * inv;
                g.xoff = static_cast<float>(x0 - kPadding);
                g.yoff = static_cast<float>(y0 - kPadding);
                g.w = static_cast<float>(w);
                g.h = static_cast<float>(h);
                penX_ += w + 1;
                rowH_ = std::max(rowH_, h);
                s.drawn = false;
            }
        }
    }
    return glyphs_.emplace(cp, s).first->second;
}

void Font::Draw(Slot& s) {
    // Set before the field is made, so a glyph that yields none is not tried again on every Get.
    s.drawn = true;
    int w = 0, h = 0, xo = 0, yo = 0;
    // The last value is the change per pixel of distance: 160 / 6 is about 26.7, so the field
    // falls from 160 on the edge to 0 just where the 6 pixels of padding end.
    unsigned char* sdf = stbtt_GetGlyphSDF(&impl_->info, impl_->scale, s.index, kPadding, kOnEdge,
                                           static_cast<float>(kOnEdge) / kPadding, &w, &h, &xo, &yo);
    if (!sdf) return;
    const Glyph& g = s.glyph;
    const int x = s.x, y = s.y;
    // The field has the size its place was made for.
    if (w == static_cast<int>(g.w) && h == static_cast<int>(g.h)) {
        // The atlas grows by rows as glyphs reach them, one row past the
        // glyph: linear filtering reads the empty row under its edge.
        const int rows = std::min(y + h + 1, kAtlasSize);
        if (atlas_.size() < static_cast<size_t>(rows) * kAtlasSize) atlas_.resize(static_cast<size_t>(rows) * kAtlasSize, 0);
        for (int row = 0; row < h; ++row)
            std::memcpy(&atlas_[static_cast<size_t>(y + row) * kAtlasSize + static_cast<size_t>(x)],
                        sdf + static_cast<size_t>(row) * static_cast<size_t>(w), static_cast<size_t>(w));
        MarkDirty(y, rows);
    }
    stbtt_FreeSDF(sdf, nullptr);
}

void Font::Reserve(uint32_t first, uint32_t last) {
    // Known code points are skipped, so overlapping ranges take no atlas space twice.
    for (uint32_t cp = first; cp < last; ++cp)
        if (!glyphs_.count(cp)) Place(cp);
}

const Glyph& Font::Get(uint32_t cp) {
    auto it = glyphs_.find(cp);
    // unordered_map keeps its elements in place when it grows, so the returned glyph stays valid
    // while others are added.
    Slot& s = it != glyphs_.end() ? it->second : Place(cp);
    if (!s.drawn) Draw(s);
    return s.glyph;
}

std::vector<uint32_t> Font::DecodeUtf8(const std::string& s) {
    std::vector<uint32_t> out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The lead byte tells how many continuation bytes follow; -1 marks a byte that cannot
        // start a sequence. The next test also catches a sequence cut off by the end of the
        // string.
        int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
        if (extra < 0 || i + static_cast<size_t>(extra) >= s.size()) {
            // A broken sequence shows as the replacement character, one per byte.
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        uint32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1Fu) : extra == 2 ? (c & 0x0Fu) : (c & 0x07u);
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
            if ((cc & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes 3 * 64 + 0x29 =
            // 0xE9.
            cp = (cp << 6) | (cc & 0x3Fu);
        }
        if (!ok) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

float Font::Measure(const std::string& text, float pixelSize) {
    float w = 0;
    for (uint32_t cp : DecodeUtf8(text)) w += Get(cp).advance;
    return w * pixelSize / kBakePx;
}

void Font::Layout(const std::string& text, float pixelSize, const ScreenRect& rect, TextAlignment align,
                  std::vector<GlyphQuad>& out) {
    if (!loaded_ || pixelSize <= 0) return;
    const float k = pixelSize / kBakePx;
    const float maxWidth = rect.size().x;

    // Break into lines of code points: newlines always, spaces when the
    // next word would overrun the rect (a word longer than the rect stays
    // whole on its own line).
    std::vector<std::vector<uint32_t>> lines(1);
    std::vector<float> widths(1, 0);
    const std::vector<uint32_t> cps = DecodeUtf8(text);
    size_t i = 0;
    while (i < cps.size()) {
        if (cps[i] == '\n') {
            lines.emplace_back();
            widths.push_back(0);
            ++i;
            continue;
        }
        // Each turn takes one word and at most one space after it, so i always moves on; in a run
        // of spaces the later ones come through as empty words.
        size_t j = i;
        float wordW = 0;
        while (j < cps.size() && cps[j] != '\n' && cps[j] != ' ') wordW += Get(cps[j++]).advance * k;
        const float spaceW = Get(' ').advance * k;
        if (j > i) {
            // Half a pixel of slack absorbs rounding in the summed advances. In a rect 100 wide, a
            // line at 60 takes a word of 40 but wraps one of 45.
            if (!lines.back().empty() && widths.back() + wordW > maxWidth + 0.5f) {
                // Drop the trailing space of the line being closed.
                if (lines.back().back() == ' ') {
                    lines.back().pop_back();
                    widths.back() -= spaceW;
                }
                lines.emplace_back();
                widths.push_back(0);
            }
            lines.back().insert(lines.back().end(), cps.begin() + static_cast<long>(i), cps.begin() + static_cast<long>(j));
            widths.back() += wordW;
        }
        if (j < cps.size() && cps[j] == ' ') {
            lines.back().push_back(' ');
            widths.back() += spaceW;
            ++j;
        }
        i = j;
    }

    const float lh = lineHeight(pixelSize);
    // The gap below the last line is not part of the block, so bottom and middle alignment go by
    // the text itself.
    const float blockH = lh * static_cast<float>(lines.size()) - lineGap_ * k;
    const int a = static_cast<int>(align);
    // The alignment value counts through a 3 x 3 grid row by row from the top left: 5 gives column
    // 2 and row 1, which is right and middle.
    const int col = a % 3, row = a / 3;
    float top;  // y of the first line's top
    if (row == 0)
        top = rect.max.y;
    else if (row == 1)
        top = rect.center().y + blockH * 0.5f;
    else
        top = rect.min.y + blockH;

    for (size_t l = 0; l < lines.size(); ++l) {
        float x;
        if (col == 0)
            x = rect.min.x;
        else if (col == 1)
            x = rect.center().x - widths[l] * 0.5f;
        else
            x = rect.max.x - widths[l];
        // Screen y runs up, so each further line is subtracted, while the glyph offsets run down
        // and are subtracted from the baseline below.
        const float baseline = top - ascent_ * k - lh * static_cast<float>(l);
        for (uint32_t cp : lines[l]) {
            const Glyph& g = Get(cp);
            // Spaces and glyphs without an atlas place give no quad but still move x on.
            if (g.w > 0) {
                GlyphQuad q;
                q.min = {x + g.xoff * k, baseline - (g.yoff + g.h) * k};
                q.max = {x + (g.xoff + g.w) * k, baseline - g.yoff * k};
                // The quad's bottom takes v1 because v grows downwards in the atlas; swapping the
                // two would draw the glyph upside down.
                q.uvMin = {g.u0, g.v1};
                q.uvMax = {g.u1, g.v0};
                out.push_back(q);
            }
            x += g.advance * k;
        }
    }
}

}  // namespace eng::gl
