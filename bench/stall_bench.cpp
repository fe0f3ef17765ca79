// The single frames a player feels on a large stage: one generated stage
// (tools/make_stages.py --generate N DIR) loaded from the boot scene inside a
// frame, the frames right after it, presses on the HUD's upgrade buttons and
// the change back to the boot scene, each frame timed on its own. A mean
// hides these; a player sees each as a hitch. Prints one JSON line:
//   houses, objects, repeats, and for each moment the longest frame over the
//   repeats (max) and the median of each repeat's longest (median), thread
//   CPU and wall, in ms:
//     load       the frame whose end changes from the boot scene to the stage
//                (the boot scene's own change, as a player starts the game)
//     first      the next frame (every start step of the stage runs in it)
//     settle     the longest of the 30 frames after that one
//     press1     the first press of the unlock button on the stage: the frame
//                of the finger's down and the frame of its lift (the click,
//                the purchase); the UI reads the stage's canvases in it
//     unlock     the presses of the unlock button after it
//     income     the same for the income button (every house hears it)
//     back       the frame whose end changes back to the boot scene
//     boot       the first frame of the boot scene after it
//   with --played, also the stage played through first by a quick autoplay
//   player (every house connected, each sending its packets: a thousand
//   houses take minutes), once per repeat:
//     played_press  a press of the income button on the played stage
//     played_back   the change back from it
//   and rss_mb {before, peak}: resident memory before the first load and the
//   process's peak after the first change back (old scene, new scene and the
//   parsed file live at once during a load).
// Each repeat is a fresh game with an empty store in memory, so every
// repeat starts the stage at the same levels; the heap is warm after the
// first. No GL backend: the game's own work.
//   stall_bench DIR [repeats, default 5] [unlock presses, default 10] [--played]
// STALL_FRAMES=1 also writes every timed frame to standard error (moment,
// repeat, CPU and wall ms, start in monotonic seconds), to find which frame
// of a moment is the long one and its samples in a profile
// (`perf record -k CLOCK_MONOTONIC`, then `perf report --time START,END`).
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "app/autoplay_hand.h"
#include "app/game_driver.h"
#include "bench/clocks.h"
#include "engine/core/engine.h"
#include "game/economy/ResourceManager.h"
#include "game/houses/HouseController.h"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_TOGGLE_COLLECT
#endif

namespace {

// STALL_COLLECT=NAME: under `valgrind --tool=callgrind --collect-atstart=no`,
// only the frames of that moment are counted (instructions do not move with
// the machine's load the way times do).
const char* Collected() {
    static const char* name = std::getenv("STALL_COLLECT");
    return name ? name : "";
}

struct Sample {
    double cpu = 0, wall = 0;
    double start = 0;  // wall clock (monotonic, us) at the frame's start
};

// One moment's frames over every repeat: the longest frame of each repeat.
struct Moment {
    const char* name;
    std::vector<Sample> worst;  // one per repeat
    void Add(size_t repeat, Sample s) {
        static const bool trace = std::getenv("STALL_FRAMES") != nullptr;
        if (trace) std::fprintf(stderr, "%s %zu %.3f %.3f %.6f\n", name, repeat, s.cpu, s.wall, s.start / 1e6);
        if (worst.size() <= repeat) worst.resize(repeat + 1);
        Sample& w = worst[repeat];
        w.cpu = std::max(w.cpu, s.cpu);
        w.wall = std::max(w.wall, s.wall);
    }
    // One frame of this moment, timed.
    Sample Frame(app::GameDriver& game, size_t repeat) {
        const bool collect = std::strcmp(Collected(), name) == 0;
        if (collect) CALLGRIND_TOGGLE_COLLECT;
        const double c0 = bench::ThreadCpuUs(), w0 = bench::WallUs();
        game.Frame();
        const Sample s{(bench::ThreadCpuUs() - c0) / 1e3, (bench::WallUs() - w0) / 1e3, w0};
        if (collect) CALLGRIND_TOGGLE_COLLECT;
        Add(repeat, s);
        return s;
    }
    static double Median(std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v[v.size() / 2];
    }
    void Print(bool last) const {
        std::vector<double> cpu, wall;
        for (const Sample& s : worst) {
            cpu.push_back(s.cpu);
            wall.push_back(s.wall);
        }
        const auto max = [](const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); };
        std::printf("\"%s\": {\"cpu_ms\": {\"max\": %.2f, \"median\": %.2f}, \"wall_ms\": {\"max\": %.2f, \"median\": %.2f}}%s",
                    name, max(cpu), Median(cpu), max(wall), Median(wall), last ? "" : ", ");
    }
};


// A press and lift on a UI element, each frame timed. False when the
// element is not there.
bool TimedPress(app::GameDriver& game, const std::string& path, Moment& m, size_t repeat) {
    eng::Vec2 px;
    if (!game.ScreenPoint(path, px)) return false;
    game.Down(0, px);
    m.Frame(game, repeat);
    game.Up(0);
    m.Frame(game, repeat);
    return true;
}

double ResidentMb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * 4096.0 / (1024.0 * 1024.0);
}

double PeakMb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

int Fail(const std::vector<std::string>& errors, const char* what) {
    for (auto& m : errors) std::fprintf(stderr, "%s\n", m.c_str());
    std::fprintf(stderr, "stall_bench: %s\n", what);
    return 1;
}

// A fresh game on the generated build, its store in memory.
app::GameOptions OptionsFor(const std::string& assets) {
    app::GameOptions options;
    options.assets = assets;
    options.materials = std::string(GRIDLIGHT_ASSETS) + "/materials.json";
    options.quiet = true;
    return options;
}

