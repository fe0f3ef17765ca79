#include "game/frame/CanvasManager.h"

#include <cmath>
#include <string>

#include "engine/io/scene.h"
#include "engine/tween/tween.h"
#include "game/frame/GameManager.h"
#include "game/toolkit/KovraUtilities.h"

namespace game {

ENG_COMPONENT(CanvasManager)
ENG_BINDABLE(CanvasManager, OnTapRestart)
ENG_BINDABLE(CanvasManager, OnTapContinue)
ENG_COMPONENT(CanvasVisibilityController)

// ---------------------------------------------------------------- CanvasManager

void CanvasManager::Awake() {
    MonoSingleton<CanvasManager>::Awake();

    canvasArray.assign(kPanelCount, nullptr);
    canvasArray[static_cast<size_t>(PanelType::MainMenu)] = mainMenuCanvasGroup;
    canvasArray[static_cast<size_t>(PanelType::Game)] = gameCanvasGroup;
    canvasArray[static_cast<size_t>(PanelType::Success)] = successCanvasGroup;
    canvasArray[static_cast<size_t>(PanelType::Fail)] = failCanvasGroup;
    for (const Ref<CanvasGroup>& panel : canvasArray) {
        panel->gameObject()->SetActive(true);
        panel->alpha = 0;
    }

    FadeInScreen(kStageFadeSeconds);
    ShowPanel(PanelType::Game);

    // An event system kept alive from an earlier scene serves this stage;
    // a second one would deliver every press twice.
    if (EventSystem::LiveCount(engine()) > 1) {
        if (EventSystem* own = GetComponentInChildren<EventSystem>()) eng::Destroy(own->gameObject());
    }
}

void CanvasManager::Start() {
    GameManager* gm = GameManager::instance;
    if (!gm) return;  // a HUD shown without a stage's game flow (a demo, a tool) has no level
    levelText->text = "LEVEL " + std::to_string(gm->GetTotalStagePlayed());
    gm->LevelStartedEvent.Add(this, &CanvasManager::OnLevelStarted);
    gm->LevelSuccessEvent.Add(this, &CanvasManager::OnLevelSuccess);
    gm->LevelFailedEvent.Add(this, &CanvasManager::OnLevelFailed);
}

void CanvasManager::OnLevelStarted() { ShowPanel(PanelType::Game); }
void CanvasManager::OnLevelSuccess() { ShowPanel(PanelType::Success); }
void CanvasManager::OnLevelFailed() { ShowPanel(PanelType::Fail); }

void CanvasManager::ShowPanel(PanelType panelId) {
    for (size_t i = 0; i < canvasArray.size(); ++i) {
        if (static_cast<int>(i) == static_cast<int>(panelId))
            FadePanelIn(canvasArray[i]);
        else
            FadePanelOut(canvasArray[i]);
    }
}

namespace {
// A new fade of a group replaces the one still running on it; two fades on
// one alpha would fight until the older one ends.
void FadeGroup(CanvasGroup* panel, float to) {
    Tween::Kill(static_cast<Object*>(panel));
    Ref<CanvasGroup> ref(panel);
    Tween::FloatOf(
        panel, [ref] { return ref ? ref->alpha : 0.0f; },
        [ref](float a) {
            if (ref) ref->alpha = a;
        },
        to, CanvasManager::kPanelFadeSeconds);
}
}  // namespace

void CanvasManager::FadePanelIn(CanvasGroup* panel) {
    FadeGroup(panel, 1);
    panel->blocksRaycasts = true;
}

void CanvasManager::FadePanelOut(CanvasGroup* panel) {
    FadeGroup(panel, 0);
    panel->blocksRaycasts = false;
}

void CanvasManager::FadeScreen(float from, float to, float duration, std::function<void()> callback) {
    Image* fader = screenFader;
    // Replacing a running fade also drops its callback, so a second tap on
    // continue while the screen darkens advances the stage once, not twice.
    Tween::Kill(static_cast<Object*>(fader));
    fader->color.a = from;
    Ref<Image> ref(fader);
    TweenRef t = Tween::Float(fader, from, to, duration, [ref](float a) {
        if (ref) ref->color.a = a;
    });
    if (callback) t.OnComplete([cb = std::move(callback)] { cb(); });
}

void CanvasManager::FadeOutScreen(std::function<void()> callback, float duration) {
    FadeScreen(0, 1, duration, std::move(callback));
}
void CanvasManager::FadeOutScreen(float duration) { FadeScreen(0, 1, duration, nullptr); }
void CanvasManager::FadeInScreen(std::function<void()> callback, float duration) {
    FadeScreen(1, 0, duration, std::move(callback));
}
void CanvasManager::FadeInScreen(float duration) { FadeScreen(1, 0, duration, nullptr); }

// Without a stage's game flow there is no stage to restart or leave: the
// buttons do nothing rather than darken the screen for good.
void CanvasManager::OnTapRestart() {
    if (!GameManager::instance) return;
    FadeOutScreen([] {
        if (GameManager* gm = GameManager::instance) gm->RestartStage();
    }, kStageFadeSeconds);
}

void CanvasManager::OnTapContinue() {
    if (!GameManager::instance) return;
    FadeOutScreen([] {
        if (GameManager* gm = GameManager::instance) gm->NextStage();
    }, kStageFadeSeconds);
}

// ---------------------------------------------------------------- CanvasVisibilityController

void CanvasVisibilityController::Awake() {
    canvas = GetComponentInChildren<CanvasGroup>();
    canvas->blocksRaycasts = false;
    targetAlpha = startHidden ? 0.0f : 1.0f;
    canvas->alpha = targetAlpha;
    canvas->blocksRaycasts = !startHidden;
}

void CanvasVisibilityController::LateUpdate() {
    float a = KovraUtilities::Decay(canvas->alpha, targetAlpha, 15, Time::deltaTime());
    if (std::fabs(a - targetAlpha) < 0.01f) a = targetAlpha;
    canvas->alpha = a;
    canvas->blocksRaycasts = a > 0.99f;
}

}  // namespace game

namespace game {
namespace {
// The panels are driven from their creation step on: a HUD missing one of
// them is refused when the scene loads rather than failing in play.
const bool kPanelsChecked = [] {
    io::AddValidator<CanvasManager>([](CanvasManager& c, io::ValidationContext& ctx) {
        const std::pair<const char*, bool> refs[] = {
            {"mainMenuCanvasGroup", c.mainMenuCanvasGroup.WasSet()},
            {"gameCanvasGroup", c.gameCanvasGroup.WasSet()},
            {"successCanvasGroup", c.successCanvasGroup.WasSet()},
            {"failCanvasGroup", c.failCanvasGroup.WasSet()},
            {"screenFader", c.screenFader.WasSet()},
            {"levelText", c.levelText.WasSet()},
        };
        for (auto& [field, set] : refs)
            if (!set) ctx.FieldError(field, "the screen panels need this reference");
    });
    return true;
}();
}  // namespace
}  // namespace game
