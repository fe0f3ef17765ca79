#pragma once
// The stage's camera services: the main camera and its rig, the confetti of
// a won level, a stick-like input turned into a ground direction, and a
// helper that keeps an object facing the camera.
#include "engine/render/camera.h"
#include "engine/render/particles.h"
#include "game/common.h"
#include "game/frame/MonoSingleton.h"

namespace game {

class CameraManager : public MonoSingleton<CameraManager> {
public:
    Ref<Camera> mainCam;
    Ref<VirtualCamera> gameCam;
    Ref<ParticleSystem> confetti;

    template <class V> void Fields(V& v) {
        v("mainCam", mainCam);
        v("gameCam", gameCam);
        v("confetti", confetti);
    }

    // x to the right, y forward, as seen from the main camera, on the ground.
    Vec3 ConvertToCameraRelativeInput(const Vec2& input) const;

protected:
    void Start() override;

private:
    void PlayConfetti();
};

class CameraFollower : public Component {
public:
    template <class V> void Fields(V& v) { (void)v; }

protected:
    void LateUpdate() override;
};

}  // namespace game
