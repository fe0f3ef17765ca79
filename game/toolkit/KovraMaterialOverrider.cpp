/*
 * Applies toon shader values at once, by tween or as a timed pulse, with all three routes ending
 * in the same setters, so an animated alpha switches shader and queue just as a direct call does.
 * Awake has to run first, because it takes the material instance that the body setters write to;
 * without one they do nothing. Outline setters collect their values in one property block and pass
 * it to the renderer after each change. The component destroys the material instance when it is
 * destroyed itself.
 */
#include "game/toolkit/KovraMaterialOverrider.h"

#include <algorithm>

#include "engine/render/renderer.h"
#include "game/toolkit/KovraExtensions.h"
#include "game/toolkit/KovraShaderUtilities.h"
#include "game/toolkit/KovraUtilities.h"

namespace game {

namespace {
using Toon = KovraShaderUtilities::KovraToonKeywords;
using Pass = KovraShaderUtilities::KovraPassKeywords;
}  // namespace

void KovraMaterialOverrider::Awake() {
    overriddenRenderer = GetComponent<Renderer>();
    Renderer* r = overriddenRenderer.get();
    overriddenMaterial = r ? r->material() : nullptr;
    outlinePropertyBlock = MaterialPropertyBlock();
    blockMade = true;
    // Has to follow the renderer lookup, as the block is handed over through overriddenRenderer.
    ApplyDefaultOutlineProperties();
}

void KovraMaterialOverrider::OnDisable() {
    // Deactivation stops the pulse routine; forget its handle with it.
    pulseRoutine = {};
}

void KovraMaterialOverrider::OnDestroy() {
    if (Material* m = overriddenMaterial.get()) DestroyMaterial(m);
}

void KovraMaterialOverrider::OnValidate() {
    defaultOutlineAlpha = std::clamp(defaultOutlineAlpha, 0.0f, 1.0f);
    // An edit can arrive before Awake has looked up the renderer; Awake then applies the clamped
    // defaults itself.
    if (awoken() && blockMade) ApplyDefaultOutlineProperties();
}

void KovraMaterialOverrider::ApplyDefaultOutlineProperties() {
    // With the flag off nothing is written, and the block keeps whatever it already holds.
    if (!overrideDefaultOutlineProperties) return;
    SetOutlineColor(defaultOutlineColor);
    SetOutlineThickness(defaultOutlineThickness);
    SetOutlineAlpha(defaultOutlineAlpha);
}

void KovraMaterialOverrider::ApplyPropertyBlock() {
    // Without a renderer the value still stays in the block, it is just not handed on.
    if (Renderer* r = overriddenRenderer.get()) r->SetPropertyBlock(outlinePropertyBlock);
}

// ---------------------------------------------------------------- values
void KovraMaterialOverrider::SetTint(const Color& c) {
    if (Material* m = overriddenMaterial.get()) m->SetColor(Toon::tint, c);
}
// The getters read the material itself, not a copy kept here, so they also see values that other
// code wrote to it. Without a material they return zero or an empty string.
Color KovraMaterialOverrider::GetTint() const {
    const Material* m = overriddenMaterial.get();
    return m ? m->GetColor(Toon::tint) : Color(0, 0, 0, 0);
}
void KovraMaterialOverrider::SetMaskColor(const Color& c) {
    if (Material* m = overriddenMaterial.get()) m->SetColor(Toon::maskColor, c);
}
Color KovraMaterialOverrider::GetMaskColor() const {
    const Material* m = overriddenMaterial.get();
    return m ? m->GetColor(Toon::maskColor) : Color(0, 0, 0, 0);
}
void KovraMaterialOverrider::SetTexture(const std::string& texture) {
    if (Material* m = overriddenMaterial.get()) m->SetTexture(Toon::texture, texture.empty() ? Texture::white : texture);
}
std::string KovraMaterialOverrider::GetTexture() const {
    const Material* m = overriddenMaterial.get();
    return m ? m->GetTexture(Toon::texture) : std::string();
}

void KovraMaterialOverrider::SetAlpha(float value) {
    Material* m = overriddenMaterial.get();
    if (!m) return;
    // Below 1 is tested first and without tolerance, so even 0.9999 counts as transparent. With
    // the default queues, going from 1 to 0.5 selects the transparent shader and queue 3000, and
    // going back to 1 the opaque shader and queue 2450. A NaN matches neither branch and leaves
    // the shader alone.
    if (value < 1) {
        if (m->shader() != KovraShaderUtilities::transparentShader) {
            KovraExtensions::SetKovraShader(m, KovraShaderType::Transparent);
            // SetKovraShader does not touch the queue, so it is set here. As this happens only on
            // a crossing, a changed queue field takes effect at the next one.
            m->renderQueue = transparentQueue;
        }
    } else if (value > 1 || KovraUtilities::Approximately(1, value)) {
        if (m->shader() != KovraShaderUtilities::opaqueShader) {
            KovraExtensions::SetKovraShader(m, KovraShaderType::Opaque);
            m->renderQueue = opaqueQueue;
        }
    }
    m->SetFloat(Toon::alpha, value);
}
float KovraMaterialOverrider::GetAlpha() const {
    const Material* m = overriddenMaterial.get();
    return m ? m->GetFloat(Toon::alpha) : 0.0f;
}
void KovraMaterialOverrider::SetExposure(float value) {
    if (Material* m = overriddenMaterial.get()) m->SetFloat(Toon::exposure, value);
}
float KovraMaterialOverrider::GetExposure() const {
    const Material* m = overriddenMaterial.get();
    return m ? m->GetFloat(Toon::exposure) : 0.0f;
}
void KovraMaterialOverrider::SetPulse(float value) {
    if (Material* m = overriddenMaterial.get()) m->SetFloat(Toon::pulse, value);
}
float KovraMaterialOverrider::GetPulse() const {
    const Material* m = overriddenMaterial.get();
    return m ? m->GetFloat(Toon::pulse) : 0.0f;
}
void KovraMaterialOverrider::SetPulseColor(const Color& c) {
    if (Material* m = overriddenMaterial.get()) m->SetColor(Toon::pulseColor, c);
}
Color KovraMaterialOverrider::GetPulseColor() const {
    const Material* m = overriddenMaterial.get();
    return m ? m->GetColor(Toon::pulseColor) : Color(0, 0, 0, 0);
}

// The block keeps every outline value set so far; each setter hands the
// whole block to the renderer again.
void KovraMaterialOverrider::SetOutlineColor(const Color& c) {
    outlinePropertyBlock.SetColor(Pass::outlineColor, c);
    ApplyPropertyBlock();
}
void KovraMaterialOverrider::SetOutlineThickness(float value) {
    outlinePropertyBlock.SetFloat(Pass::outlineThickness, value);
    ApplyPropertyBlock();
}
void KovraMaterialOverrider::SetOutlineAlpha(float value) {
    outlinePropertyBlock.SetFloat(Pass::outlineAlpha, value);
    ApplyPropertyBlock();
}

// ---------------------------------------------------------------- tweens
// Tweens target this component, so they stop with it and never write
// through a dangling overrider.
// Each setter writes the whole value from the tween's own figure, so a later
// tween of the same value hides an earlier one completely: a house's glow and
// lamps start new ones on every packet while the old ones still run.
namespace {
// These mark which value a tween drives, so that Overwrites can tell an alpha tween from an
// exposure or tint tween on the same component. The outline and pulse tweens are started without
// one.
enum Channel : uint8_t { kAlphaChannel = 1, kExposureChannel, kTintChannel };
}
TweenRef KovraMaterialOverrider::AnimateAlpha(float to, float duration) {
    // The start value is read when the tween is created, so a new tween carries on from what an
    // earlier one last wrote. On a fade from 0 to 1 the material stays transparent until the tween
    // delivers 1.
    return Tween::Float(this, GetAlpha(), to, duration, [this](float v) { SetAlpha(v); }).Overwrites(kAlphaChannel);
}
TweenRef KovraMaterialOverrider::AnimateExposure(float to, float duration) {
    return Tween::Float(this, GetExposure(), to, duration, [this](float v) { SetExposure(v); })
        .Overwrites(kExposureChannel);
}
TweenRef KovraMaterialOverrider::AnimateTint(const Color& to, float duration) {
    const Color from = GetTint();
    // The tween runs a plain 0 to 1 fraction and the colour is mixed from it, channel by channel:
    // from 0.2 to 0.6, a fraction of 0.5 gives 0.4. The clamp stops an easing that overshoots from
    // leaving the range between the two colours; 1.1 still gives 0.6.
    return Tween::Float(this, 0.0f, 1.0f, duration,
                        [this, from, to](float t) { SetTint(from + (to - from) * std::clamp(t, 0.0f, 1.0f)); })
        .Overwrites(kTintChannel);
}
// The caller supplies `from`, as this class has no getter for the outline values.
TweenRef KovraMaterialOverrider::AnimateOutlineThickness(float from, float to, float duration) {
    return Tween::Float(this, from, to, duration, [this](float v) { SetOutlineThickness(v); });
}
TweenRef KovraMaterialOverrider::AnimateOutlineAlpha(float from, float to, float duration) {
    return Tween::Float(this, from, to, duration, [this](float v) { SetOutlineAlpha(v); });
}
TweenRef KovraMaterialOverrider::AnimatePulse(float from, float to, float duration) {
    return Tween::Float(this, from, to, duration, [this](float v) { SetPulse(v); });
}

// ---------------------------------------------------------------- pulse
void KovraMaterialOverrider::TriggerPulse(int32_t count, float delay) {
    // Stopping comes before the count check, so a call with a count of 0 cancels a running pulse.
    if (pulseRoutine) StopRoutine(pulseRoutine);
    pulseRoutine = {};
    // A pulse of no flashes writes nothing and would end inside the start.
    if (count <= 0) return;
    // The routine runs up to its first wait inside StartRoutine, before the handle is assigned
    // here. With at least one flash it reaches a Wait before its end, so the clearing in its last
    // line comes after this assignment and is not overwritten by it.
    pulseRoutine = StartRoutine(PulseRoutine(count, delay));
}

Routine KovraMaterialOverrider::PulseRoutine(int32_t count, float delay) {
    // Each flash takes two waits, the off time after the last one included: 3 flashes with a delay
    // of 0.1 keep IsPulsing true for about 0.6 seconds.
    for (int32_t i = 0; i < count; ++i) {
        SetPulse(1);
        co_await Wait(delay);
        SetPulse(0);
        co_await Wait(delay);
    }
    // IsPulsing reads this handle, so a pulse that ran to its end has to clear it.
    pulseRoutine = {};
}

ENG_COMPONENT(KovraMaterialOverrider)

}  // namespace game
