#include "game/frame/SoundSwitch.h"

#include "engine/platform/audio.h"
#include "engine/platform/store.h"

namespace game {

ENG_COMPONENT(SoundSwitch)
ENG_BINDABLE(SoundSwitch, Toggle)

void SoundSwitch::Awake() {
    if (!button) button = GetComponent<Button>();
    Audio& audio = engine().Get<Audio>();
    // A stored choice only ever mutes: a run started with --mute stays
    // silent until the player presses the switch.
    if (Prefs::GetInt(kStoreKey, 0) != 0) audio.SetMuted(true);
    muted = audio.muted();
    Show();
}

void SoundSwitch::Start() {
    if (Button* b = button.get()) b->ClickEvent.Add(this, &SoundSwitch::Toggle);
}

void SoundSwitch::OnDestroy() {
    if (Button* b = button.get()) b->ClickEvent.Remove(this, &SoundSwitch::Toggle);
}

void SoundSwitch::Update() {
    // Something else may mute (the --mute switch, a test): the icon follows.
    if (muted != engine().Get<Audio>().muted()) {
        muted = !muted;
        Show();
    }
}

void SoundSwitch::Toggle() {
    Audio& audio = engine().Get<Audio>();
    muted = !audio.muted();
    audio.SetMuted(muted);
    Prefs::SetInt(kStoreKey, muted ? 1 : 0);
    Show();
    // The press itself fell silent while muted: sound it now it is back.
    if (!muted) audio.Play(Audio::kPressCue);
}

void SoundSwitch::Show() {
    if (Image* i = icon.get()) i->sprite = muted ? offSprite : onSprite;
}

}  // namespace game
