#pragma once
// Screen-space user interface: canvases, UI rectangles, canvas groups,
// images, text labels, buttons, pointer handlers and the event system that
// routes fingers to them.
//
// Units and layout
// ----------------
// A root canvas covers the whole screen. Its canvas units are scaled from
// the reference resolution (1080 x 1920) matching width: one unit is
// screenWidth / 1080 pixels, so a layout made for the reference keeps its
// horizontal proportions on any phone and grows or shrinks vertically with
// the screen's aspect.
//
// A RectTransform places its object inside its parent's rectangle:
//   anchor box      = the parent rect's part between anchorMin and anchorMax
//   size            = anchor box size + sizeDelta
//   reference point = the point of the anchor box at `pivot`
//   pivot position  = reference point + anchoredPosition + localPosition.xy
// and the rect extends from the pivot by size x pivot and size x (1 - pivot).
// Offsets and sizeDelta are in the parent's units (canvas units, times the
// scale of every ancestor). The transform's local scale (x, y) scales the
// rect and everything below it about the pivot. anchoredPosition is the
// designer's layout; localPosition starts at zero and is what animations
// move, so a tween of localPosition from A to B moves the pivot by B - A
// units. Rotation and z are ignored: UI rects are axis-aligned.
//
// An object without a RectTransform lays out as one stretched over its
// parent's rect (anchors 0..1, no sizeDelta, pivot in the middle), so an
// Image on it fills its parent, moved and scaled by its transform. The root
// canvas object is the screen itself; its own transform is not applied.
// A Canvas below another canvas is an ordinary rect of that root canvas;
// only root canvases have a sort order and a ray caster.
//
// Events
// ------
// Every finger drives the event system on its own (a second finger can
// press a second button). On a press the topmost raycast target under the
// finger is found: root canvases are drawn by rising sortingOrder (hierarchy
// order for ties) and, within one, in hierarchy order, depth first; the
// graphic drawn last is on top. Hits from several ray casters are ranked by
// the ray caster's sortOrderPriority first. The object that handles the
// pointer-down is the nearest one, from the hit upward, with a pointer-down
// handler (else a click handler): a label on a button presses the button.
// The hit takes the press even when nothing handles it, so an opaque panel
// shields what lies under it. The pointer-up goes to the pressed object
// wherever the finger lifts; a click follows when the finger lifts over the
// same object and, for a Button, while it is pressable.
// Nothing is routed while no EventSystem is live.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/event.h"
#include "engine/core/reflect.h"
#include "engine/input/input.h"

namespace eng {

class Canvas;
class Button;
class UiSystem;

// A rectangle in screen pixels (origin bottom-left, y up).
struct ScreenRect {
    Vec2 min{0, 0};
    Vec2 max{0, 0};
    Vec2 size() const { return max - min; }
    Vec2 center() const { return (min + max) * 0.5f; }
    bool Contains(Vec2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
    bool empty() const { return !(max.x > min.x && max.y > min.y); }
};

// Where an object of the UI sits on the screen.
struct UiLayout {
    ScreenRect rect;            // the object's rect in pixels
    Vec2 pivot{0, 0};           // its pivot in pixels
    Vec2 pixelsPerUnit{1, 1};   // size in pixels of one of its own local units
};

// ---------------------------------------------------------------- canvas
// Overlay: the canvas covers the screen. World: the canvas hangs at its
// transform's world position as the main camera sees it, facing the screen:
// its rect (its own RectTransform's sizeDelta, else nothing) is centred on
// that point and one canvas unit is one world unit of the canvas transform
// at that distance, so a house's floating display shrinks with the house as
// the camera pulls away. It is drawn and faded with the rest of the UI, in
// the same sorting order, and never hides behind the scene; it is not drawn
// while its point is behind the camera or there is no main camera.
enum class CanvasRenderMode : int32_t { ScreenSpaceOverlay, WorldSpace };

// Not derived from: the UI keeps its canvases by this very class.
class Canvas final : public Component {
public:
    static constexpr float kReferenceWidth = 1080;
    static constexpr float kReferenceHeight = 1920;

    Vec2 referenceResolution{kReferenceWidth, kReferenceHeight};
    int32_t sortingOrder = 0;
    CanvasRenderMode renderMode = CanvasRenderMode::ScreenSpaceOverlay;

