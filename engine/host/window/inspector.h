#pragma once
// The developer tools of --dev, drawn over the game in the native window:
// a Dear ImGui inspector (the scene tree with its active flags, every
// component's fields from its field list, editable), the debug lines and the
// physics boxes, and the reload of scene and prefab files changed on disk
// with their errors in a window of their own.
//
// Native developer builds only: nothing here is linked into the browser build.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/dev/debug_draw.h"
#include "engine/dev/scene_watch.h"
#include "engine/host/window/window.h"

struct ImGuiContext;
struct ImDrawData;

namespace eng::dev {

// Draws ImGui's draw lists with GLES 3 (the stock backend wants desktop GL).
class ImGuiGles3 {
public:
    ImGuiGles3();
    ~ImGuiGles3();
    ImGuiGles3(const ImGuiGles3&) = delete;
    ImGuiGles3& operator=(const ImGuiGles3&) = delete;
    // In the current GL context and ImGui context: programs, buffers, the font.
    bool Init(std::string& error);
    void Render(const ImDrawData* data, int framebufferWidth, int framebufferHeight);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Draws debug lines into the bound framebuffer against the scene's depth:
// full colour where visible, faint where something is in front.
class LineDrawer {
public:
    LineDrawer();
    ~LineDrawer();
    LineDrawer(const LineDrawer&) = delete;
    LineDrawer& operator=(const LineDrawer&) = delete;
    bool Init(std::string& error);
    void Draw(const std::vector<DebugLine>& lines, const Mat4& viewProj, int width, int height);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The panels and their drawing, without a window: the caller feeds input
// to ImGui's IO of context() and says where to draw.
class Inspector {
public:
    Inspector();
    ~Inspector();
    Inspector(const Inspector&) = delete;
    Inspector& operator=(const Inspector&) = delete;

    // Needs a current GLES 3 context. Turns the engine's debug lines on.
    bool Init(Engine& e, std::string& error);

    // Between frames: the file watcher may reload the scene.
    void BeforeFrame(Engine& e, double now);

    // Builds the panels for the engine as it is after a frame and draws them,
    // with the debug lines, into `framebuffer`. `display` is the window size
    // the input is in, `pixels` the framebuffer's size.
    void Frame(Engine& e, unsigned framebuffer, Vec2 display, Vec2 pixels, float dt);

    ImGuiContext* context() const { return context_; }
    // ImGui is using the mouse (a press on a panel): the game must not see it.
    bool wantsMouse() const;

    void Select(GameObject* go) { selected_ = go; }
    GameObject* selected() const { return selected_.get(); }

    SceneWatcher watcher;
    bool showPanels = true;  // F1 in the window
    bool showColliders = true;
    bool showLines = true;

private:
    struct Pending;
    void ScenePanel(Engine& e);
    void TreeNode(Engine& e, GameObject* go);
    void ObjectPanel(Engine& e);
    void ComponentFields(Engine& e, Component* c);
    void ErrorsPanel();
    void Apply(Engine& e);

    ImGuiContext* context_ = nullptr;
    ImGuiGles3 imgui_;
    LineDrawer lines_;
    std::vector<DebugLine> drawn_;  // this frame's: the game's lines and the collider boxes
    Ref<GameObject> selected_;
    std::string selectedPath_;  // to find the selection again after a reload
    std::string status_;        // the last edit that was refused
    std::unique_ptr<Pending> pending_;
};

// The tools as the window's overlay: GLFW input goes to the panels first,
// and the game only hears presses that did not land on a panel.
std::unique_ptr<window::WindowOverlay> MakeDevOverlay();

}  // namespace eng::dev
