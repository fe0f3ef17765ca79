/*
 * Builds meshes in code and hands them out by path. A registered generator runs on the first load
 * of its path, and the result stays in one process-wide table that starts out holding the cube,
 * quad and sphere. The shape builders wind their triangles counter-clockwise about the vertex
 * normal (right-hand rule), which a new shape has to match. Blending and validation only read a
 * mesh, since loaded meshes are shared by pointer.
 */
#include "engine/render/mesh.h"

#include <cmath>

#include "engine/core/fmath.h"
#include "engine/render/resource_table.h"

namespace eng {

std::vector<Vec3> Mesh::BlendedVertices(const std::vector<float>& weights) const {
    std::vector<Vec3> out = vertices;
    // Extra weights are ignored, and shapes without a weight add nothing. A weight of 50 adds half
    // of each delta.
    const size_t n = std::min(weights.size(), blendShapes.size());
    for (size_t s = 0; s < n; ++s) {
        const float w = weights[s] / 100.0f;
        if (w == 0) continue;
        const auto& d = blendShapes[s].deltaVertices;
        for (size_t i = 0; i < out.size() && i < d.size(); ++i) out[i] += d[i] * w;
    }
    return out;
}

// Returns the first mismatch found. Empty normals, uvs or delta normals count as absent, but
// vertex deltas must match the vertex count.
std::string Mesh::Validate() const {
    const size_t n = vertices.size();
    if (!normals.empty() && normals.size() != n) return "normals do not match the vertices";
    if (!uv.empty() && uv.size() != n) return "uvs do not match the vertices";
    if (indices.size() % 3 != 0) return "indices are not whole triangles";
    for (uint32_t i : indices)
        if (i >= n) return "index " + std::to_string(i) + " is past the last vertex";
    for (const BlendShape& b : blendShapes) {
        if (b.deltaVertices.size() != n) return "blend shape \"" + b.name + "\" does not match the vertices";
        if (!b.deltaNormals.empty() && b.deltaNormals.size() != n)
            return "blend shape \"" + b.name + "\" normals do not match the vertices";
    }
    return {};
}

Mesh Mesh::Cube(float size) {
    Mesh m;
    m.name = "Cube";
    const float h = size * 0.5f;
    // One quad per face so each face has its own normal.
    const Vec3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const Vec3& n : normals) {
        // The helper axis must not be parallel to n, or the cross product would be zero; the two Y
        // faces therefore take forward.
        const Vec3 a = std::abs(n.y) > 0.5f ? kForward : kUp;
        const Vec3 u = glm::cross(a, n);  // tangent
        // This comes out equal to a, and u x v gives n, so the index order below faces outwards on
        // each side.
        const Vec3 v = glm::cross(n, u);
        const auto base = static_cast<uint32_t>(m.vertices.size());
        const Vec2 corners[4] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const Vec2& c : corners) {
            m.vertices.push_back((n + u * c.x + v * c.y) * h);
            m.normals.push_back(n);
            m.uv.push_back((c + Vec2(1)) * 0.5f);
        }
        m.indices.insert(m.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    return m;
}

Mesh Mesh::Quad(float size) {
    Mesh m;
    m.name = "Quad";
    const float h = size * 0.5f;
    m.vertices = {{-h, -h, 0}, {h, -h, 0}, {h, h, 0}, {-h, h, 0}};
    m.normals.assign(4, Vec3(0, 0, -1));
    m.uv = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // 0, 2, 1 runs clockwise seen from +Z, so the front is on the -Z side, like the normals.
    m.indices = {0, 2, 1, 0, 3, 2};
    return m;
}

Mesh Mesh::Sphere(float radius, int segments, int rings) {
    Mesh m;
    m.name = "Sphere";
    // Both counts are divisors below, and smaller ones would enclose no volume.
    segments = std::max(3, segments);
    rings = std::max(2, rings);
    for (int r = 0; r <= rings; ++r) {
        const float phi = glm::pi<float>() * static_cast<float>(r) / static_cast<float>(rings);
        // Runs one past the last segment: that vertex repeats the first position with u = 1
        // instead of 0, so the texture does not run backwards across the seam.
        for (int s = 0; s <= segments; ++s) {
            const float th = glm::two_pi<float>() * static_cast<float>(s) / static_cast<float>(segments);
            const Vec3 n{Sin(phi) * Cos(th), Cos(phi), Sin(phi) * Sin(th)};
            m.vertices.push_back(n * radius);
            m.normals.push_back(n);
            m.uv.emplace_back(static_cast<float>(s) / static_cast<float>(segments),
                              1.0f - static_cast<float>(r) / static_cast<float>(rings));
        }
    }
    const auto row = static_cast<uint32_t>(segments + 1);
    for (uint32_t r = 0; r < static_cast<uint32_t>(rings); ++r)
        for (uint32_t s = 0; s < static_cast<uint32_t>(segments); ++s) {
            // With 16 segments a row is 17 vertices, so r = 1, s = 2 gives a = 19 and b = 36.
            const uint32_t a = r * row + s, b = a + row;
            m.indices.insert(m.indices.end(), {a, a + 1, b, a + 1, b + 1, b});
        }
    return m;
}

namespace {
ResourceTable<Mesh>& Table() {
    // Built on the first call, so other files can register during static initialisation. The
    // primitives go in first and keep their names.
    static ResourceTable<Mesh> t = [] {
        ResourceTable<Mesh> init;
        init.Register("Primitives/Cube", std::function<Mesh()>([] { return Mesh::Cube(); }));
        init.Register("Primitives/Quad", std::function<Mesh()>([] { return Mesh::Quad(); }));
        init.Register("Primitives/Sphere", std::function<Mesh()>([] { return Mesh::Sphere(); }));
        return init;
    }();
    return t;
}
}  // namespace

// Also false when the generator is empty.
bool Resources::RegisterMesh(const std::string& path, std::function<Mesh()> generator) {
    return Table().Register(path, std::move(generator));
}

bool Resources::RegisterMesh(const std::string& path, Mesh mesh) { return Table().Register(path, std::move(mesh)); }

// An unknown path leaves `key` untouched, so the caller has to reset its own copy.
const Mesh* Resources::LoadMesh(const std::string& path, const std::string** key) { return Table().Load(path, key); }

// True before the generator has run; asking does not make the mesh.
bool Resources::HasMesh(const std::string& path) { return Table().Has(path); }

}  // namespace eng
