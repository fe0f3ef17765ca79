/*
 * Loads a stage from JSON and checks that the render components come out with their fields and
 * references filled in. The named material is defined before the load, the scene is read through
 * the engine, and one frame then lets the virtual camera steer the main one.
 */
#include <gtest/gtest.h>

#include "engine/io/scene.h"
#include "engine/render/camera.h"
#include "engine/render/particles.h"
#include "engine/render/renderer.h"
#include "tests/io/probes.h"

using namespace eng;

namespace {

// The render components as a stage file writes them.
TEST(RenderSceneFiles, ComponentsLoadFromTheirFieldLists) {
    Engine e;
    iotest::Assets assets{"render_scene"};
    std::vector<std::string> errors;
    ASSERT_TRUE(io::LoadBuild(e, assets.dir(), errors)) << ::testing::PrintToString(errors);
    Material* house = e.Get<Materials>().Define("toon-house", Shader::Find(ShaderNames::Toon));
    assets.Write("scenes/stage.json", R"({"objects": [
      {"name": "Main Camera", "components": [{"type": "Camera", "fieldOfView": 45}]},
      {"name": "GameCam", "components": [{"type": "VirtualCamera", "follow": "Station", "lookAt": "Station",
                                          "followOffset": [0, 10, -8], "fieldOfView": 35,
                                          "camera": "Main Camera:Camera"}]},
      {"name": "Station", "position": [0, 0, 4], "components": [
          {"type": "MeshFilter", "mesh": "Primitives/Cube"},
          {"type": "MeshRenderer", "material": "toon-house"}]},
      {"name": "Guide", "components": [{"type": "LineRenderer", "positions": [[0, 0, 0], [1, 0, 0]],
                                        "width": 0.2, "color": [1, 0, 0, 1]}]},
      {"name": "Confetti", "components": [{"type": "ParticleSystem", "burstCount": 12, "randomColor": true}]}
    ]})");
    // The error list is printed on failure, as it says which part of the stage was refused.
    ASSERT_TRUE(e.LoadSceneFileNow(assets.Path("scenes/stage.json"), &errors)) << ::testing::PrintToString(errors);

    Camera* cam = Camera::main();
    ASSERT_NE(cam, nullptr);
    // Still the camera's own 45 from the file: the virtual camera takes hold in the frame further
    // down.
    EXPECT_FLOAT_EQ(cam->fieldOfView, 45);
    auto* station = e.Find("Station");
    EXPECT_EQ(station->GetComponent<MeshRenderer>()->sharedMaterial(), house);
    EXPECT_NE(station->GetComponent<MeshRenderer>()->mesh(), nullptr);
    auto* line = e.Find("Guide")->GetComponent<LineRenderer>();
    EXPECT_EQ(line->positionCount(), 2);
    EXPECT_EQ(line->color, Color(1, 0, 0, 1));
    EXPECT_EQ(e.Find("Confetti")->GetComponent<ParticleSystem>()->burstCount, 12);

    e.Frame(0.02f);
    // The virtual camera follows Station at (0, 0, 4) with offset (0, 10, -8), which puts the main
    // camera at (0, 10, -4). Its field of view of 35 replaces the 45.
    EXPECT_NEAR(glm::length(cam->position() - Vec3(0, 10, -4)), 0, 1e-5f);
    EXPECT_FLOAT_EQ(cam->fieldOfView, 35);
}

}  // namespace
