// The ambiance's global shader values, and the camera services.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/engine.h"
#include "engine/render/camera.h"
#include "engine/render/particles.h"
#include "engine/render/shader.h"
#include "game/frame/AmbianceManager.h"
#include "game/frame/CameraManager.h"
#include "game/frame/GameManager.h"

using namespace eng;
using game::AmbianceManager;
using game::CameraManager;

namespace {
void ExpectColor(const Color& got, const Color& want, float tol = 1e-4f) {
    EXPECT_NEAR(got.r, want.r, tol);
    EXPECT_NEAR(got.g, want.g, tol);
    EXPECT_NEAR(got.b, want.b, tol);
    EXPECT_NEAR(got.a, want.a, tol);
}
// Callers give only the suffix; the prefix added here has to match the one the ambiance publishes
// under.
float Global(const char* name) { return Shader::GetGlobalFloat(std::string("_kovraAmbiance_") + name); }
Color GlobalColor(const char* name) { return Shader::GetGlobalColor(std::string("_kovraAmbiance_") + name); }

// Built like a scene: the designer's values are in place before creation.
template <class Setup>
AmbianceManager* MakeAmbiance(Engine& e, Setup&& setup) {
    // Outside a BeginBuild and EndBuild pair, AddComponent wakes a component at once, and setup
    // would come too late for the first publish. Inside it the component sleeps until
    // AwakeObjects, after setup has filled the fields.
    e.MakeCurrent();
    e.BeginBuild();
    GameObject* go = e.CreateObject("Ambiance");
    auto* a = go->AddComponent<AmbianceManager>();
    setup(*a);
    e.EndBuild();
    e.AwakeObjects({go});
    return a;
}
}  // namespace

TEST(Ambiance, UntouchedSettingsPublishTheDefaults) {
    Engine e;
    e.MakeCurrent();
    // Left from an earlier stage: every value is written again.
    Shader::SetGlobalFloat("_kovraAmbiance_linearFogStart", 7);
    // Opaque white differs from the expected transparent black in all four channels, so a publish
    // that skipped unset colours would be caught.
    Shader::SetGlobalColor("_kovraAmbiance_skyColor", {1, 1, 1, 1});
    MakeAmbiance(e, [](AmbianceManager&) {});
    const struct {
        const char* name;
        float value;
    } floats[] = {{"horizonLength", 0},        {"horizonShift", 0},           {"linearFogStart", 100},
                  {"linearFogDepth", 100},     {"linearFogBlend", 1},         {"verticalFogStartHeight", -1},
                  {"verticalFogDepth", 10},    {"verticalFogBlend", 1}};
    // The shift is published negated, so its default may arrive as -0, which still compares equal
    // to 0.
    for (const auto& f : floats) EXPECT_EQ(Global(f.name), f.value) << f.name;
    for (const char* c : {"shadowColor", "horizonColor", "skyColor", "fogColor"})
        EXPECT_EQ(GlobalColor(c), Color(0, 0, 0, 0)) << c;
}

TEST(Ambiance, ColoursOtherThanTheShadowGoToLinearSpaceAndTheShiftIsInverted) {
    Engine e;
    const Color grey{0.5f, 0.5f, 0.5f, 1};
    // 0.02 lies under the curve's 0.04045 threshold and is divided by 12.92, giving about 0.00155;
    // 0.5 takes the power branch, ((0.5 + 0.055) / 1.055)^2.4, or about 0.214. 1 stays 1, and
    // alpha 0.3 is not converted.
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
    // The tolerance is tighter here because the dark channel is tiny: the power branch would turn
    // 0.02 into about 0.00176, only 0.0002 away from the linear result.
    ExpectColor(GlobalColor("horizonColor"), {0.02f / 12.92f, mid, 1.0f, 0.3f}, 1e-6f);
    ExpectColor(GlobalColor("skyColor"), {mid, mid, mid, 1});
    ExpectColor(GlobalColor("fogColor"), {mid, mid, mid, 1});
    EXPECT_EQ(Global("horizonShift"), -0.25f);
    EXPECT_EQ(Global("horizonLength"), 0.4f);
    EXPECT_EQ(Global("verticalFogStartHeight"), 2.5f);

    // An edit in the inspector shows at once.
    a->fogColor = {1, 0, 0, 1};
    // Called by hand, as no inspector is running to do it. 0 and 1 map to themselves in linear
    // space, so pure red is expected back unchanged.
    a->OnValidate();
    ExpectColor(GlobalColor("fogColor"), {1, 0, 0, 1});
}

