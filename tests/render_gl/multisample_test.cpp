// The renderer's own multisampling, for a screen made without (the browser's):
// the first frame is drawn straight, the later ones are resolved from 4x
// buffers that follow the screen's size.
#include "engine/render/gl/gl.h"
#include "tests/render_gl/gl_scene.h"

namespace rgl {
namespace {

// A single-sampled colour + depth framebuffer standing in for a screen.
struct PlainScreen {
    PlainScreen(int width, int height, GLenum format) : w(width), h(height) {
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        GLuint rb[2];
        glGenRenderbuffers(2, rb);
        color = rb[0];
        depth = rb[1];
        glBindRenderbuffer(GL_RENDERBUFFER, color);
        glRenderbufferStorage(GL_RENDERBUFFER, format, w, h);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
        complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    ~PlainScreen() {
        glDeleteFramebuffers(1, &fbo);
        GLuint rb[] = {color, depth};
        glDeleteRenderbuffers(2, rb);
    }
    PlainScreen(const PlainScreen&) = delete;
    PlainScreen& operator=(const PlainScreen&) = delete;

    Picture Read() const {
        Picture p;
        p.w = w;
        p.h = h;
        std::vector<uint8_t> raw(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        p.rgba.resize(raw.size());
        const size_t row = static_cast<size_t>(w) * 4;
        for (size_t y = 0; y < static_cast<size_t>(h); ++y)
            std::copy_n(&raw[(static_cast<size_t>(h) - 1 - y) * row], row, &p.rgba[y * row]);
        return p;
    }

    int w, h;
    GLuint fbo = 0, color = 0, depth = 0;
    bool complete = false;
};

// Pixels whose colour differs between two pictures of one size.
int Differing(const Picture& a, const Picture& b, float tol) {
    int n = 0;
    for (int y = 0; y < a.h; ++y)
        for (int x = 0; x < a.w; ++x)
            if (Diff(a.At(x, y), b.At(x, y)) > tol) ++n;
    return n;
}

// A tilted cube against a black sky: slanted edges in the middle of the frame.
class Multisample : public GlScene {
protected:
    void SetUp() override {
        GlScene::SetUp();
        BlackSky();
        Define("toon", ShaderNames::Toon)->SetColor("_tint", {0.9f, 0.8f, 0.2f, 1});
        cube = AddMesh("Cube", "GizmoMesh/Cube", "toon", {0, 3, -2}, Vec3(2.5f));
        cube->transform()->SetEulerAngles({20, 35, 10});
        std::string err;
        ASSERT_TRUE(renderer.Init(err) || renderer.ready()) << err;
        renderer.SetMultisample(true);
    }
    Picture Frame(const PlainScreen& s) {
        e.Get<Input>().SetScreenSize(s.w, s.h);
        renderer.SetTarget(s.fbo, s.w, s.h);
        renderer.Draw(e);
        return s.Read();
    }
    gl::GlRenderer renderer;
    MeshRenderer* cube = nullptr;
};

class ScreenFormat : public Multisample, public ::testing::WithParamInterface<GLenum> {};

// A screen with alpha and one without (the browser's, made with alpha off):
// the resolve must reach both.
INSTANTIATE_TEST_SUITE_P(Screens, ScreenFormat, ::testing::Values(GL_RGBA8, GL_RGB8));

TEST_P(ScreenFormat, FirstFrameStraightThenTheMultisampledPictureAtEverySize) {
    PlainScreen screen(270, 480, GetParam());
    ASSERT_TRUE(screen.complete);
    const Picture first = Frame(screen);
    const Picture second = Frame(screen);
    const Picture third = Frame(screen);
    const Picture smooth = Shoot(270, 480);  // 4x multisampled, read back

    EXPECT_GT(first.Mean(0.45f, 0.45f, 0.55f, 0.55f).r, 0.3f) << "the first frame shows the scene";
    EXPECT_EQ(Differing(second, smooth, 2.5f / 255), 0) << "from the second frame the edges are smooth";
    EXPECT_EQ(Differing(third, smooth, 2.5f / 255), 0);
    // Only the outline's pixels change between hard and smooth edges.
    const int edge = Differing(first, smooth, 2.5f / 255);
    EXPECT_GT(edge, 100);
    EXPECT_LT(edge, 270 * 480 / 20);

    // A smaller screen (a turned phone, another pixel ratio): the buffers follow.
    PlainScreen small(180, 320, GetParam());
    ASSERT_TRUE(small.complete);
    EXPECT_EQ(Differing(Frame(small), Shoot(180, 320), 2.5f / 255), 0);
}

// A screen that is multisampled itself cannot take a resolve: every frame
// goes straight to it, and each shows what moved.
TEST_F(Multisample, AScreenWithItsOwnSamplesIsDrawnStraight) {
    gl::OffscreenTarget screen;
    std::string err;
    ASSERT_TRUE(screen.Create(270, 480, err)) << err;
    ASSERT_GT(screen.samples(), 0);
    e.Get<Input>().SetScreenSize(270, 480);
    renderer.SetTarget(screen.framebuffer(), 270, 480);
    Picture p;
    p.w = 270;
    p.h = 480;
    for (float x : {0.0f, 1.5f, -1.5f}) {
        cube->transform()->SetPosition({x, 3, -2});
        renderer.Draw(e);
        screen.Read(p.rgba);
        EXPECT_EQ(Differing(p, Shoot(270, 480), 2.5f / 255), 0) << "cube at x = " << x;
    }
}

}  // namespace
}  // namespace rgl
