#pragma once
// The toon shaders and the property identifiers every toolkit helper writes
// through. Each value is looked up once, when the program starts, so no
// caller ever looks a property up by name; a shader missing from the build
// at that moment stays none for the whole run.
#include "engine/render/shader.h"
#include "game/common.h"

namespace game {

class KovraShaderUtilities {
public:
    // Declared in this order so the transparent variant is looked up first.
    static inline const Shader* const transparentShader = Shader::Find("Shader Graphs/Toon-v5-Transparent");
    static inline const Shader* const opaqueShader = Shader::Find("Shader Graphs/Toon-v5");

    // The toon shader's own properties.
    class KovraToonKeywords {
    public:
        static inline const int tint = Shader::PropertyToID("_tint");
        static inline const int texture = Shader::PropertyToID("_tex");
        // The mask colour travels in "_alphaOverride"; the shader has no
        // property named after the mask.
        static inline const int maskColor = Shader::PropertyToID("_alphaOverride");
        static inline const int exposure = Shader::PropertyToID("_exposure");
        static inline const int alpha = Shader::PropertyToID("_alpha");
        static inline const int pulse = Shader::PropertyToID("_pulse");
        static inline const int pulseColor = Shader::PropertyToID("_pulseColor");
    };

    // The render pipeline's standard base properties.
    class StandardKeywords {
    public:
        static inline const int baseMap = Shader::PropertyToID("_BaseMap");
        static inline const int baseColor = Shader::PropertyToID("_BaseColor");
    };

    // The outline pass, fed from per-renderer property blocks.
    class KovraPassKeywords {
    public:
        static inline const int outlineColor = Shader::PropertyToID("_outlineColor");
        static inline const int outlineThickness = Shader::PropertyToID("_outlineThickness");
        static inline const int outlineAlpha = Shader::PropertyToID("_outlineAlpha");
    };
};

}  // namespace game
