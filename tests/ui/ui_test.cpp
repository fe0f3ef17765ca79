#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "engine/ui/ui.h"

using namespace eng;

namespace {

// A bound operation target, as a scene binding would call it.
struct ClickCounter : Component {
    std::vector<std::string>* log = nullptr;
    template <class V> void Fields(V&) {}
    void Hit() {
        if (log) log->push_back("bound.click");
    }
    void Pressed(const PointerEventData* d) {
        if (log) log->push_back("bound.down@" + std::to_string(d ? d->pointerId : -1));
    }
};
ENG_COMPONENT(ClickCounter)
ENG_BINDABLE(ClickCounter, Hit)
ENG_BINDABLE(ClickCounter, Pressed)

RectTransform* AddRect(GameObject* go, Vec2 aMin, Vec2 aMax, Vec2 pivot, Vec2 pos, Vec2 size) {
    auto* rt = go->AddComponent<RectTransform>();
    rt->anchorMin = aMin;
    rt->anchorMax = aMax;
    rt->pivot = pivot;
    rt->anchoredPosition = pos;
    rt->sizeDelta = size;
    return rt;
}

// A game screen in miniature: a full-screen touch surface at the back, a
// panel with a button (and its label) in the middle, an event system.
struct Hud {
    Engine e;
    Input& in = e.Get<Input>();
    std::vector<std::string> log;
    GameObject* canvas;
    GameObject* surface;
    GameObject* panel;
    GameObject* button;
    CanvasGroup* group;
    Button* btn;
    EventTrigger* touch;

    explicit Hud(Vec2 screen = {1080, 1920}) {
        in.SetScreenSize(static_cast<int>(screen.x), static_cast<int>(screen.y));
        e.CreateObject("EventSystem")->AddComponent<EventSystem>();
        canvas = e.CreateObject("Canvas");
        canvas->AddComponent<Canvas>();
        canvas->AddComponent<GraphicRaycaster>();
        surface = e.CreateObject("TouchSurface", canvas->transform());
        surface->AddComponent<Image>();
        touch = surface->AddComponent<EventTrigger>();
        touch->PointerDownEvent.Add([this](const PointerEventData&) { log.push_back("surface.down"); });
        touch->PointerUpEvent.Add([this](const PointerEventData&) { log.push_back("surface.up"); });
        panel = e.CreateObject("Panel", canvas->transform());
        group = panel->AddComponent<CanvasGroup>();
        button = e.CreateObject("Button", panel->transform());
        // 400 x 200 units in the middle of the screen.
        AddRect(button, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {400, 200});
        button->AddComponent<Image>();
        btn = button->AddComponent<Button>();
        btn->ClickEvent.Add([this] { log.push_back("click"); });
        GameObject* label = e.CreateObject("Label", button->transform());
        label->AddComponent<Text>()->text = "100";
    }
    Vec2 onButton() const { return in.screenSize() * 0.5f; }
    Vec2 offButton() const { return {in.screenSize().x * 0.5f, in.screenSize().y * 0.1f}; }
    void Frame() { e.Frame(1.0f / 60); }
};

struct RouteCase {
    const char* name;
    std::function<void(Hud&)> setup;
    std::function<void(Hud&)> play;
    std::vector<std::string> expect;
};

void Tap(Hud& h, Vec2 p, int finger = 0) {
    h.in.scripted().Down(finger, p);
    h.Frame();
    h.in.scripted().Up(finger);
    h.Frame();
}

}  // namespace

TEST(UiRouting, PressesGoToTheTopmostTargetAndClicksNeedARelease) {
    const auto none = [](Hud&) {};
    const std::vector<RouteCase> cases = {
        {"a button above the touch surface takes the press", none, [](Hud& h) { Tap(h, h.onButton()); }, {"click"}},
        {"off the button the surface gets down and up", none, [](Hud& h) { Tap(h, h.offButton()); },
         {"surface.down", "surface.up"}},
        {"a group that does not block lets the press through",
         [](Hud& h) { h.group->blocksRaycasts = false; }, [](Hud& h) { Tap(h, h.onButton()); },
         {"surface.down", "surface.up"}},
        {"a button that is not pressable still shields the surface and never clicks",
         [](Hud& h) { h.btn->interactable = false; }, [](Hud& h) { Tap(h, h.onButton()); }, {}},
        {"a group that is not interactable makes its buttons unpressable",
         [](Hud& h) { h.group->interactable = false; }, [](Hud& h) { Tap(h, h.onButton()); }, {}},
        {"a transparent group still takes presses while it blocks", [](Hud& h) { h.group->alpha = 0; },
         [](Hud& h) { Tap(h, h.onButton()); }, {"click"}},
        {"pressed on the button, lifted elsewhere: no click", none,
         [](Hud& h) {
             h.in.scripted().Down(0, h.onButton());
             h.Frame();
             h.in.scripted().Move(0, h.offButton());
             h.Frame();
             h.in.scripted().Up(0);
             h.Frame();
         },
         {}},
        {"pressed on the surface, lifted over the button: the surface gets the up, no click", none,
         [](Hud& h) {
             h.in.scripted().Down(0, h.offButton());
             h.Frame();
             h.in.scripted().Up(0, h.onButton());
             h.Frame();
         },
         {"surface.down", "surface.up"}},
        {"dragged off and back before lifting clicks exactly once", none,
         [](Hud& h) {
             h.in.scripted().Down(0, h.onButton());
             h.Frame();
             h.in.scripted().Move(0, h.offButton());
             h.Frame();
             h.in.scripted().Move(0, h.onButton());
             h.Frame();
             h.in.scripted().Up(0);
             h.Frame();
             h.Frame();
         },
         {"click"}},
        {"press and release between two frames still clicks", none,
         [](Hud& h) {
             h.in.scripted().Down(0, h.onButton());
             h.in.scripted().Up(0);
             h.Frame();
             h.Frame();
         },
         {"click"}},
        {"a second finger taps the button while the first holds the surface", none,
         [](Hud& h) {
             h.in.scripted().Down(0, h.offButton());
             h.Frame();
             Tap(h, h.onButton(), 1);
             h.in.scripted().Up(0);
             h.Frame();
         },
         {"surface.down", "click", "surface.up"}},
        {"a button that stops being pressable while held does not click", none,
         [](Hud& h) {
             h.in.scripted().Down(0, h.onButton());
             h.Frame();
             h.btn->interactable = false;
             h.in.scripted().Up(0);
             h.Frame();
         },
         {}},
        {"without an event system nothing is routed",
         [](Hud& h) { h.e.Find("EventSystem")->SetActive(false); }, [](Hud& h) { Tap(h, h.onButton()); }, {}},
        {"a hidden button lets the surface have the press", [](Hud& h) { h.button->SetActive(false); },
         [](Hud& h) { Tap(h, h.onButton()); }, {"surface.down", "surface.up"}},
    };
    for (const RouteCase& c : cases) {
        SCOPED_TRACE(c.name);
        Hud h;
        c.setup(h);
        h.Frame();
        c.play(h);
        EXPECT_EQ(h.log, c.expect);
    }
}
