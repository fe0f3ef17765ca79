#include "app/runner.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "app/autoplay.h"
#include "app/options.h"
#include "app/screen_point.h"
#include "app/replay.h"
#include "app/screen_audit.h"
#include "app/report.h"
#include "app/stats.h"
#include "app/trace.h"
#include "app/window_main.h"
#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "engine/io/dump.h"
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

namespace app {

namespace {

int Usage(const std::string& line) {
    std::fprintf(stderr, "gridlight: %s\n", line.c_str());
    return 2;
}

bool ReadFile(const std::string& path, std::string& out) {
    // A folder opens as a stream that reads nothing: refused, not an empty file.
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return static_cast<bool>(in) || in.eof();
}

std::string WhyUnreadable(const std::string& path) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return ": it is a folder, not a file";
    if (!std::filesystem::exists(path, ec)) return ": no such file";
    return "";
}

std::string AssetsDir(const Options& o) {
    if (!o.assets.empty()) return o.assets;
    return GRIDLIGHT_ASSETS;
}


class DumpWriter {
public:
    bool Open(const std::string& path) {
        file_ = std::fopen(path.c_str(), "w");
        return file_ != nullptr;
    }
    ~DumpWriter() {
        if (file_) std::fclose(file_);
    }
    void Write(eng::Engine& e) {
        if (!file_) return;
        const std::string s = eng::io::DumpState(e).dump();
        std::fwrite(s.data(), 1, s.size(), file_);
        std::fputc('\n', file_);
        std::fflush(file_);
    }

private:
    std::FILE* file_ = nullptr;
};

}  // namespace

