#include "game/frame/CameraManager.h"

#include "game/frame/GameManager.h"

namespace game {

ENG_COMPONENT(CameraManager)
ENG_COMPONENT(CameraFollower)

namespace {
// Flattened onto the ground; a vector this short has no direction.
Vec3 Flat(Vec3 v) {
    v.y = 0;
    const float len = glm::length(v);
    return len > 0.00001f ? v / len : Vec3(0);
}
}  // namespace

// The rig serves scenes without levels too (the demonstrations): with no
// game manager there is no won level to celebrate, and without confetti
// nothing to play.
void CameraManager::Start() {
    if (GameManager* gm = GameManager::instance) gm->LevelSuccessEvent.Add(this, &CameraManager::PlayConfetti);
}

void CameraManager::PlayConfetti() {
    if (ParticleSystem* p = confetti.get()) p->Play(true);
}

Vec3 CameraManager::ConvertToCameraRelativeInput(const Vec2& input) const {
    const Transform* cam = mainCam->transform();
    return Flat(cam->forward()) * input.y + Flat(cam->right()) * input.x;
}

void CameraFollower::LateUpdate() {
    if (Camera* cam = Camera::main()) transform()->LookAt(cam->transform()->position(), kUp);
}

}  // namespace game
