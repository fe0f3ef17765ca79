// The UI layer on a headless engine.
//
// Sections, each under a "// ---- name" rule:
//   routing        presses, releases and bindings reach the right element;
//                  stacking by canvas order, hierarchy and ray caster priority
//   kept canvases  a screen read after any scene edit is what a first read sees
//   rects          anchors and pivots on every screen size, screen points,
//                  world canvases
//   looks          the draw colour from button state and group alpha
//   event systems  the live count and enable triggers
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "engine/render/camera.h"
#include "engine/ui/ui.h"

using namespace eng;

// ---------------------------------------------------------------- routing

namespace {

// A bound operation target, as a scene binding would call it.
struct ClickCounter : Component {
    // The test owns the list and must keep it alive as long as the component. While this is null
    // the operations do nothing, so the component can be added before a log is handed over.
    std::vector<std::string>* log = nullptr;
    template <class V> void Fields(V&) {}
    void Hit() {
        if (log) log->push_back("bound.click");
    }
    // A null pointer argument is logged as -1, so a binding called without pointer data shows up
    // in the expected list instead of crashing. Finger 2 gives "bound.down@2".
    void Pressed(const PointerEventData* d) {
        if (log) log->push_back("bound.down@" + std::to_string(d ? d->pointerId : -1));
    }
    // Takes its text from the constant stored in the binding (arg.s), which lets a test see that
    // the constant arrives with the call.
    void Say(const std::string& what) {
        if (log) log->push_back(what);
    }
};
// The tests look the type and its operations up by these names as strings, so renaming the struct
// or a method means changing those strings as well.
ENG_COMPONENT(ClickCounter)
ENG_BINDABLE(ClickCounter, Hit)
ENG_BINDABLE(ClickCounter, Pressed)
ENG_BINDABLE(ClickCounter, Say)

RectTransform* AddRect(GameObject* go, Vec2 aMin, Vec2 aMax, Vec2 pivot, Vec2 pos, Vec2 size) {
    // Sizes and positions are in canvas units, not pixels. With both anchors at one point
    // sizeDelta is the whole size; with the anchors apart it is added to the span between them, so
    // a negative value makes margins.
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
    // Declared before the input reference, which is initialised from it. Members are built in
    // declaration order, so swapping the two would read an engine that does not exist yet.
    Engine e;
    Input& in = e.Get<Input>();
    // Shared by the button, the surface and any binding a test adds, so the order of its entries
    // is the order of the calls across all of them.
    std::vector<std::string> log;
    GameObject* canvas;
    GameObject* surface;
    GameObject* panel;
    GameObject* button;
    CanvasGroup* group;
    Button* btn;
    EventTrigger* touch;

    // Builds back to front: the surface is created before the panel, so it lies under the button
    // as an earlier sibling. The button hangs below the panel, which puts it under the panel's
    // group, while the surface stays outside that group.
    explicit Hud(Vec2 screen = {1080, 1920}) {
        in.SetScreenSize(static_cast<int>(screen.x), static_cast<int>(screen.y));
        e.CreateObject("EventSystem")->AddComponent<EventSystem>();
        canvas = e.CreateObject("Canvas");
        canvas->AddComponent<Canvas>();
        canvas->AddComponent<GraphicRaycaster>();
        surface = e.CreateObject("TouchSurface", canvas->transform());
        // The image is what a press can hit; the trigger beside it receives the events. With the
        // image's raycastTarget off, a finger here no longer counts as over the UI.
        surface->AddComponent<Image>();
        touch = surface->AddComponent<EventTrigger>();
        // The handlers capture this, so a Hud has to stay at the address where it was built.
        touch->PointerDownEvent.Add([this](const PointerEventData&) { log.push_back("surface.down"); });
        touch->PointerUpEvent.Add([this](const PointerEventData&) { log.push_back("surface.up"); });
        // Has no rect of its own and so stretches over the canvas, which is why the button's
        // centre anchors land in the middle of the screen.
        panel = e.CreateObject("Panel", canvas->transform());
        group = panel->AddComponent<CanvasGroup>();
        button = e.CreateObject("Button", panel->transform());
        // 400 x 200 units in the middle of the screen.
        AddRect(button, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {400, 200});
        button->AddComponent<Image>();
        btn = button->AddComponent<Button>();
        btn->ClickEvent.Add([this] { log.push_back("click"); });
        // Without a rect the label covers the whole button. A tap at the button's centre therefore
        // lands on the label too, and the click must still reach the button.
        GameObject* label = e.CreateObject("Label", button->transform());
        label->AddComponent<Text>()->text = "100";
    }
    // The screen centre, which is also the button's: on the default 1080 x 1920 screen the button
    // spans 340 to 740 across and 860 to 1060 up.
    Vec2 onButton() const { return in.screenSize() * 0.5f; }
    // Straight below the button, over the surface alone. On the default screen this is (540, 192),
    // with y counted from the bottom, far under the button's lower edge at 860.
    Vec2 offButton() const { return {in.screenSize().x * 0.5f, in.screenSize().y * 0.1f}; }
    void Frame() { e.Frame(1.0f / 60); }
};

// One row of the routing table. The setup edits a fresh Hud before its first frame, play then
// scripts the fingers, and the log must equal expect entry for entry, so an extra or misplaced
// event fails as well.
struct RouteCase {
    const char* name;
    std::function<void(Hud&)> setup;
    std::function<void(Hud&)> play;
    std::vector<std::string> expect;
};

// Press and release are seen in separate frames, as with a slow tap. The release gives no
// position, so the finger lifts where it went down.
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
             // The release lands on the surface, yet the expected list is empty: the surface did
             // not take the press, so it gets no up either.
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
             // The up belongs to the element that took the press, not to the one under the finger
             // at release. The button saw no press, so it does not click.
             h.in.scripted().Down(0, h.offButton());
             h.Frame();
             h.in.scripted().Up(0, h.onButton());
             h.Frame();
         },
         {"surface.down", "surface.up"}},
        {"dragged off and back before lifting clicks exactly once", none,
         [](Hud& h) {
             // Passing over the surface must not give it a down, since the press already belongs
             // to the button. The extra frame at the end would show a second click if the release
             // were handled twice.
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
             // Both events are scripted before any frame runs, so one update has to deal with the
             // press and the release. The second frame checks that nothing is left over to click
             // again.
             h.in.scripted().Down(0, h.onButton());
             h.in.scripted().Up(0);
             h.Frame();
             h.Frame();
         },
         {"click"}},
        {"a second finger taps the button while the first holds the surface", none,
         [](Hud& h) {
             // Tap runs two frames while finger 0 stays down, so the press of each finger must be
             // kept apart. The click appears between the surface's down and up, which shows that
             // finger 1 did not release finger 0's press.
             h.in.scripted().Down(0, h.offButton());
             h.Frame();
             Tap(h, h.onButton(), 1);
             h.in.scripted().Up(0);
             h.Frame();
         },
         {"surface.down", "click", "surface.up"}},
        {"a button that stops being pressable while held does not click", none,
         [](Hud& h) {
             // The press is accepted while the button is still pressable. The flag changes before
             // the frame that sees the release, so the state has to be checked again at that point
             // and not just when the finger goes down.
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
        // A new engine and log for each row, so no held finger or changed flag carries over into
        // the next.
        Hud h;
        c.setup(h);
        // One frame without fingers lets the edited scene run before the first press arrives.
        h.Frame();
        c.play(h);
        EXPECT_EQ(h.log, c.expect);
    }
}

