#pragma once
// Sits beside a renderer drawn with the toon shader and changes its look
// without touching the material other renderers share: body values go to
// the renderer's own material instance, outline values to a per-renderer
// property block (so outlines never copy a material). The instance moves
// between the opaque and transparent toon shader as alpha crosses 1.
#include <string>

#include "engine/render/material.h"
#include "engine/tween/tween.h"
#include "game/common.h"

namespace eng {
class Renderer;
}

namespace game {

class KovraMaterialOverrider : public Component {
public:
    Ref<Renderer> overriddenRenderer;
    // The renderer's own instance. Not a scene object, so the field list
    // cannot carry it; it is taken again on creation.
    Ref<Material> overriddenMaterial;

    // "Render Queues"
    int32_t opaqueQueue = 2450;
    int32_t transparentQueue = 3000;

    // "Default Outline"
    bool overrideDefaultOutlineProperties = false;
    float defaultOutlineThickness = 0;
    float defaultOutlineAlpha = 0;  // kept within 0..1 by the inspector
    Color defaultOutlineColor{0, 0, 0, 0};

    template <class V> void Fields(V& v) {
        v("overriddenRenderer", overriddenRenderer, Hidden);
        v("opaqueQueue", opaqueQueue);
        v("transparentQueue", transparentQueue);
        v("overrideDefaultOutlineProperties", overrideDefaultOutlineProperties);
        v("defaultOutlineThickness", defaultOutlineThickness);
        v("defaultOutlineAlpha", defaultOutlineAlpha);
        v("defaultOutlineColor", defaultOutlineColor);
    }

    void SetTint(const Color& c);
    Color GetTint() const;
    void SetMaskColor(const Color& c);
    Color GetMaskColor() const;
    // No texture ("") draws the plain white texture.
    void SetTexture(const std::string& texture);
    std::string GetTexture() const;
    // Below 1 the instance goes transparent (transparentQueue), at 1 or
    // above back to opaque (opaqueQueue); the shader changes only on a
    // crossing, every call writes "_alpha".
    void SetAlpha(float value);
    float GetAlpha() const;
    void SetExposure(float value);
    float GetExposure() const;
    void SetPulse(float value);
    float GetPulse() const;
    void SetPulseColor(const Color& c);
    Color GetPulseColor() const;

    void SetOutlineColor(const Color& c);
    void SetOutlineThickness(float value);
    void SetOutlineAlpha(float value);

    // Plain tweens with the library's defaults; callers add easing, delay,
    // loops or a completion handler to what is returned.
    TweenRef AnimateAlpha(float to, float duration);
    TweenRef AnimateExposure(float to, float duration);
    TweenRef AnimateTint(const Color& to, float duration);
    TweenRef AnimateOutlineThickness(float from, float to, float duration);
    TweenRef AnimateOutlineAlpha(float from, float to, float duration);
    TweenRef AnimatePulse(float from, float to, float duration);

    // "_pulse" on for `delay` seconds, off for `delay`, `count` times. A new
    // pulse replaces a running one at once (without resetting "_pulse").
    void TriggerPulse(int32_t count, float delay);
    bool IsPulsing() const { return static_cast<bool>(pulseRoutine); }

    void Awake() override;
    void OnDisable() override;
    void OnDestroy() override;
    void OnValidate() override;

private:
    MaterialPropertyBlock outlinePropertyBlock;
    RoutineHandle pulseRoutine;
    bool blockMade = false;

    void ApplyDefaultOutlineProperties();
    void ApplyPropertyBlock();
    Routine PulseRoutine(int32_t count, float delay);
};

}  // namespace game
