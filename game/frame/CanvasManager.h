/*
 * Fades whole screens of UI in and out. In CanvasManager, level events lead to ShowPanel, which
 * fades one panel in and the others out, while the restart and continue buttons darken the screen
 * fader and change stage in its callback. CanvasVisibilityController works independently, easing
 * its group's alpha toward a target every frame.
 */
#pragma once
// The stage's four full-screen panels, the screen fader and the level label,
// plus a small stand-alone fader for any other canvas group.
#include <functional>
#include <vector>

#include "engine/ui/ui.h"
#include "game/common.h"
#include "game/frame/MonoSingleton.h"

namespace game {

class CanvasManager : public MonoSingleton<CanvasManager> {
public:
    // The values are indices into canvasArray, so they must stay contiguous from 0 and agree with
    // kPanelCount.
    enum class PanelType : int32_t { MainMenu = 0, Game = 1, Success = 2, Fail = 3 };
    static constexpr int kPanelCount = 4;
    static constexpr float kPanelFadeSeconds = 0.75f;
    static constexpr float kStageFadeSeconds = 1.0f;

    // Canvas Groups
    Ref<CanvasGroup> mainMenuCanvasGroup;
    Ref<CanvasGroup> gameCanvasGroup;
    Ref<CanvasGroup> successCanvasGroup;
    Ref<CanvasGroup> failCanvasGroup;
    // Standard Objects
    Ref<Image> screenFader;
    Ref<Text> levelText;

    template <class V> void Fields(V& v) {
        v("mainMenuCanvasGroup", mainMenuCanvasGroup);
        v("gameCanvasGroup", gameCanvasGroup);
        v("successCanvasGroup", successCanvasGroup);
        v("failCanvasGroup", failCanvasGroup);
        v("screenFader", screenFader);
        v("levelText", levelText);
        v("canvasArray", canvasArray, Shown);
    }

    void ShowPanel(PanelType panelId);
    void OnTapRestart();
    void OnTapContinue();

    // Out takes the fader's alpha from 0 to 1 and In from 1 to 0, jumping to the start value even
    // in mid-fade. The callback runs when the fade completes.
    void FadeOutScreen(std::function<void()> callback, float duration);
    void FadeOutScreen(float duration);
    void FadeInScreen(std::function<void()> callback, float duration);
    void FadeInScreen(float duration);

protected:
    void Awake() override;
    void Start() override;

private:
    // Raycast blocking switches at once, not at the end of the fade, so an outgoing panel stops
    // taking presses while still visible.
    void FadePanelIn(CanvasGroup* panel);
    void FadePanelOut(CanvasGroup* panel);
    void FadeScreen(float from, float to, float duration, std::function<void()> callback);
    void OnLevelStarted();
    void OnLevelSuccess();
    void OnLevelFailed();

    // Filled by Awake in PanelType order; while it is empty, ShowPanel does nothing.
    std::vector<Ref<CanvasGroup>> canvasArray;
};

class CanvasVisibilityController : public Component {
public:
    bool startHidden = false;
    // Debug
    Ref<CanvasGroup> canvas;
    // LateUpdate snaps to this within 0.01, and the group blocks raycasts only above 0.99 alpha.
    // Awake overwrites it from startHidden.
    float targetAlpha = 0;

    template <class V> void Fields(V& v) {
        v("startHidden", startHidden);
        v("canvas", canvas);
        v("targetAlpha", targetAlpha);
    }

    void Show() { targetAlpha = 1; }
    void Hide() { targetAlpha = 0; }

protected:
    void Awake() override;
    void LateUpdate() override;
};

}  // namespace game

ENG_ENUM(game::CanvasManager::PanelType, MainMenu, Game, Success, Fail)
