/*
 * Refreshes the station panel by polling: each frame it copies the hourly figures from Station and
 * the cable flag from ConnectionManager into the labels, so neither has to notify the panel. The
 * upgrade button's picture is separate and changes only when StationButtonUISwap is called.
 */
#include "game/station/StationUIController.h"

#include "game/cables/ConnectionManager.h"
#include "game/economy/UpgradeButton.h"
#include "game/station/Station.h"

namespace game {

ENG_COMPONENT(StationUIController)
ENG_BINDABLE(StationUIController, StationButtonUISwap)

namespace {
void Write(const Ref<Text>& label, int32_t value) {
    if (Text* t = label.get()) t->text = std::to_string(value);
}
}  // namespace

void StationUIController::StationButtonUISwap(int32_t index) {
    Image* img = stationButtonImage.get();
    // An index outside the list leaves the present picture in place; the sign is tested before the
    // cast, which would turn -1 into a huge number.
    if (!img || index < 0 || static_cast<size_t>(index) >= StationButtonImages.size()) return;
    img->sprite = StationButtonImages[static_cast<size_t>(index)];
}

void StationUIController::Update() {
    if (IsStray()) return;
    if (Station* s = Station::instance.get()) {
        Write(powerHRText, s->hourlyElectricityProduction);
        Write(limitedText, s->limitedElectricity);
        Write(moneyHRText, s->hourlyMoney);
    }
    // The capacity flag only changes at a landing or a station upgrade;
    // following it every frame keeps the counter right after either.
    CableCountcControl();
}

void StationUIController::CableCountcControl() {
    ConnectionManager* cm = ConnectionManager::instance.get();
    if (!cm) return;
    // Only the alpha differs, so the counter fades to a quarter without changing its tint.
    const Color c = cm->controlCable ? Color(1, 1, 1, 1) : Color(1, 1, 1, 0.25f);
    if (Image* img = cablesMG.get()) img->color = c;
    if (Text* t = TotalCountText.get()) t->color = c;
    if (Text* t = CurrentCountText.get()) t->color = c;
}

}  // namespace game
