#pragma once
// Meshes are generated in code and registered as resources by path
// ("GizmoMesh/Arrow"). A registered mesh never changes or moves, so callers
// may keep the pointer for the life of the process.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/math.h"

namespace eng {

// Offsets from the base mesh at full weight (100).
struct BlendShape {
    std::string name;
    std::vector<Vec3> deltaVertices;
    std::vector<Vec3> deltaNormals;  // empty, or one per vertex
};

struct Mesh {
    std::string name;
    std::vector<Vec3> vertices;
    std::vector<Vec3> normals;
    std::vector<Vec2> uv;
    std::vector<uint32_t> indices;  // triangles
    std::vector<BlendShape> blendShapes;

    int blendShapeCount() const { return static_cast<int>(blendShapes.size()); }
    // Blend-shape deltas of `weights` (0..100 each) applied to the base.
    std::vector<Vec3> BlendedVertices(const std::vector<float>& weights) const;
    // Empty when the sizes, an index or a blend shape do not fit the vertices.
    std::string Validate() const;

    // Simple shapes, centred on the origin.
    static Mesh Cube(float size = 1);
    static Mesh Quad(float size = 1);  // in the XY plane, facing -Z
    static Mesh Sphere(float radius = 0.5f, int segments = 16, int rings = 8);
};

class Resources {
public:
    // A mesh made on its first load. False when the path is taken.
    static bool RegisterMesh(const std::string& path, std::function<Mesh()> generator);
    static bool RegisterMesh(const std::string& path, Mesh mesh);
    // The mesh at `path`, or none.
    // `key`: see ResourceTable::Load.
    static const Mesh* LoadMesh(const std::string& path, const std::string** key = nullptr);
    static bool HasMesh(const std::string& path);
};

}  // namespace eng
