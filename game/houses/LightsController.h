#pragma once
// A house's light settings and the one volume all its lights sense, and the
// turns its two lamps take once energy has first reached them.
#include "engine/physics/collider.h"
#include "game/common.h"

namespace game {

class LightsController : public Component {
public:
    Ref<BoxCollider> box;
    Ref<BoxCollider> pathwayBox;

    // "Windows Color"
    Color windowsStartColor{0, 0, 0, 0};
    Color windowsTargetColor{0, 0, 0, 0};
    // "First Lamps Color"
    Color firstLampStartColor{0, 0, 0, 0};
    Color firstLampTargetColor{0, 0, 0, 0};
    // "Second Lamps Color"
    Color secondLampStartColor{0, 0, 0, 0};
    // Both lamps move to this one when energy arrives.
    Color secondLampTargetColor{0, 0, 0, 0};

    // "Lamps Configs"
    bool mainLamping = false;
    bool firstLamping = false;
    bool secondLamping = false;
    float firstLampDuration = 0;
    float secondLampDuration = 0;
    float maxFirstLampDuration = 0;
    float maxSecondLampDuration = 0;
    bool glowControl = false;

    template <class V> void Fields(V& v) {
        v("box", box, Shown);
        v("pathwayBox", pathwayBox);
        v("windowsStartColor", windowsStartColor);
        v("windowsTargetColor", windowsTargetColor);
        v("firstLampStartColor", firstLampStartColor);
        v("firstLampTargetColor", firstLampTargetColor);
        v("secondLampStartColor", secondLampStartColor);
        v("secondLampTargetColor", secondLampTargetColor);
        v("mainLamping", mainLamping);
        v("firstLamping", firstLamping);
        v("secondLamping", secondLamping);
        v("firstLampDuration", firstLampDuration);
        v("secondLampDuration", secondLampDuration);
        v("maxFirstLampDuration", maxFirstLampDuration);
        v("maxSecondLampDuration", maxSecondLampDuration);
        v("glowControl", glowControl);
    }

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnValidate() override;

    // `s` follows these settings (the lamps' turns, the glow's switch) and
    // is woken whenever they change.
    void WakeOnChange(Sleeper* s) { followers_.Add(s); }

    // Gives `target` the controller's box centre and size, so every light
    // senses the same region (with aligned transforms).
    void CopyVolumeTo(BoxCollider* target) const;

private:
    WakeList followers_;
};

// True when the collider that entered belongs to an energy packet.
bool IsPacket(const Collider* other);

}  // namespace game
