/*
 * Turns a touch into a boosted packet sent to the end of the cable on the same object. OnStart
 * closes the gate isAllowTap and the AllowTap routine reopens it after the cooldown, so touches in
 * between send nothing.
 */
#include "game/energy/BoosterEnergy.h"

#include "engine/platform/audio.h"
#include "engine/platform/haptics.h"
#include "game/cables/CableController.h"
#include "game/cables/ConnectionManager.h"
#include "game/energy/EjectEnergy.h"

namespace game {

void BoosterEnergy::Awake() {
    eject = GetComponent<EjectEnergy>();
    mainCableController = GetComponent<CableController>();
}

void BoosterEnergy::Start() {
    isAllowTap = true;
    if (InputManager* input = InputManager::instance) input->TouchStartEvent.Add(this, &BoosterEnergy::OnStart);
}

void BoosterEnergy::OnStart(InputManager::TouchData data) {
    (void)data;
    // Runs ahead of the cooldown test, so touches that are not counted set the block too.
    if (ConnectionManager* cm = ConnectionManager::instance) cm->SetBlockBooster(true);
    if (!isAllowTap) return;
    // Closed before the wait begins, so a second touch cannot start an overlapping one.
    isAllowTap = false;
    CableController* cable = mainCableController.get();
    if (cable && cable->isConnected && eject && cable->cableEndPos) {
        eject->BoosterTransmissions(cable->cableEndPos->position());
        engine().Get<Haptics>().Light();
        engine().Get<Audio>().Play("boost");
    }
    // A counted tap always cools down, whether or not it sent a packet.
    StartRoutine(AllowTap());
}

Routine BoosterEnergy::AllowTap() {
    co_await Wait(cooldown);
    isAllowTap = true;
}

ENG_COMPONENT(BoosterEnergy)

}  // namespace game
