// The ambiance's global shader values, and the camera services.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/engine.h"
#include "engine/render/shader.h"
#include "game/frame/AmbianceManager.h"

using namespace eng;
using game::AmbianceManager;

namespace {
// Each channel is checked on its own, so a failure shows which one is off.
void ExpectColor(const Color& got, const Color& want, float tol = 1e-4f) {
    EXPECT_NEAR(got.r, want.r, tol);
    EXPECT_NEAR(got.g, want.g, tol);
    EXPECT_NEAR(got.b, want.b, tol);
    EXPECT_NEAR(got.a, want.a, tol);
}
// The shared prefix is added here, so the tests name only the suffix. The value is read back from
// Shader, not from the component, so a test sees what was really published.
float Global(const char* name) { return Shader::GetGlobalFloat(std::string("_kovraAmbiance_") + name); }
Color GlobalColor(const char* name) { return Shader::GetGlobalColor(std::string("_kovraAmbiance_") + name); }

// Built like a scene: the designer's values are in place before creation.
template <class Setup>
AmbianceManager* MakeAmbiance(Engine& e, Setup&& setup) {
    e.MakeCurrent();
    // The setup runs between BeginBuild and EndBuild, before the object is awakened. Values set
    // any later would miss the first publish.
    e.BeginBuild();
    GameObject* go = e.CreateObject("Ambiance");
    auto* a = go->AddComponent<AmbianceManager>();
    setup(*a);
    e.EndBuild();
    // The tests run no frame after this, so awakening alone must publish every value.
    e.AwakeObjects({go});
    return a;
}
}  // namespace

TEST(Ambiance, UntouchedSettingsPublishTheDefaults) {
    Engine e;
    // MakeAmbiance does this too, but the stale values below are written before it is called.
    e.MakeCurrent();
    // Left from an earlier stage: every value is written again.
    Shader::SetGlobalFloat("_kovraAmbiance_linearFogStart", 7);
    Shader::SetGlobalColor("_kovraAmbiance_skyColor", {1, 1, 1, 1});
    MakeAmbiance(e, [](AmbianceManager&) {});
    const struct {
        const char* name;
        float value;
    } floats[] = {{"horizonLength", 0},        {"horizonShift", 0},           {"linearFogStart", 100},
                  {"linearFogDepth", 100},     {"linearFogBlend", 1},         {"verticalFogStartHeight", -1},
                  {"verticalFogDepth", 10},    {"verticalFogBlend", 1}};
    // Exact comparison works because these defaults are published unrounded. The inverted shift
    // may be -0, which still equals 0.
    for (const auto& f : floats) EXPECT_EQ(Global(f.name), f.value) << f.name;
    for (const char* c : {"shadowColor", "horizonColor", "skyColor", "fogColor"})
        EXPECT_EQ(GlobalColor(c), Color(0, 0, 0, 0)) << c;
}

TEST(Ambiance, ColoursOtherThanTheShadowGoToLinearSpaceAndTheShiftIsInverted) {
    Engine e;
    const Color grey{0.5f, 0.5f, 0.5f, 1};
    // 0.02 lies on the straight part of the curve and is divided by 12.92; 0.5 lies on the power
    // part and 1 stays 1. The alpha of 0.3 must come through unconverted.
    const Color mixed{0.02f, 0.5f, 1.0f, 0.3f};  // both branches of the transfer curve
    const float mid = 0.21404114f;              // 0.5 in linear space
    AmbianceManager* a = MakeAmbiance(e, [&](AmbianceManager& m) {
        m.shadowColor = grey;
        m.horizonColor = mixed;
        m.skyColor = grey;
        m.fogColor = grey;
        m.horizonShift = 0.25f;
        m.horizonLength = 0.4f;
        m.verticalFogStart = 2.5f;
    });
    ExpectColor(GlobalColor("shadowColor"), grey);
    // 0.02 / 12.92 is about 0.00155, so the default tolerance would let an error of some 6 percent
    // pass.
    ExpectColor(GlobalColor("horizonColor"), {0.02f / 12.92f, mid, 1.0f, 0.3f}, 1e-6f);
    ExpectColor(GlobalColor("skyColor"), {mid, mid, mid, 1});
    ExpectColor(GlobalColor("fogColor"), {mid, mid, mid, 1});
    EXPECT_EQ(Global("horizonShift"), -0.25f);
    EXPECT_EQ(Global("horizonLength"), 0.4f);
    EXPECT_EQ(Global("verticalFogStartHeight"), 2.5f);

    // An edit in the inspector shows at once.
    a->fogColor = {1, 0, 0, 1};
    // Called by hand in place of the inspector. Zero and one are unchanged by the curve, so the
    // expected red is the same in either space.
    a->OnValidate();
    ExpectColor(GlobalColor("fogColor"), {1, 0, 0, 1});
}
