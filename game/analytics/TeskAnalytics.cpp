/*
 * Keeps the first copy of this component alive across scene loads and lets that copy alone call
 * the SDK, while a later copy destroys its own game object.
 */
#include "game/analytics/TeskAnalytics.h"

#include "engine/platform/sdk.h"

namespace game {

ENG_COMPONENT(TeskAnalytics)

void TeskAnalytics::Awake() {
    if (TeskAnalytics* kept = instance.get(); kept && kept != this) {
        engine().Destroy(gameObject());
        return;
    }
    instance = this;
    engine().DontDestroyOnLoad(gameObject());
}

void TeskAnalytics::Start() {
    if (instance.get() != this) return;
    PublisherSdk& sdk = engine().Get<PublisherSdk>();
    sdk.GameplayStarted();
    if (sdk.InPrivacyRegion()) sdk.ShowPrivacySettings();
}

}  // namespace game
