/*
 * Shows the panel when the SDK raises its request event, and hides it again after telling the SDK
 * that the screen is closed.
 */
#include "engine/platform/privacy_panel.h"

#include "engine/platform/sdk.h"

namespace eng {

ENG_COMPONENT(PrivacyPanel)
ENG_BINDABLE(PrivacyPanel, Close)

void PrivacyPanel::Awake() {
    auto& sdk = engine().Get<PublisherSdk>();
    token_ = sdk.PrivacyScreenRequestedEvent.Add([this] { Open(); }, this);
    // A request made before this panel existed still shows it.
    if (GameObject* p = panel.get()) p->SetActive(sdk.privacyScreenOpen());
}

void PrivacyPanel::OnDestroy() {
    // TryGet, unlike the Get in Awake, allows for there being no SDK, when there is nothing to
    // unsubscribe from.
    if (auto* sdk = engine().TryGet<PublisherSdk>()) sdk->PrivacyScreenRequestedEvent.Remove(token_);
}

void PrivacyPanel::Open() {
    if (GameObject* p = panel.get()) p->SetActive(true);
}

void PrivacyPanel::Close() {
    engine().Get<PublisherSdk>().ClosePrivacyScreen();
    if (GameObject* p = panel.get()) p->SetActive(false);
}

}  // namespace eng
