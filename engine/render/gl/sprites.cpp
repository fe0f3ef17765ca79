/*
 * Paints small pictures in code, each chosen by name, and hands them out as 8-bit RGBA texels.
 * MakeSprite picks the branch for a name, stacks coloured shapes on a 128x128 Canvas, and Store
 * converts the result once the last layer is down. A shape is a function giving the signed
 * distance from a point in a -1..1 square; min of two distances joins shapes, max intersects them,
 * and max with a negated distance cuts one out of another. Later layers cover earlier ones, so the
 * order of the Layer calls is part of each picture. SpriteNames lists the names separately, so a
 * new branch has to be added there by hand.
 */
#include "engine/render/gl/sprites.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace eng::gl {

namespace {

// Channels run 0..1 and colour is not multiplied by alpha. The zeroed texels a Canvas starts with
// are therefore fully transparent.
struct Rgba {
    float r, g, b, a;
};

// Paints by signed distance (negative inside): each layer is drawn over
// the previous ones with a one-texel soft edge.
class Canvas {
public:
    explicit Canvas(int size) : n_(size), px_(static_cast<size_t>(size) * size) {}
    // A plain function, not std::function: the shapes are captureless, and
    // each std::function type would carry its own call wrappers and RTTI
    // name into the page's download.
    using Distance = float (*)(float, float);
    // Blends one shape over what is already painted. sd must return distances in canvas units,
    // because the soft edge is measured from them.
    void Layer(Distance sd, Rgba c) {
        for (int y = 0; y < n_; ++y)
            for (int x = 0; x < n_; ++x) {
                // Centre of the texel, in -1..1 with y up.
                const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(n_) * 2 - 1;
                // Row 0 is the top of the picture: at size 128 its centres lie at v = 0.996, and
                // the last row's at -0.996.
                const float v = 1 - (static_cast<float>(y) + 0.5f) / static_cast<float>(n_) * 2;
                // One canvas unit is half the width, so at size 128 a distance of 0.02 is 1.28
                // texels.
                const float d = sd(u, v) * static_cast<float>(n_) * 0.5f;  // in texels
                // Coverage is 1 from half a texel inside the edge, 0.5 on it and 0 from half a
                // texel outside.
                const float cover = std::clamp(0.5f - d, 0.0f, 1.0f) * c.a;
                if (cover <= 0) continue;
                Rgba& p = px_[static_cast<size_t>(y) * static_cast<size_t>(n_) + static_cast<size_t>(x)];
                // Source-over with unmultiplied colour, hence the division by the new alpha. Half
                // coverage on an empty texel gives alpha 0.5 and the layer's full colour, not a
                // darkened one, so edges carry no black fringe.
                const float a = cover + p.a * (1 - cover);
                if (a > 0) {
                    p.r = (c.r * cover + p.r * p.a * (1 - cover)) / a;
                    p.g = (c.g * cover + p.g * p.a * (1 - cover)) / a;
                    p.b = (c.b * cover + p.b * p.a * (1 - cover)) / a;
                }
                p.a = a;
            }
    }
    // Sets only the size and texels, so a border that MakeSprite put in `out` earlier survives.
    // Rounding is to nearest: 0.5 becomes 128.
    void Store(TextureData& out) const {
        out.width = out.height = n_;
        out.rgba.resize(px_.size() * 4);
        for (size_t i = 0; i < px_.size(); ++i) {
            const Rgba& p = px_[i];
            out.rgba[i * 4 + 0] = static_cast<uint8_t>(std::lround(std::clamp(p.r, 0.0f, 1.0f) * 255));
            out.rgba[i * 4 + 1] = static_cast<uint8_t>(std::lround(std::clamp(p.g, 0.0f, 1.0f) * 255));
            out.rgba[i * 4 + 2] = static_cast<uint8_t>(std::lround(std::clamp(p.b, 0.0f, 1.0f) * 255));
            out.rgba[i * 4 + 3] = static_cast<uint8_t>(std::lround(std::clamp(p.a, 0.0f, 1.0f) * 255));
        }
    }

private:
    int n_;
    std::vector<Rgba> px_;
};

float Circle(float x, float y, float cx, float cy, float r) { return std::hypot(x - cx, y - cy) - r; }
// hw and hh are half sizes that already include the rounding, so r must not exceed either. With r
// equal to hw the ends become half circles, as on the hand's finger.
float RoundBox(float x, float y, float cx, float cy, float hw, float hh, float r) {
    const float qx = std::abs(x - cx) - hw + r, qy = std::abs(y - cy) - hh + r;
    return std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - r;
}
// A convex polygon, corners counter-clockwise. A list, not a vector: this
// runs per texel, and a vector's allocation each time was most of a
// sprite's painting.
float Polygon(float x, float y, std::initializer_list<std::pair<float, float>> corners) {
    const std::pair<float, float>* pts = corners.begin();
    const size_t n = corners.size();
    float d = -1e9f;
    for (size_t i = 0; i < n; ++i) {
        const auto [ax, ay] = pts[i];
        const auto [bx, by] = pts[(i + 1) % n];
        const float ex = bx - ax, ey = by - ay, len = std::hypot(ex, ey);
        // Outward normal of a counter-clockwise edge.
        d = std::max(d, ((x - ax) * ey - (y - ay) * ex) / len);
    }
    return d;
}
// The outline is not convex, so it takes two polygons; they overlap between y = -0.05 and 0.1,
// which leaves no seam. Scaling the point down by s and the distance back up keeps the edge one
// texel soft at any size; s must be positive.
float Bolt(float x, float y, float s) {
    // Two slanted quads meeting in the middle.
    const float a = Polygon(x / s, y / s, {{0.15f, 1.0f}, {-0.45f, -0.05f}, {0.05f, -0.05f}, {0.45f, 1.0f}});
    const float b = Polygon(x / s, y / s, {{-0.05f, 0.1f}, {-0.15f, -1.0f}, {0.45f, 0.1f}});
    return std::min(a, b) * s;
}

float Hand(float x, float y) {
    const float finger = RoundBox(x, y, -0.1f, 0.35f, 0.15f, 0.55f, 0.15f);
    const float palm = RoundBox(x, y, 0.12f, -0.45f, 0.45f, 0.45f, 0.2f);
    const float thumb = RoundBox(x, y, -0.38f, -0.35f, 0.14f, 0.3f, 0.14f);
    return std::min({finger, palm, thumb});
}

constexpr Rgba kGold{1.0f, 0.80f, 0.20f, 1}, kGoldDark{0.85f, 0.55f, 0.08f, 1}, kGoldLight{1.0f, 0.92f, 0.55f, 1};
constexpr Rgba kWhite{1, 1, 1, 1};

}  // namespace