TEST(UiRouting, SceneBindingsRunBeforeCodeHandlersAndGetThePointer) {
    Hud h;
    auto* counter = h.canvas->AddComponent<ClickCounter>();
    counter->log = &h.log;
    const TypeInfo* ti = Registry::Get().Find("ClickCounter");
    // Stops the test here if the type is not registered, because the next lines dereference the
    // pointer.
    ASSERT_NE(ti, nullptr);
    // A binding holds the target, the operation, its written form and a constant argument, which
    // is empty here because Hit takes none.
    h.btn->onClick.push_back({counter, ti->FindOp("Hit"), "Canvas:ClickCounter.Hit", {}});
    h.touch->pointerDown.push_back({counter, ti->FindOp("Pressed"), "Canvas:ClickCounter.Pressed", {}});
    h.Frame();
    Tap(h, h.onButton());
    // Finger 2 is used so that the logged id cannot be mistaken for the default 0. It is not
    // lifted, so the list ends with the surface's down and has no up.
    h.in.scripted().Down(2, h.offButton());
    h.Frame();
    EXPECT_EQ(h.log, (std::vector<std::string>{"bound.click", "click", "bound.down@2", "surface.down"}));
}

TEST(UiRouting, SubsystemCreationOrderDoesNotDelayPresses) {
    // The UI subsystem exists before the input one: it must still see this
    // frame's fingers, not last frame's.
    Engine e;
    // Creates the UI subsystem first, the reverse of Hud, whose input member is fetched while it
    // is being built.
    e.Get<UiSystem>();
    Input& in = e.Get<Input>();
    e.CreateObject("EventSystem")->AddComponent<EventSystem>();
    GameObject* canvas = e.CreateObject("Canvas");
    canvas->AddComponent<Canvas>();
    canvas->AddComponent<GraphicRaycaster>();
    GameObject* b = e.CreateObject("Button", canvas->transform());
    b->AddComponent<Image>();
    int clicks = 0;
    b->AddComponent<Button>()->ClickEvent.Add([&] { ++clicks; });
    // The button has no rect and fills the canvas, so a point near the corner hits it. Press and
    // release are both waiting before the single frame below; a UI that saw the fingers one frame
    // late would leave the count at 0.
    in.scripted().Down(0, {10, 10});
    in.scripted().Up(0);
    e.Frame(0.1f);
    EXPECT_EQ(clicks, 1);
}

