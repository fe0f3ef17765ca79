/*
 * Lays out UI objects in screen pixels, gathers the graphics to draw and routes finger presses to
 * handlers. Layout runs from a root canvas, or the bare screen, down through each parent, while
 * canvas groups fade and gate what lies below them. A screen read turns the live root canvases
 * into one back-to-front entry list that serves both drawing and hit tests. Entries hold raw
 * pointers, so UiSystem reads the list again for each query. The input step expects an updated
 * finger list, and only forgets held pointers while no event system is enabled.
 */
#include "engine/ui/ui.h"

#include <algorithm>

#include "engine/platform/audio.h"
#include "engine/render/camera.h"

namespace eng {

ENG_COMPONENT(Canvas)
ENG_COMPONENT(RectTransform)
ENG_COMPONENT(CanvasGroup)
ENG_COMPONENT(Image)
ENG_COMPONENT(Text)
ENG_COMPONENT(Button)
ENG_COMPONENT(EventTrigger)
ENG_COMPONENT(EnableTrigger)
ENG_COMPONENT(GraphicRaycaster)
ENG_BINDABLE(Button, SetInteractable)
ENG_COMPONENT(EventSystem)

namespace {

Input& InputOf(const GameObject* go) { return go->engine().Get<Input>(); }

// The canvas on `t` when no ancestor carries one.
const Canvas* RootCanvasAt(const Transform* t) {
    const Canvas* c = t->gameObject()->GetComponent<Canvas>();
    if (!c) return nullptr;
    for (const Transform* p = t->parent(); p; p = p->parent())
        if (p->gameObject()->GetComponent<Canvas>()) return nullptr;
    return c;
}

// Objects outside every canvas are laid out as if on a reference canvas.
float DefaultScale(const GameObject* go) {
    // On a screen 540 pixels wide this gives 540 / 1080 = 0.5 pixels per unit.
    return static_cast<float>(InputOf(go).screenWidth()) / Canvas::kReferenceWidth;
}

UiLayout ScreenLayout(const GameObject* go, float scale) {
    UiLayout l;
    l.rect = {{0, 0}, InputOf(go).screenSize()};
    l.pivot = l.rect.center();
    l.pixelsPerUnit = {scale, scale};
    return l;
}

// A world canvas's rect: centred on its point as the main camera sees it,
// sized in world units of the canvas transform at that depth.
bool WorldLayout(const Canvas* c, UiLayout& out) {
    const Camera* cam = Camera::main();
    if (!cam) return false;
    const Transform* t = c->transform();
    const Vec3 at = t->position();
    const Vec3 p = cam->WorldToScreenPoint(at);
    // Written as a negated "greater than" so that a NaN depth is rejected along with points at or
    // before the near plane.
    if (!(p.z > cam->nearClipPlane)) return false;
    // A step along the camera's up axis stays at the same depth, so its length on screen is the
    // pixel size of one world unit there. If the two points lie 40 pixels apart and the canvas has
    // scale 0.5, one canvas unit is 20 pixels, and a sizeDelta of 3 x 2 covers 60 x 40.
    const Vec3 q = cam->WorldToScreenPoint(at + cam->up());
    const float perWorldUnit = glm::length(Vec2(q) - Vec2(p));
    const Vec3 ls = t->lossyScale();
    const Vec2 unit{perWorldUnit * std::abs(ls.x), perWorldUnit * std::abs(ls.y)};
    if (!std::isfinite(unit.x) || !std::isfinite(unit.y)) return false;
    Vec2 size{0, 0}, pivot{0.5f, 0.5f};
    if (const RectTransform* rt = c->GetComponent<RectTransform>()) {
        size = rt->sizeDelta * unit;
        pivot = rt->pivot;
    }
    out.pivot = Vec2(p);
    out.rect = {out.pivot - pivot * size, out.pivot + (Vec2(1, 1) - pivot) * size};
    out.pixelsPerUnit = unit;
    return true;
}

UiLayout ChildLayout(const UiLayout& parent, const Transform* t) {
    struct Params {
        Vec2 anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta;
    };
    // Without a RectTransform an object stretches over its parent's rect.
    Params rt{{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}};
    if (const RectTransform* own = t->gameObject()->GetComponent<RectTransform>())
        rt = {own->anchorMin, own->anchorMax, own->pivot, own->anchoredPosition, own->sizeDelta};
    // Traced on one axis: the parent spans 0..1000 at 0.5 pixels per unit, both anchors and the
    // pivot are 0.5, anchoredPosition is 100, sizeDelta 200 and local scale 2. The anchor box
    // shrinks to the point 500, size is 100 pixels and the pivot lands on 550. Scaling doubles the
    // size to 200, so the rect is 450..650, and children see 1 pixel per unit.
    const Vec2 psize = parent.rect.size();
    const Vec2 aMin = parent.rect.min + rt.anchorMin * psize;
    const Vec2 aMax = parent.rect.min + rt.anchorMax * psize;
    const Vec2 size = (aMax - aMin) + rt.sizeDelta * parent.pixelsPerUnit;
    const Vec2 ref = aMin + (aMax - aMin) * rt.pivot;
    const Vec3 lp = t->localPosition();
    const Vec3 ls = t->localScale();
    const Vec2 scale{ls.x, ls.y};
    UiLayout l;
    l.pivot = ref + (rt.anchoredPosition + Vec2{lp.x, lp.y}) * parent.pixelsPerUnit;
    const Vec2 scaled = size * scale;
    const Vec2 a = l.pivot - rt.pivot * scaled;
    const Vec2 b = a + scaled;
    // A negative scale swaps the corners, so they are put in order again. With pivot 0 at pixel
    // 300, size 100 and scale -1, a is 300 and b is 200, and the rect becomes 200..300.
    l.rect = {glm::min(a, b), glm::max(a, b)};
    // The object's own scale reaches its children here; its own offset and sizeDelta above used
    // only the parent's units.
    l.pixelsPerUnit = parent.pixelsPerUnit * scale;
    return l;
}

// One group's share of what is drawn below it.
void Combine(const CanvasGroup* g, GroupState& gs) {
    // Alphas multiply, so two nested groups at 0.5 draw at 0.25. Either flag, once false, stays
    // false for the rest of the gathering.
    gs.alpha *= g->alpha;
    gs.interactable = gs.interactable && g->interactable;
    gs.blocksRaycasts = gs.blocksRaycasts && g->blocksRaycasts;
}

void ApplyGroups(const GameObject* go, GroupState& gs) {
    go->ForEachComponent<CanvasGroup>([&](const CanvasGroup* g) {
        if (!g->enabled()) return;
        // The walk comes from above, so ignoring the parents means throwing away what was gathered
        // so far. GroupStateOf climbs the other way and stops instead; the two must agree on what
        // a group does.
        if (g->ignoreParentGroups) gs = GroupState{};
        Combine(g, gs);
    });
}

template <class I>
GameObject* FindHandler(GameObject* go) {
    // A handler that is disabled or being destroyed does not stop the climb; a live one further up
    // can still take the event.
    for (Transform* t = go ? go->transform() : nullptr; t; t = t->parent())
        for (auto& c : t->gameObject()->components())
            if (!c->destroying() && c->isActiveAndEnabled() && c->template As<I>()) return t->gameObject();
    return nullptr;
}

// Calls every live handler of the kind on the object. Handlers may destroy,
// deactivate or add things, so each is looked up again before its call.
template <class I, class F>
void Execute(GameObject* go, F&& fn) {
    if (!go) return;
    // The list is fixed before the first call, so a handler added by one of these calls does not
    // receive this event.
    std::vector<Ref<Component>> targets;
    for (auto& c : go->components())
        if (c->template As<I>()) targets.emplace_back(c.get());
    for (auto& r : targets) {
        Component* c = r.get();
        if (c && c->isActiveAndEnabled()) fn(c->template As<I>());
    }
}

using Entry = UiScreen::Entry;

// Parents are recorded before their children and siblings in order, which makes the output the
// draw order. The group state is passed by value, so one branch's groups never leak into its
// siblings. An inactive object cuts off its whole subtree, while a disabled graphic only drops
// itself.
void WalkTree(const Transform* t, const UiLayout& parent, GroupState gs, bool raycastable, int priority, bool isRoot,
              std::vector<Entry>& out) {
    const GameObject* go = t->gameObject();
    if (!go->activeInHierarchy()) return;
    const UiLayout l = isRoot ? parent : ChildLayout(parent, t);
    ApplyGroups(go, gs);
    go->ForEachComponent<Graphic>([&](Graphic* g) {
        if (g->enabled()) out.push_back({g, l, gs, raycastable, priority});
    });
    for (const Transform* ch : t->children()) WalkTree(ch, l, gs, raycastable, priority, false, out);
}

// A canvas that a walk from the scene's roots would take as a root canvas:
// the first canvas of an active object with no canvas above it (the walk
// stops at the first object carrying one, enabled or not), and enabled.
bool IsLiveRootCanvas(const Canvas* c) {
    const GameObject* go = c->gameObject();
    if (!go->activeInHierarchy() || go->GetComponent<Canvas>() != c || !c->enabled()) return false;
    for (const Transform* p = go->transform()->parent(); p; p = p->parent())
        if (p->gameObject()->GetComponent<Canvas>()) return false;
    return true;
}

// Every drawn graphic of these root canvases, in draw order (back to front);
// with targetsOnly, only those of canvases with a ray caster.
void CollectAll(std::vector<const Canvas*>& canvases, bool targetsOnly, std::vector<Entry>& out) {
    // The sort must be stable: canvases arrive in hierarchy order, and that order decides between
    // equal sorting orders.
    std::stable_sort(canvases.begin(), canvases.end(),
                     [](const Canvas* a, const Canvas* b) { return a->sortingOrder < b->sortingOrder; });
    for (const Canvas* c : canvases) {
        const GameObject* go = c->gameObject();
        const GraphicRaycaster* rc = nullptr;
        go->ForEachComponent<GraphicRaycaster>([&](const GraphicRaycaster* r) {
            if (!rc && r->enabled()) rc = r;
        });
        if (targetsOnly && !rc) continue;
        UiLayout root;
        if (!c->RootLayout(root)) continue;
        GroupState above;
        // Groups on objects above the canvas fade it too, but the walk starts at the canvas.
        // Gathering starts at the parent because WalkTree adds the canvas object's own groups;
        // starting at the canvas would count an alpha of 0.5 twice, as 0.25.
        if (const Transform* p = go->transform()->parent()) above = GroupStateOf(p->gameObject());
        WalkTree(go->transform(), root, above, rc != nullptr, rc ? rc->sortOrderPriority() : 0, true, out);
    }
}

}  // namespace

// ---------------------------------------------------------------- layout

float Canvas::scaleFactor() const {
    // A zero or negative reference width falls back to the default, which keeps the division below
    // defined.
    const float ref = referenceResolution.x > 0 ? referenceResolution.x : kReferenceWidth;
    return static_cast<float>(InputOf(gameObject()).screenWidth()) / ref;
}

Canvas* Canvas::rootCanvas() const {
    // Each canvas met on the way up replaces the last, so the outermost one remains.
    Canvas* top = nullptr;
    for (const Transform* t = transform(); t; t = t->parent())
        if (Canvas* c = t->gameObject()->GetComponent<Canvas>()) top = c;
    return top;
}

bool Canvas::RootLayout(UiLayout& out) const {
    if (isWorldSpace()) {
        if (WorldLayout(this, out)) return true;
        // Unseen: an empty rect at the screen's corner, so nothing lands on it.
        out = UiLayout{};
        // The layout is filled in even on failure, which lets LayoutOf ignore the result.
        return false;
    }
    out = ScreenLayout(gameObject(), scaleFactor());
    return true;
}

// Recurses up to the root canvas, or to the scene root when there is none, then applies one
// ChildLayout per level on the way back. Nothing is cached, so each call costs the full depth.
UiLayout LayoutOf(const Transform* t) {
    if (const Canvas* c = RootCanvasAt(t)) {
        UiLayout l;
        c->RootLayout(l);
        return l;
    }
    const Transform* p = t->parent();
    const UiLayout parent = p ? LayoutOf(p) : ScreenLayout(t->gameObject(), DefaultScale(t->gameObject()));
    return ChildLayout(parent, t);
}

UiLayout RectTransform::layout() const { return LayoutOf(transform()); }

void SetScreenPosition(GameObject* go, Vec2 px) {
    Transform* t = go->transform();
    if (RootCanvasAt(t)) return;  // a root canvas is the screen; it does not move
    const Transform* p = t->parent();
    // localPosition is measured in the parent's units, so the parent's scale converts the pixel
    // distance. At 0.5 pixels per unit, moving a pivot from pixel 300 to 350 adds 100 units.
    const Vec2 unit = p ? LayoutOf(p).pixelsPerUnit : ScreenLayout(go, DefaultScale(go)).pixelsPerUnit;
    if (unit.x == 0 || unit.y == 0) return;  // a parent scaled to nothing: no position reaches px
    const Vec2 d = (px - LayoutOf(t).pivot) / unit;
    Vec3 lp = t->localPosition();
    lp.x += d.x;
    lp.y += d.y;
    t->SetLocalPosition(lp);
}

void RectTransform::SetScreenPosition(Vec2 px) { eng::SetScreenPosition(gameObject(), px); }

Vec2 ScreenCenterOf(const GameObject* go) { return LayoutOf(go->transform()).rect.center(); }

GroupState GroupStateOf(const GameObject* go) {
    // Nearest groups first, so an ignoreParentGroups stops the climb.
    GroupState gs;
    for (const Transform* t = go->transform(); t; t = t->parent()) {
        bool stop = false;
        t->gameObject()->ForEachComponent<CanvasGroup>([&](const CanvasGroup* g) {
            if (!g->enabled()) return;
            // Combined before the stop is noted, so a group that ignores its parents still
            // contributes its own values.
            Combine(g, gs);
            stop = stop || g->ignoreParentGroups;
        });
        if (stop) break;
    }
    return gs;
}

// ---------------------------------------------------------------- graphics

Color Graphic::DrawColor() const {
    Color c = color;
    // The link is checked from both ends: a button that has since moved to another target graphic
    // no longer tints this one.
    if (const Button* b = tintedBy_.get(); b && b->targetGraphic.get() == this) c *= b->Tint();
    c.a *= GroupStateOf(gameObject()).alpha;
    return c;
}

bool Button::IsInteractable() const {
    return interactable && isActiveAndEnabled() && GroupStateOf(gameObject()).interactable;
}

Color Button::Tint() const {
    // Comes before the held test, so a button that stops being pressable under a finger shows the
    // disabled colour.
    if (!IsInteractable()) return disabledColor;
    return holding_ > 0 ? pressedColor : normalColor;
}

void Button::SetTargetGraphic(Graphic* g) {
    // The former graphic keeps its back link, which the colour code ignores once this field names
    // another graphic.
    targetGraphic = g;
    if (g) g->tintedBy_ = this;
}

void Button::Awake() {
    // The back link is not among the graphic's listed fields, so it is set here even when the
    // scene already names a target.
    SetTargetGraphic(targetGraphic ? targetGraphic.get() : GetComponent<Graphic>());
}

void Button::OnPointerDown(const PointerEventData&) { ++holding_; }
// Disabling the button resets the count while fingers may still be down. If it is enabled again
// before they lift, the clamp keeps those lifts from driving the count below zero.
void Button::OnPointerUp(const PointerEventData&) { holding_ = std::max(0, holding_ - 1); }

void Button::OnPointerClick(const PointerEventData& data) {
    // Every press answers: a tick, or a knock for a button that cannot be
    // pressed now (a price the player cannot pay yet).
    if (!IsInteractable()) {
        engine().Get<Audio>().Play(Audio::kRefusedCue);
        return;
    }
    engine().Get<Audio>().Play(Audio::kPressCue);
    // A handler may edit the list (or load a scene); run the list as it was.
    const std::vector<Binding> bindings = onClick;
    for (const Binding& b : bindings) b.Invoke(&data);
    ClickEvent.Raise();
}

void EventTrigger::OnPointerDown(const PointerEventData& data) {
    // Copied so that a binding may edit the list while it runs; scene bindings go first, then
    // handlers added by code.
    const std::vector<Binding> bindings = pointerDown;
    for (const Binding& b : bindings) b.Invoke(&data);
    PointerDownEvent.Raise(data);
}

void EventTrigger::OnPointerUp(const PointerEventData& data) {
    const std::vector<Binding> bindings = pointerUp;
    for (const Binding& b : bindings) b.Invoke(&data);
    PointerUpEvent.Raise(data);
}

void EnableTrigger::OnEnable() {
    // A delay of zero or less fires inside the enable call itself, not on a later frame.
    if (delay > 0)
        StartRoutine(FireLater());
    else
        Fire();
}

Routine EnableTrigger::FireLater() {
    co_await Wait(delay);
    Fire();
}

void EnableTrigger::Fire() {
    const std::vector<Binding> bindings = onEnable;
    for (const Binding& b : bindings) b.Invoke();
    EnableEvent.Raise();
}

// ---------------------------------------------------------------- routing

Canvas* GraphicRaycaster::canvas() const { return GetComponent<Canvas>(); }

int GraphicRaycaster::sortOrderPriority() const {
    // A separate flag marks an explicit priority, so 0 or a negative number can be set on purpose.
    // Without it the value follows the canvas's current sorting order.
    if (hasPriority_) return priority_;
    const Canvas* c = canvas();
    return c ? c->sortingOrder : 0;
}

int EventSystem::LiveCount() { return LiveCount(Engine::Current()); }

int EventSystem::LiveCount(Engine& e) {
    int n = 0;
    std::vector<EventSystem*> found;
    for (const Transform* r : e.roots()) {
        // Emptied for each root so that systems found under an earlier root are not counted again.
        found.clear();
        r->gameObject()->GetComponentsInChildren(found);
        for (EventSystem* s : found)
            if (s->enabled()) ++n;
    }
    return n;
}

// InputStep tests this running count instead of scanning the scene as LiveCount does, so enabling
// and disabling must stay paired.
void EventSystem::OnEnable() { ++engine().Get<UiSystem>().enabledEventSystems_; }
void EventSystem::OnDisable() {
    if (UiSystem* ui = engine().TryGet<UiSystem>()) ui->enabledEventSystems_ = std::max(0, ui->enabledEventSystems_ - 1);
}

const std::vector<Canvas*>& UiScreen::KeptCanvases::Read(Engine& e) {
    const uint64_t nowEdits = detail::ClassEdits<Canvas>();
    // The engine pointer starts null, so the first read always fills the list. Any stamp that
    // differs afterwards causes a full new scan.
    if (&e != engine || nowEdits != edits || Transform::orderClock() != order || e.scenesLoaded() != scenes) {
        all.clear();
        e.ComponentsOfType(all, true);
        engine = &e;
        edits = nowEdits;
        order = Transform::orderClock();
        scenes = e.scenesLoaded();
    }
    return all;
}

void UiScreen::Read(Engine& e, bool targetsOnly) {
    entries_.clear();
    roots_.clear();
    for (const Canvas* c : canvases_.Read(e))
        if (IsLiveRootCanvas(c)) roots_.push_back(c);
    CollectAll(roots_, targetsOnly, entries_);
}

void UiScreen::Refresh(Engine& e) { Read(e, false); }

void UiScreen::RefreshTargets(Engine& e) { Read(e, true); }

void UiScreen::Raycast(Vec2 px, std::vector<UiHit>& out) const {
    out.clear();
    for (size_t i = 0; i < entries_.size(); ++i) {
        const Entry& en = entries_[i];
        if (!en.raycastable || !en.graphic->raycastTarget || !en.groups.blocksRaycasts) continue;
        // Contains includes the edges, so without the empty test a zero-sized rect at (0, 0) would
        // be hit by a press on exactly that pixel.
        if (en.layout.rect.empty() || !en.layout.rect.Contains(px)) continue;
        out.push_back({en.graphic, en.priority, static_cast<int>(i)});
    }
    std::stable_sort(out.begin(), out.end(), [](const UiHit& a, const UiHit& b) {
        // Priority outranks draw order: a hit with priority 5 and index 3 comes before one with
        // priority 0 and index 40. At equal priority the graphic drawn later wins.
        if (a.priority != b.priority) return a.priority > b.priority;
        return a.drawIndex > b.drawIndex;
    });
}

GameObject* UiScreen::TopmostAt(Vec2 px) const {
    Raycast(px, hits_);
    return hits_.empty() ? nullptr : hits_.front().graphic->gameObject();
}

// Refills the one shared screen, so the returned reference shows the new contents after the next
// query. Without a current engine the list is empty.
const UiScreen& UiSystem::ReadScreen(bool targetsOnly) const {
    if (Engine* e = Engine::CurrentOrNull())
        targetsOnly ? screen_.RefreshTargets(*e) : screen_.Refresh(*e);
    else
        screen_.Clear();
    return screen_;
}

void UiSystem::Raycast(Vec2 px, std::vector<UiHit>& out) const { ReadScreen(false).Raycast(px, out); }

// Canvases without a ray caster can be left out because they yield no hits, and the remaining
// graphics keep their relative order.
GameObject* UiSystem::TopmostAt(Vec2 px) const { return ReadScreen(true).TopmostAt(px); }

bool UiSystem::IsPointerOverUI(int fingerId) const {
    Engine* e = Engine::CurrentOrNull();
    if (!e) return false;
    const Finger* f = e->Get<Input>().FindFinger(fingerId);
    return f && TopmostAt(f->screenPosition) != nullptr;
}

bool IsPointerOverUI(int fingerId) { return Engine::Current().Get<UiSystem>().IsPointerOverUI(fingerId); }

GameObject* UiSystem::PressedObject(int fingerId) const {
    for (const Pointer& p : pointers_)
        if (p.id == fingerId) return p.pressed.get();
    // Null also comes back for a held finger whose press found no handler.
    return nullptr;
}

void UiSystem::CollectDrawList(std::vector<UiDrawItem>& out) const {
    out.clear();
    for (const Entry& en : ReadScreen(false).entries()) {
        Color c = en.graphic->color;
        // Same colour rule as Graphic::DrawColor, but with the group alpha already gathered by the
        // walk instead of a climb per graphic. Change both together.
        if (const Button* b = en.graphic->tintedBy_.get(); b && b->targetGraphic.get() == en.graphic) c *= b->Tint();
        c.a *= en.groups.alpha;
        out.push_back({en.graphic, en.layout.rect, c});
    }
}

void UiSystem::InputStep() {
    Engine& e = Engine::Current();
    Input& in = e.Get<Input>();
    if (enabledEventSystems_ <= 0) {
        // Presses held at this moment are dropped without a pointer-up, and their later lifts find
        // no record.
        pointers_.clear();
        return;
    }
    // Handlers cannot change the list before the next refresh, but copy
    // anyway: a handler may create the input subsystem's sources.
    const std::vector<Finger> fingers = in.pointers();
    for (const Finger& f : fingers) {
        // Press comes first, so a tap that begins and ends within one frame still gets its down,
        // up and click.
        if (f.began) Press(f);
        if (f.ended) Release(f);
    }
    // A finger that left the list without being marked as ended is forgotten here, again without a
    // pointer-up.
    std::erase_if(pointers_, [&](const Pointer& p) {
        return std::none_of(fingers.begin(), fingers.end(), [&](const Finger& f) { return f.id == p.id; });
    });
}

void UiSystem::Press(const Finger& f) {
    PointerEventData data;
    data.pointerId = f.id;
    data.position = data.pressPosition = f.screenPosition;
    GameObject* top = TopmostAt(f.screenPosition);
    GameObject* down = FindHandler<PointerDownHandler>(top);
    // A pointer-down handler is preferred even when a click handler lies nearer. An EventTrigger
    // on a label inside a button takes the press, so the button gets no click from it.
    GameObject* pressed = down ? down : FindHandler<PointerClickHandler>(top);
    std::erase_if(pointers_, [&](const Pointer& p) { return p.id == f.id; });
    // Recorded before the handlers run, so they can already ask PressedObject about this finger.
    pointers_.push_back({f.id, Ref<GameObject>(pressed), f.screenPosition});
    Execute<PointerDownHandler>(down, [&](PointerDownHandler* h) { h->OnPointerDown(data); });
}

void UiSystem::Release(const Finger& f) {
    auto it = std::find_if(pointers_.begin(), pointers_.end(), [&](const Pointer& p) { return p.id == f.id; });
    if (it == pointers_.end()) return;
    // Copied and erased before any handler runs, so no iterator into the list is held across those
    // calls.
    const Pointer p = *it;
    pointers_.erase(it);
    PointerEventData data;
    data.pointerId = f.id;
    data.position = f.screenPosition;
    data.pressPosition = p.pressPosition;
    // What lies under the finger is decided before any handler runs.
    const Ref<GameObject> clickAt(FindHandler<PointerClickHandler>(TopmostAt(f.screenPosition)));
    Execute<PointerUpHandler>(p.pressed.get(), [&](PointerUpHandler* h) { h->OnPointerUp(data); });
    // Fetched again because a pointer-up handler may have destroyed the object; the click is then
    // skipped.
    GameObject* pressed = p.pressed.get();
    if (pressed && clickAt.get() == pressed)
        Execute<PointerClickHandler>(pressed, [&](PointerClickHandler* h) { h->OnPointerClick(data); });
}

}  // namespace eng
