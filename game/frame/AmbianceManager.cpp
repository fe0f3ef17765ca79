/*
 * Pushes the stage's ambiance settings into global shader values. Awake and the header's
 * OnValidate both go through ApplyParams, which rewrites the whole set each time, so a change made
 * to a field in code shows only after another call to it.
 */
#include "game/frame/AmbianceManager.h"

#include <cmath>

#include "engine/core/fmath.h"
#include "engine/render/shader.h"

namespace game {

ENG_COMPONENT(AmbianceManager)

namespace {
// A straight line near black and a power curve above it; 0.5 becomes about 0.214.
float ToLinear(float c) {
    return c <= 0.04045f ? c / 12.92f : eng::Pow((c + 0.055f) / 1.055f, 2.4f);
}
}  // namespace

// Alpha is not a light intensity and passes through unchanged.
Color AmbianceManager::GammaToLinear(const Color& c) { return {ToLinear(c.r), ToLinear(c.g), ToLinear(c.b), c.a}; }

void AmbianceManager::Awake() {
    MonoSingleton<AmbianceManager>::Awake();
    ApplyParams();
}

void AmbianceManager::ApplyParams() {
    // The shadow tint is used as picked; the sky and fog colours are mixed in
    // linear space by the shaders.
    Shader::SetGlobalColor("_kovraAmbiance_shadowColor", shadowColor);
    Shader::SetGlobalColor("_kovraAmbiance_horizonColor", GammaToLinear(horizonColor));
    Shader::SetGlobalColor("_kovraAmbiance_skyColor", GammaToLinear(skyColor));
    Shader::SetGlobalFloat("_kovraAmbiance_horizonLength", horizonLength);
    // The sign is flipped on the way out: a shift of 0.25 reaches the shaders as -0.25.
    Shader::SetGlobalFloat("_kovraAmbiance_horizonShift", -horizonShift);
    Shader::SetGlobalColor("_kovraAmbiance_fogColor", GammaToLinear(fogColor));
    Shader::SetGlobalFloat("_kovraAmbiance_linearFogStart", linearFogStart);
    Shader::SetGlobalFloat("_kovraAmbiance_linearFogDepth", linearFogDepth);
    Shader::SetGlobalFloat("_kovraAmbiance_linearFogBlend", linearFogBlend);
    Shader::SetGlobalFloat("_kovraAmbiance_verticalFogStartHeight", verticalFogStart);
    Shader::SetGlobalFloat("_kovraAmbiance_verticalFogDepth", verticalFogDepth);
    Shader::SetGlobalFloat("_kovraAmbiance_verticalFogBlend", verticalFogBlend);
}

}  // namespace game