TEST(UiRouting, StackingFollowsCanvasOrderHierarchyAndRaycasterPriority) {
    struct Case {
        const char* name;
        int firstOrder, secondOrder;
        int firstPriority, secondPriority;  // INT32_MIN: the canvas default
        const char* hit;
        const char* drawnLast;
    };
    // Marks a row that leaves the ray caster's priority unset. It is not passed on as a priority,
    // so a row cannot ask for this value itself.
    constexpr int kDefault = INT32_MIN;
    const std::vector<Case> cases = {
        {"same order: the canvas later in the hierarchy is on top", 0, 0, kDefault, kDefault, "B2", "B2"},
        {"a higher sorting order wins over hierarchy", 5, 0, kDefault, kDefault, "A2", "A2"},
        {"a ray caster's priority ranks hits, not drawing", 5, 0, -1, kDefault, "B2", "A2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine e;
        e.Get<Input>();
        // Hierarchy order comes from the order of the calls, so A must be made before B for the
        // first row to put B on top. The pictures are named after the canvas's first letter: A1,
        // A2, B1, B2.
        auto makeCanvas = [&](const char* name, int order, int prio) {
            GameObject* go = e.CreateObject(name);
            go->AddComponent<Canvas>()->sortingOrder = order;
            auto* rc = go->AddComponent<GraphicRaycaster>();
            // Skipped for the marker value, so the ray caster keeps its own default and the canvas
            // order decides the hit.
            if (prio != kDefault) rc->SetSortOrderPriority(prio);
            // Two full-screen siblings: the later one is drawn over the first.
            for (int i = 1; i <= 2; ++i) e.CreateObject(std::string(1, name[0]) + std::to_string(i), go->transform())
                                             ->AddComponent<Image>();
            return go;
        };
        makeCanvas("A", c.firstOrder, c.firstPriority);
        makeCanvas("B", c.secondOrder, c.secondPriority);
        // In the last row A has order 5 and priority -1, while B has order 0 and the default
        // priority. B2 takes the hit because A's priority ranks lower, though A2 is still drawn
        // last.
        GameObject* top = e.Get<UiSystem>().TopmostAt({540, 960});
        ASSERT_NE(top, nullptr);
        EXPECT_EQ(top->name, c.hit);
        std::vector<UiDrawItem> draw;
        e.Get<UiSystem>().CollectDrawList(draw);
        // Two pictures on each of two canvases. The list runs from back to front, so its last item
        // is the one drawn on top.
        ASSERT_EQ(draw.size(), 4u);
        EXPECT_EQ(draw.back().graphic->gameObject()->name, c.drawnLast);
    }
}

TEST(UiRouting, PointerUpReachesThePressedElementEvenWhenCoveredMeanwhile) {
    Hud h;
    h.Frame();
    h.in.scripted().Down(0, h.offButton());
    h.Frame();
    // A panel opens over everything while the finger is held.
    GameObject* cover = h.e.CreateObject("Cover", h.canvas->transform());
    // Created last and without a rect, the cover lies over the full screen, so looking up the
    // topmost element at release would find the cover instead of the surface.
    cover->AddComponent<Image>();
    // Read before the release: the press is still held by the surface although another element now
    // lies over the finger.
    EXPECT_EQ(h.e.Get<UiSystem>().PressedObject(0), h.surface);
    h.in.scripted().Up(0);
    h.Frame();
    EXPECT_EQ(h.log, (std::vector<std::string>{"surface.down", "surface.up"}));
    // The release clears the stored press, so the finger's next press starts from nothing.
    EXPECT_EQ(h.e.Get<UiSystem>().PressedObject(0), nullptr);
}

TEST(UiRouting, ReleaseOfADestroyedPressTargetIsDropped) {
    Hud h;
    h.Frame();
    h.in.scripted().Down(0, h.offButton());
    h.Frame();
    // The object goes during the frame that follows, so that frame has to run before the finger
    // lifts. The release then has no receiver left, and the log keeps the down alone.
    h.e.Destroy(h.surface);
    h.Frame();
    h.in.scripted().Up(0);
    h.Frame();
    EXPECT_EQ(h.log, (std::vector<std::string>{"surface.down"}));
}

TEST(UiRouting, PointerOverUiFollowsRaycastTargets) {
    Hud h;
    // Takes the surface out of the hit search, which leaves the button as the target on screen.
    // Finger 1 is then over a drawn picture but not over the UI.
    h.surface->GetComponent<Image>()->raycastTarget = false;
    h.in.scripted().Down(0, h.onButton());
    h.in.scripted().Down(1, h.offButton());
    h.Frame();
    EXPECT_TRUE(IsPointerOverUI(0));
    EXPECT_FALSE(IsPointerOverUI(1));
    // Finger 7 was not pressed, and an unknown pointer counts as not over the UI.
    EXPECT_FALSE(IsPointerOverUI(7));
}

// ---------------------------------------------------------------- kept canvases

namespace {

// Three full-screen root canvases with a ray caster and one picture each, in
// hierarchy order A, B, C (so C is on top), and a world canvas "D" without a
// ray caster whose picture covers the screen too, as a house's display does.
struct Stack {
    Engine e;
    std::map<std::string, GameObject*> at;
    Stack() {
        e.Get<Input>();
        // Creation order is hierarchy order, and the rows below depend on it: with equal sorting
        // orders C1 takes the press, and B1 does once C is out of the way.
        for (const char* name : {"A", "B", "C"}) {
            GameObject* go = e.CreateObject(name);
            go->AddComponent<Canvas>();
            go->AddComponent<GraphicRaycaster>();
            at[name] = go;
            at[std::string(name) + "1"] = e.CreateObject(std::string(name) + "1", go->transform());
            at[std::string(name) + "1"]->AddComponent<Image>();
        }
        GameObject* d = e.CreateObject("D");
        // The high order puts D's picture last in the draw order. Without a ray caster it must not
        // take presses, so C1 is hit although D1 is drawn over it.
        d->AddComponent<Canvas>()->sortingOrder = 10;
        at["D"] = d;
        e.CreateObject("D1", d->transform())->AddComponent<Image>();
    }
    // Throws for an unknown name, where the map's own operator would insert a null object. D1 is
    // not entered, so it cannot be looked up here.
    GameObject* operator[](const std::string& n) { return at.at(n); }
};

// Gives the names in entry order, back to front, so comparing two lists checks the stacking as
// well as which pictures are there.
std::vector<std::string> Drawn(const UiScreen& s) {
    std::vector<std::string> out;
    for (const auto& en : s.entries()) out.push_back(en.graphic->gameObject()->name);
    return out;
}

}  // namespace

// The screen keeps the scene's canvases between reads; after each kind of
// edit, a screen that has read the scene before must see what a new screen
// sees, and the press path (targets only) must hit what the whole screen hits.
TEST(UiKeptCanvases, AReadAfterAnyEditSeesWhatAFirstReadSees) {
    struct Case {
        const char* name;
        std::function<void(Stack&)> edit;
        const char* top;  // the press's target after the edit
    };
    const std::vector<Case> cases = {
        {"nothing changed", [](Stack&) {}, "C1"},
        {"a canvas moved under another is no root", [](Stack& s) { s["C"]->transform()->SetParent(s["A"]->transform()); },
         "B1"},
        {"a sibling move changes the hierarchy order",
         [](Stack& s) { s["A"]->transform()->SetSiblingIndex(3); }, "A1"},
        {"a canvas attached to a plain object is a root canvas",
         [](Stack& s) {
             // The picture exists before its parent gets a canvas, so attaching the component has
             // to bring in content already below it. E is the newest root object and therefore
             // ends up on top.
             GameObject* go = s.e.CreateObject("E");
             s.e.CreateObject("E1", go->transform())->AddComponent<Image>();
             go->AddComponent<Canvas>();
             go->AddComponent<GraphicRaycaster>();
         },
         "E1"},
        {"a canvas attached below one is not",
         [](Stack& s) {
             // C1 already lies below the canvas C, so its own canvas does not make a new root, and
             // the same element stays on top.
             s["C1"]->AddComponent<Canvas>();
             s["C1"]->AddComponent<GraphicRaycaster>();
         },
         "C1"},
        {"a destroyed canvas is gone",
         [](Stack& s) {
             // Destruction takes effect during a frame, so one has to run before the screens are
             // read. C1 itself survives but has no canvas above it any more and is neither drawn
             // nor hit.
             Destroy(s["C"]->GetComponent<Canvas>());
             s.e.Frame(1.0f / 60);
         },
         "B1"},
        {"a destroyed object is gone",
         [](Stack& s) {
             Destroy(s["C"]);
             s.e.Frame(1.0f / 60);
         },
         "B1"},
        {"a switched-off object hides its canvas", [](Stack& s) { s["C"]->SetActive(false); }, "B1"},
        {"a disabled canvas still holds the canvases below it",
         [](Stack& s) {
             // C is no longer a root once it lies below B, so it disappears together with B's
             // disabled canvas instead of becoming a root again. That leaves A1 to take the press.
             s["C"]->transform()->SetParent(s["B"]->transform());
             s["B"]->GetComponent<Canvas>()->SetEnabled(false);
         },
         "A1"},
        {"a clone's canvas joins", [](Stack& s) { s.e.Instantiate(s["A"]); }, "A1"},
        {"the sorting order is read at every read",
         [](Stack& s) { s["A"]->GetComponent<Canvas>()->sortingOrder = 3; }, "A1"},
        {"a ray caster switched off leaves its canvas drawn but not hit",
         [](Stack& s) { s["C"]->GetComponent<GraphicRaycaster>()->SetEnabled(false); }, "B1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stack s;
        UiScreen kept;
        // This read before the edit is the point of the test: it fills the kept screen with the
        // old scene, so a change that goes unnoticed shows up as a difference from the fresh
        // screen.
        kept.Refresh(s.e);
        c.edit(s);
        kept.Refresh(s.e);
        UiScreen fresh;
        fresh.Refresh(s.e);
        EXPECT_EQ(Drawn(kept), Drawn(fresh));
        GameObject* top = fresh.TopmostAt({540, 960});
        ASSERT_NE(top, nullptr);
        EXPECT_EQ(top->name, c.top);
        // The engine's own UI system must give the same object, not just one of the same name.
        EXPECT_EQ(s.e.Get<UiSystem>().TopmostAt({540, 960}), top);
        // Refreshes the kept screen for the press path. The entries left must all be able to take
        // a hit, and the topmost one must match the full read's answer.
        kept.RefreshTargets(s.e);
        EXPECT_EQ(kept.TopmostAt({540, 960}), top);
        for (const auto& en : kept.entries()) EXPECT_TRUE(en.raycastable) << en.graphic->gameObject()->name;
    }
}

// The same screen read in another engine reads that engine's scene.
TEST(UiKeptCanvases, AScreenReadInAnotherEngineSeesThatEnginesCanvases) {
    Stack first;
    UiScreen screen;
    screen.Refresh(first.e);
    Stack second;
    // Makes the two scenes differ: if the screen held on to the first engine's canvases, C1 would
    // still be in the list.
    second["C"]->SetActive(false);
    screen.Refresh(second.e);
    EXPECT_EQ(Drawn(screen), (std::vector<std::string>{"A1", "B1", "D1"}));
    // Compares the object itself, because both scenes use the same names and the list of names
    // cannot tell them apart.
    EXPECT_EQ(screen.entries().front().graphic->gameObject(), second["A1"]);
}

// ---------------------------------------------------------------- rects

namespace {
// One object in a chain of parents and children. When hasRect is false the five anchor and size
// values are ignored and just the transform counts.
struct Node {
    bool hasRect;
    Vec2 aMin, aMax, pivot, pos, size;
    Vec3 localPosition{0, 0, 0};
    Vec3 localScale{1, 1, 1};
};
Node R(Vec2 aMin, Vec2 aMax, Vec2 pivot, Vec2 pos, Vec2 size, Vec3 lp = {0, 0, 0}, Vec3 ls = {1, 1, 1}) {
    return {true, aMin, aMax, pivot, pos, size, lp, ls};
}
Node Plain(Vec3 lp, Vec3 ls = {1, 1, 1}) { return {false, {}, {}, {}, {}, {}, lp, ls}; }

void ExpectNear(Vec2 a, Vec2 b) {
    EXPECT_NEAR(a.x, b.x, 1e-3f);
    EXPECT_NEAR(a.y, b.y, 1e-3f);
}
}  // namespace

TEST(UiRect, AnchorsPivotAndTransformOnScreensOfEverySize) {
    struct Case {
        const char* name;
        int w, h;
        std::vector<Node> chain;  // from the canvas down
        // Expected corners in pixels, from the bottom left. The numbers follow a canvas scale of
        // width / 1080: at 540 x 960 a 200 x 100 rect is 100 x 50 pixels, and offsets of -20 and
        // -30 from the top-right corner put its edges at 530 and 945.
        Vec2 min, max;
    };
    const std::vector<Case> cases = {
        {"top-right corner, half-size screen", 540, 960,
         {R({1, 1}, {1, 1}, {1, 1}, {-20, -30}, {200, 100})}, {430, 895}, {530, 945}},
        {"bottom centre on a tall 1440 x 3200 screen", 1440, 3200,
         {R({0.5f, 0}, {0.5f, 0}, {0.5f, 0}, {0, 60}, {300, 150})}, {520, 80}, {920, 280}},
        {"stretched with margins at 720 x 1280", 720, 1280,
         {R({0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-60, -30})}, {20, 10}, {700, 1270}},
        {"left half band at 1080 x 2400", 1080, 2400,
         {R({0, 0.5f}, {0.5f, 0.5f}, {0, 0.5f}, {10, 0}, {0, 80})}, {10, 1160}, {550, 1240}},
        {"local position adds to the anchored one, scale grows about the pivot", 540, 960,
         {R({0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 0}, {100, 50}, {0, -200, 0}, {2, 2, 1})}, {270, 355},
         {370, 405}},
        {"a child of a scaled rect is scaled with it", 540, 960,
         {R({0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 0}, {100, 50}, {0, -200, 0}, {2, 2, 1}),
          R({0, 0}, {0, 0}, {0, 0}, {10, 10}, {20, 20})},
         {280, 365}, {300, 385}},
        {"an object without a rect stretches over its parent, moved by its transform", 540, 960,
         {R({0, 0}, {0, 0}, {0, 0}, {0, 0}, {200, 100}), Plain({50, 0, 0}, {0.5f, 1, 1})}, {50, 0}, {100, 50}},
        {"a negative scale mirrors but keeps a proper rect", 1080, 1920,
         {R({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {0, 0}, {100, 50}, {0, 0, 0}, {-1, 1, 1})}, {440, 960}, {540, 1010}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine e;
        e.Get<Input>().SetScreenSize(c.w, c.h);
        GameObject* canvas = e.CreateObject("Canvas");
        canvas->AddComponent<Canvas>();
        Transform* parent = canvas->transform();
        // Set by the loop below, so a chain needs at least one node; an empty one would leave this
        // null for the layout call.
        GameObject* last = nullptr;
        for (const Node& n : c.chain) {
            last = e.CreateObject("N", parent);
            if (n.hasRect) AddRect(last, n.aMin, n.aMax, n.pivot, n.pos, n.size);
            last->transform()->SetLocalPosition(n.localPosition);
            last->transform()->SetLocalScale(n.localScale);
            // Each node becomes the parent of the next. In the scaled pair the parent's corner is
            // at (270, 355), and the child's offset of 10 units is 10 x 0.5 x 2 = 10 pixels, which
            // gives (280, 365).
            parent = last->transform();
        }
        // No frame is run first, so the layout has to be worked out from the present anchors and
        // transforms when asked. The mirrored row turns about its pivot at 540 and still expects
        // min 440 below max 540.
        const ScreenRect r = LayoutOf(last->transform()).rect;
        ExpectNear(r.min, c.min);
        ExpectNear(r.max, c.max);
    }
}

TEST(UiRect, ACopyPlacedAtAScreenPointLandsOnItsSourceWhenMovedToItsLocalPosition) {
    // The flying-icon pattern: clone the icon under its parent, put the copy
    // at a screen point, tween its local position to the icon's.
    Engine e;
    e.Get<Input>().SetScreenSize(720, 1600);
    GameObject* canvas = e.CreateObject("Canvas");
    canvas->AddComponent<Canvas>();
    GameObject* bar = e.CreateObject("Bar", canvas->transform());
    AddRect(bar, {0, 1}, {1, 1}, {0.5f, 1}, {0, -40}, {0, 160});
    // With a scaled parent, placing the copy at a screen point has to undo this scale as well as
    // the canvas scale.
    bar->transform()->SetLocalScale({1.5f, 1.5f, 1});
    GameObject* icon = e.CreateObject("Icon", bar->transform());
    AddRect(icon, {0, 0.5f}, {0, 0.5f}, {0, 0.5f}, {30, 0}, {64, 64});
    // Not zero, so the icon's place is its anchored position plus this offset, and a copy moved to
    // zero would miss it.
    icon->transform()->SetLocalPosition({12, -4, 0});
    icon->AddComponent<Image>()->sprite = "money";

    GameObject* copy = e.Instantiate(icon, bar->transform());
    const Vec2 target{123.5f, 456.25f};
    SetScreenPosition(copy, target);
    // The screen point is where the pivot goes, here the middle of the left edge, not the centre
    // of the copy.
    ExpectNear(copy->GetComponent<RectTransform>()->ScreenPivot(), target);
    EXPECT_EQ(copy->GetComponent<Image>()->sprite, "money");

    // Changes the local position alone. The copy meets the icon just if SetScreenPosition left its
    // anchors and anchored position as they were cloned, so that function must move the local
    // position.
    copy->transform()->SetLocalPosition(icon->transform()->localPosition());
    ExpectNear(ScreenCenterOf(copy), ScreenCenterOf(icon));
}

// A world canvas hangs at its point as the main camera sees it: centred
// there, one unit a world unit at that distance (so half the size twice as
// far), faded by its groups, drawn before a later overlay, and not at all
// behind the camera.
TEST(UiRect, AWorldCanvasHangsAtItsPointThroughTheMainCamera) {
    Engine e;
    // Camera::main() takes no engine argument, so this engine has to be the current one before it
    // is called.
    e.MakeCurrent();
    e.Get<Input>().SetScreenSize(1080, 1920);
    GameObject* cam = e.CreateObject("Main Camera");
    auto* camera = cam->AddComponent<Camera>();
    camera->isMain = true;
    camera->fieldOfView = 60;
    GameObject* display = e.CreateObject("Display");
    display->transform()->SetPosition({0, 0, 10});
    auto* canvas = display->AddComponent<Canvas>();
    canvas->renderMode = CanvasRenderMode::WorldSpace;
    auto* group = display->AddComponent<CanvasGroup>();
    group->alpha = 0.5f;
    GameObject* icon = e.CreateObject("Icon", display->transform());
    AddRect(icon, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {2, 2});
    icon->AddComponent<Image>();
    GameObject* hud = e.CreateObject("Hud");
    hud->AddComponent<Canvas>();
    hud->AddComponent<Image>();

    std::vector<UiDrawItem> items;
    e.Get<UiSystem>().CollectDrawList(items);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].graphic->gameObject(), icon) << "the world canvas draws under the later overlay";
    const ScreenRect near = items[0].rect;
    EXPECT_NEAR(near.center().x, 540, 0.5f);
    EXPECT_NEAR(near.center().y, 960, 0.5f);
    // Two world units at distance 10 with a 60-degree view of 1920 pixels.
    const float expected = 2 * 1920 / (2 * 10 * std::tan(glm::radians(30.0f)));
    // With the numbers above this is 3840 / (20 x 0.577), about 332.6 pixels. Below, at twice the
    // distance, it is about 166.3.
    EXPECT_NEAR(near.size().x, expected, 0.5f);
    EXPECT_NEAR(items[0].color.a, 0.5f, 1e-6f);

    display->transform()->SetPosition({3, 0, 20});
    // The same vector is passed again and must be refilled, not appended to; the later size check
    // of 1 relies on that.
    e.Get<UiSystem>().CollectDrawList(items);
    EXPECT_NEAR(items[0].rect.size().x, expected / 2, 0.5f);
    // Off the axis the centre is checked against the camera's own projection, so the canvas and
    // objects in the world agree on where a point lies.
    EXPECT_NEAR(items[0].rect.center().x, Camera::main()->WorldToScreenPoint({3, 0, 20}).x, 0.5f);

    // The camera stands at the origin looking along positive z, so this point is behind it. The
    // canvas must be left out altogether, and the overlay becomes the single item.
    display->transform()->SetPosition({0, 0, -5});
    e.Get<UiSystem>().CollectDrawList(items);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].graphic->gameObject(), hud);
}

