// The play target: a designer's stage file loaded the way `gridlight
// --scene-file` loads it, woken, and played for a few hundred frames, so that
// every game component runs its creation, start and frame steps on the
// fuzzed values.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/autoplay_hand.h"
#include "app/game_driver.h"
#include "engine/core/engine.h"
#include "engine/core/reflect.h"
#include "engine/input/input.h"
#include "engine/io/dump.h"
#include "engine/render/camera.h"
#include "engine/ui/ui.h"
#include "fuzz/entries/entries.h"
#include "fuzz/entries/support.h"
#include "game/cables/CableController.h"

namespace fuzz {

namespace {

using namespace support;

constexpr int kWidth = 1080, kHeight = 1920;
// At most 300 frames and 10 s of game time: the coarse step plays 100.
constexpr int kFrames = 300;
constexpr float kGameSeconds = 10;
// A steady 60 Hz, a slow device, a fast one, and the hitches of a busy one.
constexpr float kSteps[4] = {1 / 60.0f, 1 / 30.0f, 1 / 120.0f, 0.1f};

// Every float a field holds, with the field's place, until one is not finite.
std::string FirstNonFinite(eng::Engine& e) {
    std::string found;
    auto check = [&](const float* v, int n, const std::string& where) {
        for (int i = 0; i < n && found.empty(); ++i)
            if (!std::isfinite(v[i])) found = where;
    };
    auto value = [&](eng::FieldKind kind, const void* p, const std::string& where) {
        switch (kind) {
            case eng::FieldKind::Float: check(static_cast<const float*>(p), 1, where); break;
            case eng::FieldKind::Vec2: check(&static_cast<const eng::Vec2*>(p)->x, 2, where); break;
            case eng::FieldKind::Vec3: check(&static_cast<const eng::Vec3*>(p)->x, 3, where); break;
            case eng::FieldKind::Color: check(&static_cast<const eng::Color*>(p)->x, 4, where); break;
            case eng::FieldKind::Quat: check(&static_cast<const eng::Quat*>(p)->x, 4, where); break;
            default: break;
        }
    };
    std::vector<eng::Component*> all;
    e.ComponentsOfType(all, true);
    for (eng::Component* c : all) {
        if (c->destroying()) continue;
        const eng::TypeInfo* ti = eng::Registry::Get().Of(c);
        if (!ti) continue;
        const std::string at = e.PathOf(c->gameObject()) + ":" + ti->name + ".";
        eng::VisitFields(c, [&](const eng::FieldInfo& f) {
            if (!found.empty()) return;
            if (f.kind != eng::FieldKind::List) return value(f.kind, f.ptr, at + f.name);
            const size_t n = f.list->size(f.ptr);
            for (size_t i = 0; i < n; ++i)
                value(f.list->elemKind, f.list->at(f.ptr, i), at + f.name + "[" + std::to_string(i) + "]");
        });
        if (!found.empty()) break;
    }
    return found;
}

// Where a node shows on screen; the screen's middle when it does not.
eng::Vec2 NodeSpot(const eng::GameObject* node) {
    if (eng::Camera* cam = eng::Camera::main()) {
        const eng::Vec3 p = cam->WorldToScreenPoint(node->transform()->position());
        if (p.z > 0 && std::isfinite(p.x) && std::isfinite(p.y)) return {p.x, p.y};
    }
    return {kWidth / 2.0f, kHeight / 2.0f};
}

// The game as the headless runner boots it, and the script that plays it.
// The script's first byte, when there is one, picks whether the player
// counts as in a privacy region (bit 0) and the frame step (bits 1-2).
app::GameOptions SessionOptions(uint8_t how) {
    app::GameOptions o;
    o.quiet = true;
    o.eventLog = true;
    o.platform = true;
    o.privacyRegion = how & 1 ? "yes" : "no";
    o.screenWidth = kWidth;
    o.screenHeight = kHeight;
    o.dt = kSteps[(how >> 1) & 3];
    o.frameLimit = std::min(kFrames, static_cast<int>(kGameSeconds / static_cast<float>(o.dt)));
    o.scene.reset();  // the fuzzed file is loaded on its own, to tell its refusal apart
    return o;
}

class Session {
public:
    explicit Session(uint8_t how) : game_(SessionOptions(how)) {}

