/*
 * Builds models out of boxes, cylinders, cones and flat shapes, and colours a part by pointing all
 * its vertices at one texel of the palette strip. A shape function fills a Builder, whose Tri()
 * settles the winding of triangles as they are added, and ends by moving the mesh out with Take().
 * House and HouseWindows read the same size table, as do Station and StationWindows, so the
 * separate window meshes line up when drawn at the same origin. The kItems table ties resource
 * paths to these functions, and a static initialiser at the end registers them.
 */
#include "game/art/meshes.h"

#include <cmath>

#include "engine/core/fmath.h"

namespace eng::meshes {

namespace {

constexpr float kPi = 3.14159265358979f;

// Collects triangles and makes each face outward whatever order the shape
// code listed its corners in.
class Builder {
public:
    explicit Builder(std::string name) { m_.name = std::move(name); }

    // A flat polygon (convex, corners in either order) facing `n`.
    void Face(std::initializer_list<Vec3> corners, Vec3 n, Vec2 uv) {
        std::vector<Vec3> c(corners);
        // Taken before the pushes, so it is the index of the first corner. Corners get fresh
        // vertices, not shared with neighbouring faces, which keeps normals flat and edges hard.
        const auto base = static_cast<uint32_t>(m_.vertices.size());
        for (const Vec3& p : c) {
            m_.vertices.push_back(p);
            m_.normals.push_back(n);
            m_.uv.push_back(uv);
        }
        // Fans out from corner 0: four corners give (0,1,2) and (0,2,3). A dented polygon would
        // spill outside its outline, hence the convex rule; fewer than three corners add no
        // triangle.
        for (uint32_t i = 1; i + 1 < c.size(); ++i) Tri(base, base + i, base + i + 1, n);
    }
    // A triangle of existing vertices, turned to face `n`.
    void Tri(uint32_t a, uint32_t b, uint32_t c, Vec3 n) {
        // The cross product shows which way the given order faces, and swapping two corners
        // reverses it. Only the sign of the dot product counts, so n need not have unit length. A
        // dot of zero, as for a triangle without area, keeps the order.
        const Vec3 cr = glm::cross(m_.vertices[b] - m_.vertices[a], m_.vertices[c] - m_.vertices[a]);
        if (glm::dot(cr, n) < 0) std::swap(b, c);
        m_.indices.insert(m_.indices.end(), {a, b, c});
    }
    uint32_t Vertex(Vec3 p, Vec3 n, Vec2 uv) {
        m_.vertices.push_back(p);
        m_.normals.push_back(n);
        m_.uv.push_back(uv);
        return static_cast<uint32_t>(m_.vertices.size() - 1);
    }

    // Takes the centre and the full edge lengths. The six faces share no vertices, so a box costs
    // 24 vertices and 36 indices.
    void Box(Vec3 c, Vec3 size, Palette pal) {
        const Vec3 h = size * 0.5f;
        const Vec2 uv = PaletteUv(pal);
        for (int axis = 0; axis < 3; ++axis)
            for (float s : {-1.0f, 1.0f}) {
                Vec3 n(0);
                n[axis] = s;
                // The two axes across the face, taken in a cycle: axis 1 gives u = 2 and v = 0.
                // The cu and cv pairs then walk around the outline, since a diagonal step would
                // make Face() fan a crossed polygon.
                const int u = (axis + 1) % 3, v = (axis + 2) % 3;
                Vec3 p[4];
                const float cu[4] = {-1, 1, 1, -1}, cv[4] = {-1, -1, 1, 1};
                for (int k = 0; k < 4; ++k) {
                    p[k] = c;
                    p[k][axis] += s * h[axis];
                    p[k][u] += cu[k] * h[u];
                    p[k][v] += cv[k] * h[v];
                }
                Face({p[0], p[1], p[2], p[3]}, n, uv);
            }
    }