// ---------------------------------------------------------------- looks

TEST(UiLook, DrawColourCombinesButtonStateAndGroupAlpha) {
    struct Case {
        const char* name;
        std::function<void(Hud&)> setup;
        Color expect;
    };
    // Uneven channels, so a tint applied to the wrong one shows. Dimmed, this becomes 0.78, 0.39,
    // 0.195 with alpha 0.5.
    const Color img{1, 0.5f, 0.25f, 1};
    const std::vector<Case> cases = {
        {"pressable", [](Hud&) {}, img},
        {"not pressable is dimmed", [](Hud& h) { h.btn->interactable = false; },
         img * Color(0.78f, 0.78f, 0.78f, 0.5f)},
        {"a non-interactable group dims it too", [](Hud& h) { h.group->interactable = false; },
         img * Color(0.78f, 0.78f, 0.78f, 0.5f)},
        {"held down is darker", [](Hud& h) {
             // The finger stays down while the colour is read, since lifting it would end the held
             // state. Held keeps full alpha, unlike not pressable, which halves it.
             h.in.scripted().Down(0, h.onButton());
             h.Frame();
         },
         img * Color(0.78f, 0.78f, 0.78f, 1)},
        {"group alphas multiply down the tree",
         [](Hud& h) {
             // The panel's 0.5 times the canvas's 0.5 gives the expected 0.25.
             h.group->alpha = 0.5f;
             h.canvas->AddComponent<CanvasGroup>()->alpha = 0.5f;
         },
         Color(img.r, img.g, img.b, 0.25f)},
        {"a group that ignores its parents stops the product",
         [](Hud& h) {
             // Without the flag below the result would be 0.5 x 0.8 = 0.4; ignoring the parents
             // leaves the panel's own 0.8.
             h.canvas->AddComponent<CanvasGroup>()->alpha = 0.5f;
             h.group->alpha = 0.8f;
             h.group->ignoreParentGroups = true;
         },
         Color(img.r, img.g, img.b, 0.8f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Hud h;
        auto* image = h.button->GetComponent<Image>();
        image->color = img;
        c.setup(h);
        // The colour is checked twice, asked of the image directly and taken from the draw list,
        // so the two cannot drift apart.
        const Color got = image->DrawColor();
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], c.expect[i], 1e-5f) << i;
        std::vector<UiDrawItem> draw;
        h.e.Get<UiSystem>().CollectDrawList(draw);
        // Without this flag an image left out of the draw list would skip the colour checks and
        // the case would pass.
        bool found = false;
        for (const UiDrawItem& d : draw)
            if (d.graphic == image) {
                found = true;
                for (int i = 0; i < 4; ++i) EXPECT_NEAR(d.color[i], c.expect[i], 1e-5f) << i;
            }
        EXPECT_TRUE(found);
    }
}

