#include "game/toolkit/KovraExtensions.h"

#include <algorithm>

#include "engine/render/material.h"
#include "engine/render/renderer.h"
#include "game/frame/GameManager.h"
#include "game/toolkit/KovraShaderUtilities.h"
#include "game/toolkit/KovraUtilities.h"

namespace game {

void KovraExtensions::SetKovraShader(Material* material, KovraShaderType type) {
    if (!material) return;
    switch (type) {
        case KovraShaderType::Transparent: material->SetShader(KovraShaderUtilities::transparentShader); break;
        case KovraShaderType::Opaque: material->SetShader(KovraShaderUtilities::opaqueShader); break;
        default: break;  // a number from outside the enum leaves the shader alone
    }
}

void KovraExtensions::Fade(Renderer* renderer, float to, float duration, FadeCallback callback) {
    if (!renderer) return;
    Material* material = renderer->material();
    if (!material) return;
    const float from = material->GetFloat(KovraShaderUtilities::KovraToonKeywords::alpha);
    // A fade with no GameManager in the scene is a set-up error; it is
    // dropped rather than run on a host that does not exist.
    GameManager* host = GameManager::instance.get();
    if (!host) return;
    host->StartRoutine(FadeRoutine(Ref<Renderer>(renderer), from, to, duration, std::move(callback)));
}

void KovraExtensions::FadeOutAndDestroy(Renderer* renderer, float duration) {
    Fade(renderer, 0, duration, &KovraExtensions::AfterFadingOut);
}

Routine KovraExtensions::FadeRoutine(Ref<Renderer> renderer, float from, float to, float duration,
                                     FadeCallback callback) {
    const int alpha = KovraShaderUtilities::KovraToonKeywords::alpha;
    Renderer* r = renderer.get();
    if (!r) co_return;
    Ref<Material> material(r->material());
    SetKovraShader(material.get(), KovraShaderType::Transparent);
    float currentDuration = 0;
    while (currentDuration < duration) {
        // The renderer (and its instance with it) may be destroyed while the
        // fade runs on the GameManager; the fade then simply ends.
        Material* m = material.get();
        if (!m) co_return;
        m->SetFloat(alpha, from + (to - from) * std::clamp(currentDuration / duration, 0.0f, 1.0f));
        currentDuration += Time::deltaTime();
        co_await NextFrame();
    }
    Material* m = material.get();
    if (!m) co_return;
    m->SetFloat(alpha, to);
    if (to > 1 || KovraUtilities::Approximately(1, to)) SetKovraShader(m, KovraShaderType::Opaque);
    co_await NextFrame();
    if (callback && renderer) callback(renderer.get());
}

void KovraExtensions::AfterFadingOut(Renderer* renderer) {
    if (!renderer) return;
    Destroy(renderer->gameObject());
    if (renderer->hasOwnMaterial()) DestroyMaterial(renderer->material());
}

}  // namespace game