    template <class V> void Fields(V& v) {
        v("referenceResolution", referenceResolution);
        v("sortingOrder", sortingOrder);
        v("renderMode", renderMode);
    }

    bool isWorldSpace() const { return renderMode == CanvasRenderMode::WorldSpace; }
    // Where a root canvas lies on the screen now; false for a world canvas
    // that cannot be seen (behind the camera, no main camera).
    bool RootLayout(UiLayout& out) const;

    // Pixels per canvas unit: screen width / reference width.
    float scaleFactor() const;
    // The topmost canvas at or above this one; it owns the screen.
    Canvas* rootCanvas() const;
    bool isRootCanvas() const { return rootCanvas() == this; }
};

class RectTransform : public Component {
public:
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 anchoredPosition{0, 0};
    Vec2 sizeDelta{100, 100};

    template <class V> void Fields(V& v) {
        v("anchorMin", anchorMin);
        v("anchorMax", anchorMax);
        v("pivot", pivot);
        v("anchoredPosition", anchoredPosition);
        v("sizeDelta", sizeDelta);
    }

    UiLayout layout() const;
    ScreenRect screenRect() const { return layout().rect; }
    Vec2 ScreenCenter() const { return layout().rect.center(); }
    Vec2 ScreenPivot() const { return layout().pivot; }
    // Moves the object (through its transform's local position, as a tween
    // would) so that its pivot lands on the given screen pixel.
    void SetScreenPosition(Vec2 px);
};

// Layout of any object: its RectTransform, or its parent's rect passed
// through; objects outside every canvas are laid out on the whole screen.
UiLayout LayoutOf(const Transform* t);
Vec2 ScreenCenterOf(const GameObject* go);
void SetScreenPosition(GameObject* go, Vec2 px);

// ---------------------------------------------------------------- groups
class CanvasGroup : public Component {
public:
    float alpha = 1;
    bool interactable = true;
    bool blocksRaycasts = true;
    bool ignoreParentGroups = false;

    template <class V> void Fields(V& v) {
        v("alpha", alpha);
        v("interactable", interactable);
        v("blocksRaycasts", blocksRaycasts);
        v("ignoreParentGroups", ignoreParentGroups);
    }
};

// What the enabled canvas groups at and above an object add up to.
struct GroupState {
    float alpha = 1;
    bool interactable = true;
    bool blocksRaycasts = true;
};
GroupState GroupStateOf(const GameObject* go);

// ---------------------------------------------------------------- graphics
// Something drawn in a rect: the base of Image and Text. Not a component
// of its own in scenes.
class Graphic : public Component {
public:
    Color color{1, 1, 1, 1};
    bool raycastTarget = true;

    // The colour a renderer draws: own colour x the tint of the button that
    // uses it as its target graphic x the alpha of the canvas groups above.
    Color DrawColor() const;
    ScreenRect screenRect() const { return LayoutOf(transform()).rect; }

private:
    friend class Button;
    friend class UiSystem;
    Ref<Button> tintedBy_;
};

class Image : public Graphic {
public:
    std::string sprite;

    template <class V> void Fields(V& v) {
        v("sprite", sprite);
        v("color", color);
        v("raycastTarget", raycastTarget);
    }
};

enum class TextAlignment : int32_t {
    UpperLeft, UpperCenter, UpperRight,
    MiddleLeft, MiddleCenter, MiddleRight,
    LowerLeft, LowerCenter, LowerRight,
};

class Text : public Graphic {
public:
    std::string text;
    int32_t fontSize = 14;
    TextAlignment alignment = TextAlignment::UpperLeft;
    // A rim drawn round every glyph, so that a label reads over any picture
    // behind it. Width in canvas units; 0 draws none.
    Color outlineColor{0, 0, 0, 1};
    float outlineWidth = 0;

