#include "game/analytics/TeskGameEventController.h"

#include "engine/platform/sdk.h"

namespace game {

ENG_COMPONENT(TeskGameEventController)

void TeskGameEventController::Awake() {
    PublisherSdk& sdk = engine().Get<PublisherSdk>();
    if (sdk.IsInitialized()) {
        engine().Log("Vantor already initialized");
        return;
    }
    engine().Log("Listen event for initialization");
    sdk.InitializedEvent.Add(this, &TeskGameEventController::OnInitialized);
}

void TeskGameEventController::OnDisable() {
    // TryGet: while the engine shuts down this must not bring an SDK to life.
    if (PublisherSdk* sdk = engine().TryGet<PublisherSdk>())
        sdk->InitializedEvent.Remove(this, &TeskGameEventController::OnInitialized);
}

void TeskGameEventController::OnInitialized() {}

}  // namespace game