int Run(const std::vector<std::string>& args) {
    Options o;
    std::string err;
    if (!ParseOptions(args, o, err)) return Usage(err);
    if (o.help) {
        std::fputs(UsageText(), stdout);
        return 0;
    }
    const std::string assets = AssetsDir(o);

    if (o.schema) {
        std::printf("%s\n", eng::io::SceneSchema().dump(2).c_str());
        return 0;
    }
    if (o.check) {
        std::vector<std::string> errors;
        const bool ok = eng::io::CheckAll(assets, errors);
        for (auto& line : errors) std::fprintf(stderr, "%s\n", line.c_str());
        if (!ok || !errors.empty()) return 1;
        std::fprintf(stderr, "gridlight: every scene and prefab checks out\n");
        return 0;
    }
    if (o.screenAudit) return RunScreenAudit(assets, o.seed);
    if (!o.headless && !app::CanOpenWindow()) {
        std::fprintf(stderr, "%s\n", app::kNoDisplayLine);
        return 1;
    }

    // Files named on the command line are opened before anything runs, so
    // that a typo costs one line, not a run.
    std::vector<TraceEntry> trace;
    if (!o.trace.empty()) {
        std::string text;
        if (!ReadFile(o.trace, text)) return Usage("cannot read trace \"" + o.trace + "\"" + WhyUnreadable(o.trace));
        std::vector<std::string> errors;
        if (!ParseTrace(text, o.trace, trace, errors)) {
            for (auto& line : errors) std::fprintf(stderr, "%s\n", line.c_str());
            return 2;
        }
    }
    if (!o.sceneFile.empty()) {
        std::string text;
        if (!ReadFile(o.sceneFile, text)) return Usage("cannot read scene file \"" + o.sceneFile + "\"" + WhyUnreadable(o.sceneFile));
    }

    eng::Engine e;
    e.app.isEditor = o.dev;
    e.random().Seed(o.seed);

    auto& log = e.Get<eng::EventLog>();
    if (!o.events.empty() && !log.Open(o.events)) return Usage("cannot write events to \"" + o.events + "\"");
    DumpWriter dump;
    if (!o.dump.empty() && !dump.Open(o.dump)) return Usage("cannot write the dump to \"" + o.dump + "\"");
    if (!o.report.empty() && !std::ofstream(o.report)) return Usage("cannot write the report to \"" + o.report + "\"");
    StatsWriter stats;
    if (o.statsEvery && !stats.Open(o.stats, *o.statsEvery)) return Usage("cannot write stats to \"" + o.stats + "\"");
    if (!o.recordTrace.empty() && !o.autoplay) return Usage("--record-trace records the autoplay player: add --autoplay");
    TraceRecorder recorder;
    if (!o.recordTrace.empty() && !recorder.Open(o.recordTrace))
        return Usage("cannot write the trace to \"" + o.recordTrace + "\"");
    FrameHashWriter hashes;
    if (!o.hashEveryFrame.empty() && !hashes.Open(o.hashEveryFrame))
        return Usage("cannot write frame hashes to \"" + o.hashEveryFrame + "\"");

#ifdef __EMSCRIPTEN__
    // The wasm runner under Node has no SQLite: a run starts with no saved
    // progress, as the native one does on a new --data folder.
    if (!o.dataDir.empty()) std::fprintf(stderr, "gridlight: this build keeps settings in memory; --data is not used\n");
    e.Set<eng::SettingsStore>(std::make_unique<eng::MemoryStore>());
#else
    const std::string dataDir = o.dataDir.empty() ? eng::DefaultDataDir() : o.dataDir;
    if (!eng::EnsureDir(dataDir)) return Usage("cannot create the data folder \"" + dataDir + "\"");
    // A development session starts from the editor's values and plays with
    // them; the player's own progress is never its to overwrite.
    const std::string storeFile = dataDir + (o.dev ? "/dev/settings.db" : "/settings.db");
    e.Set<eng::SettingsStore>(std::make_unique<eng::SqliteStore>(storeFile));
#endif

    // The SDK starts counting its start-up from launch.
    auto& sdk = e.Get<eng::PublisherSdk>();
    eng::PublisherSdk::ParsePrivacyRegion(o.privacyRegion, sdk.privacyRegion);
    e.Get<eng::Haptics>();
    if (o.mute) e.Get<eng::Audio>().SetMuted(true);

    auto& input = e.Get<eng::Input>();
    input.SetScreenSize(o.screenWidth, o.screenHeight);
    e.Get<eng::UiSystem>();

    std::vector<std::string> errors;
    const std::string materials = assets + "/materials.json";
    if (std::ifstream(materials) && !e.Get<eng::Materials>().LoadFile(materials, errors)) {
        for (auto& line : errors) std::fprintf(stderr, "%s\n", line.c_str());
        return 1;
    }
    if (!eng::io::LoadBuild(e, assets, errors)) {
        for (auto& line : errors) std::fprintf(stderr, "%s\n", line.c_str());
        return 1;
    }
    bool loaded;
    if (!o.sceneFile.empty())
        loaded = e.LoadSceneFileNow(o.sceneFile, &errors);
    else
        loaded = e.LoadSceneNow(o.scene.value_or(0), &errors);
    if (!loaded) {
        for (auto& line : errors) std::fprintf(stderr, "%s\n", line.c_str());
        return 1;
    }

    TraceSink sink;
    sink.down = [&](int f, eng::Vec2 p) { input.scripted().Down(f, p); };
    sink.move = [&](int f, eng::Vec2 p) { input.scripted().Move(f, p); };
    sink.up = [&](int f) { input.scripted().Up(f); };
    sink.resolve = [&](const std::string& path, eng::Vec2& px) { return ScreenPointOf(e, path, px); };
    sink.warn = [&](const std::string& m) { e.Log(m); };
    TracePlayer player(std::move(trace), sink);

    std::unique_ptr<PacingReport> report;
    if (!o.report.empty()) report = std::make_unique<PacingReport>();
    // The player touches through its own queue, which is passed on to the
    // input each frame: that is where its touches are recorded, and where it
    // is cut off for idling (once its finger is up).
    eng::ScriptedInput autoFingers;
    std::vector<eng::RawTouch> autoTouches;
    bool autoFingerDown = false;
    int stagesDone = 0;
    bool idle = false;
    std::unique_ptr<AutoPlayer> autoplayer;
    if (o.autoplay) {
        autoplayer = std::make_unique<AutoPlayer>(e, autoFingers, o.seed);
        autoplayer->onAction = [&](const AutoplayAction& a) {
            if (report && a.kind == AutoplayAction::Kind::Tap) report->NoteTap();
            // Its press on "next" is still only queued: dropping it keeps the stage.
            if (a.kind == AutoplayAction::Kind::Next && o.autoplayStages && ++stagesDone >= *o.autoplayStages)
                idle = true;
        };
    }
    auto autoplay = [&](double dt) {
        if (!autoplayer) return;
        if (o.autoplayUntil && e.timeExact() >= *o.autoplayUntil && !autoFingerDown) return;
        if (idle) return;
        autoplayer->BeforeFrame();
        autoTouches.clear();
        autoFingers.Poll(autoTouches);
        if (idle) return;
        for (const eng::RawTouch& t : autoTouches) {
            switch (t.kind) {
                case eng::RawTouch::Kind::Down: input.scripted().Down(t.finger, t.position); break;
                case eng::RawTouch::Kind::Move: input.scripted().Move(t.finger, t.position); break;
                case eng::RawTouch::Kind::Up:
                    if (t.hasPosition) input.scripted().Up(t.finger, t.position);
                    else input.scripted().Up(t.finger);
                    break;
            }
            if (t.finger == 0) autoFingerDown = t.kind != eng::RawTouch::Kind::Up;
        }
        recorder.Record(autoTouches, e.timeExact(), dt);
    };

    if (!o.headless) {
        const int rc = app::RunWindowed(e, o.seconds, [&](double dt) {
            player.BeforeFrame(e.timeExact() + dt);
            autoplay(dt);
        });
        dump.Write(e);
        if (!o.screenshot.empty() && !app::WriteScreenshot(e, o.screenshot, o.screenWidth, o.screenHeight)) return 1;
        if (auto* store = e.TryGet<eng::SettingsStore>()) store->Flush();
        return rc;
    }

    const int64_t frames = HeadlessFrames(o);
    double nextDump = o.dumpEvery.value_or(0);
    int64_t lastDumpFrame = -1;
    // One call per frame, not one loop inside Run: V8 swaps in a function's
    // optimised wasm only when it is next called (there is no on-stack
    // replacement), so frames run inline in a call that never returns would
    // stay on the baseline code for the whole run. Through std::function so
    // that wasm-opt, which inlines every function with a single caller, keeps
    // it a call.
    const std::function<void()> step = [&] {
        player.BeforeFrame(e.timeExact() + o.dt);
        autoplay(o.dt);
        e.Frame(static_cast<float>(o.dt));
        if (report) report->AfterFrame(e);
        stats.AfterFrame(e);
        hashes.AfterFrame(e);
    };
    const auto loopStart = std::chrono::steady_clock::now();
    for (int64_t i = 0; i < frames; ++i) {
        step();
        if (o.dumpEvery && e.timeExact() + 1e-9 >= nextDump) {
            dump.Write(e);
            lastDumpFrame = e.frameCount();
            AdvanceMark(nextDump, *o.dumpEvery, e.timeExact() + 1e-9);
        }
    }
    if (o.timeFrames) {
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - loopStart).count();
        std::fprintf(stderr, "gridlight: frame loop: %lld frames in %.6f s\n", static_cast<long long>(frames), wall);
    }
    if (lastDumpFrame != e.frameCount()) dump.Write(e);
    if (!o.screenshot.empty() && !app::WriteScreenshot(e, o.screenshot, o.screenWidth, o.screenHeight)) return 1;
    if (auto* store = e.TryGet<eng::SettingsStore>()) store->Flush();
    if (report) {
        report->Finish(e);
        if (!report->Write(o.report, err)) {
            std::fprintf(stderr, "gridlight: %s\n", err.c_str());
            return 1;
        }
    }
    return 0;
}

}  // namespace app
