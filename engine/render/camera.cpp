/*
 * Converts between screen pixels and world space for a Camera, and lets VirtualCamera rigs drive
 * one. Both components register in the engine's RenderWorld, whose lists decide which camera is
 * main and which rig is live. In LateUpdate the live rig computes a pose from its follow and
 * look-at targets, shifts it until the frame targets fit the view, and writes pose and field of
 * view to its camera. The projections share TanHalfFov and the pixel size, so rays, points and
 * matrices agree.
 */
#include "engine/render/camera.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/core/fmath.h"
#include "engine/input/input.h"
#include "engine/render/renderer.h"

namespace eng {

ENG_COMPONENT(Camera)
ENG_COMPONENT(VirtualCamera)

namespace {
constexpr int kDefaultWidth = 1080;
constexpr int kDefaultHeight = 1920;
}  // namespace

// ---------------------------------------------------------------- Camera
Camera* Camera::main() {
    Engine* e = Engine::CurrentOrNull();
    RenderWorld* w = e ? e->TryGet<RenderWorld>() : nullptr;
    if (!w) return nullptr;
    for (const Ref<Camera>& r : w->cameras)
        if (Camera* c = r.get(); c && !c->destroying() && c->isActiveAndEnabled() && c->taggedMain()) return c;
    return nullptr;
}

// The object's name counts as well as the flag, so renaming an object can change which camera
// main() returns.
bool Camera::taggedMain() const { return isMain || gameObject()->name == "Main Camera"; }

void Camera::SetPixelSize(int width, int height) {
    // A zero size anywhere means "follow the screen"; sizes divide positions,
    // so anything else is kept at one pixel or more.
    if (width <= 0 || height <= 0) {
        width_ = height_ = 0;
        return;
    }
    width_ = width;
    height_ = height;
}

// An explicit size wins, then the input's screen size, then the default. The result is at least 1,
// which the projections rely on when they divide by it.
int Camera::pixelWidth() const {
    if (width_ > 0) return width_;
    if (Input* in = engine().TryGet<Input>()) return std::max(1, in->screenWidth());
    return kDefaultWidth;
}

int Camera::pixelHeight() const {
    if (height_ > 0) return height_;
    if (Input* in = engine().TryGet<Input>()) return std::max(1, in->screenHeight());
    return kDefaultHeight;
}

float Camera::TanHalfFov() const {
    // At 0 degrees the tangent would be zero and divide the projections by zero; near 180 it would
    // grow without bound.
    const float fov = std::clamp(fieldOfView, 0.01f, 179.0f);
    return Tan(glm::radians(fov) * 0.5f);
}

Ray Camera::ScreenPointToRay(const Vec2& px) const {
    const float t = TanHalfFov();
    // Maps pixels to -1..1: on a 1080 wide view, x = 0 gives -1, 540 gives 0 and 1080 gives 1.
    const float nx = 2.0f * px.x / static_cast<float>(pixelWidth()) - 1.0f;
    const float ny = 2.0f * px.y / static_cast<float>(pixelHeight()) - 1.0f;
    const Vec3 local{nx * t * aspect(), ny * t, 1.0f};
    const Transform* tr = transform();
    const Quat rot = tr->rotation();
    Ray r;
    // local has depth 1, so scaling it by the near distance starts the ray on the near plane, not
    // at the camera.
    r.origin = tr->position() + rot * (local * nearClipPlane);
    r.direction = glm::normalize(rot * local);
    return r;
}

Vec3 Camera::WorldToScreenPoint(const Vec3& world) const {
    const Transform* tr = transform();
    const Vec3 local = glm::inverse(tr->rotation()) * (world - tr->position());
    float z = local.z;
    // A point in the camera's own plane has no projection; keep the result
    // finite (far off screen) rather than dividing by zero.
    const float div = std::abs(z) < 1e-7f ? (z < 0 ? -1e-7f : 1e-7f) : z;
    const float t = TanHalfFov();
    const float nx = local.x / (div * t * aspect());
    const float ny = local.y / (div * t);
    // z is the signed depth along the view direction, returned unclamped. Behind the camera it is
    // negative and the x and y are mirrored, so check its sign before using them.
    return {(nx + 1.0f) * 0.5f * static_cast<float>(pixelWidth()), (ny + 1.0f) * 0.5f * static_cast<float>(pixelHeight()),
            z};
}

// Inverse of WorldToScreenPoint: screen.z is depth along the view direction, not distance from the
// camera. A depth of 0 gives the camera's position for any pixel.
Vec3 Camera::ScreenToWorldPoint(const Vec3& screen) const {
    const float t = TanHalfFov();
    const float nx = 2.0f * screen.x / static_cast<float>(pixelWidth()) - 1.0f;
    const float ny = 2.0f * screen.y / static_cast<float>(pixelHeight()) - 1.0f;
    const Vec3 local{nx * t * aspect() * screen.z, ny * t * screen.z, screen.z};
    const Transform* tr = transform();
    return tr->position() + tr->rotation() * local;
}

Mat4 Camera::ViewMatrix() const {
    const Transform* tr = transform();
    const Mat4 camToWorld = glm::translate(Mat4(1), tr->position()) * glm::mat4_cast(tr->rotation());
    // Our cameras look along +Z; GL clip space expects -Z.
    return glm::scale(Mat4(1), Vec3(1, 1, -1)) * glm::inverse(camToWorld);
}

Mat4 Camera::ProjectionMatrix() const {
    const float n = std::max(nearClipPlane, 1e-4f);
    // Keeps far beyond near so the depth range can't collapse: near 0.3 with far 0 yields about
    // 0.3003.
    const float f = std::max(farClipPlane, n * 1.001f);
    return PerspectiveTanHalf(TanHalfFov(), aspect(), n, f);
}

void Camera::Awake() {
    RenderWorld& w = engine().Get<RenderWorld>();
    w.Add(w.cameras, this, worldSlot_);
}
void Camera::OnDestroy() {
    RenderWorld& w = engine().Get<RenderWorld>();
    w.Remove(w.cameras, this, worldSlot_);
}

// ---------------------------------------------------------------- rig
Vec3 VirtualCamera::PosePosition() const {
    // The offset is added in world axes; turning the followed object doesn't swing the rig around
    // it.
    if (const Transform* f = follow.get()) return f->position() + followOffset;
    return transform()->position();
}

Quat VirtualCamera::PoseRotation() const {
    if (const Transform* l = lookAt.get()) {
        const Vec3 d = l->position() - PosePosition();
        // A target at the rig's own position gives no direction to look in, so the rig's own
        // rotation is used.
        if (glm::length(d) > 1e-6f) return LookRotation(d, kUp);
    }
    return transform()->rotation();
}

bool VirtualCamera::isLive() const {
    if (!isActiveAndEnabled()) return false;
    const RenderWorld* w = engine().TryGet<RenderWorld>();
    if (!w) return false;
    for (const Ref<VirtualCamera>& r : w->virtualCameras) {
        const VirtualCamera* o = r.get();
        if (!o || o == this || o->destroying() || !o->isActiveAndEnabled()) continue;
        if (o->priority > priority) return false;
        if (o->priority == priority) {
            // First created wins a tie: the one listed before us.
            for (const Ref<VirtualCamera>& q : w->virtualCameras) {
                if (q.get() == this) break;
                if (q.get() == o) return false;
            }
        }
    }
    return true;
}

Camera* VirtualCamera::targetCamera() const {
    if (Camera* c = camera.get()) return c;
    return Camera::main();
}

void VirtualCamera::Apply() const {
    Camera* c = targetCamera();
    if (!c) return;
    const Quat rot = PoseRotation();
    c->fieldOfView = fieldOfView;
    c->transform()->SetPositionAndRotation(FramedPosition(*c, PosePosition(), rot), rot);
}

// Keeps the rotation and finds the smallest step back, then the smallest sideways shift, that
// brings the targets inside the inset window. When no answer exists the position comes back
// unchanged.
Vec3 VirtualCamera::FramedPosition(const Camera& cam, Vec3 position, Quat rotation) const {
    if (frameTargets.empty()) return position;
    const float w = static_cast<float>(cam.pixelWidth()), h = static_cast<float>(cam.pixelHeight());
    if (!(w > 0 && h > 0)) return position;
    const Vec3 right = rotation * Vec3(1, 0, 0), up = rotation * Vec3(0, 1, 0), fwd = rotation * Vec3(0, 0, 1);
    // The window the targets must stay in, as tangents of the view.
    const float unit = w / 1080.0f;
    const float t = Tan(glm::radians(std::clamp(fieldOfView, 0.01f, 179.0f)) * 0.5f), ta = t * w / h;
    // Insets are in pixels of a 1080 wide view, ordered left, right, bottom, top. At width 540
    // unit is 0.5, so a left inset of 108 covers 54 pixels and puts the edge at -0.8 * ta.
    const float xl = (2 * frameInsets.x * unit / w - 1) * ta, xr = (1 - 2 * frameInsets.y * unit / w) * ta;
    const float yb = (2 * frameInsets.z * unit / h - 1) * t, yt = (1 - 2 * frameInsets.w * unit / h) * t;
    if (!(xl < xr && yb < yt)) return position;
    using P = FramePoint;
    // Kept between frames: the rig frames every house each frame, and a
    // fresh list was a heap allocation per frame at every stage size.
    thread_local std::vector<P> pts;
    pts.clear();
    for (const Ref<Transform>& r : frameTargets)
        if (const Transform* tr = r.get()) {
            Vec3 p = tr->position();
            p.y = frameHeight;
            // Points are stored relative to the pose and in its axes, so the remembered shift
            // still holds when rig and targets move together.
            const Vec3 d = p - position;
            pts.push_back({glm::dot(d, right), glm::dot(d, up), glm::dot(d, fwd)});
        }
    if (pts.empty()) return position;
    const float window[5] = {xl, xr, yb, yt, frameRadius};
    if (framedValid_ && pts.size() == framedPoints_.size() &&
        std::memcmp(window, framedWindow_, sizeof window) == 0 &&
        std::memcmp(pts.data(), framedPoints_.data(), pts.size() * sizeof(P)) == 0)
        return position - fwd * framedShift_.x + right * framedShift_.y + up * framedShift_.z;
    // Remembered only once the search has an answer: an unframeable set is
    // searched again (and gives the pose back) every time.
    framedValid_ = false;
    // Stepping back by b (along -forward) and aside by (sx, sy): a target
    // fits when lo <= (coord - s) / (z + b) <= hi, padded by the radius.
    auto range = [&](float b, float lo, float hi, bool vertical, float& sLo, float& sHi) {
        sLo = -1e30f, sHi = 1e30f;
        for (const P& p : pts) {
            const float z = p.z + b, c = vertical ? p.y : p.x;
            if (z <= frameRadius) return false;
            // Each target narrows the allowed shift. With radius 1, window -0.5..0.5 and depth 10,
            // targets at -6 and 6 need s >= 2 and s <= -2, which fails; stepping back 4 makes both
            // bounds 0. The bounds are meaningful only when this returns true.
            sLo = std::max(sLo, c + frameRadius - hi * z);
            sHi = std::min(sHi, c - frameRadius - lo * z);
        }
        return sLo <= sHi;
    };
    float lo, hi, vlo, vhi;
    auto fits = [&](float b) { return range(b, xl, xr, false, lo, hi) && range(b, yb, yt, true, vlo, vhi); };
    float back = 0;
    if (!fits(0)) {
        // Stepping back widens the allowed range, since lo < hi, so once a distance fits, larger
        // ones do too. That permits doubling to find an upper bound, then halving: b stays a
        // distance that fits, a one that doesn't.
        float a = 0, b = 1;
        while (!fits(b) && b < 1e4f) b *= 2;
        if (!fits(b)) return position;
        for (int i = 0; i < 40; ++i) {
            const float m = 0.5f * (a + b);
            (fits(m) ? b : a) = m;
        }
        back = b;
        // The last probe may have failed and left other bounds behind; this refills them for the
        // chosen distance.
        fits(back);
    }
    // Zero if allowed, otherwise the nearest end of the range: 2..5 gives 2.
    const float sx = std::clamp(0.0f, lo, hi), sy = std::clamp(0.0f, vlo, vhi);
    framedPoints_ = pts;
    std::memcpy(framedWindow_, window, sizeof window);
    framedShift_ = Vec3(back, sx, sy);
    framedValid_ = true;
    return position - fwd * back + right * sx + up * sy;
}

void VirtualCamera::Awake() {
    RenderWorld& w = engine().Get<RenderWorld>();
    w.Add(w.virtualCameras, this, worldSlot_);
}

void VirtualCamera::LateUpdate() {
    if (isLive()) Apply();
}

void VirtualCamera::OnDestroy() {
    RenderWorld& w = engine().Get<RenderWorld>();
    w.Remove(w.virtualCameras, this, worldSlot_);
}

}  // namespace eng
