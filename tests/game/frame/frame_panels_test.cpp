// The stage's panels, fader and level label over a stage's life, driven
// through the HUD prefab every stage uses, and the stand-alone group fader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "engine/io/scene.h"
#include "engine/platform/store.h"
#include "engine/tween/tween.h"
#include "engine/ui/ui.h"
#include "game/frame/CanvasManager.h"
#include "game/frame/GameManager.h"

using namespace eng;
using game::CanvasManager;
using game::CanvasVisibilityController;
using game::GameManager;
using Panel = CanvasManager::PanelType;

namespace {

constexpr float kDt = 1.0f / 60;

// A stage in miniature: the game flow and the HUD prefab, built like a scene
// (every object first, then the creation steps).
struct Stage {
    Engine e;
    Input& in = e.Get<Input>();
    GameManager* gm = nullptr;
    CanvasManager* cm = nullptr;
    GameObject* hud = nullptr;
    std::vector<std::string> flow;  // the game flow's events as they happen
    float faderWhenLeaving = -1;
    std::vector<std::string> log;  // the engine log (the stage it leaves for is not built here)

    explicit Stage(int cumulativeStages = 0, bool earlierEventSystem = false) {
        e.MakeCurrent();
        e.logSink = [this](const std::string& line) { log.push_back(line); };
        if (cumulativeStages > 0) Prefs::SetInt("n_cumulativeStages", cumulativeStages);
        std::vector<std::string> errors;
        EXPECT_TRUE(io::LoadBuild(e, GRIDLIGHT_ASSETS, errors));
        if (earlierEventSystem) {
            GameObject* kept = e.CreateObject("KeptEventSystem");
            kept->AddComponent<EventSystem>();
            e.DontDestroyOnLoad(kept);
        }
        e.BeginBuild();
        gm = e.CreateObject("GameManager")->AddComponent<GameManager>();
        hud = io::InstantiatePrefab(e, "hud", nullptr, errors);
        e.EndBuild();
        EXPECT_EQ(errors, std::vector<std::string>{});
        std::vector<GameObject*> roots = {gm->gameObject(), hud};
        e.AwakeObjects(roots);
        cm = hud->GetComponent<CanvasManager>();
        // The stage is left at the end of this frame; note what it showed last.
        gm->LevelAboutToChangeEvent.Add([this] {
            flow.push_back("aboutToChange");
            faderWhenLeaving = fader();
        });
    }
    void Frame() { e.Frame(kDt); }
    void Run(float seconds) {
        for (float t = 0; t < seconds - kDt / 2; t += kDt) Frame();
    }
    CanvasGroup* group(const char* name) { return hud->transform()->Find(name)->gameObject()->GetComponent<CanvasGroup>(); }
    float fader() { return hud->transform()->Find("ScreenFader")->gameObject()->GetComponent<Image>()->color.a; }
    Vec2 centreOf(const char* path) { return ScreenCenterOf(hud->transform()->Find(path)->gameObject()); }
    void Tap(Vec2 p) {
        in.scripted().Down(0, p);
        Frame();
        in.scripted().Up(0);
        Frame();
    }
};

const char* kPanels[] = {"MainMenu", "Game", "Success", "Fail"};

}  // namespace

TEST(FramePanels, AStageOpensWithTheGamePanelFadingInUnderAFaderThatClearsInOneSecond) {
    Stage s;
    for (const char* p : kPanels) {
        SCOPED_TRACE(p);
        EXPECT_TRUE(s.group(p)->gameObject()->activeSelf());
        EXPECT_EQ(s.group(p)->blocksRaycasts, std::string(p) == "Game");
    }
    EXPECT_EQ(s.fader(), 1.0f);
    s.Run(0.5f);
    EXPECT_GT(s.group("Game")->alpha, 0.3f);
    EXPECT_LT(s.group("Game")->alpha, 1.0f);
    EXPECT_GT(s.fader(), 0.0f);
    EXPECT_LT(s.fader(), 0.6f);
    s.Run(0.25f + kDt);  // a frame's margin for the sum of frame times
    EXPECT_EQ(s.group("Game")->alpha, 1.0f);
    EXPECT_GT(s.fader(), 0.0f);
    s.Run(0.25f);
    EXPECT_EQ(s.fader(), 0.0f);
    for (const char* p : {"MainMenu", "Success", "Fail"}) EXPECT_EQ(s.group(p)->alpha, 0.0f) << p;
}

TEST(FramePanels, TheLabelShowsTheLevelNumber) {
    const struct {
        int stored;  // 0: no key yet, a first run
        const char* expect;
    } cases[] = {{0, "LEVEL 1"}, {3, "LEVEL 3"}, {127, "LEVEL 127"}};
    for (const auto& c : cases) {
        Stage s(c.stored);
        s.Frame();
        EXPECT_EQ(s.cm->levelText->text, c.expect);
    }
}

TEST(FramePanels, FlowEventsSwitchPanelsAndInputBlockingAtOnce) {
    Stage s;
    s.Run(1);
    s.gm->EndGame(true);
    // Blocking follows the switch at once; the alphas follow over 0.75 s.
    EXPECT_TRUE(s.group("Success")->blocksRaycasts);
    EXPECT_FALSE(s.group("Game")->blocksRaycasts);
    s.Frame();
    EXPECT_LT(s.group("Success")->alpha, 0.1f);
    EXPECT_GT(s.group("Game")->alpha, 0.9f);
    s.Run(0.75f + kDt);
    EXPECT_EQ(s.group("Success")->alpha, 1.0f);
    EXPECT_EQ(s.group("Game")->alpha, 0.0f);

    s.gm->EndGame(false);
    s.Run(0.4f);
    s.gm->StartGame();  // a fade replaces the one still running on a group
    s.Run(0.75f + kDt);
    EXPECT_EQ(s.group("Game")->alpha, 1.0f);
    for (const char* p : {"MainMenu", "Success", "Fail"}) {
        EXPECT_EQ(s.group(p)->alpha, 0.0f) << p;
        EXPECT_FALSE(s.group(p)->blocksRaycasts) << p;
    }
}

