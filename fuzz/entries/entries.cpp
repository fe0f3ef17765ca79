/*
 * Runs one input through a loader, a parser, the touch system or the settings store, and returns
 * the first broken rule as text, or an empty string. SceneInput and StoreInput first write the
 * input's parts into scratch folders that outlive the call, so each clears or overwrites what the
 * input before it left. TraceInput and TouchInput boot the same touch scene, drive it frame by
 * frame, check the finger list after each frame and finish by lifting every finger they recorded.
 * Where an engine is made, Restore is declared ahead of it, so that it is destroyed after the
 * engine and puts the process-wide state back last.
 */
#include "fuzz/entries/entries.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <vector>

#include "app/game_driver.h"
#include "app/trace.h"
#include "engine/core/engine.h"
#include "engine/core/reflect.h"
#include "engine/input/input.h"
#include "engine/io/dump.h"
#include "engine/io/scene.h"
#include "engine/platform/sqlite_store.h"
#include "engine/render/camera.h"
#include "engine/ui/ui.h"
#include "fuzz/entries/support.h"
#include "game/input/InputManager.h"

namespace fuzz {

namespace fs = std::filesystem;

namespace {

using support::kAssets;
using support::kDt;
using support::ReadFile;
using support::Restore;
using support::ScratchDir;
using support::Split;
using support::WriteFile;

// ---------------------------------------------------------------- scenes

const fs::path& SceneAssets() {
    static ScratchDir dir("assets");
    // Runs on the first call only. The copied prefabs stay for later inputs, while SceneInput
    // rewrites its own files each time.
    static const bool ready = [] {
        std::error_code ec;
        fs::create_directories(dir.path() / "scenes", ec);
        fs::create_directories(dir.path() / "prefabs", ec);
        // With the error code passed in, a prefab folder that can't be opened gives an empty loop
        // and not an exception.
        for (auto& p : fs::directory_iterator(kAssets + "/prefabs", ec))
            if (p.path().extension() == ".json")
                fs::copy_file(p.path(), dir.path() / "prefabs" / p.path().filename(),
                              fs::copy_options::overwrite_existing, ec);
        return true;
    }();
    (void)ready;
    return dir.path();
}

// ---------------------------------------------------------------- touches

// The touch demonstration scene, booted as the game boots.
app::GameOptions TouchSceneOptions() {
    app::GameOptions o;
    o.quiet = true;
    o.seed.reset();
    o.sceneFile = kAssets + "/scenes/demo/input.json";
    return o;
}

// The member order matters: `e` is bound to the engine inside `game`, so `game` must be
// constructed first. Callers must look at `ok` before they play anything, as a failed boot is only
// recorded there.
struct TouchScene {
    app::GameDriver game{TouchSceneOptions()};
    eng::Engine& e = game.engine();
    bool ok = false;
    TouchScene() {
        std::vector<std::string> errors;
        ok = game.Boot(errors);
    }
    eng::Input& input() { return game.input(); }
};

// What must hold of the finger list after every frame, whatever came in.
std::string CheckFingers(const eng::Input& in) {
    // Ids 3, 5, 3 fail on the third finger, because the set refuses the second 3.
    std::set<int> ids;
    for (const eng::Finger& f : in.pointers()) {
        if (f.id < 0) return "a finger has a negative id";
        if (!ids.insert(f.id).second) return "two fingers share id " + std::to_string(f.id);
    }
    return {};
}

// Lifts every finger a source could still hold and lets the frames pass:
// nothing may stay pressed, and the touch tracker must let go.
std::string CheckEverythingLifts(TouchScene& s, const std::set<int>& keys) {
    // The keys include fingers that the input itself may have lifted already, so an Up for a
    // finger no longer down is a normal case here.
    for (int k : keys) s.input().scripted().Up(k);
    for (int i = 0; i < 3; ++i) s.e.Frame(kDt);
    if (!s.input().pointers().empty()) return "fingers are still listed after every one was lifted";
    if (game::InputManager::instance && game::InputManager::instance->HasActiveFinger())
        return "the touch tracker still follows a finger after every one was lifted";
    return {};
}


}  // namespace

std::string SceneInput(const uint8_t* data, size_t size) {
    // Split gives at least one part even for empty input, so parts[0] always exists. Past the
    // third separator the text stays whole in the last part.
    const std::vector<std::string> parts =
        Split(std::string(reinterpret_cast<const char*>(data), size), "\n%%\n", 4);
    const fs::path& dir = SceneAssets();
    const fs::path scene = dir / "scenes" / "fuzz.json";
    WriteFile(scene, parts[0]);
    WriteFile(dir / "prefabs" / "f0.json", parts[0]);
    for (size_t i = 1; i < 4; ++i) {
        const fs::path p = dir / "prefabs" / ("f" + std::to_string(i) + ".json");
        std::error_code ec;
        // A part that is absent must also remove its file, or a prefab from an earlier input would
        // still load and the result would depend on the run's history. With two parts, f1 is
        // written and f2 and f3 are removed.
        if (i < parts.size())
            WriteFile(p, parts[i]);
        else
            fs::remove(p, ec);
    }

    Restore restore;
    eng::Engine e;
    e.logSink = nullptr;
    std::vector<std::string> errors;
    if (!eng::io::LoadBuild(e, kAssets, errors)) return "the shipped build.json does not load";
    // The build came from the shipped assets, but the loader is pointed at the scratch folder,
    // where the fuzzed prefabs lie beside the shipped ones.
    eng::io::InstallLoader(e, dir.string());

    // The loader's part only: prepare, build, dump. The objects are not
    // woken, as what game components do with designer data is theirs to check.
    const eng::SceneBuilder build = eng::io::PrepareScene(e, dir.string(), scene.string(), errors);
    // A builder and a listed error exclude each other, and one of them must be there. The same
    // rule is applied to the prefab below.
    if (build && !errors.empty()) return "the scene was accepted but errors were listed: " + errors.front();
    if (!build && errors.empty()) return "the scene was refused without an error";
    if (build) {
        e.BeginBuild();
        build();
        e.EndBuild();
        // Dumping twice with nothing in between shows whether a dump alters the state or varies
        // from call to call.
        const std::string a = eng::io::DumpState(e).dump();
        if (a != eng::io::DumpState(e).dump()) return "two dumps of the same state differ";
    }

    // A refused scene does not end the input: the same bytes are still tried as a prefab. The
    // scene's errors must go first, or they would be counted against the prefab.
    errors.clear();
    e.BeginBuild();
    eng::GameObject* root = eng::io::InstantiatePrefab(e, "f0", nullptr, errors);
    e.EndBuild();
    if (root && !errors.empty()) return "the prefab was made but errors were listed: " + errors.front();
    if (!root && errors.empty()) return "the prefab was refused without an error";
    if (root) (void)eng::io::DumpState(e).dump();
    return {};
}

std::string TraceInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<app::TraceEntry> entries;
    std::vector<std::string> errors;
    const bool ok = app::ParseTrace(text, "fuzz.jsonl", entries, errors);
    // `ok` has to be true exactly when the error list is empty.
    if (ok != errors.empty()) return "the parser's verdict and its error list disagree";
    double span = 0;
    std::set<int> keys;
    for (size_t i = 0; i < entries.size(); ++i) {
        const app::TraceEntry& t = entries[i];
        if (!std::isfinite(t.t) || t.t < 0) return "an entry was kept with a bad time";
        if (t.finger < 0 || t.finger > 9) return "an entry was kept with a bad finger";
        // Written as a negated comparison so that NaN, which compares false with everything, fails
        // along with negative lengths.
        if (!(t.seconds >= 0) || !std::isfinite(t.seconds)) return "a drag was kept with a bad length";
        if (i && entries[i - 1].t > t.t) return "entries are not in time order";
        // The end of the longest-reaching entry counts, not the last start: a 3 s drag from 2 s
        // ends at 5 s, after a tap at 4 s.
        span = std::max(span, t.t + t.seconds);
        keys.insert(t.finger);
    }
    // The runner refuses a trace with a bad line; the player must still be
    // safe with whatever the parser hands it.
    if (entries.empty()) return {};

