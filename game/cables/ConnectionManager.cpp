#include "game/cables/ConnectionManager.h"

#include "game/cables/Cable.h"
#include "game/station/Station.h"

namespace game {

void ConnectionManager::Start() { controlCable = true; }

void ConnectionManager::CableCounter() {
    if (AllCables.empty()) return;
    // With a count of N the (N+1)-th cable may still be drawn.
    Station* station = Station::instance;
    if (!station) return;
    controlCable = station->currentCableCount >= static_cast<int32_t>(AllCables.size());
}

ENG_COMPONENT(ConnectionManager)
ENG_BINDABLE(ConnectionManager, Blocked)

}  // namespace game