// ---------------------------------------------------------------- camera

namespace {
void ExpectVec(const Vec3& got, const Vec3& want, float tol = 1e-5f) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}

// A camera, both managers and a nested confetti effect, wired before anything wakes. The objects
// live in the engine, so the plain pointers are good only as long as e is.
struct CameraRig {
    Engine e;
    game::GameManager* gm = nullptr;
    CameraManager* cm = nullptr;
    Camera* cam = nullptr;
    ParticleSystem* confetti = nullptr;
    ParticleSystem* sparks = nullptr;  // a child effect of the confetti
    explicit CameraRig(const Vec3& camEuler = {40, 0, 0}) {
        e.MakeCurrent();
        e.BeginBuild();
        GameObject* c = e.CreateObject("Main Camera");
        c->transform()->SetPosition({0, 10, -10});
        c->transform()->SetEulerAngles(camEuler);
        cam = c->AddComponent<Camera>();
        gm = e.CreateObject("GameManager")->AddComponent<game::GameManager>();
        GameObject* fx = e.CreateObject("Confetti");
        confetti = fx->AddComponent<ParticleSystem>();
        sparks = e.CreateObject("Sparks", fx->transform())->AddComponent<ParticleSystem>();
        GameObject* m = e.CreateObject("CameraManager");
        cm = m->AddComponent<CameraManager>();
        cm->mainCam = cam;
        cm->confetti = confetti;
        e.EndBuild();
        e.AwakeObjects({c, gm->gameObject(), fx, m});
        e.Frame(1.0f / 60);
    }
};
}  // namespace

TEST(CameraInput, StickInputBecomesAGroundDirectionSeenFromTheCamera) {
    const float s = std::sqrt(0.5f);
    // Input y moves along the camera's forward, flattened to the ground and rescaled to length 1;
    // input x moves along its right. In the last row a yaw of 90 makes forward (1, 0, 0) and right
    // (0, 0, -1), so (0.5, 0.5) gives (0.5, 0, -0.5); the pitch of 55 drops out.
    const struct {
        const char* name;
        Vec3 camEuler;
        Vec2 input;
        Vec3 expect;
    } cases[] = {
        {"looking straight down: forward has no ground direction", {90, 0, 0}, {0, 1}, {0, 0, 0}},
        {"looking straight down: right is still the camera's right", {90, 0, 0}, {1, 0}, {1, 0, 0}},
        {"tilted forward: forward is where it looks, unit length", {40, 0, 0}, {0, 1}, {0, 0, 1}},
        {"tilted and turned", {30, 45, 0}, {0, 1}, {s, 0, s}},
        {"tilted and turned, right", {30, 45, 0}, {1, 0}, {s, 0, -s}},
        {"both axes add up", {55, 90, 0}, {0.5f, 0.5f}, {0.5f, 0, -0.5f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CameraRig r(c.camEuler);
        ExpectVec(r.cm->ConvertToCameraRelativeInput(c.input), c.expect);
    }
}

TEST(CameraConfetti, PlaysWithItsChildrenOncePerWonLevelOnly) {
    CameraRig r;
    r.gm->StartGame();
    r.gm->EndGame(false);
    EXPECT_EQ(r.confetti->playCount(), 0);
    // No StartGame lies between these two calls, yet each successful EndGame plays the effect, so
    // the count reaches 2.
    r.gm->EndGame(true);
    r.gm->EndGame(true);
    EXPECT_EQ(r.confetti->playCount(), 2);
    EXPECT_EQ(r.sparks->playCount(), 2);
}

TEST(CameraFollower, FacesTheMainCameraWithWorldUp) {
    CameraRig r;
    GameObject* sign = r.e.CreateObject("Sign");
    sign->transform()->SetPosition({3, 0, 2});
    sign->AddComponent<game::CameraFollower>();
    // Two positions on different sides and heights show that the sign turns again on a later frame
    // instead of keeping its first heading. From (3, 0, 2) the first direction is (-3, 10, -12)
    // before normalising.
    for (Vec3 camPos : {Vec3{0, 10, -10}, Vec3{-6, 2, 8}}) {
        r.cam->transform()->SetPosition(camPos);
        r.e.Frame(1.0f / 60);
        ExpectVec(sign->transform()->forward(), glm::normalize(camPos - Vec3{3, 0, 2}));
        EXPECT_NEAR(sign->transform()->right().y, 0.0f, 1e-5f);  // no roll
    }
}
