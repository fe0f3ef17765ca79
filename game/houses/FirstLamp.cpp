#include "game/houses/FirstLamp.h"

// The field list's references need their complete types where it registers.
#include "game/toolkit/KovraMaterialOverrider.h"

namespace game {

namespace {
constexpr LampRole kFirstLamp{&LightsController::firstLampStartColor, &LightsController::firstLamping, true};
}

FirstLamp::FirstLamp() : HouseLamp(kFirstLamp) {}

ENG_COMPONENT(FirstLamp)

}  // namespace game
