/*
 * Declares the component that marks a collider as an energy packet: receivers look it up on
 * whatever enters their trigger and read currentPower to choose how to respond.
 */
#pragma once
// An energy packet: its kind, and the pulse of its mesh through blend shape 0.
#include "game/common.h"

namespace eng {
class SkinnedMeshRenderer;
}

namespace game {

class Power : public Component {
public:
    // EnergyTransition tests for both kinds by name, so a value outside them would still pay money
    // but be neither relayed nor added to the station's power.
    enum class ElectricalCurrent : int32_t { Normal = 0, Boost = 1 };

    ElectricalCurrent currentPower = ElectricalCurrent::Normal;
    int32_t blendShapeCount = 0;

private:
    Ref<SkinnedMeshRenderer> skinnedMeshRenderer;

public:
    float minBlend = 0;
    float maxBlend = 0;
    float lerpingBlend = 0;
    bool getMax = false;
    bool getMin = false;
    Ref<GameObject> glow;

    template <class V> void Fields(V& v) {
        v("currentPower", currentPower);
        v("blendShapeCount", blendShapeCount);
        v("skinnedMeshRenderer", skinnedMeshRenderer, Shown);
        v("minBlend", minBlend);
        v("maxBlend", maxBlend);
        v("lerpingBlend", lerpingBlend);
        v("getMax", getMax);
        v("getMin", getMin);
        v("glow", glow);
    }

    void Awake() override;
    void Start() override;
    void Update() override;
};

}  // namespace game

ENG_ENUM(game::Power::ElectricalCurrent, Normal, Boost)
