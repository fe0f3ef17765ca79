#include "app/runner.h"

#include <chrono>
#include <cstdio>
#include <functional>

#include "app/options.h"
#include "app/run_session.h"
#include "app/screen_audit.h"
#include "app/window_main.h"
#include "engine/io/dump.h"
#include "engine/io/scene.h"

namespace app {

int Run(const std::vector<std::string>& args) {
    Options o;
    std::string err;
    if (!ParseOptions(args, o, err)) return UsageError(err);
    if (o.help) {
        std::fputs(UsageText(), stdout);
        return 0;
    }
    const std::string assets = o.assets.empty() ? std::string(GRIDLIGHT_ASSETS) : o.assets;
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
    if (!o.headless && !CanOpenWindow()) {
        std::fprintf(stderr, "%s\n", kNoDisplayLine);
        return 1;
    }

    RunSession run(o);
    if (const int rc = run.Open()) return rc;

    if (!o.headless) {
        WindowedRun w;
        w.seconds = o.seconds;
        w.frames = o.frames;
        w.boot = [&run] { return run.Boot(); };
        w.beforeFrame = [&run](double dt) { run.BeforeFrame(dt); };
        const int rc = RunWindowed(run.engine(), std::move(w));
        if (!run.booted()) return rc;
        run.DumpAtEnd();
        if (const int finished = run.Finish(false)) return finished;
        return rc;
    }

    if (const int rc = run.Boot()) return rc;
    const int64_t frames = HeadlessFrames(o);
    // One call per frame, not one loop inside Run: V8 swaps in a function's
    // optimised wasm only when it is next called (there is no on-stack
    // replacement), so frames run inline in a call that never returns would
    // stay on the baseline code for the whole run. Through std::function so
    // that wasm-opt, which inlines every function with a single caller, keeps
    // it a call.
    const std::function<void()> step = [&] { run.HeadlessFrame(); };
    // A bench timing the loop from outside (its CPU time, which a busy
    // machine disturbs far less than the wall time) reads its clocks here.
    if (o.timeFrames) std::fprintf(stderr, "gridlight: frame loop starts\n");
    const auto loopStart = std::chrono::steady_clock::now();
    for (int64_t i = 0; i < frames; ++i) {
        step();
        run.DumpIfDue();
    }
    if (o.timeFrames) {
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - loopStart).count();
        std::fprintf(stderr, "gridlight: frame loop: %lld frames in %.6f s\n", static_cast<long long>(frames), wall);
    }
    run.DumpAtEnd();
    return run.Finish(true);
}

}  // namespace app