TEST(FramePanels, ContinueFadesTheScreenOutThenAdvancesTheStageOnce) {
    Stage s;
    s.Run(0.5f);  // fader half way to clear
    Button* next = s.hud->transform()->Find("Game/NextButton")->gameObject()->GetComponent<Button>();
    next->interactable = true;  // the level is complete
    s.Tap(s.centreOf("Game/NextButton"));
    EXPECT_LT(s.fader(), 0.1f);  // jumped to clear, then rises
    s.Run(0.3f);
    s.Tap(s.centreOf("Game/NextButton"));  // an impatient second tap
    s.Run(0.9f);
    EXPECT_TRUE(s.flow.empty());
    EXPECT_GT(s.fader(), 0.9f);
    s.Run(0.2f);
    EXPECT_EQ(s.flow, std::vector<std::string>{"aboutToChange"});
    EXPECT_EQ(s.faderWhenLeaving, 1.0f);
    EXPECT_EQ(Prefs::GetInt("n_cumulativeStages"), 2);
}

TEST(FramePanels, RestartFadesOutThenRestartsWithoutCountingAStage) {
    Stage s(4);
    s.Run(1);
    s.gm->EndGame(false);
    s.Run(0.75f);
    s.Tap(s.centreOf("Fail/RestartButton"));
    s.Run(0.8f);
    EXPECT_TRUE(s.flow.empty());
    s.Run(0.3f);
    EXPECT_EQ(s.flow, std::vector<std::string>{"aboutToChange"});
    EXPECT_EQ(s.faderWhenLeaving, 1.0f);
    EXPECT_EQ(Prefs::GetInt("n_cumulativeStages"), 4);
}

TEST(FramePanels, FadeOutScreenStartsFromClearWhateverTheFaderShows) {
    Stage s;
    s.Run(0.4f);
    ASSERT_GT(s.fader(), 0.2f);
    bool done = false;
    s.cm->FadeOutScreen([&] { done = true; }, 0.5f);
    EXPECT_EQ(s.fader(), 0.0f);
    s.Run(0.25f);
    EXPECT_GT(s.fader(), 0.2f);
    EXPECT_FALSE(done);
    s.Run(0.3f);
    EXPECT_EQ(s.fader(), 1.0f);
    EXPECT_TRUE(done);
}

TEST(FramePanels, AnEventSystemFromAnEarlierSceneServesTheStage) {
    for (bool earlier : {false, true}) {
        SCOPED_TRACE(earlier);
        Stage s(0, earlier);
        s.Frame();
        EXPECT_EQ(s.hud->transform()->Find("EventSystem") != nullptr, !earlier);
        EXPECT_EQ(EventSystem::LiveCount(s.e), 1);
        // Presses still arrive: the level starts at the first touch.
        s.Tap({540, 900});
        EXPECT_TRUE(s.gm->isLevelActive);
    }
}

// ---------------------------------------------------------------- CanvasVisibilityController

namespace {
struct Group {
    Engine e;
    CanvasGroup* group = nullptr;
    CanvasVisibilityController* cvc = nullptr;
    explicit Group(bool startHidden) {
        e.MakeCurrent();
        e.BeginBuild();
        GameObject* root = e.CreateObject("Upgrades");
        cvc = root->AddComponent<CanvasVisibilityController>();
        cvc->startHidden = startHidden;
        // The group sits on a child: the controller finds it there.
        group = e.CreateObject("Panel", root->transform())->AddComponent<CanvasGroup>();
        e.EndBuild();
        e.AwakeObjects({root});
    }
    // Late steps until the alpha settles; returns the seconds it took.
    float Settle(bool& blockedBeforeOpaque) {
        blockedBeforeOpaque = false;
        float t = 0;
        while (group->alpha != cvc->targetAlpha && t < 5) {
            e.Frame(kDt);
            t += kDt;
            if (group->blocksRaycasts && group->alpha <= 0.99f) blockedBeforeOpaque = true;
        }
        return t;
    }
};
}  // namespace

TEST(CanvasVisibility, StartsAsToldAndFadesToExactlyShownOrHidden) {
    for (bool hidden : {true, false}) {
        SCOPED_TRACE(hidden);
        Group g(hidden);
        EXPECT_EQ(g.cvc->canvas.get(), g.group);
        EXPECT_EQ(g.group->alpha, hidden ? 0.0f : 1.0f);
        EXPECT_EQ(g.group->blocksRaycasts, !hidden);
        g.e.Frame(kDt);
        EXPECT_EQ(g.group->alpha, hidden ? 0.0f : 1.0f);
    }
    Group g(true);
    bool early = false;
    g.cvc->Show();
    const float up = g.Settle(early);
    EXPECT_EQ(g.group->alpha, 1.0f);
    EXPECT_TRUE(g.group->blocksRaycasts);
    EXPECT_FALSE(early);
    EXPECT_NEAR(up, 0.31f, 0.03f);

    g.cvc->Hide();
    g.e.Frame(kDt);
    EXPECT_FALSE(g.group->blocksRaycasts);  // at the first late step
    EXPECT_GT(g.group->alpha, 0.5f);
    g.Settle(early);
    EXPECT_EQ(g.group->alpha, 0.0f);
    EXPECT_FALSE(g.group->blocksRaycasts);
}
