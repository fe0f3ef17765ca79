/*
 * Handles a cable landing on a node and keeps the drawn lines on their points.
 * PathDrawerController takes the trigger, records the cable with the managers, passes on the
 * drawing role, merges the ids and then has LevelManager look at the connections again.
 * PathController works apart from this and feeds its LineRenderer on each update.
 */
#include "game/cables/Cable.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "engine/physics/physics.h"
#include "engine/platform/audio.h"
#include "engine/platform/haptics.h"
#include "engine/render/renderer.h"
#include "game/cables/CableController.h"
#include "game/cables/ConnectionManager.h"
#include "game/cables/LevelManager.h"
#include "game/cables/PathController.h"
#include "game/cables/PathDrawerController.h"
#include "game/station/Station.h"

namespace game {

// ---------------------------------------------------------------- Cable

void Cable::Awake() { cableController = GetComponentInParent<CableController>(); }

// Must run before OnTriggerEnter() reads isConnected for the level's list. The haptic and the
// sound play even without a controller.
void Cable::CurrentDrawerControl() {
    if (CableController* c = cableController.get()) {
        c->isCurrentDrawer = false;
        c->isConnected = true;
    }
    engine().Get<Haptics>().Heavy();
    engine().Get<Audio>().Play("cable_land");
}

// ---------------------------------------------------------------- PathDrawerController

void PathDrawerController::Awake() {
    ownerCable = GetComponentInChildren<Cable>(true);
    ownerCableController = GetComponentInParent<CableController>();
}

void PathDrawerController::Start() {
    if (LevelManager* lm = LevelManager::instance) lm->isAllCableConnect.Add(this, &PathDrawerController::OnCablesConnected);
}

void PathDrawerController::OnTriggerEnter(Collider* other) {
    Cable* incoming = other ? other->GetComponent<Cable>() : nullptr;
    // Colliders without a cable do not count as a landing, nor does the node's own cable.
    if (!incoming || incoming == ownerCable.get()) return;
    ConnectionManager* connections = ConnectionManager::instance;
    LevelManager* level = LevelManager::instance;
    Station* station = Station::instance;
    if (!connections || !level || !station) return;  // a stage without its managers

    connections->AllCables.push_back(incoming);
    // The cable names the node it was drawn from; the landing hands the
    // drawing role from that node to ours. Repeat entries are counted again:
    // the scene's colliders make them rare, and the designers tuned for it.
    incoming->CurrentDrawerControl();
    if (CableController* own = ownerCableController.get()) own->isCurrentDrawer = true;

    Cable* own = ownerCable.get();
    // Our own id rises by one first and is then added to the incoming one: with 2 and 4, ours
    // becomes 3 and the incoming 7. The increment stops at INT32_MAX, and the sum is made in 64
    // bits and clamped, so neither can overflow. A node without a cable adds 0.
    const int32_t ownId = own ? (own->cableID < INT32_MAX ? ++own->cableID : own->cableID) : 0;
    const int64_t id = static_cast<int64_t>(incoming->cableID) + ownId;
    incoming->cableID = static_cast<int32_t>(std::clamp<int64_t>(id, INT32_MIN, INT32_MAX));

    CableController* from = incoming->owner();
    // Adds one entry for each landing, so a repeated landing adds another.
    level->Connected.push_back(from && from->isConnected ? 1 : 0);
    connections->CableCounter();
    station->HalveProductPower();
    OnCablesConnected();
}

// Serves both as the handler of the level's event and as the last step of a landing.
void PathDrawerController::OnCablesConnected() {
    if (LevelManager* lm = LevelManager::instance) lm->ControlConnections();
}

// ---------------------------------------------------------------- PathController

void PathController::Awake() {
    pathway = GetComponent<LineRenderer>();
    cableC = GetComponent<CableController>();
}

void PathController::Update() {
    LineRenderer* line = pathway.get();
    CableController* c = cableC.get();
    if (!line || !c || points.empty()) return;
    if (!c->lineControl) {
        // Index i in points is also the index in the line. A missing point is skipped, and its
        // place on the line is not written.
        for (size_t i = 0; i < points.size(); ++i)
            if (Transform* p = points[i].get()) line->SetPosition(static_cast<int>(i), p->position());
    } else if (Transform* first = points[0].get()) {
        // Point 0 keeps last frame's value, so the line folds onto its start.
        line->SetPosition(1, first->position());
    }
}

ENG_COMPONENT(Cable)
ENG_COMPONENT(PathDrawerController)
ENG_COMPONENT(PathController)

}  // namespace game