    template <class V> void Fields(V& v) {
        v("text", text);
        v("color", color);
        v("fontSize", fontSize);
        v("alignment", alignment);
        v("raycastTarget", raycastTarget);
        v("outlineColor", outlineColor);
        v("outlineWidth", outlineWidth);
    }
};

// ---------------------------------------------------------------- handlers
// A component that wants pointer events derives from these as well.
class PointerDownHandler {
public:
    virtual ~PointerDownHandler() = default;
    virtual void OnPointerDown(const PointerEventData& data) = 0;
};
class PointerUpHandler {
public:
    virtual ~PointerUpHandler() = default;
    virtual void OnPointerUp(const PointerEventData& data) = 0;
};
class PointerClickHandler {
public:
    virtual ~PointerClickHandler() = default;
    virtual void OnPointerClick(const PointerEventData& data) = 0;
};

class Button : public Component, public PointerDownHandler, public PointerUpHandler, public PointerClickHandler {
public:
    bool interactable = true;       // the designer's / game's pressable flag
    Ref<Graphic> targetGraphic;     // tinted; the Graphic on the same object when unset
    Color normalColor{1, 1, 1, 1};
    Color pressedColor{0.78f, 0.78f, 0.78f, 1};
    Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
    std::vector<Binding> onClick;   // bindings made in the scene, called first
    Event<> ClickEvent;             // handlers added by code, called after them

    template <class V> void Fields(V& v) {
        v("interactable", interactable);
        v("targetGraphic", targetGraphic);
        v("normalColor", normalColor);
        v("pressedColor", pressedColor);
        v("disabledColor", disabledColor);
        v("onClick", onClick);
        v("ClickEvent", ClickEvent, Hidden);
    }

    // Pressable now: its own flag, every canvas group above it allows
    // interaction, and it is active and enabled.
    bool IsInteractable() const;
    // The pressable flag, for scene bindings.
    void SetInteractable(bool on) { interactable = on; }
    bool isPressed() const { return holding_ > 0; }
    // The multiplier for the target graphic's colour: dimmed while not
    // pressable, darker while held.
    Color Tint() const;
    void SetTargetGraphic(Graphic* g);

    void Awake() override;
    void OnDisable() override { holding_ = 0; }
    void OnPointerDown(const PointerEventData& data) override;
    void OnPointerUp(const PointerEventData& data) override;
    void OnPointerClick(const PointerEventData& data) override;

private:
    int holding_ = 0;  // fingers that pressed it and have not lifted
};

// Pointer-down / pointer-up on any UI element, for scene bindings and code.
class EventTrigger : public Component, public PointerDownHandler, public PointerUpHandler {
public:
    std::vector<Binding> pointerDown;
    std::vector<Binding> pointerUp;
    Event<const PointerEventData&> PointerDownEvent;
    Event<const PointerEventData&> PointerUpEvent;

    template <class V> void Fields(V& v) {
        v("pointerDown", pointerDown);
        v("pointerUp", pointerUp);
        v("PointerDownEvent", PointerDownEvent, Hidden);
        v("PointerUpEvent", PointerUpEvent, Hidden);
    }

    void OnPointerDown(const PointerEventData& data) override;
    void OnPointerUp(const PointerEventData& data) override;
};

// Calls its bindings every time it becomes active and enabled in the scene
// (also when its object is created active): the scene's way to answer
// something the game switches on, an outline that appears once a stage is
// complete or the model of a new level.
class EnableTrigger : public Component {
public:
    std::vector<Binding> onEnable;
    Event<> EnableEvent;
    // Seconds after the object comes on before the bindings run; switched
    // off meanwhile, they do not run.
    float delay = 0;

    template <class V> void Fields(V& v) {
        v("onEnable", onEnable);
        v("EnableEvent", EnableEvent, Hidden);
        v("delay", delay);
    }

    void OnEnable() override;

private:
    void Fire();
    Routine FireLater();
};

// ---------------------------------------------------------------- routing
// Makes its root canvas answer presses.
class GraphicRaycaster : public Component {
public:
    template <class V> void Fields(V& v) { (void)v; }

    // Hits of ray casters with a higher priority come first. The default
    // is the sorting order of the canvas it sits on.
    virtual int sortOrderPriority() const;
    void SetSortOrderPriority(int p) {
        priority_ = p;
        hasPriority_ = true;
    }
    void ClearSortOrderPriority() { hasPriority_ = false; }
    Canvas* canvas() const;

private:
    int priority_ = 0;
    bool hasPriority_ = false;
};

class EventSystem : public Component {
public:
    template <class V> void Fields(V& v) { (void)v; }

    // Event systems alive in the loaded scenes: active, enabled and not
    // being destroyed. Scans the scene, so objects whose creation step has
    // not run yet count too.
    static int LiveCount();
    static int LiveCount(Engine& e);