    Restore restore;
    TouchScene s;
    if (!s.ok) return "the touch demonstration scene does not load";
    app::TraceSink sink = app::SinkInto(s.game);
    sink.warn = [](const std::string&) {};
    // The entries are moved away here, so `span` and `keys` had to be gathered before.
    app::TracePlayer player(std::move(entries), sink);
    // The trace's clock runs in at most a few hundred frames, however long it is.
    const double step = std::max(static_cast<double>(kDt), span / 240.0);
    // The trace's clock reaches `span` by about frame 240, which leaves some 20 frames to spare. A
    // 480 s trace advances 2 s a frame, while a 1 s trace keeps the 1/60 s step and is through by
    // about frame 60. The engine itself moves by kDt either way.
    for (int i = 1; i <= 260 && !player.finished(); ++i) {
        player.BeforeFrame(i * step);
        s.e.Frame(kDt);
        if (auto bad = CheckFingers(s.input()); !bad.empty()) return bad;
    }
    if (!player.finished()) return "the player did not finish after the trace's last time";
    return CheckEverythingLifts(s, keys);
}

std::string TouchInput(const uint8_t* data, size_t size) {
    Restore restore;
    TouchScene s;
    if (!s.ok) return "the touch demonstration scene does not load";
    std::set<int> keys;
    eng::ScriptedInput& in = s.input().scripted();
    int frames = 0;
    // A tail shorter than 10 bytes is ignored.
    for (size_t at = 0; at + 10 <= size && frames < 400; at += 10) {
        const uint8_t op = data[at] % 6;
        // Read as signed, so byte 255 is finger -1 and negative ids reach the input system too.
        const int finger = static_cast<int8_t>(data[at + 1]);
        float x, y;
        // Copied, not cast, since the record need not be aligned for a float.
        std::memcpy(&x, data + at + 2, 4);
        std::memcpy(&y, data + at + 6, 4);
        switch (op) {
            case 0: in.Down(finger, {x, y}); keys.insert(finger); break;
            case 1: in.Move(finger, {x, y}); break;
            case 2: in.Up(finger, {x, y}); break;
            case 3: in.Up(finger); break;
            // Only this order runs a frame, so any number of events can pile up before it.
            case 4:
                s.e.Frame(kDt);
                ++frames;
                if (auto bad = CheckFingers(s.input()); !bad.empty()) return bad;
                break;
            // The eight coordinate bytes are reread as two integers, so zero and negative sizes
            // are passed on as well.
            case 5: {
                int32_t w, h;
                std::memcpy(&w, data + at + 2, 4);
                std::memcpy(&h, data + at + 6, 4);
                s.input().SetScreenSize(w, h);
                break;
            }
        }
    }
    // Events after the last frame order would otherwise go unchecked.
    s.e.Frame(kDt);
    if (auto bad = CheckFingers(s.input()); !bad.empty()) return bad;
    return CheckEverythingLifts(s, keys);
}