    // The shipped materials and build, then the scene file.
    std::string Load(const std::string& file, bool& loaded) {
        std::vector<std::string> errors;
        if (!game_.Boot(errors)) return "the shipped build does not load";
        loaded = game_.engine().LoadSceneFileNow(file, &errors);
        if (loaded && !errors.empty()) return "the scene was accepted but errors were listed: " + errors.front();
        if (!loaded && errors.empty()) return "the scene was refused without an error";
        if (loaded) hand_ = std::make_unique<app::AutoplayHand>(game_, 1);
        return {};
    }

    // The script, 3 bytes an order (what, a, b), then the autoplay player
    // for the frames left:
    //   0 drag from node a to node b     1 tap at (a, b) of 255ths of the screen
    //   2 press button a                 3 wait a frames
    //   4 the autoplay player for 2a frames
    void Play(const std::string& script) {
        for (size_t at = 0; at + 3 <= script.size() && left() > 0; at += 3) {
            const auto a = static_cast<uint8_t>(script[at + 1]), b = static_cast<uint8_t>(script[at + 2]);
            switch (static_cast<uint8_t>(script[at]) % 5) {
                case 0: Drag(a, b); break;
                case 1: game_.Tap({a / 255.0f * kWidth, b / 255.0f * kHeight}); break;
                case 2: Press(a); break;
                case 3: game_.Frames(a % 60 + 1); break;
                case 4: Autoplay(2 * a + 1); break;
            }
        }
        Autoplay(static_cast<int>(left()));
        // Whatever was held is let go before the state is taken.
        game_.Up(0);
        game_.Frame();
    }

    eng::Engine& engine() { return game_.engine(); }

private:
    int64_t left() const { return game_.options().frameLimit - game_.framesPlayed(); }

    void Drag(uint8_t from, uint8_t to) {
        std::vector<game::CableController*> nodes;
        engine().ComponentsOfType(nodes);
        if (nodes.empty()) return game_.Frames(1);
        game_.Drag(NodeSpot(nodes[from % nodes.size()]->gameObject()), NodeSpot(nodes[to % nodes.size()]->gameObject()),
                   {.moves = 8, .holdFrames = 3, .liftAtTarget = true});
    }

    void Press(uint8_t which) {
        std::vector<eng::Button*> buttons;
        engine().ComponentsOfType(buttons);
        if (buttons.empty()) return game_.Frames(1);
        game_.Tap(eng::ScreenCenterOf(buttons[which % buttons.size()]->gameObject()));
    }

    // The player keeps going past its frames until its finger is up.
    void Autoplay(int n) {
        for (int i = 0; (i < n && left() > 0) || (hand_->fingerDown() && i < n + 60); ++i) {
            hand_->BeforeFrame();
            game_.Frame();
        }
    }

    app::GameDriver game_;
    std::unique_ptr<app::AutoplayHand> hand_;
};

// One whole session; the dump, or empty when the scene was refused.
std::string PlayOnce(const std::string& file, const std::string& script, std::string& broken) {
    Restore restore;
    Session s(script.empty() ? 0 : static_cast<uint8_t>(script[0]));
    bool loaded = false;
    broken = s.Load(file, loaded);
    if (!broken.empty() || !loaded) return {};
    s.Play(script);
    if (std::string where = FirstNonFinite(s.engine()); !where.empty()) {
        broken = "a value that is not a finite number reached " + where;
        return {};
    }
    return eng::io::DumpState(s.engine()).dump();
}

}  // namespace

std::string PlayInput(const uint8_t* data, size_t size) {
    static ScratchDir dir("play");
    const std::vector<std::string> parts =
        Split(std::string(reinterpret_cast<const char*>(data), size), "\n%%\n", 2);
    const std::string file = (dir.path() / "stage.json").string();
    WriteFile(file, parts[0]);
    const std::string script = parts.size() > 1 ? parts[1] : std::string();

    std::string broken;
    const std::string first = PlayOnce(file, script, broken);
    if (!broken.empty() || first.empty()) return broken;
    // The same file and touches give the same game.
    const std::string second = PlayOnce(file, script, broken);
    if (!broken.empty()) return "a second session broke where the first did not: " + broken;
    if (first != second) return "two sessions of the same file and touches ended in different states";
    return {};
}

}  // namespace fuzz