    void OnEnable() override;
    void OnDisable() override;
};

// One raycast hit, topmost first.
struct UiHit {
    Graphic* graphic = nullptr;
    int priority = 0;   // of its ray caster
    int drawIndex = 0;  // position in the draw order
};

// A graphic to draw, back to front.
struct UiDrawItem {
    Graphic* graphic = nullptr;
    ScreenRect rect;
    Color color{1, 1, 1, 1};
};

// The screen's graphics as they stand at one moment, in draw order, for hit
// tests at many points while nothing in the scene changes (the autoplay
// player's eye sweeping the screen for a free spot): reading the scene is
// what a hit test costs, so it is read once. UiSystem's own queries read it
// afresh each time.
//
// The scene's canvases are kept between reads in hierarchy order, so a read
// visits the canvases and what hangs below them, not every object of the
// scene (a thousand houses are tens of thousands of objects). The list is
// read again only when it may no longer hold: a canvas attached or
// destroyed anywhere, a re-parenting or sibling move, another scene, another
// engine. Whether each one is a root canvas, active and enabled is asked
// afresh at every read.
class UiScreen {
public:
    struct Entry {
        Graphic* graphic;
        UiLayout layout;
        GroupState groups;
        bool raycastable;  // its canvas has a ray caster
        int priority;      // of that ray caster
    };
    // Reads the engine's scene as it is now.
    void Refresh(Engine& e);
    // Reads only the root canvases with a ray caster: the graphics a press
    // can land on, in their draw order among themselves. Hit tests answer
    // as after Refresh; entries() and the hits' drawIndex then count only
    // these graphics.
    void RefreshTargets(Engine& e);
    void Clear() { entries_.clear(); }
    // Every raycast target under a screen point, topmost first.
    void Raycast(Vec2 px, std::vector<UiHit>& out) const;
    // The object of the topmost raycast target, or null.
    GameObject* TopmostAt(Vec2 px) const;
    const std::vector<Entry>& entries() const { return entries_; }

private:
    void Read(Engine& e, bool targetsOnly);
    // Every Canvas of the loaded scenes, hierarchy order, and what it was read at.
    struct KeptCanvases {
        std::vector<Canvas*> all;
        const Engine* engine = nullptr;
        uint64_t edits = 0, order = 0;
        int scenes = -1;
        const std::vector<Canvas*>& Read(Engine& e);
    };
    std::vector<Entry> entries_;
    mutable std::vector<UiHit> hits_;
    KeptCanvases canvases_;
    std::vector<const Canvas*> roots_;  // this read's root canvases
};

class UiSystem : public Subsystem {
public:
    // After the input subsystem has brought the finger list up to date.
    static constexpr HookOrder kHookOrder = HookOrder::Ui;
    // Delivers this frame's presses and releases.
    void InputStep() override;

    // Every raycast target under a screen point, topmost first.
    void Raycast(Vec2 px, std::vector<UiHit>& out) const;
    // The object of the topmost raycast target, or null.
    GameObject* TopmostAt(Vec2 px) const;
    // The finger is listed and a raycast target lies under it.
    bool IsPointerOverUI(int fingerId) const;
    // The object that received this finger's press, while it is held.
    GameObject* PressedObject(int fingerId) const;
    void CollectDrawList(std::vector<UiDrawItem>& out) const;

    int enabledEventSystems() const { return enabledEventSystems_; }

private:
    friend class EventSystem;
    struct Pointer {
        int id = 0;
        Ref<GameObject> pressed;
        Vec2 pressPosition{0, 0};
    };
    void Press(const Finger& f);
    void Release(const Finger& f);

    // Read again for every query (a press and a lift read only what they
    // can land on); kept for its capacity and its canvases.
    const UiScreen& ReadScreen(bool targetsOnly) const;

    std::vector<Pointer> pointers_;
    int enabledEventSystems_ = 0;
    mutable UiScreen screen_;
};

// Over the current engine.
bool IsPointerOverUI(int fingerId);

}  // namespace eng

ENG_ENUM(eng::CanvasRenderMode, ScreenSpaceOverlay, WorldSpace)
ENG_ENUM(eng::TextAlignment, UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft,
         LowerCenter, LowerRight)
