/*
 * Carries one run from its options to its exit code. Open checks and opens the files and makes the
 * game, Boot starts it and hooks up the trace player, the autoplay hand and the report, and both
 * have to return 0 before any frame is played. Each frame then takes its touches in BeforeFrame,
 * runs, and is observed; Finish writes what is left for the end. The exit codes travel back as
 * plain ints, with the message printed where the failure was found.
 */
#include "app/run_session.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/window_main.h"
#include "engine/io/dump.h"
#include "engine/platform/eventlog.h"
#ifndef __EMSCRIPTEN__
#include "engine/platform/sqlite_store.h"
#endif
#include "engine/platform/store.h"

namespace app {

namespace {

bool ReadFile(const std::string& path, std::string& out) {
    // A folder opens as a stream that reads nothing: refused, not an empty file.
    std::error_code ec;
    // With an error_code the check does not throw; a path that cannot be examined goes on to the
    // open below, which decides.
    if (std::filesystem::is_directory(path, ec)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    // An empty file sets the fail bit on ss, not on in, so it counts as read, with an empty text.
    return static_cast<bool>(in) || in.eof();
}

// Asked only after a read failed. The result is a tail for the message, empty when the file exists
// and the cause is not known.
std::string WhyUnreadable(const std::string& path) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return ": it is a folder, not a file";
    if (!std::filesystem::exists(path, ec)) return ": no such file";
    return "";
}

// Hands the code back so that a caller can print and return in one statement: 2 for a bad trace, 1
// for a failed boot.
int PrintErrors(const std::vector<std::string>& errors, int code) {
    for (auto& line : errors) std::fprintf(stderr, "%s\n", line.c_str());
    return code;
}

// Leaves storeFile unset; Open fills it in unless the run keeps its settings in memory.
GameOptions GameOptionsOf(const Options& o) {
    GameOptions g;
    g.assets = o.assets;
    g.screenWidth = o.screenWidth;
    g.screenHeight = o.screenHeight;
    g.seed = o.seed;
    g.dev = o.dev;
    g.eventLog = true;
    g.platform = true;
    g.privacyRegion = o.privacyRegion;
    g.mute = o.mute;
    g.scene = o.scene.value_or(0);
    g.sceneFile = o.sceneFile;
    g.dt = o.dt;
    return g;
}

}  // namespace

bool DumpWriter::Open(const std::string& path) {
    file_ = std::fopen(path.c_str(), "w");
    return file_ != nullptr;
}

DumpWriter::~DumpWriter() {
    if (file_) std::fclose(file_);
}

void DumpWriter::Write(eng::Engine& e) {
    // Does nothing when no dump file was opened, so callers need not ask.
    if (!file_) return;
    const std::string s = eng::io::DumpState(e).dump();
    std::fwrite(s.data(), 1, s.size(), file_);
    std::fputc('\n', file_);
    // Flushed per line, so the states written so far are in the file even if the run dies later.
    std::fflush(file_);
}

// Keeps a reference to the options, which must outlive the session. The first periodic dump is due
// after one full period, not at time 0.
RunSession::RunSession(const Options& o) : o_(o), nextDump_(o.dumpEvery.value_or(0)) {}

RunSession::~RunSession() = default;

int RunSession::Open() {
    // Files named on the command line are opened before anything runs, so
    // that a typo costs one line, not a run.
    if (!o_.trace.empty()) {
        std::string text;
        if (!ReadFile(o_.trace, text))
            return UsageError("cannot read trace \"" + o_.trace + "\"" + WhyUnreadable(o_.trace));
        std::vector<std::string> errors;
        if (!ParseTrace(text, o_.trace, trace_, errors)) return PrintErrors(errors, 2);
    }
    // The text is thrown away: this only proves the file can be read. The game gets the path
    // through GameOptions.
    if (!o_.sceneFile.empty()) {
        std::string text;
        if (!ReadFile(o_.sceneFile, text))
            return UsageError("cannot read scene file \"" + o_.sceneFile + "\"" + WhyUnreadable(o_.sceneFile));
    }

    GameOptions g = GameOptionsOf(o_);
#ifdef __EMSCRIPTEN__
    // The wasm runner under Node has no SQLite: a run starts with no saved
    // progress, as the native one does on a new --data folder.
    if (!o_.dataDir.empty()) std::fprintf(stderr, "gridlight: this build keeps settings in memory; --data is not used\n");
#else
    // With --data runs/a the store is runs/a/settings.db, or runs/a/dev/settings.db in a
    // development session.
    const std::string dataDir = o_.dataDir.empty() ? eng::DefaultDataDir() : o_.dataDir;
    // A development session starts from the editor's values and plays with
    // them; the player's own progress is never its to overwrite.
    if (!o_.memoryStore) g.storeFile = dataDir + (o_.dev ? "/dev/settings.db" : "/settings.db");
#endif
    // Made before the output files are opened, because the event log to open lives in its engine.
    game_ = std::make_unique<GameDriver>(std::move(g));
    eng::Engine& e = game_->engine();

    auto& log = e.Get<eng::EventLog>();
    if (!o_.events.empty() && !log.Open(o_.events)) return UsageError("cannot write events to \"" + o_.events + "\"");
    if (!o_.dump.empty() && !dump_.Open(o_.dump)) return UsageError("cannot write the dump to \"" + o_.dump + "\"");
    // Creates the file or empties it and closes it at once, only to learn whether it can be
    // written; the content comes in Finish.
    if (!o_.report.empty() && !std::ofstream(o_.report))
        return UsageError("cannot write the report to \"" + o_.report + "\"");
    if (o_.statsEvery && !stats_.Open(o_.stats, *o_.statsEvery))
        return UsageError("cannot write stats to \"" + o_.stats + "\"");
    // Checked before the recorder opens its file, so a refused combination does not leave or empty
    // a trace.
    if (!o_.recordTrace.empty() && !o_.autoplay)
        return UsageError("--record-trace records the autoplay player: add --autoplay");
    if (!o_.recordTrace.empty() && !recorder_.Open(o_.recordTrace))
        return UsageError("cannot write the trace to \"" + o_.recordTrace + "\"");
    if (!o_.hashEveryFrame.empty() && !hashes_.Open(o_.hashEveryFrame))
        return UsageError("cannot write frame hashes to \"" + o_.hashEveryFrame + "\"");
#ifndef __EMSCRIPTEN__
    if (!o_.memoryStore && !eng::EnsureDir(dataDir)) return UsageError("cannot create the data folder \"" + dataDir + "\"");
#endif
    return 0;
}

// Runs once, after Open returned 0: it uses the game made there and moves the parsed trace away
// into the player.
int RunSession::Boot() {
    eng::Engine& e = engine();
    std::vector<std::string> errors;
    if (!game_->Boot(errors)) return PrintErrors(errors, 1);

    TraceSink sink = SinkInto(*game_);
    // The engine may be captured by reference because game_ is declared before tracePlayer_ and so
    // is destroyed after it.
    sink.warn = [&e](const std::string& m) { e.Log(m); };
    tracePlayer_ = std::make_unique<TracePlayer>(std::move(trace_), std::move(sink));
    if (!o_.report.empty()) report_ = std::make_unique<PacingReport>();
    if (o_.autoplay) {
        hand_ = std::make_unique<AutoplayHand>(*game_, o_.seed);
        hand_->until = o_.autoplayUntil;
        hand_->stopAfterStages = o_.autoplayStages.value_or(0);
        hand_->onAction = [this](const AutoplayAction& a) {
            if (report_ && a.kind == AutoplayAction::Kind::Tap) report_->NoteTap();
        };
    }
    // Set last, so booted() stays false when the boot fails.
    booted_ = true;
    return 0;
}

void RunSession::BeforeFrame(double dt) {
    eng::Engine& e = engine();
    // The trace player is given the end of the coming step, the recorder its start. At time 1.00
    // with dt 0.02 a recorded touch is stamped 1.01, which a replay reaches when it is given 1.02,
    // in the same frame.
    tracePlayer_->BeforeFrame(e.timeExact() + dt);
    if (hand_) recorder_.Record(hand_->BeforeFrame(), e.timeExact(), dt);
}

// The observers run after Frame, so they all see the same finished state.
void RunSession::HeadlessFrame() {
    BeforeFrame(o_.dt);
    game_->Frame();
    eng::Engine& e = engine();
    if (report_) report_->AfterFrame(e);
    stats_.AfterFrame(e);
    hashes_.AfterFrame(e);
}

void RunSession::DumpIfDue() {
    eng::Engine& e = engine();
    // The tolerance counts a time that rounding left just short of the mark as due. The same
    // amount goes into AdvanceMark below, so the test and the new mark agree on what has been
    // reached.
    if (!o_.dumpEvery || e.timeExact() + 1e-9 < nextDump_) return;
    dump_.Write(e);
    lastDumpFrame_ = e.frameCount();
    AdvanceMark(nextDump_, *o_.dumpEvery, e.timeExact() + 1e-9);
}

void RunSession::DumpAtEnd() {
    // lastDumpFrame_ starts at -1, so a run without --dump-every gets its single state here.
    if (lastDumpFrame_ != engine().frameCount()) dump_.Write(engine());
}

int RunSession::Finish(bool withReport) {
    eng::Engine& e = engine();
    if (!o_.screenshot.empty() && !WriteScreenshot(e, o_.screenshot, o_.screenWidth, o_.screenHeight)) return 1;
    // Null when the engine has no settings store, and then there is nothing to flush.
    if (auto* store = e.TryGet<eng::SettingsStore>()) store->Flush();
    if (report_ && withReport) {
        // Closes the open stage with a last money sample before the report is written.
        report_->Finish(e);
        std::string err;
        if (!report_->Write(o_.report, err)) {
            std::fprintf(stderr, "gridlight: %s\n", err.c_str());
            return 1;
        }
    }
    return 0;
}

}  // namespace app
