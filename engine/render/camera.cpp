#include "engine/render/camera.h"

#include <cmath>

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
    const float fov = std::clamp(fieldOfView, 0.01f, 179.0f);
    return Tan(glm::radians(fov) * 0.5f);
}

Ray Camera::ScreenPointToRay(const Vec2& px) const {
    const float t = TanHalfFov();
    const float nx = 2.0f * px.x / static_cast<float>(pixelWidth()) - 1.0f;
    const float ny = 2.0f * px.y / static_cast<float>(pixelHeight()) - 1.0f;
    const Vec3 local{nx * t * aspect(), ny * t, 1.0f};
    const Transform* tr = transform();
    const Quat rot = tr->rotation();
    Ray r;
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
    return {(nx + 1.0f) * 0.5f * static_cast<float>(pixelWidth()), (ny + 1.0f) * 0.5f * static_cast<float>(pixelHeight()),
            z};
}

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
    if (const Transform* f = follow.get()) return f->position() + followOffset;
    return transform()->position();
}

Quat VirtualCamera::PoseRotation() const {
    if (const Transform* l = lookAt.get()) {
        const Vec3 d = l->position() - PosePosition();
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
    c->transform()->SetPositionAndRotation(PosePosition(), PoseRotation());
    c->fieldOfView = fieldOfView;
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
