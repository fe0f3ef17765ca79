#pragma once
// A small stage built in code for the offscreen renderer tests: a camera
// tilted down at the ground, optional houses, a UI canvas.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "engine/render/camera.h"
#include "engine/render/gl/context.h"
#include "engine/render/gl/gl_renderer.h"
#include "engine/render/material.h"
#include "engine/render/renderer.h"
#include "engine/ui/ui.h"

namespace rgl {

using namespace eng;

struct Picture {
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    Vec4 At(int x, int y) const {  // y from the top
        const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4;
        return Vec4(rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]) / 255.0f;
    }
    // Mean colour of a box given in fractions of the picture (y from the top).
    Vec4 Mean(float x0, float y0, float x1, float y1) const {
        Vec4 sum(0);
        int n = 0;
        for (int y = static_cast<int>(y0 * static_cast<float>(h)); y < static_cast<int>(y1 * static_cast<float>(h)); ++y)
            for (int x = static_cast<int>(x0 * static_cast<float>(w)); x < static_cast<int>(x1 * static_cast<float>(w)); ++x) {
                sum += At(x, y);
                ++n;
            }
        return n ? sum / static_cast<float>(n) : sum;
    }
    // Pixels in a box (fractions, y from the top) within `tol` of a colour.
    int Count(float x0, float y0, float x1, float y1, Vec3 c, float tol) const {
        int n = 0;
        for (int y = static_cast<int>(y0 * static_cast<float>(h)); y < static_cast<int>(y1 * static_cast<float>(h)); ++y)
            for (int x = static_cast<int>(x0 * static_cast<float>(w)); x < static_cast<int>(x1 * static_cast<float>(w)); ++x)
                if (glm::length(Vec3(At(x, y)) - c) < tol) ++n;
        return n;
    }
};

inline float Diff(Vec4 a, Vec4 b) { return glm::length(Vec3(a) - Vec3(b)); }

// One offscreen picture of `e`; with GRIDLIGHT_TEST_PICTURES set, also a PNG
// in that folder named after the test and the picture's number.
inline Picture Take(Engine& e, int w, int h, int& shots) {
    Picture p;
    p.w = w;
    p.h = h;
    std::string err;
    EXPECT_TRUE(gl::RenderToPixels(e, w, h, p.rgba, &err)) << err;
    if (const char* dir = std::getenv("GRIDLIGHT_TEST_PICTURES")) {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string path = std::string(dir) + "/" + info->test_suite_name() + "." + info->name() + "." +
                                 std::to_string(shots++) + ".png";
        gl::RenderToPng(e, w, h, path);
    }
    return p;
}

// A UI rect in canvas units (1080 x 1920 reference) from the bottom-left of its parent.
inline GameObject* UiRect(Engine& e, GameObject* parent, const char* name, Vec2 pos, Vec2 size) {
    GameObject* go = e.CreateObject(name, parent->transform());
    auto* rt = go->AddComponent<RectTransform>();
    rt->anchorMin = rt->anchorMax = {0, 0};
    rt->pivot = {0, 0};
    rt->anchoredPosition = pos;
    rt->sizeDelta = size;
    return go;
}

class GlScene : public ::testing::Test {
protected:
    void SetUp() override {
        std::string err;
        // The offscreen context needs no display; on this project's machines
        // it is always there, so its absence is a failure, not a skip.
        ASSERT_NE(gl::SharedOffscreenContext(&err), nullptr) << err;
        e.MakeCurrent();
        e.Get<Input>().SetScreenSize(270, 480);
        GameObject* cam = e.CreateObject("Main Camera");
        cam->transform()->SetPosition({0, 8, -10});
        cam->transform()->SetEulerAngles({35, 0, 0});
        camera = cam->AddComponent<Camera>();
        camera->fieldOfView = 50;
        camera->isMain = true;
    }

    // Anything drawn shows against it.
    static void BlackSky() {
        Shader::SetGlobalColor("_kovraAmbiance_horizonColor", {0, 0, 0, 1});
        Shader::SetGlobalColor("_kovraAmbiance_skyColor", {0, 0, 0, 1});
    }

    Material* Define(const std::string& name, const char* shader) {
        return e.Get<Materials>().Define(name, Shader::Find(shader));
    }

    MeshRenderer* AddMesh(const std::string& name, const std::string& mesh, const std::string& material, Vec3 at,
                          Vec3 scale = Vec3(1)) {
        GameObject* go = e.CreateObject(name);
        go->transform()->SetPosition(at);
        go->transform()->SetLocalScale(scale);
        go->AddComponent<MeshFilter>()->meshPath = mesh;
        auto* r = go->AddComponent<MeshRenderer>();
        r->materialName = material;
        return r;
    }

    Picture Shoot(int w = 270, int h = 480) { return Take(e, w, h, shots); }

    Engine e;
    Camera* camera = nullptr;
    int shots = 0;
};

}  // namespace rgl
