// The --dev inspector in the native window (Dear ImGui). Sections:
//   set-up           Init, frame, queued edits applied between frames
//   scene tree       the hierarchy panel
//   one object       the selected object's components and fields, errors
//   window overlay   the GLFW overlay that hosts ImGui and draws the lines
#include "engine/host/window/inspector.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "engine/core/fmath.h"
#include "engine/dev/field_edit.h"
#include "engine/render/camera.h"
#include "engine/render/gl/gl.h"

namespace eng::dev {

// Changes asked for while the panels are built. They run once the panels
// are done: an edit's settings-edited step, or an object switched on, may
// create objects or resize a list the panels are walking.
struct Inspector::Pending {
    // An index of -1 means the field itself, any other value an element of a list field. The
    // target is a Ref, looked up again when the edit is applied, because an action run earlier in
    // the same batch may have destroyed the component.
    struct Edit {
        Ref<Component> target;
        std::string field;
        int index = -1;
        FieldValue value;
    };
    struct Resize {
        Ref<Component> target;
        std::string field;
        size_t size = 0;
    };
    std::vector<Edit> edits;
    std::vector<Resize> resizes;
    std::vector<std::function<void()>> actions;
    void Clear() {
        edits.clear();
        resizes.clear();
        actions.clear();
    }
};

Inspector::Inspector() : pending_(std::make_unique<Pending>()) {}

// ImGui keeps its current context in a global. Ours has to be current while it is destroyed;
// afterwards the one that was current comes back, or null if that was ours, since the global would
// otherwise point at freed memory.
Inspector::~Inspector() {
    if (context_) {
        ImGuiContext* previous = ImGui::GetCurrentContext();
        ImGui::SetCurrentContext(context_);
        ImGui::DestroyContext(context_);
        ImGui::SetCurrentContext(previous == context_ ? nullptr : previous);
    }
}

// The ImGui context is made once, so calling this again after a failure reuses it. Debug drawing
// is switched on only when both renderers have started; if the first fails, the second is not
// tried and the error is the first one's.
bool Inspector::Init(Engine& e, std::string& error) {
    if (!context_) {
        context_ = ImGui::CreateContext();
        ImGui::SetCurrentContext(context_);
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;  // no imgui.ini in whatever folder the game runs from
        io.LogFilename = nullptr;
        ImGui::StyleColorsDark();
        ImGui::GetStyle().Alpha = 0.95f;
    }
    ImGui::SetCurrentContext(context_);
    if (!imgui_.Init(error) || !lines_.Init(error)) return false;
    e.Get<DebugDraw>().enabled = true;
    return true;
}

// Answers from what ImGui worked out at its last NewFrame, so it reflects the panels as they stood
// in the previous frame. The current context is put back because this is called from input
// callbacks, outside Frame.
bool Inspector::wantsMouse() const {
    if (!context_) return false;
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(context_);
    const bool want = ImGui::GetIO().WantCaptureMouse;
    ImGui::SetCurrentContext(previous);
    return want;
}

void Inspector::BeforeFrame(Engine& e, double now) {
    if (!watcher.Poll(e, now)) return;
    // A reload made every object anew: select the one at the same path.
    if (!selected_ && !selectedPath_.empty()) selected_ = e.Find(selectedPath_);
}

// Sizes come in two units: display is the window as the mouse measures it, pixels the framebuffer.
// A window of 800 by 600 over 1600 by 1200 pixels gives a framebuffer scale of 2. A zero size in
// either is turned away first, because both are divided by below.
void Inspector::Frame(Engine& e, unsigned framebuffer, Vec2 display, Vec2 pixels, float dt) {
    if (!context_ || display.x <= 0 || display.y <= 0 || pixels.x <= 0 || pixels.y <= 0) return;
    ImGui::SetCurrentContext(context_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    const int fbw = static_cast<int>(pixels.x), fbh = static_cast<int>(pixels.y);

    // Debug lines first, against the depth the frame left.
    drawn_.clear();
    // The debug lines replace the list and the collider lines are then added to it, so the two
    // switches work independently and one draw call serves both.
    if (showLines) drawn_ = e.Get<DebugDraw>().Lines();
    if (showColliders) DebugDraw::ColliderLines(e, drawn_);
    if (Camera* cam = Camera::main(); cam && !drawn_.empty()) {
        // A near plane of 0 or a far plane at or before the near one would make the projection
        // divide by zero or turn inside out. The far plane is kept at least a thousandth beyond
        // the near: near 10 with far 5 is drawn with far 10.01.
        const float n = std::max(cam->nearClipPlane, 1e-4f), f = std::max(cam->farClipPlane, n * 1.001f);
        const Mat4 proj = Perspective(glm::radians(std::clamp(cam->fieldOfView, 1.0f, 179.0f)), pixels.x / pixels.y, n, f);
        lines_.Draw(drawn_, proj * cam->ViewMatrix(), fbw, fbh);
    }

    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(display.x, display.y);
    io.DisplayFramebufferScale = ImVec2(pixels.x / display.x, pixels.y / display.y);
    // ImGui wants a positive time step, so a step of zero or less is replaced by a sixtieth of a
    // second.
    io.DeltaTime = dt > 0 ? dt : 1.0f / 60.0f;
    ImGui::NewFrame();
    pending_->Clear();
    // The path is saved afresh each frame while the object lives. Once the object is gone the last
    // path stays, and that is what BeforeFrame searches for after a reload.
    if (GameObject* go = selected_.get()) selectedPath_ = e.PathOf(go);
    if (showPanels) {
        ScenePanel(e);
        ObjectPanel(e);
    }
    ErrorsPanel();  // a refused reload shows even with the panels away
    ImGui::Render();
    imgui_.Render(ImGui::GetDrawData(), fbw, fbh);
    // Runs after ImGui has built and drawn its data, so nothing here can disturb a panel still
    // being walked. The effect of a change shows in the next frame.
    Apply(e);
}

// Runs the batch by kind, not in the order the user made the changes: switches first, then list
// sizes, then values. A value queued for a list element therefore meets the list at its new size.
void Inspector::Apply(Engine& e) {
    // The edits run between frames, one after another, each with its step.
    for (auto& a : pending_->actions) a();
    // A component that has gone is passed over, while a resize that is refused ends the loop. The
    // value edits below still run.
    for (auto& r : pending_->resizes)
        if (Component* c = r.target.get(); c && !ResizeList(c, r.field, r.size, &status_)) break;
    for (auto& ed : pending_->edits) {
        Component* c = ed.target.get();
        if (!c) continue;
        // Each edit gets its own error text. A refusal is stored as type, field and reason; a
        // success clears the status line, so with several edits in one batch the last one applied
        // decides what the panel shows.
        std::string err;
        if (EditField(e, c, ed.field, ed.index, ed.value, &err))
            status_.clear();
        else
            status_ = c->TypeName() + "." + ed.field + ": " + err;
    }
    pending_->Clear();
}

// ---------------------------------------------------------------- scene tree

void Inspector::ScenePanel(Engine& e) {
    // The position and size are only a first placement, after which the user may move the window.
    // As Init turns the settings file off, each run starts from these numbers again.
    ImGui::SetNextWindowPos(ImVec2(8, 8), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(250, 320), ImGuiCond_FirstUseEver);
    if (ImGui::Begin("Scene")) {
        ImGui::Text("%s  frame %lld", e.activeSceneName().c_str(), static_cast<long long>(e.frameCount()));
        ImGui::Checkbox("Colliders", &showColliders);
        ImGui::SameLine();
        ImGui::Checkbox("Lines", &showLines);
        if (watcher.reloads() || watcher.failedReloads())
            ImGui::TextDisabled("reloads %d, refused %d", watcher.reloads(), watcher.failedReloads());
        ImGui::Separator();
        for (Transform* root : e.roots()) TreeNode(e, root->gameObject());
    }
    // End is called whether or not Begin returned true; ImGui requires the pair even for a
    // collapsed window.
    ImGui::End();
}

// Draws one row and then its children, depth first. Nothing in the hierarchy is changed during the
// walk: the checkbox only queues its action, because switching an object on can create others and
// alter the child lists being iterated here and in the callers.
void Inspector::TreeNode(Engine& e, GameObject* go) {
    // Every row uses the same labels, \"##active\" and \"node\", so the object's slot is what
    // keeps their ImGui identities apart. Two siblings with the same name still open and close
    // separately.
    ImGui::PushID(static_cast<int>(go->RefSlot()));
    bool active = go->activeSelf();
    if (ImGui::Checkbox("##active", &active)) {
        Ref<GameObject> target(go);
        pending_->actions.push_back([target, active] {
            if (GameObject* g = target.get(); g && !g->destroying()) g->SetActive(active);
        });
    }
    ImGui::SameLine();
    ImGuiTreeNodeFlags flags = ImGuiTreeNodeFlags_OpenOnArrow | ImGuiTreeNodeFlags_SpanAvailWidth;
    if (go->transform()->children().empty()) flags |= ImGuiTreeNodeFlags_Leaf;
    if (selected_.get() == go) flags |= ImGuiTreeNodeFlags_Selected;
    // The checkbox shows the object's own switch, while grey text shows the combined state: a
    // ticked object under a switched-off parent is grey. Push and pop repeat the same test, which
    // holds because the switch is applied only after the panels.
    if (!go->activeInHierarchy()) ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    const bool open = ImGui::TreeNodeEx("node", flags, "%s", go->name.c_str());
    if (!go->activeInHierarchy()) ImGui::PopStyleColor();
    // A click on the arrow opens or closes the row without changing the selection.
    if (ImGui::IsItemClicked() && !ImGui::IsItemToggledOpen()) selected_ = go;
    if (open) {
        for (Transform* t : go->transform()->children()) TreeNode(e, t->gameObject());
        ImGui::TreePop();
    }
    ImGui::PopID();
}

// ---------------------------------------------------------------- one object

namespace {

using Edits = std::vector<std::pair<int, FieldValue>>;  // list index (-1: the field), value

// One value's widget. Returns the new value when the user changed it.
bool ValueWidget(Engine& e, const char* label, FieldKind kind, const EnumInfo* ei, const RefInfo* ri, void* p,
                 FieldValue& out) {
    // Each case copies the value, lets the widget change the copy and reports it through out; the
    // field behind p is not written. p must point at the type that kind names. ei is read only for
    // enums and ri only for references, so other kinds may pass null for both.
    switch (kind) {
        case FieldKind::Bool: {
            bool b = *static_cast<bool*>(p);
            if (!ImGui::Checkbox(label, &b)) return false;
            out = b;
            return true;
        }
        case FieldKind::Int: {
            int v = *static_cast<int32_t*>(p);
            if (!ImGui::DragInt(label, &v)) return false;
            out = static_cast<int32_t>(v);
            return true;
        }
        case FieldKind::Float: {
            float v = *static_cast<float*>(p);
            if (!ImGui::DragFloat(label, &v, 0.01f)) return false;
            out = v;
            return true;
        }
        case FieldKind::String: {
            std::string s = *static_cast<std::string*>(p);
            if (!ImGui::InputText(label, &s)) return false;
            out = std::move(s);
            return true;
        }
        case FieldKind::Vec2: {
            Vec2 v = *static_cast<Vec2*>(p);
            if (!ImGui::DragFloat2(label, &v.x, 0.01f)) return false;
            out = v;
            return true;
        }
        case FieldKind::Vec3: {
            Vec3 v = *static_cast<Vec3*>(p);
            if (!ImGui::DragFloat3(label, &v.x, 0.01f)) return false;
            out = v;
            return true;
        }
        case FieldKind::Color: {
            Color c = *static_cast<Color*>(p);
            if (!ImGui::ColorEdit4(label, &c.x)) return false;
            out = c;
            return true;
        }
        case FieldKind::Quat: {
            // A rotation is shown as three angles in degrees and handed back as a Vec3, not a
            // Quat, so whoever applies the value has to turn it back into a rotation.
            Vec3 deg = ToEulerDegrees(*static_cast<Quat*>(p));
            if (!ImGui::DragFloat3(label, &deg.x, 0.5f)) return false;
            out = deg;
            return true;
        }
        case FieldKind::Enum: {
            int32_t cur = 0;
            // The enum is copied out as four bytes, since reading it through an int32_t pointer
            // would break the aliasing rules for a different enum type. Enum fields must therefore
            // be 32 bits wide.
            std::memcpy(&cur, p, sizeof cur);
            const std::string shown = ei->Label(cur);
            bool changed = false;
            if (ImGui::BeginCombo(label, shown.c_str())) {
                for (auto& [name, value] : ei->values)
                    if (ImGui::Selectable(name.c_str(), value == cur)) {
                        // The result is the value's name rather than its number, so an enum edit
                        // reaches EditField as text.
                        out = name;
                        changed = true;
                    }
                ImGui::EndCombo();
            }
            return changed;
        }
        case FieldKind::Layer: {
            const int32_t cur = static_cast<LayerIndex*>(p)->value;
            std::string shown = Layers::LayerToName(cur);
            // A layer without a name is shown by its number, so the box is not blank. The list
            // stops at 32 entries, as many as a 32-bit mask has bits.
            if (shown.empty()) shown = std::to_string(cur);
            bool changed = false;
            if (ImGui::BeginCombo(label, shown.c_str())) {
                const auto& names = Layers::Names();
                for (size_t i = 0; i < names.size() && i < 32; ++i)
                    if (ImGui::Selectable(names[i].c_str(), static_cast<int32_t>(i) == cur)) {
                        out = static_cast<int32_t>(i);
                        changed = true;
                    }
                ImGui::EndCombo();
            }
            return changed;
        }
        case FieldKind::Mask: {
            const LayerMask m = *static_cast<LayerMask*>(p);
            std::string shown = MaskText(m);
            if (shown.empty()) shown = "Nothing";
            bool changed = false;
            if (ImGui::BeginCombo(label, shown.c_str())) {
                const auto& names = Layers::Names();
                for (size_t i = 0; i < names.size() && i < 32; ++i) {
                    bool on = m.Contains(static_cast<int>(i));
                    if (ImGui::Checkbox(names[i].c_str(), &on)) {
                        // Only the ticked layer's bit changes. From a mask of 5 (layers 0 and 2),
                        // ticking layer 1 gives 7 and unticking layer 2 gives 1. A checkbox,
                        // unlike a Selectable, leaves the list open, so several layers can be
                        // changed in one visit.
                        const uint32_t bit = 1u << i;
                        out = static_cast<int32_t>(on ? (m.value | bit) : (m.value & ~bit));
                        changed = true;
                    }
                }
                ImGui::EndCombo();
            }
            return changed;
        }
        case FieldKind::Ref: {
            // Typed as a path; taken when Enter is pressed.
            std::string path = RefPath(e, *ri, *static_cast<RefBase*>(p));
            if (!ImGui::InputText(label, &path, ImGuiInputTextFlags_EnterReturnsTrue)) return false;
            out = std::move(path);
            return true;
        }
        case FieldKind::Binding: {
            const auto* b = static_cast<const Binding*>(p);
            const std::string shown = b->Describe();
            // Bindings and events are shown for reading only; returning false means no edit is
            // queued for them.
            ImGui::LabelText(label, "%s", shown.c_str());
            return false;
        }
        case FieldKind::Event:
            ImGui::LabelText(label, "%zu handlers", static_cast<const EventBase*>(p)->HandlerCount());
            return false;
        // ComponentFields unfolds a list itself and calls this for the elements, so a list
        // arriving here would be a list within a list, which gets no widget.
        case FieldKind::List: break;
    }
    return false;
}

}  // namespace

// Walks the component's described fields and turns each changed widget into a queued edit. A plain
// field is one widget; a list becomes a foldable node with its size and one widget per element.
void Inspector::ComponentFields(Engine& e, Component* c) {
    VisitFields(c, [&](const FieldInfo& f) {
        if (f.flags & Hidden) return;
        FieldValue v;
        if (f.kind != FieldKind::List) {
            if (ValueWidget(e, f.name, f.kind, f.enumInfo, f.refInfo, f.ptr, v))
                pending_->edits.push_back({Ref<Component>(c), f.name, -1, std::move(v)});
            return;
        }
        const size_t n = f.list->size(f.ptr);
        // The field name alone is the node's identity and the count is only in the shown text. If
        // the count were part of the identity, going from [3] to [4] would fold the list up.
        if (!ImGui::TreeNode(f.name, "%s [%zu]", f.name, n)) return;
        int size = static_cast<int>(n);
        // Typed sizes count only on Enter. Without that, retyping 20 as 12 would pass through 1
        // and throw away nineteen elements. Negative sizes and the present size are ignored.
        if (ImGui::InputInt("size", &size, 1, 1, ImGuiInputTextFlags_EnterReturnsTrue) && size >= 0 &&
            static_cast<size_t>(size) != n)
            pending_->resizes.push_back({Ref<Component>(c), f.name, static_cast<size_t>(size)});
        // n stays valid for the whole loop because a resize is only queued. Reusing v after it was
        // moved from is fine too: it is read only when ValueWidget has just given it a new value.
        for (size_t i = 0; i < n; ++i) {
            const std::string label = "[" + std::to_string(i) + "]";
            if (ValueWidget(e, label.c_str(), f.list->elemKind, f.list->enumInfo, f.list->refInfo,
                            f.list->at(f.ptr, i), v))
                pending_->edits.push_back({Ref<Component>(c), f.name, static_cast<int>(i), std::move(v)});
        }
        ImGui::TreePop();
    });
}

void Inspector::ObjectPanel(Engine& e) {
    GameObject* go = selected_.get();
    ImGui::SetNextWindowPos(ImVec2(8, 336), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(320, 400), ImGuiCond_FirstUseEver);
    // Covers two cases, a collapsed window and no selection. Both leave before the item width is
    // pushed, so only End is owed here.
    if (!ImGui::Begin("Inspector") || !go) {
        if (!go) ImGui::TextDisabled("Pick an object in the scene tree.");
        ImGui::End();
        return;
    }
    Ref<GameObject> target(go);
    ImGui::PushItemWidth(ImGui::GetWindowWidth() * 0.55f);
    // The name, layer and transform are written on the spot, unlike component fields, which go
    // through the queue and EditField. The path on the next line thus already shows a name being
    // typed.
    ImGui::InputText("name", &go->name);
    ImGui::TextDisabled("%s", e.PathOf(go).c_str());
    bool active = go->activeSelf();
    if (ImGui::Checkbox("active", &active))
        pending_->actions.push_back([target, active] {
            if (GameObject* g = target.get(); g && !g->destroying()) g->SetActive(active);
        });
    {
        // ValueWidget reads this kind through a LayerIndex pointer, so the object's layer number
        // is wrapped in a temporary and the chosen int32_t is written back.
        LayerIndex layer{go->layer};
        FieldValue v;
        if (ValueWidget(e, "layer", FieldKind::Layer, nullptr, nullptr, &layer, v))
            go->layer = std::get<int32_t>(v);
    }
    if (ImGui::CollapsingHeader("Transform", ImGuiTreeNodeFlags_DefaultOpen)) {
        Transform* t = go->transform();
        // These are local values, relative to the parent. Each is written only when its own widget
        // changes, so dragging the position does not send the rotation through angles and back.
        Vec3 pos = t->localPosition(), rot = t->localEulerAngles(), scale = t->localScale();
        if (ImGui::DragFloat3("position", &pos.x, 0.01f)) t->SetLocalPosition(pos);
        if (ImGui::DragFloat3("rotation", &rot.x, 0.5f)) t->SetLocalEulerAngles(rot);
        if (ImGui::DragFloat3("scale", &scale.x, 0.01f)) t->SetLocalScale(scale);
    }
    for (auto& owned : go->components()) {
        Component* c = owned.get();
        // A component marked for destruction can still be in the list; it gets no widgets, so no
        // edits are queued for it.
        if (c->destroying()) continue;
        // The address keeps widgets apart when an object carries two components of the same type
        // with the same field names.
        ImGui::PushID(c);
        const std::string& type = c->TypeName();
        bool enabled = c->enabled();
        if (ImGui::Checkbox("##enabled", &enabled)) {
            Ref<Component> comp(c);
            pending_->actions.push_back([comp, enabled] {
                if (Component* k = comp.get(); k && !k->destroying()) k->SetEnabled(enabled);
            });
        }
        ImGui::SameLine();
        if (ImGui::CollapsingHeader(type.empty() ? "(unregistered component)" : type.c_str(),
                                    ImGuiTreeNodeFlags_DefaultOpen))
            ComponentFields(e, c);
        ImGui::PopID();
    }
    ImGui::PopItemWidth();
    // The last refusal stays on show, whichever object is selected, until a later change clears or
    // replaces it.
    if (!status_.empty()) {
        ImGui::Separator();
        ImGui::TextColored(ImVec4(1, 0.45f, 0.35f, 1), "%s", status_.c_str());
    }
    ImGui::End();
}

// The window exists only while the watcher reports errors and disappears by itself once that list
// is empty.
void Inspector::ErrorsPanel() {
    if (watcher.errors().empty()) return;
    ImGui::SetNextWindowPos(ImVec2(8, 744), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(520, 200), ImGuiCond_FirstUseEver);
    if (ImGui::Begin("Scene errors")) {
        ImGui::TextWrapped("%s has errors; the running scene is kept.", watcher.lastChange().c_str());
        ImGui::Separator();
        for (const std::string& line : watcher.errors()) ImGui::TextWrapped("%s", line.c_str());
    }
    ImGui::End();
}

// ---------------------------------------------------------------- the window's overlay

namespace {

// GLFW calls back with no user pointer of ours (the window's own is taken),
// and there is one window.
class GlfwOverlay;
// GLFW takes plain function pointers, so the callbacks cannot capture an overlay and find it here
// instead. Open sets it before installing them; Close clears it after putting the old ones back.
GlfwOverlay* g_overlay = nullptr;

// Connects one GLFW window to the inspector. Open starts the tools and puts its callbacks in front
// of the window's own, BeforeFrame looks for reloads, Draw feeds ImGui the mouse and time and
// draws, and Close puts the earlier callbacks back. Key, text and wheel input reaches ImGui as it
// arrives; mouse position and buttons are read once per Draw.
class GlfwOverlay : public window::WindowOverlay {
public:
    ~GlfwOverlay() override { Close(); }

    bool Open(void* handle, Engine& e) override {
        window_ = static_cast<GLFWwindow*>(handle);
        std::string err;
        if (!inspector_.Init(e, err)) {
            std::fprintf(stderr, "gridlight: dev tools: %s\n", err.c_str());
            return false;
        }
        ImGui::SetCurrentContext(inspector_.context());
        ImGuiIO& io = ImGui::GetIO();
        // Pairs ImGui's key names with GLFW's codes. KeysDown is indexed by GLFW code, and KeyMap
        // tells ImGui which entry to look at. The six letters serve the text box shortcuts: select
        // all, copy, paste, cut, redo and undo.
        const int keys[][2] = {{ImGuiKey_Tab, GLFW_KEY_TAB},           {ImGuiKey_LeftArrow, GLFW_KEY_LEFT},
                               {ImGuiKey_RightArrow, GLFW_KEY_RIGHT},  {ImGuiKey_UpArrow, GLFW_KEY_UP},
                               {ImGuiKey_DownArrow, GLFW_KEY_DOWN},    {ImGuiKey_PageUp, GLFW_KEY_PAGE_UP},
                               {ImGuiKey_PageDown, GLFW_KEY_PAGE_DOWN}, {ImGuiKey_Home, GLFW_KEY_HOME},
                               {ImGuiKey_End, GLFW_KEY_END},           {ImGuiKey_Insert, GLFW_KEY_INSERT},
                               {ImGuiKey_Delete, GLFW_KEY_DELETE},     {ImGuiKey_Backspace, GLFW_KEY_BACKSPACE},
                               {ImGuiKey_Space, GLFW_KEY_SPACE},       {ImGuiKey_Enter, GLFW_KEY_ENTER},
                               {ImGuiKey_Escape, GLFW_KEY_ESCAPE},     {ImGuiKey_KeyPadEnter, GLFW_KEY_KP_ENTER},
                               {ImGuiKey_A, GLFW_KEY_A},               {ImGuiKey_C, GLFW_KEY_C},
                               {ImGuiKey_V, GLFW_KEY_V},               {ImGuiKey_X, GLFW_KEY_X},
                               {ImGuiKey_Y, GLFW_KEY_Y},               {ImGuiKey_Z, GLFW_KEY_Z}};
        for (auto& k : keys) io.KeyMap[k[0]] = k[1];
        io.BackendPlatformName = "gridlight_glfw";
        // These are plain function pointers as well; the window reaches them as the user data set
        // just below.
        io.SetClipboardTextFn = [](void* w, const char* text) { glfwSetClipboardString(static_cast<GLFWwindow*>(w), text); };
        io.GetClipboardTextFn = [](void* w) { return glfwGetClipboardString(static_cast<GLFWwindow*>(w)); };
        io.ClipboardUserData = window_;

        // The window's own handlers (the mouse as a finger) stay behind ours.
        g_overlay = this;
        // GLFW holds one callback per event and returns the one it replaces, which is kept for
        // passing events on and for Close. The window must have installed its own callbacks before
        // this, or installing them later would push these out.
        prevButton_ = glfwSetMouseButtonCallback(window_, [](GLFWwindow* w, int b, int a, int m) {
            if (g_overlay) g_overlay->Button(w, b, a, m);
        });
        prevScroll_ = glfwSetScrollCallback(window_, [](GLFWwindow* w, double x, double y) {
            if (g_overlay) g_overlay->Scroll(w, x, y);
        });
        prevKey_ = glfwSetKeyCallback(window_, [](GLFWwindow* w, int k, int s, int a, int m) {
            if (g_overlay) g_overlay->Key(w, k, s, a, m);
        });
        prevChar_ = glfwSetCharCallback(window_, [](GLFWwindow* w, unsigned c) {
            if (g_overlay) g_overlay->Char(w, c);
        });
        start_ = std::chrono::steady_clock::now();
        last_ = start_;
        return true;
    }

    void BeforeFrame(Engine& e) override {
        const double now = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        inspector_.BeforeFrame(e, now);
    }

    void Draw(Engine& e, int fbw, int fbh) override {
        int ww = 1, wh = 1;
        glfwGetWindowSize(window_, &ww, &wh);
        ImGui::SetCurrentContext(inspector_.context());
        ImGuiIO& io = ImGui::GetIO();
        double x = 0, y = 0;
        glfwGetCursorPos(window_, &x, &y);
        // Without focus the mouse goes to ImGui's \"no mouse\" position, so panels do not light up
        // under a pointer that is working in another window.
        io.MousePos = glfwGetWindowAttrib(window_, GLFW_FOCUSED) ? ImVec2(static_cast<float>(x), static_cast<float>(y))
                                                                  : ImVec2(-FLT_MAX, -FLT_MAX);
        // A click shorter than a frame still counts as a press.
        for (int i = 0; i < 3; ++i) {
            // Button latches a press in pressed_ and this clears it. A press and release between
            // two draws thus reads as down now and up at the next draw, which ImGui takes for a
            // click.
            io.MouseDown[i] = pressed_[i] || glfwGetMouseButton(window_, i) == GLFW_PRESS;
            pressed_[i] = false;
        }
        const auto now = std::chrono::steady_clock::now();
        const float dt = std::chrono::duration<float>(now - last_).count();
        last_ = now;
        // Framebuffer 0 is the window's own. The window size is raised to at least 1, but the
        // framebuffer size goes through as it is, so Frame skips a minimised window that reports 0
        // pixels.
        inspector_.Frame(e, 0, {static_cast<float>(std::max(ww, 1)), static_cast<float>(std::max(wh, 1))},
                         {static_cast<float>(fbw), static_cast<float>(fbh)}, dt);
    }

    void Close() override {
        // The null check makes a second call harmless, such as the destructor's after an explicit
        // Close. The window is not owned here and must still exist at the first call, because its
        // callbacks are set on it.
        if (!window_) return;
        glfwSetMouseButtonCallback(window_, prevButton_);
        glfwSetScrollCallback(window_, prevScroll_);
        glfwSetKeyCallback(window_, prevKey_);
        glfwSetCharCallback(window_, prevChar_);
        if (g_overlay == this) g_overlay = nullptr;
        window_ = nullptr;
    }

private:
    void Button(GLFWwindow* w, int button, int action, int mods) {
        // Latched before deciding who gets the press, so ImGui hears of it either way. Only the
        // three buttons that Draw reports are tracked.
        if (action == GLFW_PRESS && button >= 0 && button < 3) pressed_[button] = true;
        // A press on a panel is the tools'; a release always reaches the game
        // so that a finger put down on the game is never left held.
        const bool mine = action == GLFW_PRESS && inspector_.wantsMouse();
        if (!mine && prevButton_) prevButton_(w, button, action, mods);
    }
    void Scroll(GLFWwindow* w, double x, double y) {
        ImGui::SetCurrentContext(inspector_.context());
        // Added up rather than assigned, because several wheel events can arrive between two
        // frames. The window's handler gets the event as well, even when the pointer is over a
        // panel.
        ImGui::GetIO().MouseWheelH += static_cast<float>(x);
        ImGui::GetIO().MouseWheel += static_cast<float>(y);
        if (prevScroll_) prevScroll_(w, x, y);
    }
    void Key(GLFWwindow* w, int key, int scancode, int action, int mods) {
        // F1 hides or shows the scene and object panels, and the key press still goes on to ImGui
        // and the window's handler.
        if (key == GLFW_KEY_F1 && action == GLFW_PRESS) inspector_.showPanels = !inspector_.showPanels;
        ImGui::SetCurrentContext(inspector_.context());
        ImGuiIO& io = ImGui::GetIO();
        // GLFW reports a key it does not know as -1, which would index before the array. A repeat
        // changes nothing here, since the key is already marked down.
        if (key >= 0 && key < static_cast<int>(IM_ARRAYSIZE(io.KeysDown))) {
            if (action == GLFW_PRESS) io.KeysDown[key] = true;
            if (action == GLFW_RELEASE) io.KeysDown[key] = false;
        }
        io.KeyCtrl = (mods & GLFW_MOD_CONTROL) != 0;
        io.KeyShift = (mods & GLFW_MOD_SHIFT) != 0;
        io.KeyAlt = (mods & GLFW_MOD_ALT) != 0;
        io.KeySuper = (mods & GLFW_MOD_SUPER) != 0;
        if (prevKey_) prevKey_(w, key, scancode, action, mods);
    }
    // Typed text arrives here as Unicode code points with the keyboard layout already applied,
    // separately from the key codes in Key. Text boxes need both: this for letters, Key for
    // editing and shortcuts.
    void Char(GLFWwindow* w, unsigned c) {
        ImGui::SetCurrentContext(inspector_.context());
        ImGui::GetIO().AddInputCharacter(c);
        if (prevChar_) prevChar_(w, c);
    }

    GLFWwindow* window_ = nullptr;
    Inspector inspector_;
    GLFWmousebuttonfun prevButton_ = nullptr;
    GLFWscrollfun prevScroll_ = nullptr;
    GLFWkeyfun prevKey_ = nullptr;
    GLFWcharfun prevChar_ = nullptr;
    bool pressed_[3] = {false, false, false};
    std::chrono::steady_clock::time_point start_, last_;
};

}  // namespace

std::unique_ptr<window::WindowOverlay> MakeDevOverlay() { return std::make_unique<GlfwOverlay>(); }

}  // namespace eng::dev
