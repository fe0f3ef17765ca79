/*
 * Reacts to packets entering a house's trigger. OnTriggerEnter filters out colliders without a
 * Power and packets the node sent itself, then pays, plays a sound and counts the packet. Only
 * with a connected cable does it go on to relay the packet to the cable's end and feed the
 * station. Awake caches the sibling components this path relies on.
 */
#include "game/energy/EnergyTransition.h"

#include "engine/platform/audio.h"
#include "engine/tween/tween.h"
#include "game/cables/CableController.h"
#include "game/cables/ConnectionManager.h"
#include "game/energy/EjectEnergy.h"
#include "game/energy/HomeUIController.h"
#include "game/energy/Power.h"
#include "game/station/Station.h"
#include "game/station/StationUIController.h"

namespace game {

void EnergyTransition::Awake() {
    // Replaces the header's Gold default, so the lookup in OnTriggerEnter finds the money
    // controller.
    resourceType = ResourceType::Money;
    ejectEnergy = GetComponent<EjectEnergy>();
    cController = GetComponent<CableController>();
    uiController = GetComponent<HomeUIController>();
}

// The count starts at one, so the first Normal packet brings it to 2.
void EnergyTransition::Start() { currentMW = 1; }

void EnergyTransition::OnTriggerEnter(Collider* other) {
    if (!other) return;
    Power* packet = other->GetComponent<Power>();
    if (!packet) return;
    // Packets hang under their emitter's start point; a node ignores its own.
    EjectEnergy* sender = packet->GetComponentInParent<EjectEnergy>();
    // A packet with no EjectEnergy above it has no sender to compare and is accepted.
    if (sender && sender == ejectEnergy.get()) return;

    // Looked up again for each packet; without a manager, the controller found earlier stays in
    // use.
    if (ResourceManager* rm = ResourceManager::instance) resourceController = rm->GetResource(resourceType);
    if (ResourceController* money = resourceController.get()) money->AddResource(moneyAmount);
    engine().Get<Audio>().Play("pay", packet->currentPower == Power::ElectricalCurrent::Boost ? 1.0f : 0.7f,
                               packet->currentPower == Power::ElectricalCurrent::Boost ? 0.84f : 1.0f);
    // Counted before the cable check, so an unconnected house still accumulates.
    currentMW = SaturatingAdd(currentMW, 1);

    CableController* cable = cController.get();
    if (!cable || !cable->isConnected) return;
    EjectEnergy* relay = ejectEnergy.get();
    Transform* end = cable->cableEndPos.get();
    Station* station = Station::instance;
    ConnectionManager* connections = ConnectionManager::instance;
    if (!station || !connections) return;
    const int64_t cables = static_cast<int64_t>(connections->AllCables.size());

    if (packet->currentPower == Power::ElectricalCurrent::Normal) {
        if (relay && end) relay->PowerTransmissions(end->position());
        // Whole-number division: a count of 7 over 2 cables adds 3, and a count below the number
        // of cables adds 0.
        if (cables > 0) station->AddProductPower(Saturate(currentMW / cables));
    } else if (packet->currentPower == Power::ElectricalCurrent::Boost) {
        if (relay && end) relay->BoosterTransmissions(end->position());
        // A second step, so Boost counts twice: from 5 it reaches 7, and over 4 cables adds 7 * 2
        // / 4 = 3.
        currentMW = SaturatingAdd(currentMW, 1);
        // Widened before doubling, as a count near the 32-bit limit would overflow.
        if (cables > 0) station->AddProductPower(Saturate(static_cast<int64_t>(currentMW) * 2 / cables));
        station->AddMoneyHR(Saturate(static_cast<int64_t>(moneyAmount) * 2));
        if (StationUIController* hud = StationUIController::instance) {
            AnimateIconAndText(nullptr, hud->powerIcon ? hud->powerIcon->transform() : nullptr);
            AnimateIconAndText(nullptr, hud->moneyIcon ? hud->moneyIcon->transform() : nullptr);
        }
    }
}

void EnergyTransition::AnimateIconAndText(Text* text, Transform* target) {
    (void)text;
    if (!target) return;
    // Back to full size first, so a pulse cut into by another doesn't start shrunken.
    target->SetLocalScale(Vec3(1));
    Ref<Transform> t(target);
    Tween::Scale(target, Vec3(0.95f), 0.05f).SetEase(Ease::OutCubic).OnComplete([t] {
        if (Transform* tr = t.get()) Tween::Scale(tr, Vec3(1), 0.2f).SetEase(Ease::OutBack, 2.0f);
    });
}

ENG_COMPONENT(EnergyTransition)

}  // namespace game