// Built on the first call and kept for the life of the program, so the reference stays valid.
// MakeSprite returns true for every name here.
const std::vector<std::string>& SpriteNames() {
    static const std::vector<std::string> names = {
        "coin",  "money",   "coin_gold", "gem",   "power",   "house",  "station", "station2", "station3", "income", "cable",
        "hand",  "button",  "panel",     "outline", "restart", "circle", "ring",  "white",
        "sound_on", "sound_off"};
    return names;
}

// Returns whether the name is known. `out` is overwritten either way, and on false it holds a
// single white texel that can still be drawn.
bool MakeSprite(const std::string& name, TextureData& out) {
    out = TextureData{};
    // An empty name gets the same white texel as "white" but reports false.
    if (name == "white" || name.empty()) {
        out.width = out.height = 1;
        out.rgba = {255, 255, 255, 255};
        return name == "white";
    }
    Canvas c(128);
    if (name == "coin" || name == "money") {
        // The darker disc sits 0.06 lower than the gold one, so it shows as a rim about five
        // texels thick at the bottom.
        c.Layer([](float x, float y) { return Circle(x, y, 0, -0.04f, 0.94f); }, kGoldDark);
        c.Layer([](float x, float y) { return Circle(x, y, 0, 0.02f, 0.92f); }, kGold);
        // abs(distance) - w turns an outline into a band of half width w: here a ring from radius
        // 0.68 to 0.76.
        c.Layer([](float x, float y) { return std::abs(Circle(x, y, 0, 0.02f, 0.72f)) - 0.04f; }, kGoldDark);
        // Subtracting from y moves a shape up, adding moves it down.
        c.Layer([](float x, float y) { return Bolt(x, y - 0.02f, 0.5f); }, kGoldLight);
    } else if (name == "coin_gold") {
        c.Layer([](float x, float y) { return Circle(x, y, 0, -0.04f, 0.94f); }, kGoldDark);
        c.Layer([](float x, float y) { return Circle(x, y, 0, 0.02f, 0.92f); }, kGold);
        c.Layer([](float x, float y) { return Circle(x, y, 0, 0.02f, 0.62f); }, kGoldLight);
    } else if (name == "gem") {
        const Rgba deep{0.15f, 0.55f, 0.95f, 1}, light{0.55f, 0.85f, 1.0f, 1};
        c.Layer([](float x, float y) { return Polygon(x, y, {{-0.9f, 0.3f}, {0, -0.95f}, {0.9f, 0.3f}, {0.5f, 0.8f}, {-0.5f, 0.8f}}); }, deep);
        c.Layer([](float x, float y) { return Polygon(x, y, {{-0.45f, 0.3f}, {0, -0.6f}, {0.45f, 0.3f}, {0.25f, 0.6f}, {-0.25f, 0.6f}}); }, light);
    } else if (name == "house") {
        const Rgba wall{1.0f, 0.93f, 0.8f, 1}, roof{0.85f, 0.35f, 0.25f, 1}, door{0.45f, 0.3f, 0.2f, 1};
        c.Layer([](float x, float y) { return RoundBox(x, y, 0, -0.35f, 0.62f, 0.55f, 0.06f); }, wall);
        c.Layer([](float x, float y) { return Polygon(x, y, {{-0.92f, 0.15f}, {0.92f, 0.15f}, {0, 0.9f}}); }, roof);
        c.Layer([](float x, float y) { return RoundBox(x, y, 0, -0.6f, 0.15f, 0.3f, 0.05f); }, door);
    } else if (name == "station") {
        const Rgba body{0.35f, 0.55f, 0.85f, 1}, stack{0.85f, 0.35f, 0.3f, 1};
        // The stack reaches down to y = -0.1 and the body up to 0.2, so the body, painted after
        // it, hides the foot.
        c.Layer([](float x, float y) { return RoundBox(x, y, 0.45f, 0.35f, 0.14f, 0.45f, 0.05f); }, stack);
        c.Layer([](float x, float y) { return RoundBox(x, y, 0, -0.35f, 0.85f, 0.55f, 0.1f); }, body);
        c.Layer([](float x, float y) { return Bolt(x, y + 0.35f, 0.42f); }, {1.0f, 0.86f, 0.2f, 1});
    } else if (name == "station2" || name == "station3") {
        // The upgraded plants: a stack more per level and a warmer body, so
        // the upgrade button's picture tells the level at a glance.
        const bool third = name == "station3";
        const Rgba body = third ? Rgba{0.95f, 0.62f, 0.2f, 1} : Rgba{0.3f, 0.7f, 0.55f, 1};
        const Rgba stack{0.85f, 0.35f, 0.3f, 1};
        c.Layer([](float x, float y) { return RoundBox(x, y, 0.5f, 0.4f, 0.13f, 0.5f, 0.05f); }, stack);
        c.Layer([](float x, float y) { return RoundBox(x, y, 0.1f, 0.3f, 0.13f, 0.4f, 0.05f); }, stack);
        if (third) c.Layer([](float x, float y) { return RoundBox(x, y, -0.3f, 0.45f, 0.13f, 0.55f, 0.05f); }, stack);
        c.Layer([](float x, float y) { return RoundBox(x, y, 0, -0.35f, 0.9f, 0.58f, 0.1f); }, body);
        c.Layer([](float x, float y) { return Bolt(x, y + 0.35f, 0.42f); }, {1.0f, 0.95f, 0.5f, 1});
    } else if (name == "income") {
        c.Layer([](float x, float y) { return Circle(x, y, -0.12f, -0.12f, 0.8f); }, kGoldDark);
        c.Layer([](float x, float y) { return Circle(x, y, -0.12f, -0.08f, 0.78f); }, kGold);
        c.Layer([](float x, float y) { return Polygon(x, y, {{0.35f, 0.45f}, {0.95f, 0.45f}, {0.65f, 0.95f}}); }, {0.2f, 0.75f, 0.3f, 1});
        c.Layer([](float x, float y) { return RoundBox(x, y, 0.65f, 0.2f, 0.12f, 0.3f, 0.04f); }, {0.2f, 0.75f, 0.3f, 1});
    } else if (name == "cable") {
        const Rgba plug{0.3f, 0.3f, 0.35f, 1};
        c.Layer([](float x, float y) { return RoundBox(x, y, 0, 0.1f, 0.45f, 0.4f, 0.12f); }, plug);
        c.Layer([](float x, float y) { return RoundBox(x, y, -0.2f, 0.65f, 0.07f, 0.22f, 0.03f); }, {0.8f, 0.8f, 0.82f, 1});
        c.Layer([](float x, float y) { return RoundBox(x, y, 0.2f, 0.65f, 0.07f, 0.22f, 0.03f); }, {0.8f, 0.8f, 0.82f, 1});
        c.Layer([](float x, float y) { return RoundBox(x, y, 0, -0.6f, 0.1f, 0.35f, 0.05f); }, plug);
    } else if (name == "outline") {
        // Rounded corners must end within these 40 texels. Here they end at 0.42 from the centre,
        // which is 0.58 * 64 = 37 texels in from the side.
        out.border = 40;
        c.Layer([](float x, float y) { return std::abs(RoundBox(x, y, 0, 0, 0.92f, 0.92f, 0.5f)) - 0.06f; }, kWhite);
    } else if (name == "restart") {
        c.Layer([](float x, float y) {
            const float ring = std::abs(Circle(x, y, 0, 0, 0.62f)) - 0.13f;
            const float gap = Polygon(x, y, {{0, 0}, {0.95f, -0.1f}, {0.95f, 0.95f}});
            // Cuts the wedge out of the ring. The arrowhead is a layer of its own, so the cut does
            // not touch it.
            return std::max(ring, -gap);
        }, kWhite);
        c.Layer([](float x, float y) { return Polygon(x, y, {{0.35f, 0.2f}, {0.95f, 0.2f}, {0.65f, 0.7f}}); }, kWhite);
    } else if (name == "power") {
        c.Layer([](float x, float y) { return Bolt(x + 0.02f, y + 0.04f, 0.92f); }, {0.85f, 0.5f, 0.05f, 1});
        c.Layer([](float x, float y) { return Bolt(x, y, 0.92f); }, {1.0f, 0.86f, 0.2f, 1});
    } else if (name == "hand") {
        const Rgba skin{1.0f, 0.86f, 0.74f, 1}, line{0.35f, 0.25f, 0.2f, 1};
        // Subtracting 0.05 grows the joined hand by about three texels all round, so the line
        // follows the whole silhouette and not each finger or palm.
        c.Layer([](float x, float y) { return Hand(x, y) - 0.05f; }, line);
        c.Layer(Hand, skin);
    } else if (name == "button") {
        out.border = 40;
        c.Layer([](float x, float y) { return RoundBox(x, y, 0, -0.02f, 0.98f, 0.96f, 0.5f); }, {0.75f, 0.75f, 0.75f, 1});
        // The raised white face leaves a grey lip below it. Its lower corners end 39.7 texels from
        // the bottom, just inside the border, so a larger radius or offset needs a larger border.
        c.Layer([](float x, float y) { return RoundBox(x, y, 0, 0.05f, 0.98f, 0.93f, 0.5f); }, kWhite);
    } else if (name == "panel") {
        out.border = 40;
        c.Layer([](float x, float y) { return RoundBox(x, y, 0, 0, 0.98f, 0.98f, 0.45f); }, {0.85f, 0.85f, 0.88f, 1});
        c.Layer([](float x, float y) { return RoundBox(x, y, 0, 0, 0.93f, 0.93f, 0.4f); }, kWhite);
    } else if (name == "sound_on" || name == "sound_off") {
        // A speaker; sound on: two waves in front of it, off: a cross.
        const auto speaker = [](float x, float y) {
            const float box = RoundBox(x, y, -0.55f, 0, 0.16f, 0.22f, 0.04f);
            const float cone = Polygon(x, y, {{-0.5f, -0.22f}, {-0.08f, -0.6f}, {-0.08f, 0.6f}, {-0.5f, 0.22f}});
            return std::min(box, cone);
        };
        c.Layer(speaker, kWhite);
        if (name == "sound_on") {
            c.Layer([](float x, float y) {
                const float front = -(x - 0.05f);  // only the arcs' right-hand side
                const float inner = std::abs(Circle(x, y, -0.08f, 0, 0.36f)) - 0.07f;
                const float outer = std::abs(Circle(x, y, -0.08f, 0, 0.68f)) - 0.07f;
                // Keeps the parts of both rings right of x = 0.05 and within 0.62 of the middle
                // line.
                return std::max(std::min(inner, outer), std::max(front, std::abs(y) - 0.62f));
            }, kWhite);
        } else {
            c.Layer([](float x, float y) {
                const float u = x - 0.5f;
                // 0.7071 is 1/sqrt(2), which turns |u - y| into the distance from the diagonal;
                // each bar is thus 0.14 wide. The square of half size 0.32 then trims the ends.
                const float a = std::abs(u - y) * 0.7071f - 0.07f, b = std::abs(u + y) * 0.7071f - 0.07f;
                return std::max(std::min(a, b), std::max(std::abs(u), std::abs(y)) - 0.32f);
            }, kWhite);
        }
    } else if (name == "circle") {
        c.Layer([](float x, float y) { return Circle(x, y, 0, 0, 0.97f); }, kWhite);
    } else if (name == "ring") {
        // The outer edge is 0.88 + 0.09 = 0.97, the same as the filled circle's.
        c.Layer([](float x, float y) { return std::abs(Circle(x, y, 0, 0, 0.88f)) - 0.09f; }, kWhite);
    } else {
        out.width = out.height = 1;
        out.rgba = {255, 255, 255, 255};
        return false;
    }
    c.Store(out);
    return true;
}

}  // namespace eng::gl
