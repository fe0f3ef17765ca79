#include "tests/render_gl/gl_scene.h"

namespace rgl {
namespace {

TEST_F(GlScene, Smoke) {
    Material* m = Define("house", ShaderNames::Toon);
    m->SetTexture("_tex", "palette");
    AddMesh("Ground", "Ground", "house", {0, 0, 0});
    AddMesh("House", "House/L2", "house", {0, 0, 0});
    AddMesh("Station", "Station/L3", "house", {-2.5f, 0, 2});
    Picture p = Shoot();
    (void)p;
}

}  // namespace
}  // namespace rgl
