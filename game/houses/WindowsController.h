#pragma once
// A house's windows: their base colour follows the kind of the last packet,
// and their emission takes the boosted colour from the first boosted packet
// on.
#include "engine/physics/collider.h"
#include "engine/render/material.h"
#include "game/common.h"

namespace eng {
class Renderer;
}

namespace game {

class LightsController;

class WindowsController : public Component {
public:
    Ref<BoxCollider> boxCollider;
    Ref<LightsController> lights;
    // "Emissionn Properties"
    float emissionCoeff = 0;
    Ref<Renderer> setRende;
    // The renderer's own instance; not a scene object, so not in the field
    // list. Taken again on creation.
    Ref<Material> mat;
    // "Color Settings"
    Color normalColor{0, 0, 0, 0};
    Color boostColor{0, 0, 0, 0};
    // "Color Coeffs"
    float maxNormalCoeff = 0;
    float maxBoostCoeff = 0;
    float normalCoeff = 0;
    float boostCoeff = 0;

    template <class V> void Fields(V& v) {
        v("boxCollider", boxCollider, Shown);
        v("lights", lights, Shown);
        v("emissionCoeff", emissionCoeff, Shown);
        v("setRende", setRende, Shown);
        v("normalColor", normalColor);
        v("boostColor", boostColor);
        v("maxNormalCoeff", maxNormalCoeff);
        v("maxBoostCoeff", maxBoostCoeff);
        v("normalCoeff", normalCoeff, Shown);
        v("boostCoeff", boostCoeff, Shown);
    }

    // 0 at t = 0, 3.5 at 3.5 s, 0 again at 7 s, endlessly.
    static float PulseFactor(float t);

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnTriggerEnter(Collider* other) override;
};

}  // namespace game
