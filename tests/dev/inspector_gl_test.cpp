// The developer overlay drawn offscreen: its panels over the frame, and the
// collider boxes among the scenery.
#include "engine/physics/collider.h"
#include "engine/host/window/inspector.h"
#include "tests/render_gl/gl_scene.h"

namespace devtest {
namespace {

using namespace eng;

class Overlay : public rgl::GlScene {
protected:
    static constexpr int kW = 540, kH = 960;
    void SetUp() override {
        GlScene::SetUp();
        e.Get<Input>().SetScreenSize(kW, kH);
        std::string err;
        ASSERT_TRUE(renderer.Init(err)) << err;
        ASSERT_TRUE(target.Create(kW, kH, err)) << err;
        ASSERT_TRUE(tools.Init(e, err)) << err;
        GameObject* crate = e.CreateObject("Crate");
        crate->transform()->SetPosition({1.5f, 1, 0});
        crate->transform()->SetLocalScale({2, 2, 2});
        crate->AddComponent<BoxCollider>();
    }
    rgl::Picture Draw(bool withTools) {
        renderer.SetTarget(target.framebuffer(), kW, kH);
        renderer.Draw(e);
        if (withTools) tools.Frame(e, target.framebuffer(), {kW, kH}, {kW, kH}, 1.0f / 60);
        rgl::Picture p;
        p.w = kW;
        p.h = kH;
        target.Read(p.rgba);
        return p;
    }
    int Lime(const rgl::Picture& p) const {
        return p.Count(0, 0, 1, 1, Vec3(DebugDraw::kColliderColor), 0.12f);
    }
    gl::GlRenderer renderer;
    gl::OffscreenTarget target;
    dev::Inspector tools;
};

TEST_F(Overlay, PanelsCoverTheirCornerAndLeaveTheGameElsewhere) {
    tools.showColliders = false;
    const rgl::Picture game = Draw(false);
    const rgl::Picture over = Draw(true);
    // The scene tree sits at the top left.
    EXPECT_GT(rgl::Diff(over.Mean(0.05f, 0.05f, 0.4f, 0.3f), game.Mean(0.05f, 0.05f, 0.4f, 0.3f)), 0.1f);
    // Nothing past the panels is touched.
    EXPECT_LT(rgl::Diff(over.Mean(0.7f, 0.8f, 1, 1), game.Mean(0.7f, 0.8f, 1, 1)), 1e-3f);
}

TEST_F(Overlay, ColliderBoxesAreDrawnOnlyWhileAskedFor) {
    EXPECT_EQ(Lime(Draw(false)), 0);
    const int shown = Lime(Draw(true));
    EXPECT_GT(shown, 200);  // twelve edges of a box two units wide, seen from ten away
    tools.showColliders = false;
    EXPECT_EQ(Lime(Draw(true)), 0);
}

}  // namespace
}  // namespace devtest
