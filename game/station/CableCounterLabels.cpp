#include "game/station/CableCounterLabels.h"

#include "game/cables/ConnectionManager.h"
#include "game/station/Station.h"

namespace game {

ENG_COMPONENT(CableCounterLabels)

void CableCounterLabels::Update() {
    if (const ConnectionManager* cm = ConnectionManager::instance.get())
        connected = static_cast<int32_t>(cm->AllCables.size());
    // The station's count lets one cable more be drawn than it says (the
    // capacity check allows a cable while the connected ones are at most
    // the count): the row shows how many the station can hold.
    if (const Station* s = Station::instance.get()) allowance = s->currentCableCount + 1;
    if (Text* t = connectedText.get()) t->text = std::to_string(connected);
    if (Text* t = allowanceText.get()) t->text = "/ " + std::to_string(allowance);
}

}  // namespace game