    // A gable roof over a box footprint: ridge along X.
    void Roof(Vec3 base, float width, float depth, float height, Palette pal) {
        const Vec2 uv = PaletteUv(pal);
        const float hx = width * 0.5f, hz = depth * 0.5f;
        const Vec3 a = base + Vec3(-hx, 0, -hz), b = base + Vec3(hx, 0, -hz);
        const Vec3 c = base + Vec3(hx, 0, hz), d = base + Vec3(-hx, 0, hz);
        const Vec3 r0 = base + Vec3(-hx, height, 0), r1 = base + Vec3(hx, height, 0);
        // At right angles to the slopes: the front one runs from the eave to the ridge along (0,
        // height, -hz), and its dot product with (0, hz, height) is zero. The roof gets no
        // underside.
        const Vec3 nBack = glm::normalize(Vec3(0, hz, -height)), nFront = glm::normalize(Vec3(0, hz, height));
        Face({a, b, r1, r0}, nBack, uv);
        Face({d, c, r1, r0}, nFront, uv);
        Face({a, d, r0}, {-1, 0, 0}, uv);
        Face({b, c, r1}, {1, 0, 0}, uv);
    }

    // An upright cylinder from base.y to base.y + height, smooth sides.
    void Cyl(Vec3 base, float radius, float height, int seg, Palette pal, bool caps = true) {
        const Vec2 uv = PaletteUv(pal);
        std::vector<uint32_t> bottom, top;
        // One column more than seg: the last repeats the first at a full turn, so the loops below
        // can use k + 1 without wrapping. With seg 8 that is 9 columns and 18 side vertices.
        for (int i = 0; i <= seg; ++i) {
            const float t = 2 * kPi * static_cast<float>(i) / static_cast<float>(seg);
            const Vec3 n{Cos(t), 0, Sin(t)};
            bottom.push_back(Vertex(base + n * radius, n, uv));
            top.push_back(Vertex(base + n * radius + Vec3(0, height, 0), n, uv));
        }
        for (int i = 0; i < seg; ++i) {
            const auto k = static_cast<size_t>(i);
            // The direction halfway between two neighbouring columns stands for the flat side
            // panel. It needs at least three segments; with two the normals would cancel out.
            const Vec3 mid = glm::normalize(m_.normals[bottom[k]] + m_.normals[bottom[k + 1]]);
            Tri(bottom[k], bottom[k + 1], top[k + 1], mid);
            Tri(bottom[k], top[k + 1], top[k], mid);
        }
        // The caps need vertices of their own, because the side vertices carry normals that point
        // sideways.
        if (!caps) return;
        for (float s : {0.0f, 1.0f}) {
            const Vec3 n{0, s > 0 ? 1.0f : -1.0f, 0};
            const uint32_t centre = Vertex(base + Vec3(0, height * s, 0), n, uv);
            std::vector<uint32_t> rim;
            for (int i = 0; i <= seg; ++i) {
                const float t = 2 * kPi * static_cast<float>(i) / static_cast<float>(seg);
                rim.push_back(Vertex(base + Vec3(Cos(t) * radius, height * s, Sin(t) * radius), n, uv));
            }
            for (int i = 0; i < seg; ++i) Tri(centre, rim[static_cast<size_t>(i)], rim[static_cast<size_t>(i) + 1], n);
        }
    }

    // Sides are flat-shaded: each segment has its own three side vertices and three more for its
    // slice of the base.
    void ConeShape(Vec3 base, float radius, float height, int seg, Palette pal) {
        const Vec2 uv = PaletteUv(pal);
        const Vec3 apex = base + Vec3(0, height, 0);
        for (int i = 0; i < seg; ++i) {
            const float t0 = 2 * kPi * static_cast<float>(i) / static_cast<float>(seg);
            const float t1 = 2 * kPi * static_cast<float>(i + 1) / static_cast<float>(seg);
            const Vec3 p0 = base + Vec3(Cos(t0), 0, Sin(t0)) * radius;
            const Vec3 p1 = base + Vec3(Cos(t1), 0, Sin(t1)) * radius;
            const float tm = (t0 + t1) * 0.5f;
            // Perpendicular to the slope at the middle of the segment. The slope falls by height
            // while going out by radius, so the two swap places in the normal.
            const Vec3 n = glm::normalize(Vec3(Cos(tm) * height, radius, Sin(tm) * height));
            Face({p0, p1, apex}, n, uv);
            Face({p0, p1, base}, {0, -1, 0}, uv);
        }
    }

