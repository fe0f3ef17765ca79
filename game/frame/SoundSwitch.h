#pragma once
// The HUD's sound switch: one press mutes every cue at once, the next brings
// them back. The player's choice is kept in the settings store under a key
// of its own and applied as the HUD is created, before anything sounds.
#include <string>

#include "engine/ui/ui.h"
#include "game/common.h"

namespace game {

class SoundSwitch : public Component {
public:
    // Outside the game's own "n_" keys, so no stage change deletes it.
    static constexpr const char* kStoreKey = "gl_soundMuted";

    Ref<Button> button;  // the Button on this object when unset
    Ref<Image> icon;
    std::string onSprite = "sound_on";
    std::string offSprite = "sound_off";

    template <class V> void Fields(V& v) {
        v("button", button);
        v("icon", icon);
        v("onSprite", onSprite);
        v("offSprite", offSprite);
        v("muted", muted, Shown);
    }

    void Toggle();

    void Awake() override;
    void Start() override;
    void OnDestroy() override;
    void Update() override;

private:
    void Show();
    bool muted = false;
};

}  // namespace game
