#pragma once
// Publishes the stage's sky, shadow and fog settings as the global shader
// values the scene's materials read. They stay in force after the scene is
// gone, until the next stage writes its own.
#include "game/common.h"
#include "game/frame/MonoSingleton.h"

namespace game {

class AmbianceManager : public MonoSingleton<AmbianceManager> {
public:
    // Colours as the designer picks them, in gamma space.
    Color shadowColor{0, 0, 0, 0};
    // Skybox
    Color horizonColor{0, 0, 0, 0};
    Color skyColor{0, 0, 0, 0};
    float horizonLength = 0;  // 0.01 to 1
    float horizonShift = 0;   // -1 to 1
    // Fog
    Color fogColor{0, 0, 0, 0};
    float linearFogStart = 100;
    float linearFogDepth = 100;
    float linearFogBlend = 1;  // 0.1 to 15
    float verticalFogStart = -1;
    float verticalFogDepth = 10;
    float verticalFogBlend = 1;  // 0.1 to 15

    template <class V> void Fields(V& v) {
        v("shadowColor", shadowColor);
        v("horizonColor", horizonColor);
        v("skyColor", skyColor);
        v("horizonLength", horizonLength);
        v("horizonShift", horizonShift);
        v("fogColor", fogColor);
        v("linearFogStart", linearFogStart);
        v("linearFogDepth", linearFogDepth);
        v("linearFogBlend", linearFogBlend);
        v("verticalFogStart", verticalFogStart);
        v("verticalFogDepth", verticalFogDepth);
        v("verticalFogBlend", verticalFogBlend);
    }

    void ApplyParams();
    // Settings edited in the inspector: the designer sees the change at once.
    void OnValidate() override { ApplyParams(); }

    // The sRGB transfer function, r, g and b only.
    static Color GammaToLinear(const Color& c);

protected:
    void Awake() override;
};

}  // namespace game