    // A flat ring on the XZ plane at height y, facing up; `dashes` > 0
    // leaves every other segment out.
    void RingShape(float inner, float outer, int seg, int dashes, float y, Palette pal) {
        const Vec2 uv = PaletteUv(pal);
        // With dashes, seg is ignored: 16 dashes make 32 steps of 11.25 degrees, of which the 16
        // even ones are drawn. The count is even, so the gaps stay regular across the start.
        const int steps = dashes > 0 ? dashes * 2 : seg;
        for (int i = 0; i < steps; ++i) {
            if (dashes > 0 && i % 2) continue;
            const float t0 = 2 * kPi * static_cast<float>(i) / static_cast<float>(steps);
            const float t1 = 2 * kPi * static_cast<float>(i + 1) / static_cast<float>(steps);
            const Vec3 d0{Cos(t0), 0, Sin(t0)}, d1{Cos(t1), 0, Sin(t1)};
            const Vec3 up{0, y, 0};
            Face({d0 * inner + up, d0 * outer + up, d1 * outer + up, d1 * inner + up}, kUp, uv);
        }
    }

    // Centre and rim all face up, so the triangles can share vertices. The rim repeats its first
    // point at the end, as in Cyl().
    void DiskShape(float radius, int seg, float y, Palette pal) {
        const Vec2 uv = PaletteUv(pal);
        const uint32_t c = Vertex({0, y, 0}, kUp, uv);
        std::vector<uint32_t> rim;
        for (int i = 0; i <= seg; ++i) {
            const float t = 2 * kPi * static_cast<float>(i) / static_cast<float>(seg);
            rim.push_back(Vertex({Cos(t) * radius, y, Sin(t) * radius}, kUp, uv));
        }
        for (int i = 0; i < seg; ++i) Tri(c, rim[static_cast<size_t>(i)], rim[static_cast<size_t>(i) + 1], kUp);
    }

    // Copies vertices, normals, texture coordinates and triangles only; blend shapes are not
    // carried over. The source needs a normal and a texture coordinate for each vertex, and must
    // not be this builder's own mesh, which would grow while it is being read.
    void Append(const Mesh& o, const Mat4& at) {
        const auto base = static_cast<uint32_t>(m_.vertices.size());
        // The inverse transpose keeps normals perpendicular to their surface under uneven scaling,
        // where the plain matrix would tilt them. The transform must be invertible, so no axis may
        // be scaled to zero.
        const glm::mat3 nm = glm::transpose(glm::inverse(glm::mat3(at)));
        for (size_t i = 0; i < o.vertices.size(); ++i) {
            m_.vertices.push_back(Vec3(at * Vec4(o.vertices[i], 1)));
            m_.normals.push_back(glm::normalize(nm * o.normals[i]));
            m_.uv.push_back(o.uv[i]);
        }
        // Re-wound against the normals: shapes from elsewhere may disagree.
        for (size_t i = 0; i + 2 < o.indices.size(); i += 3) {
            const uint32_t a = base + o.indices[i], b = base + o.indices[i + 1], c = base + o.indices[i + 2];
            // The sum of the corner normals stands in for the face normal. Tri() looks only at the
            // sign, so it needs no normalising.
            Tri(a, b, c, m_.normals[a] + m_.normals[b] + m_.normals[c]);
        }
    }