// The stage played through by the quick player scale_bench uses, then a
// press and the change back.
int PlayThrough(const std::string& assets, size_t repeat, Moment& press, Moment& back) {
    app::GameDriver game(OptionsFor(assets));
    eng::Engine& e = game.engine();
    std::vector<std::string> errors;
    if (!game.Boot(errors)) return Fail(errors, "the build did not boot");
    for (int f = 0; f < 600 && e.activeSceneBuildIndex() != 1; ++f) game.Frame();
    if (e.activeSceneBuildIndex() != 1) return Fail(errors, "the boot scene did not open the stage");
    app::AutoPlayer::Settings quick = app::AutoPlayer::Settings::Quick();
    {
        app::AutoplayHand hand(game, 1, quick);
        hand.stopAfterStages = 1;
        std::vector<game::HouseIdentity*> found;
        e.ComponentsOfType(found, true);
        const long limit = 60L * (120 + 4 * static_cast<long>(found.size()));
        for (long f = 0; f < limit && !hand.stopped(); ++f) {
            hand.BeforeFrame();
            if (hand.stopped()) break;
            game.Frame();
        }
        if (!hand.stopped()) return Fail(errors, "the player did not finish the stage");
    }
    // Packets flowing along every cable again, as a player sees the stage.
    game.Frames(120);
    if (e.activeSceneBuildIndex() != 1) return Fail(errors, "the player left the stage");
    if (!TimedPress(game, "HUD/Upgrades/IncomeButton", press, repeat)) return Fail(errors, "no HUD/Upgrades/IncomeButton");
    game.Frames(5);
    e.LoadScene(0);
    back.Frame(game, repeat);
    if (e.activeSceneBuildIndex() != 0) return Fail(errors, "the boot scene did not load again");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const bool played = argc >= 3 && std::strcmp(argv[argc - 1], "--played") == 0;
    if (played) --argc;
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: stall_bench DIR [repeats] [unlock presses] [--played]\n");
        return 2;
    }
    const std::string assets = argv[1];
    const int repeats = argc >= 3 ? std::atoi(argv[2]) : 5;
    const int unlocks = argc >= 4 ? std::atoi(argv[3]) : 10;
    if (repeats <= 0 || unlocks < 0) {
        std::fprintf(stderr, "stall_bench: repeats must be positive and unlock presses not negative\n");
        return 2;
    }
    Moment load{"load"}, first{"first"}, settle{"settle"}, press1{"press1"}, unlock{"unlock"}, income{"income"},
        back{"back"},
        boot{"boot"}, playedPress{"played_press"}, playedBack{"played_back"};
    int houses = 0;
    size_t objects = 0;
    double rssBefore = 0, rssPeak = 0;
    for (int r = 0; r < repeats; ++r) {
        const auto i = static_cast<size_t>(r);
        app::GameDriver game(OptionsFor(assets));
        eng::Engine& e = game.engine();
        std::vector<std::string> errors;
        if (!game.Boot(errors)) return Fail(errors, "the build did not boot");
        if (e.sceneCountInBuildSettings() < 2) return Fail(errors, "the build has no stage after the boot scene");
        if (r == 0) rssBefore = ResidentMb();
        // The boot scene opens the stage itself (a quarter second in, the
        // first stage for an empty store) at the end of a frame: that frame
        // is the one the player waits through.
        // The boot frames before it are timed as "load" too: they are short
        // beside it, so the moment's longest frame is the change.
        for (int f = 0; f < 600 && e.activeSceneBuildIndex() != 1; ++f) load.Frame(game, i);
        if (e.activeSceneBuildIndex() != 1) return Fail(errors, "the boot scene did not open the stage");
        first.Frame(game, i);
        for (int f = 0; f < 30; ++f) settle.Frame(game, i);
        std::vector<game::HouseIdentity*> found;
        e.ComponentsOfType(found, true);
        houses = static_cast<int>(found.size());
        objects = e.objectCount();
        // Enough money for every press, so each lift is a purchase.
        game::ResourceManager* rm = game::ResourceManager::instance.get();
        game::ResourceController* money = rm ? rm->GetResource(game::ResourceType::Money) : nullptr;
        if (!money) return Fail(errors, "the stage has no money counter");
        money->SetResource(1000000);
        game.Frame();
        for (int u = 0; u < unlocks; ++u) {
            if (!TimedPress(game, "HUD/Upgrades/UnlockHouseButton", u == 0 ? press1 : unlock, i))
                return Fail(errors, "no HUD/Upgrades/UnlockHouseButton");
            game.Frames(5);
        }
        if (!TimedPress(game, "HUD/Upgrades/IncomeButton", income, i)) return Fail(errors, "no HUD/Upgrades/IncomeButton");
        game.Frames(5);
        e.LoadScene(0);
        back.Frame(game, i);
        if (e.activeSceneBuildIndex() != 0) return Fail(errors, "the boot scene did not load again");
        boot.Frame(game, i);
        if (r == 0) rssPeak = PeakMb();
    }
    for (int r = 0; played && r < repeats; ++r) {
        const auto i = static_cast<size_t>(r);
        if (int status = PlayThrough(assets, i, playedPress, playedBack)) return status;
    }
    std::printf("{\"houses\": %d, \"objects\": %zu, \"repeats\": %d, \"unlock_presses\": %d, ", houses, objects, repeats,
                unlocks);
    for (const Moment* m : {&load, &first, &settle, &press1, &unlock, &income, &back, &boot}) m->Print(false);
    if (played)
        for (const Moment* m : {&playedPress, &playedBack}) m->Print(false);
    std::printf("\"rss_mb\": {\"before\": %.1f, \"peak\": %.1f}}\n", rssBefore, rssPeak);
    return 0;
}