// ---------------------------------------------------------------- event systems

TEST(UiEventSystem, LiveCountSeesActiveOnesIncludingThoseNotYetCreated) {
    Engine e;
    e.DontDestroyOnLoad(e.CreateObject("Kept"));
    e.Find("Kept")->AddComponent<EventSystem>();
    GameObject* off = e.CreateObject("Off");
    off->AddComponent<EventSystem>();
    // An event system on a switched-off object does not count, so just the kept one is live.
    off->SetActive(false);
    EXPECT_EQ(EventSystem::LiveCount(e), 1);
    // A scene being built: its event system has not run its creation step.
    e.BeginBuild();
    GameObject* stage = e.CreateObject("StageEvents");
    stage->AddComponent<EventSystem>();
    EXPECT_EQ(EventSystem::LiveCount(e), 2);
    e.EndBuild();
    // The creation step runs now, after the build has ended. It has to come before the destruction
    // below so that the stage's event system is switched on and then off again.
    e.AwakeObjects({stage});
    e.Destroy(stage);
    e.Frame(0.1f);
    EXPECT_EQ(EventSystem::LiveCount(e), 1);
    // The UI system's own tally must come back to the same number as the live count, so the
    // destroyed event system has to take itself off it.
    EXPECT_EQ(e.Get<UiSystem>().enabledEventSystems(), 1);
}

