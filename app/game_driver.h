#pragma once
// The game, booted and driven from code: the one way the runner, the browser
// page, the fuzzers, the benchmarks and the tests start Gridlight and touch
// it. Booting installs the settings store and the services the host asks
// for, loads the materials, the build and the first scene; driving steps
// frames and feeds touches through the real input path (scripted fingers ->
// finger list -> UI events), so whatever a driver does, a player could do.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/math.h"
#include "engine/input/input.h"

namespace app {

struct GameOptions {
    std::string assets{};           // assets folder; empty: the source tree's
    std::string materials{};        // the materials file; empty: the assets folder's
    // The SQLite settings file; empty: a store in memory. A store the host
    // has already installed (the browser's localStorage) is kept either way.
    std::string storeFile{};
    int screenWidth = 1080, screenHeight = 1920;  // 0: the host sets the size
    std::optional<uint64_t> seed = 1;             // none: the generator's own seed
    bool dev = false;                             // the --dev switch
    bool quiet = false;                           // no engine log lines
    // The runner's platform services, made before the input as the runner
    // makes them: the event log, and the publisher SDK with haptics.
    bool eventLog = false;
    bool platform = false;
    std::string privacyRegion{};    // yes | no | auto; empty: the SDK's default
    bool mute = false;              // no sound this run
    // The first scene: a build index, or a scene file outside the build;
    // neither (scene empty, no file) boots the build without a scene.
    std::optional<int> scene = 0;
    std::string sceneFile{};
    double dt = 1.0 / 60.0;         // the frame step of Frame(), Wait() and the gestures
    // The most frames the gestures and Frames() play; 0: no limit. A fuzzed
    // script of gestures cannot outrun its budget.
    int64_t frameLimit = 0;
    // Told after each start-up step: "materials-loaded", "build-loaded",
    // "scene-loaded" (the browser marks them for its start-up timings).
    std::function<void(const char* step)> progress{};
};

// How a drag moves: `moves` slides from node to target, `holdFrames` resting
// over the target, then the lift (at the target or wherever the finger is).
struct DragStyle {
    int moves = 20;
    int holdFrames = 0;
    bool liftAtTarget = false;
};

// The money the player has: the resource manager's purse, or the first
// enabled money counter in a scene without one; 0 when there is none.
int32_t MoneyOf(eng::Engine& e);

// Where the object at `path` shows on screen, in pixels (origin bottom-left):
// a UI object's centre, or its world position seen through the main camera.
// False when there is no such object, no camera, or it is behind the camera.
bool ScreenPointOf(eng::Engine& e, const std::string& path, eng::Vec2& px);

class GameDriver {
public:
    // Sets the engine up (seed, dev switch, log); Boot() starts the game.
    explicit GameDriver(GameOptions o = {});
    GameDriver(const GameDriver&) = delete;
    GameDriver& operator=(const GameDriver&) = delete;

    // Services, materials, build and first scene; false with the reasons in
    // `errors` when any of them does not load.
    bool Boot(std::vector<std::string>& errors);
    // Boot in two halves, for a host that yields between them (the browser,
    // so neither is one long task): the services, materials and build,
    // then the first scene.
    bool BootServices(std::vector<std::string>& errors);
    bool BootScene(std::vector<std::string>& errors);
    // Another scene of the build, loaded now.
    bool LoadScene(int index, std::vector<std::string>& errors);

    eng::Engine& engine() { return e_; }
    eng::Input& input() { return e_.Get<eng::Input>(); }
    const GameOptions& options() const { return o_; }

    // ---- frames
    void Frame();              // one frame of the options' step, always
    void Frames(int n);        // up to n, within the frame limit
    void Wait(float seconds);  // as many frames as the time holds, rounded
    int64_t framesPlayed() const { return played_; }

    // ---- touches, queued for the next frame
    void Down(int finger, eng::Vec2 at) { input().scripted().Down(finger, at); }
    void Move(int finger, eng::Vec2 at) { input().scripted().Move(finger, at); }
    void Up(int finger) { input().scripted().Up(finger); }
    void Up(int finger, eng::Vec2 at) { input().scripted().Up(finger, at); }
    // Touches read from another queue (the autoplay player's, a trace's).
    void Feed(const std::vector<eng::RawTouch>& touches);

    // ---- gestures, one finger (0), a frame after each touch
    // Down on `from`, slid to `to`, lifted. False (and no touch) when either
    // is not on screen.
    bool Drag(const std::string& from, const std::string& to, DragStyle style = {});
    void Drag(eng::Vec2 from, eng::Vec2 to, DragStyle style = {});
    void Tap(eng::Vec2 at);
    // Down and up on a UI element's centre; false when there is no such element.
    bool Press(const std::string& path);

    // ---- what the player sees
    int32_t Money() { return MoneyOf(e_); }
    bool ScreenPoint(const std::string& path, eng::Vec2& px) { return ScreenPointOf(e_, path, px); }

private:
    GameOptions o_;
    eng::Engine e_;
    int64_t played_ = 0;
};

}  // namespace app
