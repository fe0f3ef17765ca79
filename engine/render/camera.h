#pragma once
// The camera (perspective projection and screen <-> world conversions) and
// the virtual-camera rig that places it.
//
// Screen points are pixels with the origin at the bottom-left and y up, as
// fingers are. Camera space follows the transform: +Z forward, +X right,
// +Y up. ViewMatrix() is the GL convention (looking down -Z) so that
// ProjectionMatrix() * ViewMatrix() maps a world point to GL clip space.
#include <cstdint>
#include <vector>

#include "engine/core/reflect.h"
#include "engine/render/renderer.h"

namespace eng {

class Camera : public Component {
public:
    float fieldOfView = 60;  // vertical, degrees
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000;
    // The camera Camera::main() returns (an object named "Main Camera" counts too).
    bool isMain = false;
    Color backgroundColor{0.19f, 0.30f, 0.47f, 1};

    template <class V> void Fields(V& v) {
        v("fieldOfView", fieldOfView);
        v("nearClipPlane", nearClipPlane);
        v("farClipPlane", farClipPlane);
        v("isMain", isMain);
        v("backgroundColor", backgroundColor);
    }

    // The first active, enabled camera tagged main, in creation order; none
    // when there is no such camera in the current engine.
    static Camera* main();
    bool taggedMain() const;

    // The size set here, else the screen of the engine's Input, else
    // 1080 x 1920. A size of 0 x 0 follows the screen again.
    void SetPixelSize(int width, int height);
    int pixelWidth() const;
    int pixelHeight() const;
    float aspect() const { return static_cast<float>(pixelWidth()) / static_cast<float>(pixelHeight()); }

    Vec3 position() const { return transform()->position(); }
    Vec3 forward() const { return transform()->forward(); }
    Vec3 right() const { return transform()->right(); }
    Vec3 up() const { return transform()->up(); }

    // A ray from the near plane through the pixel.
    Ray ScreenPointToRay(const Vec2& px) const;
    Ray ScreenPointToRay(const Vec3& px) const { return ScreenPointToRay(Vec2(px)); }
    // x, y in pixels; z the distance in front of the camera along its forward
    // axis (negative behind it).
    Vec3 WorldToScreenPoint(const Vec3& world) const;
    // Inverse of WorldToScreenPoint: the point at depth z below the pixel.
    Vec3 ScreenToWorldPoint(const Vec3& screen) const;

    Mat4 ViewMatrix() const;
    Mat4 ProjectionMatrix() const;

    void Awake() override;
    void OnDestroy() override;

private:
    float TanHalfFov() const;
    int width_ = 0;
    int height_ = 0;
    friend class RenderWorld;
    RenderWorld::Slot worldSlot_;
};

// Holds the pose the scene wants the camera in and, while it is the live
// rig (the active, enabled one with the highest priority; the first created
// on a tie), puts the camera there late in every frame.
class VirtualCamera : public Component {
public:
    Ref<Transform> follow;    // none: the rig's own position
    Ref<Transform> lookAt;    // none: the rig's own rotation
    Vec3 followOffset{0, 0, 0};  // world-space offset from `follow`
    float fieldOfView = 60;
    int32_t priority = 10;
    Ref<Camera> camera;       // none: the main camera
    // Framing: when targets are listed, the camera keeps the pose's turn but
    // steps back (never closer) and aside as little as it must for every
    // target, as a ball of frameRadius at frameHeight above the ground, to
    // lie inside the screen less the insets (left, right, bottom, top, in
    // canvas units of the 1080-wide reference). So the bands the HUD takes
    // stay clear at any screen shape, and the pose is kept where it fits.
    std::vector<Ref<Transform>> frameTargets;
    float frameRadius = 1;
    float frameHeight = 0.75f;
    Vec4 frameInsets{0, 0, 0, 0};

    template <class V> void Fields(V& v) {
        v("follow", follow);
        v("lookAt", lookAt);
        v("followOffset", followOffset);
        v("fieldOfView", fieldOfView);
        v("priority", priority);
        v("camera", camera);
        v("frameTargets", frameTargets);
        v("frameRadius", frameRadius);
        v("frameHeight", frameHeight);
        v("frameInsets", frameInsets);
    }
    // The pose's position moved to frame the targets on `cam`'s screen.
    Vec3 FramedPosition(const Camera& cam, Vec3 position, Quat rotation) const;

    Vec3 PosePosition() const;
    Quat PoseRotation() const;
    bool isLive() const;
    Camera* targetCamera() const;
    // Puts the target camera in this rig's pose now.
    void Apply() const;

    void Awake() override;
    void LateUpdate() override;
    void OnDestroy() override;

private:
    friend class RenderWorld;
    RenderWorld::Slot worldSlot_;
    // The last framing's inputs (targets in view space, the view window,
    // the radius) and the step back and aside it found. The search walks
    // every target some fifty times; on a still stage the inputs repeat
    // bit for bit each frame, and so does the answer.
    struct FramePoint {
        float x, y, z;
    };
    mutable std::vector<FramePoint> framedPoints_;
    mutable float framedWindow_[5] = {};
    mutable Vec3 framedShift_{0};
    mutable bool framedValid_ = false;
};

}  // namespace eng