// Each time the object comes on, and only then, its bindings run with their
// constants.
TEST(UiEnableTrigger, RunsItsBindingsEachTimeItsObjectComesOn) {
    Engine e;
    std::vector<std::string> log;
    GameObject* target = e.CreateObject("Target");
    auto* counter = target->AddComponent<ClickCounter>();
    counter->log = &log;
    GameObject* parent = e.CreateObject("Parent");
    GameObject* outline = e.CreateObject("Outline", parent->transform());
    // Switched off before the trigger is added, so that adding it to a live object does not count
    // as coming on; the log is still empty after the binding is in place.
    outline->SetActive(false);
    auto* trigger = outline->AddComponent<EnableTrigger>();
    Binding b{counter, Registry::Get().Find("ClickCounter")->FindOp("Say"), "Target:ClickCounter.Say", {}};
    b.arg.s = "won";
    trigger->onEnable.push_back(b);
    EXPECT_TRUE(log.empty());
    outline->SetActive(true);
    EXPECT_EQ(log, std::vector<std::string>{"won"});
    // The outline's own flag stays on throughout. It goes off and on with its parent, and that
    // counts as coming on a second time.
    parent->SetActive(false);
    parent->SetActive(true);  // on again through its parent
    outline->SetActive(true);  // already on: nothing
    EXPECT_EQ(log, (std::vector<std::string>{"won", "won"}));
}

