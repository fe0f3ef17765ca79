#include "game/houses/SecondLamp.h"

// The field list's references need their complete types where it registers.
#include "game/toolkit/KovraMaterialOverrider.h"

namespace game {

namespace {
constexpr LampRole kSecondLamp{&LightsController::secondLampStartColor, &LightsController::secondLamping, false};
}

SecondLamp::SecondLamp() : HouseLamp(kSecondLamp) {}

ENG_COMPONENT(SecondLamp)

}  // namespace game
