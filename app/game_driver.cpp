/*
 * Starts the game from a set of options, then plays it by queuing scripted touches and stepping
 * the engine. Booting brings up the services, the materials and the build before the first scene,
 * and stops at the first load that fails. A gesture queues a touch, then plays frames so the
 * engine can take it in. Those frames add to one running count, which the frame limit is checked
 * against. Object paths are turned into screen pixels before a gesture's first touch.
 */
#include "app/game_driver.h"

#include <cmath>
#include <memory>

#include "engine/io/read_file.h"
#include "engine/io/scene.h"
#include "engine/platform/audio.h"
#include "engine/platform/eventlog.h"
#include "engine/platform/haptics.h"
#include "engine/platform/sdk.h"
#ifndef __EMSCRIPTEN__
#include "engine/platform/sqlite_store.h"
#endif
#include "engine/platform/store.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/ui/ui.h"
#include "game/economy/ResourceManager.h"

namespace app {

int32_t MoneyOf(eng::Engine& e) {
    if (game::ResourceManager* rm = game::ResourceManager::instance.get())
        if (game::ResourceController* rc = rm->GetResource(game::ResourceType::Money)) return rc->GetResource();
    // Reached without a manager, and also when the manager has no money counter.
    std::vector<game::ResourceController*> all;
    e.ComponentsOfType(all);
    for (game::ResourceController* rc : all)
        if (rc->enabled() && rc->resourceType == game::ResourceType::Money) return rc->GetResource();
    return 0;
}

bool ScreenPointOf(eng::Engine& e, const std::string& path, eng::Vec2& px) {
    eng::GameObject* go = e.Find(path);
    if (!go) return false;
    if (go->GetComponent<eng::RectTransform>() || go->GetComponentInParent<eng::Canvas>()) {
        px = eng::ScreenCenterOf(go);
        return true;
    }
    eng::Camera* cam = eng::Camera::main();
    if (!cam) return false;
    const eng::Vec3 p = cam->WorldToScreenPoint(go->transform()->position());
    if (!(p.z > 0)) return false;  // behind the camera (or not a number)
    px = {p.x, p.y};
    return true;
}

// Without a seed the generator is left as the engine made it.
GameDriver::GameDriver(GameOptions o) : o_(std::move(o)) {
    if (o_.assets.empty()) o_.assets = GRIDLIGHT_ASSETS;
    if (o_.quiet) e_.logSink = nullptr;
    e_.app.isEditor = o_.dev;
    if (o_.seed) e_.random().Seed(*o_.seed);
}

bool GameDriver::Boot(std::vector<std::string>& errors) { return BootServices(errors) && BootScene(errors); }

bool GameDriver::BootServices(std::vector<std::string>& errors) {
    // Every service is up before the first scene's components look for
    // one; the order their frame hooks run in is their declared HookOrder,
    // not the order asked for here.
    if (o_.eventLog) e_.Get<eng::EventLog>();
    if (!e_.TryGet<eng::SettingsStore>()) {
#ifdef __EMSCRIPTEN__
        e_.Set<eng::SettingsStore>(std::make_unique<eng::MemoryStore>());
#else
        if (o_.storeFile.empty())
            e_.Set<eng::SettingsStore>(std::make_unique<eng::MemoryStore>());
        else
            e_.Set<eng::SettingsStore>(std::make_unique<eng::SqliteStore>(o_.storeFile));
#endif
    }
    // A privacy region alone is enough to bring the SDK up, even with the platform services off.
    if (o_.platform || !o_.privacyRegion.empty()) {
        // The SDK starts counting its start-up from here.
        auto& sdk = e_.Get<eng::PublisherSdk>();
        if (!o_.privacyRegion.empty()) eng::PublisherSdk::ParsePrivacyRegion(o_.privacyRegion, sdk.privacyRegion);
    }
    if (o_.platform) e_.Get<eng::Haptics>();
    if (o_.mute) e_.Get<eng::Audio>().SetMuted(true);
    auto& in = e_.Get<eng::Input>();
    if (o_.screenWidth > 0 && o_.screenHeight > 0) in.SetScreenSize(o_.screenWidth, o_.screenHeight);
    e_.Get<eng::UiSystem>();

    const std::string materials = o_.materials.empty() ? o_.assets + "/materials.json" : o_.materials;
    // A materials file that cannot be read is skipped without an error; one that can be read but
    // does not load stops the boot.
    if (eng::io::CanRead(materials) && !e_.Get<eng::Materials>().LoadFile(materials, errors)) return false;
    if (o_.progress) o_.progress("materials-loaded");
    if (!eng::io::LoadBuild(e_, o_.assets, errors)) return false;
    if (o_.progress) o_.progress("build-loaded");
    return true;
}

bool GameDriver::BootScene(std::vector<std::string>& errors) {
    bool loaded = true;
    // A scene file wins over a build index. With neither, nothing is loaded, yet the step still
    // counts as done and is reported.
    if (!o_.sceneFile.empty())
        loaded = e_.LoadSceneFileNow(o_.sceneFile, &errors);
    else if (o_.scene)
        loaded = e_.LoadSceneNow(*o_.scene, &errors);
    if (!loaded) return false;
    if (o_.progress) o_.progress("scene-loaded");
    return true;
}

bool GameDriver::LoadScene(int index, std::vector<std::string>& errors) { return e_.LoadSceneNow(index, &errors); }

void GameDriver::Frame() {
    e_.Frame(static_cast<float>(o_.dt));
    ++played_;
}

// The limit is tested before each frame: with a limit of 100 and 98 played, Frames(5) plays 2.
// Touches are still queued once the limit is spent.
void GameDriver::Frames(int n) {
    for (int i = 0; i < n && (o_.frameLimit <= 0 || played_ < o_.frameLimit); ++i) Frame();
}

// Adding a half before the cast rounds to the nearest frame: at 1/60, 0.02 s is 1.2 frames and
// plays 1, while 0.005 s is 0.3 and plays none.
void GameDriver::Wait(float seconds) { Frames(static_cast<int>(seconds / static_cast<float>(o_.dt) + 0.5f)); }

void GameDriver::Feed(const std::vector<eng::RawTouch>& touches) {
    eng::ScriptedInput& f = input().scripted();
    for (const eng::RawTouch& t : touches) {
        switch (t.kind) {
            case eng::RawTouch::Kind::Down: f.Down(t.finger, t.position); break;
            case eng::RawTouch::Kind::Move: f.Move(t.finger, t.position); break;
            case eng::RawTouch::Kind::Up:
                if (t.hasPosition) f.Up(t.finger, t.position);
                else f.Up(t.finger);
                break;
        }
    }
}

bool GameDriver::Drag(const std::string& from, const std::string& to, DragStyle style) {
    eng::Vec2 a, b;
    // Both ends are looked up before the finger goes down, so a target that moves during the drag
    // is not followed.
    if (!ScreenPoint(from, a) || !ScreenPoint(to, b)) return false;
    Drag(a, b, style);
    return true;
}

void GameDriver::Drag(eng::Vec2 from, eng::Vec2 to, DragStyle style) {
    Down(0, from);
    Frames(1);
    // With 20 moves the first slide covers 5% of the way and the last one reaches the target. With
    // 0 moves the loop is skipped, so nothing is divided by zero and the finger stays at the
    // start.
    for (int i = 1; i <= style.moves; ++i) {
        Move(0, from + (to - from) * (static_cast<float>(i) / static_cast<float>(style.moves)));
        Frames(1);
    }
    Frames(style.holdFrames);
    if (style.liftAtTarget) Up(0, to);
    else Up(0);
    Frames(1);
}

void GameDriver::Tap(eng::Vec2 at) {
    Down(0, at);
    Frames(1);
    // Lifted where it went down: no slide between the two.
    Up(0);
    Frames(1);
}

bool GameDriver::Press(const std::string& path) {
    eng::GameObject* go = e_.Find(path);
    if (!go) return false;
    Tap(eng::ScreenCenterOf(go));
    return true;
}

}  // namespace app
