// The generated models: whole, facing outward (so back-face culling never
// eats a wall), and shaped the way the scenes rely on.
#include <gtest/gtest.h>

#include "game/art/meshes.h"

using namespace eng;

namespace {

struct Box {
    Vec3 min{1e9f}, max{-1e9f};
    Vec3 size() const { return max - min; }
};
Box Bounds(const Mesh& m) {
    Box b;
    for (const Vec3& v : m.vertices) {
        b.min = glm::min(b.min, v);
        b.max = glm::max(b.max, v);
    }
    return b;
}

TEST(GameMeshes, EveryMeshLoadsWholeAndFacesOutward) {
    meshes::RegisterGameMeshes();
    for (const std::string& path : meshes::GameMeshPaths()) {
        const Mesh* m = Resources::LoadMesh(path);
        ASSERT_NE(m, nullptr) << path;
        EXPECT_EQ(m->Validate(), "") << path;
        EXPECT_FALSE(m->indices.empty()) << path;
        ASSERT_EQ(m->normals.size(), m->vertices.size()) << path;
        // A triangle's winding must agree with the normals it is lit by.
        int inward = 0;
        for (size_t i = 0; i + 2 < m->indices.size(); i += 3) {
            const uint32_t a = m->indices[i], b = m->indices[i + 1], c = m->indices[i + 2];
            const Vec3 cr = glm::cross(m->vertices[b] - m->vertices[a], m->vertices[c] - m->vertices[a]);
            if (glm::length(cr) < 1e-9f) continue;
            if (glm::dot(cr, m->normals[a] + m->normals[b] + m->normals[c]) < 0) ++inward;
        }
        EXPECT_EQ(inward, 0) << path;
    }
    for (const char* name : {"Arrow", "Circle", "Disk", "DottedCircle", "Exclamation", "HollowPanel", "Panel",
                             "Prism", "Question"})
        EXPECT_TRUE(Resources::HasMesh(std::string("GizmoMesh/") + name)) << name;
}

TEST(GameMeshes, ShapesTheScenesRelyOn) {
    // The cable stretches along local Z from its puller: one unit, toward -Z.
    const Box cable = Bounds(meshes::Cable());
    EXPECT_NEAR(cable.min.z, -1, 1e-4f);
    EXPECT_NEAR(cable.max.z, 0, 1e-4f);
    // The arrow points along its forward axis.
    const Box arrow = Bounds(meshes::Arrow());
    EXPECT_NEAR(arrow.max.z, 1, 1e-4f);
    EXPECT_GT(arrow.max.z, -arrow.min.z * 10);
    // Each level is a bigger model.
    for (int l = 1; l < 4; ++l) {
        EXPECT_GT(Bounds(meshes::House(l)).size().y, Bounds(meshes::House(l - 1)).size().y) << l;
        EXPECT_GE(meshes::HouseWindows(l).indices.size(), meshes::HouseWindows(l - 1).indices.size()) << l;
    }
    for (int l = 2; l <= 3; ++l)
        EXPECT_GT(Bounds(meshes::Station(l)).size().y, Bounds(meshes::Station(l - 1)).size().y) << l;
    // Everything stands on the ground.
    for (const Mesh& m : {meshes::House(0), meshes::House(3), meshes::Station(1), meshes::HousePlaceholder(),
                          meshes::CableNode()})
        EXPECT_NEAR(Bounds(m).min.y, 0, 1e-4f) << m.name;
}

TEST(GameMeshes, PacketHasOnePulseShapeThatSwellsIt) {
    const Mesh m = meshes::EnergyPacket();
    ASSERT_EQ(m.blendShapeCount(), 1);
    const Box idle = Bounds(m);
    const Box full = Bounds(Mesh{m.name, m.BlendedVertices({100}), {}, {}, {}, {}});
    const Box half = Bounds(Mesh{m.name, m.BlendedVertices({50}), {}, {}, {}, {}});
    EXPECT_GT(full.size().x, idle.size().x * 1.9f);
    EXPECT_GT(full.size().z, full.size().x) << "stretched along its travel";
    EXPECT_GT(half.size().x, idle.size().x);
    EXPECT_LT(half.size().x, full.size().x);
}

}  // namespace