std::string StoreInput(const uint8_t* data, size_t size) {
    static ScratchDir dir("store");
    std::error_code ec;
    // Empties the folder, so that no database, log or damaged copy from an earlier input is picked
    // up.
    for (auto& p : fs::directory_iterator(dir.path(), ec)) fs::remove_all(p.path(), ec);
    const std::string path = (dir.path() / "settings.db").string();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    // The length is given because the separator starts with a zero byte, at which a plain literal
    // would end.
    const std::vector<std::string> parts = Split(bytes, std::string("\0WAL\0", 5), 2);
    WriteFile(path, parts[0]);
    // SQLite looks for a database's write-ahead log under this suffix.
    if (parts.size() > 1) WriteFile(path + "-wal", parts[1]);

    std::vector<std::string> reports;
    auto report = [&](const std::string& l) { reports.push_back(l); };
    // The model of what the store should hold: filled from the store once it is open, then changed
    // in step with each write.
    std::map<std::string, int32_t> expect;
    bool writesFailed = false;
    {
        // The inner scope closes this store before the same path is opened again below.
        eng::SqliteStore s(path, report, 0);
        // The file is ours, in a folder of ours, and nobody else holds it:
        // whatever its bytes, the session must be able to save.
        if (s.state() == eng::SqliteStore::State::Unavailable)
            return "a reachable file left the store unavailable: " + (reports.empty() ? "" : reports.front());
        const size_t wantReports = s.state() == eng::SqliteStore::State::Recovered ? 1 : 0;
        if (reports.size() != wantReports) return "opening gave " + std::to_string(reports.size()) + " reports";
        if (s.state() == eng::SqliteStore::State::Recovered) {
            if (!s.All().empty()) return "a replaced store is not empty";
            if (ReadFile(s.damagedCopy()) != parts[0]) return "the damaged file was not kept as it was";
            if (parts.size() > 1 && !parts[1].empty() && ReadFile(s.damagedCopy() + "-wal") != parts[1])
                return "the damaged file's log was not kept as it was";
        }
        expect = s.All();
        // The fallback always differs from the value (for 4 it is 5), so a missed lookup can't
        // pass as a hit.
        for (auto& [k, v] : expect)
            if (!s.Has(k) || s.GetInt(k, v ^ 1) != v) return "a listed key reads back differently";

        // Overwrite a few of the keys found, delete one, add the game's own.
        std::vector<std::string> found;
        // Keys are picked before any write, because `step` changes `expect` and would upset a loop
        // over it.
        for (auto& [k, v] : expect)
            if (found.size() < 4) found.push_back(k);
        auto step = [&](const std::string& k, const int32_t* v) {
            const size_t before = reports.size();
            if (v)
                s.SetInt(k, *v);
            else
                s.DeleteKey(k);
            // The game sees its change at once, whatever the disk does.
            if (v)
                expect[k] = *v;
            else
                expect.erase(k);
            s.Flush();
            // A report during a write only switches off the checks of what is on disk; the values
            // in memory must still match.
            if (reports.size() != before) writesFailed = true;
        };
        const int32_t stage = 5;
        step("n_lastPlayedStage", &stage);
        for (size_t i = 0; i < found.size(); ++i) {
            // Added as unsigned so that the largest int32 wraps to the smallest without signed
            // overflow.
            const int32_t v = static_cast<int32_t>(static_cast<uint32_t>(expect[found[i]]) + 1u);
            step(found[i], i == 1 ? nullptr : &v);
        }
        if (s.All() != expect) return "the store's values differ from what was written";
        if (!writesFailed && s.Stored() != expect) return "saves made without a report are not in the store";
    }
    // After a reported failure the file's contents can't be predicted, so reopening proves
    // nothing.
    if (writesFailed) return {};
    reports.clear();
    eng::SqliteStore again(path, report, 0);
    if (again.state() != eng::SqliteStore::State::Ready)
        return "a store written without trouble did not reopen as it was: " +
               (reports.empty() ? std::string("?") : reports.front());
    if (again.All() != expect) {
        auto show = [](const std::map<std::string, int32_t>& m) {
            std::string o;
            for (auto& [k, v] : m) o += " " + k + "=" + std::to_string(v);
            return o;
        };
        return "values written without trouble were lost on reopening: wrote" + show(expect) + ", read" +
               show(again.All());
    }
    return {};
}

}  // namespace fuzz
