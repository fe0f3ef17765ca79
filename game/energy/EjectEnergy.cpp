#include "game/energy/EjectEnergy.h"

#include <algorithm>

#include "engine/render/renderer.h"
#include "engine/tween/tween.h"
#include "game/frame/GameManager.h"
#include "game/station/StationUpgradeController.h"

namespace game {

// ---------------------------------------------------------------- EjectEnergy

void EjectEnergy::Start() {
    if (GameManager* gm = GameManager::instance) gm->LevelAboutToChangeEvent.Add(this, &EjectEnergy::OnTweenKill);
}

// The station's figures change only on its upgrade (and an edit), which
// wakes every emitter that copied them: in between the emitter sleeps.
// Without the station's upgrade there is nothing to be woken by, so it
// looks again every frame.
void EjectEnergy::Update() {
    StationUpgradeController* up = StationUpgradeController::instance;
    if (!up) return;
    CopyStationTimes();
    if (following_.get() != up) {
        up->WakeOnFigureChange(this);
        following_ = up;
    }
    Sleep();
}

void EjectEnergy::CopyStationTimes() {
    // Every emitter follows the station's current figures.
    if (StationUpgradeController* up = StationUpgradeController::instance) {
        EnergyProductionTime = up->CurrentProductionIndex;
        EnergyFlowTime = up->CurrentFlowIndex;
    }
}

void EjectEnergy::IdlePowerFlowing(Vec3 movePos) {
    CopyStationTimes();
    ejectRoutine = StartRoutine(AccumulatorPower(movePos));
}

Routine EjectEnergy::AccumulatorPower(Vec3 targetPos) {
    while (idlingPower) {
        co_await Wait(EnergyProductionTime);
        PowerTransmissions(targetPos);
    }
}

void EjectEnergy::Send(Vec3 cableEndPos, Power::ElectricalCurrent kind) {
    Transform* from = startPos.get();
    Power* templ = power.get();
    if (!from || !templ) return;
    const Quat identity = EulerDegrees(Vec3(0, 0, 0));
    Power* packet = engine().Instantiate(templ, from->position(), identity, from);
    if (!packet) return;
    // Placed with the world rotation, then held level to its emitter. Under
    // an unturned emitter the two agree, and writing the same rotation again
    // would only mark the packet moved for everything that follows poses.
    if (Transform* t = packet->transform(); t->localRotation() != identity) t->SetLocalRotation(identity);
    packet->currentPower = kind;
    Ref<GameObject> go(packet->gameObject());
    Tween::Move(packet->transform(), cableEndPos, EnergyFlowTime).OnComplete([go] {
        if (GameObject* g = go.get()) eng::Destroy(g);
    });
}

void EjectEnergy::OnTweenKill() { Tween::Kill(transform()); }

// ---------------------------------------------------------------- Power

void Power::Awake() { skinnedMeshRenderer = GetComponentInChildren<SkinnedMeshRenderer>(true); }

void Power::Start() {
    lerpingBlend = maxBlend;
    getMin = true;
}

void Power::Update() {
    const float t = std::clamp(Time::deltaTime() * 50.0f, 0.0f, 1.0f);
    // Both phases can run in one frame: the rise is tested after the fall.
    if (getMax) {
        lerpingBlend = lerpingBlend + (minBlend - lerpingBlend) * t;
        if (lerpingBlend < 25) {
            getMax = false;
            getMin = true;
        }
    }
    if (getMin) {
        lerpingBlend = lerpingBlend + (maxBlend - lerpingBlend) * t;
        if (lerpingBlend >= 95) {
            getMax = true;
            getMin = false;
        }
    }
    if (SkinnedMeshRenderer* mesh = skinnedMeshRenderer.get()) mesh->SetBlendShapeWeight(0, lerpingBlend);
}

ENG_COMPONENT(EjectEnergy)
ENG_COMPONENT(Power)

}  // namespace game
