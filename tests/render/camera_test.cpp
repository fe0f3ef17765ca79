/*
 * Exercises camera projection, the choice of main camera and the virtual camera rig, on small
 * scenes built in a real engine. The projection cases turn pixels into rays and back, then compare
 * the result with the view and projection matrices. The rig cases mostly set up a scene, run one
 * engine frame and read where the main camera ended up, since the rig moves it during the frame;
 * the last case asks the rig for its framing directly. Screen size comes from the engine's input
 * unless a camera has its own.
 */
#include <gtest/gtest.h>

#include <functional>

#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "engine/render/camera.h"

using namespace eng;

namespace {

// The object is created through the engine, so the returned pointer is good only while that object
// lives. The name matters: a camera called "Main Camera" is found by Camera::main() without
// setting isMain. Angles are in degrees, and a positive x tilts the view down.
Camera* MakeCamera(Engine& e, const char* name, Vec3 pos, Vec3 euler) {
    GameObject* go = e.CreateObject(name);
    go->transform()->SetPosition(pos);
    go->transform()->SetEulerAngles(euler);
    return go->AddComponent<Camera>();
}

struct Pose {
    Vec3 position;
    Vec3 euler;
};

// Takes each pixel out along its ray to a world point and projects that point back, over portrait,
// landscape and square screens. The tilted and rolled poses catch mistakes that an unrotated
// camera would let through.
TEST(CameraProjection, ScreenRayAndWorldPointRoundTrip) {
    const Vec2 sizes[] = {{1080, 1920}, {1920, 1080}, {100, 100}};
    const Pose poses[] = {{{0, 0, 0}, {0, 0, 0}},
                          {{0, 12, -9}, {50, 0, 0}},     // the stage camera: tilted down
                          {{3, 20, 4}, {90, 0, 0}},      // straight down
                          {{-5, 2, 7}, {15, 130, 10}}};  // any old pose
    // Fractions of the screen, with two opposite corners among them: at 1080x1920, {0.1, 0.8}
    // becomes pixel (108, 1536).
    const Vec2 fracs[] = {{0.5f, 0.5f}, {0, 0}, {1, 1}, {0.1f, 0.8f}, {0.93f, 0.27f}};
    const float depths[] = {1, 7.5f, 60};
    for (const Vec2& size : sizes)
        for (const Pose& pose : poses) {
            Engine e;
            Camera* cam = MakeCamera(e, "Main Camera", pose.position, pose.euler);
            cam->fieldOfView = 50;
            cam->SetPixelSize(static_cast<int>(size.x), static_cast<int>(size.y));
            // Read after the field of view and the pixel size are set, because the projection
            // depends on both.
            const Mat4 pv = cam->ProjectionMatrix() * cam->ViewMatrix();
            for (const Vec2& f : fracs)
                for (float d : depths) {
                    const Vec2 px = f * size;
                    const Ray ray = cam->ScreenPointToRay(px);
                    const Vec3 world = ray.GetPoint(d);
                    const Vec3 back = cam->WorldToScreenPoint(world);
                    const std::string where = "size " + std::to_string(size.x) + "x" + std::to_string(size.y) +
                                              " px " + std::to_string(px.x) + "," + std::to_string(px.y) + " d " +
                                              std::to_string(d);
                    // The tolerance is a ten-thousandth of the side, so it grows with the screen:
                    // about 0.11 pixels for 1080 and 0.19 for 1920.
                    EXPECT_NEAR(back.x, px.x, 0.01f * size.x / 100) << where;
                    EXPECT_NEAR(back.y, px.y, 0.01f * size.y / 100) << where;
                    EXPECT_GT(back.z, 0) << where;
                    // The direction has to be of unit length for the depth given to GetPoint to be
                    // a distance in world units.
                    EXPECT_NEAR(glm::length(ray.direction), 1.0f, 1e-5f);

                    // The matrices the GPU side uses agree with the pixel math.
                    const Vec4 clip = pv * Vec4(world, 1);
                    // Dividing by w gives -1 to 1 on both axes, which is shifted and halved to 0
                    // to 1 and then scaled to pixels. On a 1080 wide screen, 0 lands at 540 and -1
                    // at 0. Y is not flipped, as pixel rows count up from the bottom.
                    const Vec2 fromClip = (Vec2(clip) / clip.w + Vec2(1)) * 0.5f * size;
                    EXPECT_NEAR(fromClip.x, px.x, 0.01f * size.x / 100) << where;
                    EXPECT_NEAR(fromClip.y, px.y, 0.01f * size.y / 100) << where;

                    // And the inverse of a screen point at a depth.
                    const Vec3 again = cam->ScreenToWorldPoint(back);
                    // The allowed error grows with the distance along the ray, from 0.001 at 1 to
                    // 0.06 at 60.
                    EXPECT_NEAR(glm::length(again - world), 0, 1e-3f * d) << where;
                }
        }
}

// A round trip hides a mirrored axis; these do not.
TEST(CameraProjection, AxesLandOnTheRightSideOfTheScreen) {
    Engine e;
    Camera* cam = MakeCamera(e, "Main Camera", {0, 10, -10}, {45, 0, 0});
    cam->SetPixelSize(1080, 1920);
    // A point straight ahead projects to the centre whatever the field of view, so the default one
    // will do here.
    const Vec3 ahead = cam->position() + cam->forward() * 10.0f;
    const Vec3 c = cam->WorldToScreenPoint(ahead);
    EXPECT_NEAR(c.x, 540, 0.01f);
    EXPECT_NEAR(c.y, 960, 0.01f);
    EXPECT_NEAR(c.z, 10, 1e-4f) << "z is the depth along the forward axis";
    EXPECT_GT(cam->WorldToScreenPoint(ahead + cam->right()).x, 540) << "right is right";
    EXPECT_GT(cam->WorldToScreenPoint(ahead + cam->up()).y, 960) << "up is up (origin bottom-left)";
    // A point behind the camera still gets a result; the negative z is how a caller tells it from
    // one in front.
    EXPECT_LT(cam->WorldToScreenPoint(cam->position() - cam->forward()).z, 0) << "behind";

    // Field of view is vertical: the top edge of the screen at depth d is d * tan(fov / 2) up.
    cam->fieldOfView = 60;
    // Half of 60 degrees at depth 10 is 10 * tan(30), about 5.77 units above the centre. The new
    // field of view counts at once, with no frame in between.
    const Vec3 top = ahead + cam->up() * (10.0f * std::tan(glm::radians(30.0f)));
    EXPECT_NEAR(cam->WorldToScreenPoint(top).y, 1920, 0.05f);
    const Ray centre = cam->ScreenPointToRay(Vec2(540, 960));
    EXPECT_NEAR(glm::dot(centre.direction, cam->forward()), 1, 1e-6f);
    EXPECT_NEAR(glm::dot(centre.origin - cam->position(), cam->forward()), cam->nearClipPlane, 1e-5f)
        << "rays start on the near plane";

    // A point in the camera's own plane stays finite.
    const Vec3 side = cam->WorldToScreenPoint(cam->position() + cam->right());
    // The depth here is zero, so a plain perspective divide would give infinity or NaN.
    EXPECT_TRUE(std::isfinite(side.x) && std::isfinite(side.y));
}

// Without a size of its own the camera reads the input's screen size at each call, 1080x1920 until
// something sets it. SetPixelSize overrides that, and a size of 0, 0 removes the override.
TEST(CameraProjection, PixelSizeFollowsTheScreenUnlessSet) {
    Engine e;
    Camera* cam = MakeCamera(e, "Cam", {0, 0, 0}, {0, 0, 0});
    EXPECT_EQ(cam->pixelWidth(), 1080);
    EXPECT_EQ(cam->pixelHeight(), 1920);
    e.Get<Input>().SetScreenSize(720, 1280);
    EXPECT_EQ(cam->pixelWidth(), 720);
    EXPECT_FLOAT_EQ(cam->aspect(), 720.0f / 1280.0f);
    cam->SetPixelSize(300, 200);
    EXPECT_EQ(cam->pixelHeight(), 200);
    cam->SetPixelSize(0, 0);
    EXPECT_EQ(cam->pixelHeight(), 1280);
}

// A camera qualifies by its name or by isMain, and must be enabled on an active object. When
// several qualify, the one created first wins, which is why byName beats byFlag until it is
// switched off.
TEST(CameraMain, FirstActiveEnabledTaggedCamera) {
    Engine e;
    EXPECT_EQ(Camera::main(), nullptr);
    Camera* other = MakeCamera(e, "UI Camera", {}, {});
    EXPECT_EQ(Camera::main(), nullptr) << "not tagged";
    Camera* byName = MakeCamera(e, "Main Camera", {}, {});
    Camera* byFlag = MakeCamera(e, "Stage Camera", {}, {});
    byFlag->isMain = true;
    EXPECT_EQ(Camera::main(), byName);
    byName->SetEnabled(false);
    EXPECT_EQ(Camera::main(), byFlag);
    byName->SetEnabled(true);
    byName->gameObject()->SetActive(false);
    EXPECT_EQ(Camera::main(), byFlag);
    // The camera found by name is still inactive, so destroying the flagged one leaves nothing to
    // find. A frame runs before the check.
    e.Destroy(byFlag->gameObject());
    e.Frame(0.02f);
    EXPECT_EQ(Camera::main(), nullptr);
    (void)other;
}

// The game camera: a main camera placed by a virtual camera that follows
// the stage and looks at it.
struct Rig : ::testing::Test {
    // The pointers below refer to objects created through this engine. Each test gets a new
    // fixture, so moving the target or changing the rig in one does not reach the next.
    Engine e;
    Camera* cam = nullptr;
    GameObject* target = nullptr;
    VirtualCamera* vcam = nullptr;
    void SetUp() override {
        cam = MakeCamera(e, "Main Camera", {0, 0, 0}, {0, 0, 0});
        target = e.CreateObject("Station");
        target->transform()->SetPosition({2, 0, 5});
        vcam = e.CreateObject("GameCam")->AddComponent<VirtualCamera>();
        vcam->follow = target->transform();
        vcam->lookAt = target->transform();
        vcam->followOffset = {0, 10, -8};
        vcam->fieldOfView = 40;
    }
};

TEST_F(Rig, DrivesTheMainCameraLateInTheFrame) {
    e.Frame(0.02f);
    // The target at (2, 0, 5) plus the offset (0, 10, -8) gives (2, 10, -3).
    EXPECT_NEAR(glm::length(cam->position() - Vec3(2, 10, -3)), 0, 1e-5f);
    const Vec3 toTarget = glm::normalize(Vec3(2, 0, 5) - cam->position());
    EXPECT_NEAR(glm::dot(cam->forward(), toTarget), 1, 1e-5f);
    EXPECT_NEAR(cam->right().y, 0, 1e-5f) << "kept level";
    EXPECT_FLOAT_EQ(cam->fieldOfView, 40);
    // Looking at the target puts it in the middle of the default 1080x1920 screen.
    const Vec3 s = cam->WorldToScreenPoint(target->transform()->position());
    EXPECT_NEAR(s.x, 540, 0.01f);
    EXPECT_NEAR(s.y, 960, 0.01f);

    // The scene moves the target: the camera follows on the next frame.
    target->transform()->SetPosition({-4, 0, 5});
    e.Frame(0.02f);
    // The whole move arrives in a single frame: nothing eases the camera toward its new place.
    EXPECT_NEAR(glm::length(cam->position() - Vec3(-4, 10, -3)), 0, 1e-5f);
}

TEST_F(Rig, WithoutTargetsTheRigsOwnPoseAndTheLiveRigWins) {
    vcam->follow = nullptr;
    vcam->lookAt = nullptr;
    vcam->transform()->SetPosition({1, 2, 3});
    vcam->transform()->SetEulerAngles({30, 0, 0});
    e.Frame(0.02f);
    EXPECT_NEAR(glm::length(cam->position() - Vec3(1, 2, 3)), 0, 1e-5f);
    EXPECT_NEAR(glm::dot(cam->forward(), vcam->transform()->forward()), 1, 1e-5f);

    GameObject* closeUp = e.CreateObject("CloseUp");
    closeUp->transform()->SetPosition({0, 1, 0});
    auto* second = closeUp->AddComponent<VirtualCamera>();
    second->fieldOfView = 25;
    // Both rigs still have the default priority, so a newcomer does not take over merely by being
    // added.
    EXPECT_FALSE(second->isLive()) << "same priority: the first one stays live";
    second->priority = 20;
    e.Frame(0.02f);
    EXPECT_TRUE(second->isLive());
    EXPECT_FALSE(vcam->isLive());
    EXPECT_NEAR(cam->position().y, 1, 1e-5f);
    EXPECT_FLOAT_EQ(cam->fieldOfView, 25);

    // A disabled rig drops out even with the higher priority. The camera's height tells the two
    // apart: 1 is the close-up, 2 the first rig.
    second->SetEnabled(false);
    e.Frame(0.02f);
    EXPECT_NEAR(cam->position().y, 2, 1e-5f) << "back to the remaining rig";
}

// Framing: the chain is kept between the HUD's bands at every screen shape,
// and the designed pose is left alone where it already frames the chain.
TEST(RigFraming, StepsBackOnlyAsFarAsTheBandsNeed) {
    struct Case {
        int w, h;
        float spread;  // half the chain's length along the ground
        bool moves;
    } cases[] = {
        {1080, 1920, 2, false},  // fits the designed pose
        {1080, 1920, 9, true},   // too long for it
        {1536, 2048, 6, true},   // a tablet: the bands take more of the height
        {1080, 2340, 2, false},  // a tall phone
    };
    for (const Case& c : cases) {
        Engine e;
        e.Get<Input>().SetScreenSize(c.w, c.h);
        Camera* cam = MakeCamera(e, "Main Camera", {0, 0, 0}, {0, 0, 0});
        auto* rig = e.CreateObject("GameCam")->AddComponent<VirtualCamera>();
        rig->transform()->SetPosition({0, 21, -13});
        rig->transform()->SetEulerAngles({58, 0, 0});
        rig->frameRadius = 1;
        rig->frameHeight = 0.75f;
        // Left, right, bottom and top margins, measured on a screen 1080 wide. At 1536 wide they
        // grow by 1.42, so the bottom band is about 775 pixels and the top 796, leaving about 476
        // of the 2048 for the chain.
        rig->frameInsets = {30, 30, 545, 560};
        std::vector<GameObject*> nodes;
        for (int i = 0; i < 3; ++i) {
            GameObject* n = e.CreateObject("House" + std::to_string(i));
            // The last one waits under the ground; it is framed at the nodes' height.
            n->transform()->SetPosition({c.spread * (i - 1) * 0.5f, i == 2 ? -3.0f : 0.75f, c.spread * (i - 1)});
            rig->frameTargets.push_back(n->transform());
            nodes.push_back(n);
        }
        e.Frame(0.02f);
        const Vec3 moved = cam->position() - Vec3(0, 21, -13);
        EXPECT_EQ(glm::length(moved) > 1e-3f, c.moves) << c.w << "x" << c.h << " spread " << c.spread;
        // Stepping back runs against the view direction, so the move's component along it must not
        // be positive.
        EXPECT_LE(glm::dot(moved, rig->transform()->forward()), 1e-3f) << "never closer than the pose";
        const float unit = static_cast<float>(c.w) / 1080.0f;
        for (GameObject* n : nodes) {
            Vec3 p = n->transform()->position();
            // The rig frames its targets at frameHeight, not at their own height, so the house at
            // -3 is checked at 0.75 too.
            p.y = 0.75f;
            const Vec3 s = cam->WorldToScreenPoint(p);
            EXPECT_GE(s.y, 545 * unit) << c.w << "x" << c.h << " " << e.PathOf(n);
            EXPECT_LE(s.y, static_cast<float>(c.h) - 560 * unit) << c.w << "x" << c.h << " " << e.PathOf(n);
            EXPECT_GE(s.x, 30 * unit);
            EXPECT_LE(s.x, static_cast<float>(c.w) - 30 * unit);
        }
    }
}

// The rig answers a repeated framing from memory: whatever changes (a
// target moving, one more target, the screen), the answer is the one a
// rig that never framed before gives, to the bit.
TEST(RigFraming, ARememberedFramingFollowsEveryChange) {
    Engine e;
    e.Get<Input>().SetScreenSize(1080, 1920);
    Camera* cam = MakeCamera(e, "Main Camera", {0, 0, 0}, {0, 0, 0});
    // These rigs are asked for their framing directly and no frame is run, so having several in
    // one engine does not matter.
    auto makeRig = [&](const char* name) {
        auto* rig = e.CreateObject(name)->AddComponent<VirtualCamera>();
        rig->transform()->SetPosition({0, 21, -13});
        rig->transform()->SetEulerAngles({58, 0, 0});
        rig->frameInsets = {30, 30, 545, 560};
        return rig;
    };
    VirtualCamera* kept = makeRig("Kept");
    std::vector<Transform*> houses;
    for (int i = 0; i < 3; ++i) {
        houses.push_back(e.CreateObject("House" + std::to_string(i))->transform());
        houses.back()->SetPosition({4.5f * (i - 1), 0.75f, 9.0f * (i - 1)});
        kept->frameTargets.push_back(houses.back());
    }
    const auto framed = [&](VirtualCamera* rig) {
        return rig->FramedPosition(*cam, rig->PosePosition(), rig->PoseRotation());
    };
    // Copies what the changes below alter on the kept rig: position, targets and radius. The
    // screen size reaches both through the shared camera. A new change to some other rig field
    // needs a copy here as well, or the two rigs would differ for the wrong reason.
    const auto fresh = [&] {
        VirtualCamera* rig = makeRig("Fresh");
        rig->transform()->SetPosition(kept->transform()->position());
        rig->frameTargets = kept->frameTargets;
        rig->frameRadius = kept->frameRadius;
        const Vec3 p = framed(rig);
        return p;
    };
    const Vec3 first = framed(kept);
    EXPECT_EQ(framed(kept), first) << "the same inputs, the same answer";
    // The changes add up, each one applied on top of those before it.
    const std::function<void()> changes[] = {
        [&] { houses[2]->SetPosition({4.5f, 0.75f, 12}); },
        [&] {
            houses.push_back(e.CreateObject("House3")->transform());
            houses.back()->SetPosition({-14, 0.75f, 16});
            kept->frameTargets.push_back(houses.back());
        },
        [&] { kept->frameRadius = 2.5f; },
        [&] { e.Get<Input>().SetScreenSize(1536, 2048); },
        [&] { kept->transform()->SetPosition({1, 22, -14}); },
    };
    Vec3 last = first;
    for (size_t i = 0; i < std::size(changes); ++i) {
        changes[i]();
        const Vec3 now = framed(kept), expected = fresh();
        EXPECT_EQ(now, expected) << "change " << i;
        // Without this, a change that leaves the framing where it was would pass even if the rig
        // gave back its old answer.
        EXPECT_NE(now, last) << "change " << i << " moves the framing";
        last = now;
    }
}

}  // namespace