    Mesh& mesh() { return m_; }
    // Moves the mesh out, so this is the last use of a builder.
    Mesh Take() { return std::move(m_); }

private:
    Mesh m_;
};

// Appending with the identity transform leaves positions alone but sends each triangle through
// Tri(), which makes the winding agree with the normals.
Mesh Outward(const char* name, const Mesh& m) {
    Builder b(name);
    b.Append(m, Mat4(1));
    return b.Take();
}

// A house footprint grows with its level.
struct HouseShape {
    // The wall height covers all floors together: level 2 has 1.7 over two floors, so 0.85 for
    // each.
    float width, depth, wallHeight, roofHeight;
    int floors;
};
HouseShape HouseAt(int level) {
    static const HouseShape shapes[4] = {
        {1.2f, 1.0f, 0.8f, 0.5f, 1}, {1.5f, 1.2f, 1.0f, 0.6f, 1},
        {1.7f, 1.4f, 1.7f, 0.7f, 2}, {2.0f, 1.6f, 2.4f, 0.8f, 3}};
    // Levels out of range take the nearest shape: -1 gives level 0 and 9 gives level 3.
    return shapes[std::clamp(level, 0, 3)];
}

struct StationShape {
    float width, depth, height, towerHeight;
    int towers;
};
StationShape StationAt(int level) {
    static const StationShape shapes[3] = {
        {2.0f, 1.6f, 1.2f, 2.0f, 1}, {2.4f, 1.9f, 1.5f, 2.6f, 2}, {2.8f, 2.2f, 1.8f, 3.2f, 3}};
    // Levels start at 1 but the table at 0, so level 3 reads entry 2. The clamp comes before the
    // subtraction, so level 0 reads entry 0.
    return shapes[std::clamp(level, 1, 3) - 1];
}

}  // namespace

// The table must stay in the order of the Palette enum and have one row for each entry before
// Count. Count itself is clamped to the last row, Dark.
Color PaletteColor(Palette p) {
    static const Color colors[] = {
        {0.98f, 0.91f, 0.78f, 1},  // Wall: warm cream
        {0.86f, 0.35f, 0.30f, 1},  // Roof: brick red
        {0.55f, 0.38f, 0.26f, 1},  // Wood
        {1.00f, 1.00f, 1.00f, 1},  // Trim
        {0.70f, 0.74f, 0.80f, 1},  // Concrete
        {1.00f, 0.78f, 0.18f, 1},  // Accent: power yellow
        {0.56f, 0.80f, 0.45f, 1},  // Grass
        {0.22f, 0.25f, 0.32f, 1},  // Dark
    };
    const int i = std::clamp(static_cast<int>(p), 0, static_cast<int>(Palette::Count) - 1);
    return colors[i];
}

TextureData PaletteTexture() {
    TextureData t;
    const int n = static_cast<int>(Palette::Count);
    t.width = n;
    t.height = 1;
    // Smooth filtering would mix neighbouring texels, and with them unrelated colours.
    t.filterNearest = true;
    for (int i = 0; i < n; ++i) {
        const Color c = PaletteColor(static_cast<Palette>(i));
        // Rounds to the nearest byte instead of cutting off: 0.98 * 255 = 249.9 becomes 250.
        for (int k = 0; k < 4; ++k) t.rgba.push_back(static_cast<uint8_t>(std::lround(c[k] * 255)));
    }
    return t;
}

Vec2 PaletteUv(Palette p) {
    // Aims at the middle of the texel, away from its borders: Trim is entry 3 of 8, so u = 3.5 / 8
    // = 0.4375. The strip is one row high, so v is 0.5.
    return {(static_cast<float>(p) + 0.5f) / static_cast<float>(Palette::Count), 0.5f};
}

Mesh Ground(float size) {
    Builder b("Ground");
    const float h = size * 0.5f;
    const Vec2 uv = PaletteUv(Palette::Grass);
    const uint32_t v0 = b.Vertex({-h, 0, -h}, kUp, uv), v1 = b.Vertex({h, 0, -h}, kUp, uv);
    const uint32_t v2 = b.Vertex({h, 0, h}, kUp, uv), v3 = b.Vertex({-h, 0, h}, kUp, uv);
    // Both triangles are listed facing down, and Tri() turns them to face up.
    b.Tri(v0, v1, v2, kUp);
    b.Tri(v0, v2, v3, kUp);
    return b.Take();
}

Mesh House(int level) {
    // Clamped here as well as in HouseAt(), so that the name matches the shape: House(9) is called
    // House/L3.
    level = std::clamp(level, 0, 3);
    Builder b("House/L" + std::to_string(level));
    const HouseShape s = HouseAt(level);
    // The slab's top is at y = 0.1, which is why that offset returns in each height below and in
    // HouseWindows(). Change them together.
    b.Box({0, 0.05f, 0}, {s.width + 0.2f, 0.1f, s.depth + 0.2f}, Palette::Concrete);
    b.Box({0, 0.1f + s.wallHeight * 0.5f, 0}, {s.width, s.wallHeight, s.depth}, Palette::Wall);
    for (int f = 1; f < s.floors; ++f) {
        // One band at each line between floors, so a single floor gets none. Level 3 has floors of
        // 0.8, with bands at 0.9 and 1.7.
        const float y = 0.1f + s.wallHeight * static_cast<float>(f) / static_cast<float>(s.floors);
        b.Box({0, y, 0}, {s.width + 0.06f, 0.06f, s.depth + 0.06f}, Palette::Trim);
    }
    b.Roof({0, 0.1f + s.wallHeight, 0}, s.width + 0.2f, s.depth + 0.25f, s.roofHeight, Palette::Roof);
    // The door faces the camera side (-Z).
    b.Box({0, 0.1f + 0.25f, -s.depth * 0.5f - 0.02f}, {0.28f, 0.5f, 0.04f}, Palette::Wood);
    // The block starts inside the roof and comes out through the slope, so its hidden lower end
    // needs no fitting to the angle.
    if (level >= 1) b.Box({s.width * 0.3f, 0.1f + s.wallHeight + s.roofHeight * 0.6f, 0.1f}, {0.16f, 0.5f, 0.16f}, Palette::Dark);
    return b.Take();
}

Mesh HouseWindows(int level) {
    level = std::clamp(level, 0, 3);
    Builder b("House/Windows/L" + std::to_string(level));
    const HouseShape s = HouseAt(level);
    const Vec2 uv = PaletteUv(Palette::Trim);
    // Height of one floor, from which both the position and the size of the windows follow.
    const float fh = s.wallHeight / static_cast<float>(s.floors);
    for (int f = 0; f < s.floors; ++f) {
        const float y = 0.1f + fh * (static_cast<float>(f) + 0.55f);
        for (float x : {-s.width * 0.3f, s.width * 0.3f}) {
            // The panes float 0.01 in front of the wall, since sharing its plane would make them
            // flicker. The half height is 0.16 for the present shapes; the 0.3 factor takes over
            // only for floors lower than about 0.53.
            const float z = -s.depth * 0.5f - 0.01f, w = 0.13f, h = std::min(0.16f, fh * 0.3f);
            b.Face({{x - w, y - h, z}, {x + w, y - h, z}, {x + w, y + h, z}, {x - w, y + h, z}}, {0, 0, -1}, uv);
        }
    }
    return b.Take();
}

Mesh HousePlaceholder() {
    Builder b("House/Placeholder");
    b.Box({0, 0.04f, 0}, {1.4f, 0.08f, 1.2f}, Palette::Concrete);
    b.Cyl({0.45f, 0.08f, -0.3f}, 0.04f, 0.6f, 8, Palette::Wood);
    // The board spans y 0.45 to 0.75 and so covers the top of the post, which ends at 0.68.
    b.Box({0.45f, 0.6f, -0.3f}, {0.5f, 0.3f, 0.05f}, Palette::Trim);
    return b.Take();
}

Mesh Station(int level) {
    level = std::clamp(level, 1, 3);
    Builder b("Station/L" + std::to_string(level));
    const StationShape s = StationAt(level);
    // The slab is 0.12 thick, and the other heights here and in StationWindows() count from its
    // top.
    b.Box({0, 0.06f, 0}, {s.width + 0.4f, 0.12f, s.depth + 0.4f}, Palette::Concrete);
    b.Box({0, 0.12f + s.height * 0.5f, 0}, {s.width, s.height, s.depth}, Palette::Concrete);
    b.Box({0, 0.12f + s.height + 0.05f, 0}, {s.width + 0.1f, 0.1f, s.depth + 0.1f}, Palette::Dark);
    // A yellow band marks it as the power source from any angle.
    b.Box({0, 0.12f + s.height * 0.75f, 0}, {s.width + 0.02f, 0.14f, s.depth + 0.02f}, Palette::Accent);
    for (int t = 0; t < s.towers; ++t) {
        // Towers stand 0.45 apart, wider than their 0.32 diameter, starting left of the middle:
        // level 3 puts them at x = -0.84, -0.39 and 0.06.
        const float x = -s.width * 0.3f + static_cast<float>(t) * 0.45f;
        // Starts at the top of the walls, inside the dark roof slab, so no gap shows at the foot.
        b.Cyl({x, 0.12f + s.height, s.depth * 0.2f}, 0.16f, s.towerHeight, 12, Palette::Trim);
        b.Cyl({x, 0.12f + s.height + s.towerHeight * 0.8f, s.depth * 0.2f}, 0.17f, 0.12f, 12, Palette::Roof);
    }
    // The bolt sign on the front.
    b.Box({s.width * 0.25f, 0.12f + s.height * 0.4f, -s.depth * 0.5f - 0.03f}, {0.35f, 0.35f, 0.04f}, Palette::Accent);
    return b.Take();
}

Mesh StationWindows(int level) {
    level = std::clamp(level, 1, 3);
    Builder b("Station/Windows/L" + std::to_string(level));
    const StationShape s = StationAt(level);
    const Vec2 uv = PaletteUv(Palette::Trim);
    const float z = -s.depth * 0.5f - 0.01f, y = 0.12f + s.height * 0.45f;
    // Level 1 gets two windows and level 3 four, laid from the left. At level 3 the last one ends
    // at x = -0.12, clear of the sign that begins at 0.525.
    for (int i = 0; i < level + 1; ++i) {
        const float x = -s.width * 0.4f + static_cast<float>(i) * 0.3f, w = 0.1f, h = 0.14f;
        b.Face({{x - w, y - h, z}, {x + w, y - h, z}, {x + w, y + h, z}, {x - w, y + h, z}}, {0, 0, -1}, uv);
    }
    return b.Take();
}

Mesh CableNode() {
    Builder b("Cable/Node");
    // The three parts stack without gaps: each base is the top of the part before, at 0.12 and
    // 0.62. A new height for one moves those above it.
    b.Cyl({0, 0, 0}, 0.22f, 0.12f, 16, Palette::Dark);
    b.Cyl({0, 0.12f, 0}, 0.08f, 0.5f, 12, Palette::Concrete);
    b.Cyl({0, 0.62f, 0}, 0.16f, 0.14f, 16, Palette::Accent);
    return b.Take();
}

Mesh Socket() {
    Builder b("Cable/Socket");
    // The ring lies 0.01 higher than the disk and starts at the disk's radius, so they meet
    // without overlapping in one plane.
    b.RingShape(0.18f, 0.3f, 24, 0, 0.02f, Palette::Dark);
    b.DiskShape(0.18f, 24, 0.01f, Palette::Concrete);
    return b.Take();
}

Mesh HighlightCircle() {
    Builder b("Cable/Highlight");
    // The inner radius of 0.38 leaves a gap around the socket, whose ring ends at 0.3.
    b.RingShape(0.38f, 0.5f, 40, 0, 0.03f, Palette::Trim);
    return b.Take();
}

Mesh Cable() {
    // A tube from z = -1 to z = 0, round in X/Y.
    const Mesh cyl = Cylinder(0.05f, 1, 10);
    Builder b("Cable/Cable");
    b.Append(cyl, glm::mat4_cast(AngleAxis(-kPi * 0.5f, kRight)));  // y up -> z toward -1
    return b.Take();
}

Mesh EnergyPacket() {
    // The winding is settled first, because Append() would drop a blend shape added earlier.
    Mesh m = Outward("Energy/Packet", Mesh::Sphere(0.15f, 16, 10));
    BlendShape pulse;
    pulse.name = "Pulse";
    // Full weight swells the pellet to twice its size and stretches it
    // along its travel (local Z), so a pulse reads as a spark.
    for (size_t i = 0; i < m.vertices.size(); ++i) {
        const Vec3 p = m.vertices[i];
        // These are offsets from the base position, one for each vertex in the same order. At full
        // weight x = 0.15 moves to 0.30 and z = 0.15 to 0.45.
        pulse.deltaVertices.push_back(Vec3(p.x, p.y, p.z * 2.0f));
    }
    m.blendShapes.push_back(std::move(pulse));
    return m;
}

Mesh Cylinder(float radius, float height, int segments) {
    Builder b("Cylinder");
    // Fewer than three sides enclose no volume, and zero would divide by zero in Cyl().
    b.Cyl({0, -height * 0.5f, 0}, radius, height, std::max(3, segments), Palette::Trim);
    // Cable() needs the tube between y = 0 and y = height.
    for (Vec3& v : b.mesh().vertices) v.y += height * 0.5f;
    return b.Take();
}

Mesh Cone(float radius, float height, int segments) {
    Builder b("Cone");
    b.ConeShape({0, 0, 0}, radius, height, std::max(3, segments), Palette::Trim);
    return b.Take();
}

Mesh Arrow() {
    // Along +Z, one unit long, from the origin.
    Builder b("Arrow");
    const Mat4 toZ = glm::mat4_cast(AngleAxis(kPi * 0.5f, kRight));  // y up -> +z
    b.Append(Cylinder(0.03f, 0.75f, 8), toZ);
    // The rotation applies first and the shift second, so the head moves along the final Z axis
    // and runs from 0.75, where the shaft ends, to 1.
    b.Append(Cone(0.08f, 0.25f, 12), glm::translate(Mat4(1), Vec3(0, 0, 0.75f)) * toZ);
    return b.Take();
}

Mesh Ring(float inner, float outer, int segments, int dashes) {
    Builder b(dashes > 0 ? "DottedCircle" : "Circle");
    // The minimum of three matters only for a solid ring, since dashes set their own step count.
    b.RingShape(inner, outer, std::max(3, segments), dashes, 0, Palette::Trim);
    return b.Take();
}

Mesh Disk(float radius, int segments) {
    Builder b("Disk");
    b.DiskShape(radius, std::max(3, segments), 0, Palette::Trim);
    return b.Take();
}

namespace {
// A glyph of boxes on the XY plane facing -Z (toward a default camera).
Mesh Sign(const char* name, bool question) {
    Builder b(name);
    if (question) {
        b.Box({0, 0.35f, 0}, {0.3f, 0.08f, 0.08f}, Palette::Trim);
        b.Box({0.15f, 0.25f, 0}, {0.08f, 0.2f, 0.08f}, Palette::Trim);
        b.Box({0.05f, 0.13f, 0}, {0.2f, 0.08f, 0.08f}, Palette::Trim);
        b.Box({0, 0.03f, 0}, {0.08f, 0.12f, 0.08f}, Palette::Trim);
    } else {
        b.Box({0, 0.15f, 0}, {0.08f, 0.4f, 0.08f}, Palette::Trim);
    }
    // The dot is common to both glyphs. Its top at -0.11 leaves a gap of 0.06 below the
    // exclamation bar.
    b.Box({0, -0.15f, 0}, {0.08f, 0.08f, 0.08f}, Palette::Trim);
    return b.Take();
}

Mesh Panel(bool hollow) {
    Builder b(hollow ? "HollowPanel" : "Panel");
    if (!hollow) {
        b.Box({0, 0, 0}, {1, 1, 0.02f}, Palette::Trim);
    } else {
        b.Box({0, 0.45f, 0}, {1, 0.1f, 0.02f}, Palette::Trim);
        b.Box({0, -0.45f, 0}, {1, 0.1f, 0.02f}, Palette::Trim);
        // The side bars are 0.8 tall to fit between the top and bottom bars, so no faces overlap
        // at the corners.
        b.Box({0.45f, 0, 0}, {0.1f, 0.8f, 0.02f}, Palette::Trim);
        b.Box({-0.45f, 0, 0}, {0.1f, 0.8f, 0.02f}, Palette::Trim);
    }
    return b.Take();
}

Mesh Prism() {
    Builder b("Prism");
    b.Roof({0, -0.5f, 0}, 1, 1, 1, Palette::Trim);
    // Closes the bottom, which Roof() leaves open.
    b.Face({{-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, 0.5f}, {-0.5f, -0.5f, 0.5f}}, {0, -1, 0},
           PaletteUv(Palette::Trim));
    return b.Take();
}

struct Item {
    const char* path;
    // A plain function pointer, so the lambdas in the table must not capture anything.
    Mesh (*make)();
};
// The path is the key for loading and can differ from the mesh's own name: Cable/EndMarker is a
// mesh called Cone. The order here is also the order of GameMeshPaths().
const Item kItems[] = {
    {"Ground", [] { return Ground(); }},
    {"Station/L1", [] { return Station(1); }},
    {"Station/L2", [] { return Station(2); }},
    {"Station/L3", [] { return Station(3); }},
    {"House/Placeholder", [] { return HousePlaceholder(); }},
    {"House/L0", [] { return House(0); }},
    {"House/L1", [] { return House(1); }},
    {"House/L2", [] { return House(2); }},
    {"House/L3", [] { return House(3); }},
    {"House/Windows/L0", [] { return HouseWindows(0); }},
    {"House/Windows/L1", [] { return HouseWindows(1); }},
    {"House/Windows/L2", [] { return HouseWindows(2); }},
    {"House/Windows/L3", [] { return HouseWindows(3); }},
    {"House/Lamp", [] {
         Builder b("House/Lamp");
         b.Cyl({0, 0, 0}, 0.03f, 0.6f, 8, Palette::Dark);
         // The sphere's lowest point is at 0.57, sunk 0.03 into the post, so the two look joined.
         b.Append(Mesh::Sphere(0.09f, 12, 8), glm::translate(Mat4(1), Vec3(0, 0.66f, 0)));
         return b.Take();
     }},
    {"House/Glow", [] {
         return Outward("House/Glow", Mesh::Sphere(1.0f, 24, 12));
     }},
    {"Station/Windows/L1", [] { return StationWindows(1); }},
    {"Station/Windows/L2", [] { return StationWindows(2); }},
    {"Station/Windows/L3", [] { return StationWindows(3); }},
    {"Cable/Node", [] { return CableNode(); }},
    {"Cable/Socket", [] { return Socket(); }},
    {"Cable/Highlight", [] { return HighlightCircle(); }},
    {"Cable/Cable", [] { return Cable(); }},
    {"Cable/EndMarker", [] { return Cone(0.12f, 0.3f, 12); }},
    {"Energy/Packet", [] { return EnergyPacket(); }},
    {"GizmoMesh/Arrow", [] { return Arrow(); }},
    {"GizmoMesh/Circle", [] { return Ring(0.48f, 0.5f, 48); }},
    {"GizmoMesh/Disk", [] { return Disk(0.5f, 48); }},
    {"GizmoMesh/DottedCircle", [] { return Ring(0.47f, 0.5f, 48, 16); }},
    {"GizmoMesh/Exclamation", [] { return Sign("Exclamation", false); }},
    {"GizmoMesh/HollowPanel", [] { return Panel(true); }},
    {"GizmoMesh/Panel", [] { return Panel(false); }},
    {"GizmoMesh/Prism", [] { return Prism(); }},
    {"GizmoMesh/Question", [] { return Sign("Question", true); }},
    {"GizmoMesh/Cube", [] { return Mesh::Cube(1); }},
    {"GizmoMesh/Sphere", [] { return Outward("Sphere", Mesh::Sphere(0.5f, 24, 12)); }},
    {"GizmoMesh/Cylinder", [] { return Cylinder(0.5f, 1, 24); }},
    {"GizmoMesh/Cone", [] { return Cone(0.5f, 1, 24); }},
};
}  // namespace

// Hands over the functions without building a mesh here. It also runs during static
// initialisation, so it must not rely on anything that is set up later in main.
void RegisterGameMeshes() {
    for (const Item& it : kItems) Resources::RegisterMesh(it.path, std::function<Mesh()>(it.make));
    Textures::Register("palette", PaletteTexture);
}

const std::vector<std::string>& GameMeshPaths() {
    // Built on the first call and kept, so the returned reference stays valid for later callers.
    static const std::vector<std::string> paths = [] {
        std::vector<std::string> p;
        for (const Item& it : kItems) p.emplace_back(it.path);
        return p;
    }();
    return paths;
}

// Scene files name these meshes and materials the palette; they must
// resolve before any scene loads.
[[maybe_unused]] static const bool registered = (RegisterGameMeshes(), true);

}  // namespace eng::meshes