// With a delay the bindings run that long after the object comes on, and not
// at all when it is switched off first (the won stage's continue button is
// armed this way, so a tap landing with the win cannot press it unseen).
TEST(UiEnableTrigger, ADelayedTriggerRunsLaterAndNotWhenSwitchedOffMeanwhile) {
    Engine e;
    std::vector<std::string> log;
    GameObject* target = e.CreateObject("Target");
    auto* counter = target->AddComponent<ClickCounter>();
    counter->log = &log;
    GameObject* outline = e.CreateObject("Outline");
    outline->SetActive(false);
    auto* trigger = outline->AddComponent<EnableTrigger>();
    trigger->delay = 0.5f;
    Binding b{counter, Registry::Get().Find("ClickCounter")->FindOp("Say"), "Target:ClickCounter.Say", {}};
    b.arg.s = "armed";
    trigger->onEnable.push_back(b);
    // Turns seconds into whole frames, rounded to the nearest: 0.4 s is 24 frames and 0.2 s is 12,
    // so the two runs end on either side of the half-second delay.
    auto run = [&](float seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 60 + 0.5f); ++i) e.Frame(1.0f / 60);
    };
    outline->SetActive(true);
    run(0.4f);
    EXPECT_TRUE(log.empty()) << "ran before its delay";
    run(0.2f);
    EXPECT_EQ(log, std::vector<std::string>{"armed"});
    // Off and on again starts a new wait. It gets 12 frames, about 0.2 s, before the object goes
    // off; the 60 frames after that would reveal a wait that was still running.
    outline->SetActive(false);
    outline->SetActive(true);
    run(0.2f);
    outline->SetActive(false);
    run(1.0f);
    EXPECT_EQ(log, std::vector<std::string>{"armed"}) << "switched off before its delay, it still ran";
}
