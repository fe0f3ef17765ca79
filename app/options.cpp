/*
 * Turns the command line into an Options value and refuses, with one line of explanation, what
 * cannot be run. Arguments are read from left to right; an option that takes a value consumes the
 * argument after it, and numbers are checked for form and range before they are stored. Checks on
 * combinations wait until the whole line is read, so the order of the options does not matter to
 * them. The last of these works out a headless run's length in frames, and HeadlessFrames relies
 * on that check when it converts the same quotient to an integer.
 */
#include "app/options.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace app {

namespace {
// The shortest frame step and period the runner accepts: a float step below
// it rounds game time away, and a period below it never comes round.
constexpr double kMinStep = 1e-6;
// Frame counts stay exact in a double and far from the 64-bit limit.
constexpr double kMaxHeadlessFrames = 9007199254740992.0;  // 2^53

// The whole text must be a number: "1.5x" fails because parsing stops before the end, "1e999"
// because it sets errno, and "inf" and "nan", which strtod accepts, because they are not finite.
// `out` is written even on failure, so use it only after a true result.
bool ToDouble(const std::string& s, double& out) {
    char* end = nullptr;
    errno = 0;
    out = std::strtod(s.c_str(), &end);
    return !s.empty() && end && *end == 0 && errno == 0 && std::isfinite(out);
}
// A period shorter than the shortest frame would never come round.
bool PeriodFits(const std::string& option, const std::string& text, double seconds, std::string& error) {
    if (seconds >= kMinStep) return true;
    error = option + ": " + text + " seconds is shorter than a frame can be (at least 0.000001)";
    return false;
}
// The options that take a positive number of game seconds.
struct SecondsOption {
    const char* name;
    // A pointer to the member of Options that receives the value, so one branch of the parser can
    // serve the whole table.
    std::optional<double> Options::*field;
    bool period;  // comes round every so often, so at least a frame long
};
// A new option that takes seconds needs a row here and a line in the usage text, but no branch of
// its own in ParseOptions.
constexpr SecondsOption kSecondsOptions[] = {
    {"--seconds", &Options::seconds, false},
    {"--dump-every", &Options::dumpEvery, true},
    {"--stats-every", &Options::statsEvery, true},
    {"--autoplay-until", &Options::autoplayUntil, false},
};
const SecondsOption* SecondsOptionNamed(const std::string& name) {
    for (const SecondsOption& so : kSecondsOptions)
        if (name == so.name) return &so;
    // Null tells the parser to go on to its remaining branches; it is not an error.
    return nullptr;
}
// Base 10 only: "0x10" stops at the x and fails, as does a number beyond the range of long long,
// which sets errno.
bool ToInt(const std::string& s, long long& out) {
    char* end = nullptr;
    errno = 0;
    out = std::strtoll(s.c_str(), &end, 10);
    return !s.empty() && end && *end == 0 && errno == 0;
}
}  // namespace

// Kept by hand: an option added to the parser does not appear here by itself.
const char* UsageText() {
    return R"(usage: gridlight [options]
  --headless            run without a window, at a fixed time step
  --dt SECONDS          time step of a headless frame (default 1/60)
  --seconds S           stop after S seconds of game time
  --frames N            stop after N frames (in a window: once the Nth is on the screen)
  --seed N              seed of the random generator (default 1)
  --data DIR            folder of the settings store (default: the user's data folder)
  --memory-store        keep the settings in memory this run: start with no saved progress and
                        write nothing to disk (as the wasm runner under Node always does)
  --scene N             start at build index N instead of the boot scene
  --scene-file FILE     run one scene that is not in the build
  --screen WxH          screen size in pixels (default 1080x1920)
  --trace FILE          replay scripted input (JSON lines)
  --dump FILE           write the state at the end (with --dump-every, one line every S seconds)
  --dump-every S        dump every S seconds of game time
  --events FILE         write publisher-SDK calls, haptic pulses and sound cues as JSON lines
  --mute                no sound this run (the sound switch can turn it back on)
  --privacy-region R    yes | no | auto (auto reads the time zone)
  --autoplay            let the autoplay player play
  --report FILE         write per-stage pacing (JSON, plus an SVG chart beside it)
  --screenshot FILE     write a PNG of the last frame
  --stats-every S       write live objects, tweens, routines and heap in use every S seconds
  --stats FILE          where those lines go (default: standard error)
  --record-trace FILE   write the autoplay player's touches as a trace for --trace
  --hash-every-frame FILE  one line per frame: the frame number and a hash of the state dump
  --autoplay-until S    the autoplay player stops touching after S seconds (idle from then on)
  --autoplay-stages N   the autoplay player stops instead of leaving its Nth completed stage
  --time-frames         mark the headless frame loop's start and print its wall time (start-up left out)
  --check               load and check every scene and prefab, then exit
  --screen-audit        draw every stage at three screen shapes and key moments offscreen and check
                        what a player sees (contrast, fit, overlaps, touch targets); one line per
                        finding, exit 1 when there is any
  --schema              write the JSON Schema of scene files to standard output
  --dev                 development switch (inspector, gizmos, editor-only values;
                        its own settings store in DIR/dev, never the player's)
  --assets DIR          assets folder
  --help                this text
)";
}

int UsageError(const std::string& line) {
    std::fprintf(stderr, "gridlight: %s\n", line.c_str());
    return 2;
}

// Values are written into `o` as they are read, so after a failure it holds whatever came before
// the bad argument. When an option is repeated, the last value wins. --help does not end the
// parsing: an error elsewhere on the line still makes this return false.
bool ParseOptions(const std::vector<std::string>& args, Options& o, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument as it stands, even one that looks like an option: "--dump
        // --mute" names a file "--mute" and does not turn the sound off.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            // Moves the outer loop's index on, so the value is not read again as an option. `a`
            // still refers to the option itself, which keeps later error messages right.
            out = args[++i];
            return true;
        };
        std::string v;
        // A whole number from lo to hi, or one line saying what was expected.
        auto whole = [&](long long lo, long long hi, const char* expected, long long& n) {
            if (!value(v)) return false;
            // ToInt has to come first: it is what gives `n` the value the range tests look at.
            if (!ToInt(v, n) || n < lo || n > hi) {
                error = a + ": expected " + expected + ", got \"" + v + "\"";
                return false;
            }
            return true;
        };
        // Names are compared whole, so "--dt=0.02" is an unknown option; a value has to be a
        // separate argument.
        if (a == "--headless") o.headless = true;
        else if (a == "--check") o.check = true;
        else if (a == "--schema") o.schema = true;
        else if (a == "--dev") o.dev = true;
        else if (a == "--help" || a == "-h") o.help = true;
        else if (a == "--autoplay") o.autoplay = true;
        else if (a == "--time-frames") o.timeFrames = true;
        else if (a == "--screen-audit") o.screenAudit = true;
        else if (a == "--mute") o.mute = true;
        else if (a == "--memory-store") o.memoryStore = true;
        else if (a == "--dt") {
            double d;
            if (!value(v)) return false;
            if (!ToDouble(v, d) || d < kMinStep || d > 1) {
                error = "--dt: expected seconds between 0.000001 and 1, got \"" + v + "\"";
                return false;
            }
            o.dt = d;
        } else if (const SecondsOption* so = SecondsOptionNamed(a)) {
            double d;
            if (!value(v)) return false;
            if (!ToDouble(v, d) || d <= 0) {
                error = a + ": expected a positive number of seconds, got \"" + v + "\"";
                return false;
            }
            // --dump-every 0.0000001 is refused here, while the same number for --seconds passes;
            // in a headless run it is then caught by the check for a run of no frames.
            if (so->period && !PeriodFits(a, v, d, error)) return false;
            o.*(so->field) = d;
        } else if (a == "--frames") {
            long long n;
            // The same ceiling as for a count worked out from seconds, which is why
            // CheckHeadlessRun can let --frames through untested.
            if (!whole(1, static_cast<long long>(kMaxHeadlessFrames), "a whole number of frames from 1 to 2^53", n)) return false;
            o.frames = n;
        } else if (a == "--autoplay-stages") {
            long long n;
            // The upper bound also keeps the value within an int for the cast below.
            if (!whole(1, 100000, "a number of stages", n)) return false;
            o.autoplayStages = static_cast<int>(n);
        } else if (a == "--stats") {
            if (!value(o.stats)) return false;
        } else if (a == "--record-trace") {
            if (!value(o.recordTrace)) return false;
        } else if (a == "--hash-every-frame") {
            if (!value(o.hashEveryFrame)) return false;
        } else if (a == "--seed") {
            long long n;
            // Parsed as a signed number, so seeds run from 0 to 2^63 - 1 and the cast to unsigned
            // changes nothing.
            if (!whole(0, LLONG_MAX, "a whole number", n)) return false;
            o.seed = static_cast<uint64_t>(n);
        } else if (a == "--scene") {
            long long n;
            if (!whole(0, 100000, "a build index", n)) return false;
            o.scene = static_cast<int>(n);
        } else if (a == "--screen") {
            if (!value(v)) return false;
            const auto x = v.find('x');
            long long w = 0, h = 0;
            // The missing "x" is tested first, because the substr calls need a real position.
            // "1080x" leaves an empty height and "1080x1920x2" a height of "1920x2"; ToInt refuses
            // both. Each side must be 16 to 16384 pixels, which also fits the casts to int.
            if (x == std::string::npos || !ToInt(v.substr(0, x), w) || !ToInt(v.substr(x + 1), h) || w < 16 ||
                h < 16 || w > 16384 || h > 16384) {
                error = "--screen: expected WxH in pixels, got \"" + v + "\"";
                return false;
            }
            o.screenWidth = static_cast<int>(w);
            o.screenHeight = static_cast<int>(h);
        } else if (a == "--privacy-region") {
            if (!value(v)) return false;
            if (v != "yes" && v != "no" && v != "auto") {
                error = "--privacy-region: expected yes, no or auto, got \"" + v + "\"";
                return false;
            }
            o.privacyRegion = v;
        } else if (a == "--data") {
            if (!value(o.dataDir)) return false;
        } else if (a == "--scene-file") {
            if (!value(o.sceneFile)) return false;
        } else if (a == "--trace") {
            if (!value(o.trace)) return false;
        } else if (a == "--dump") {
            if (!value(o.dump)) return false;
        } else if (a == "--events") {
            if (!value(o.events)) return false;
        } else if (a == "--report") {
            if (!value(o.report)) return false;
        } else if (a == "--screenshot") {
            if (!value(o.screenshot)) return false;
        } else if (a == "--assets") {
            if (!value(o.assets)) return false;
        } else {
            error = "unknown option \"" + a + "\" (see --help)";
            return false;
        }
    }
    // An empty folder name counts as not given, so it does not clash with --memory-store.
    if (o.memoryStore && !o.dataDir.empty()) {
        // Saying both would silently ignore the folder someone expects progress in.
        error = "--memory-store keeps nothing on disk: leave out --data";
        return false;
    }
    if (o.frames && o.seconds) {
        error = "--frames and --seconds both say when to stop: give one";
        return false;
    }
    return CheckHeadlessRun(o, error);
}

// Call it only for options that CheckHeadlessRun accepts, since llround has no defined result for
// a count outside the 64-bit range. The count is rounded to the nearest frame: the default 10 s at
// 1/60 gives 600, and 1 s at 0.3 gives 3. An explicit --frames is returned unchanged.
int64_t HeadlessFrames(const Options& o) {
    if (o.frames) return *o.frames;
    return static_cast<int64_t>(std::llround(o.seconds.value_or(kDefaultHeadlessSeconds) / o.dt));
}

bool CheckHeadlessRun(const Options& o, std::string& error) {
    // A run in a window has no frame count to work out beforehand, and --frames was held to its
    // range when it was parsed.
    if (!o.headless || o.frames) return true;
    // Checked in doubles first: a count past the 64-bit range has no
    // meaningful rounding, and a run that long could not finish anyway.
    const double frames = std::round(o.seconds.value_or(kDefaultHeadlessSeconds) / o.dt);
    // Names the seconds and step actually used, so a run without --seconds shows the default of 10
    // in its message.
    auto describe = [&] {
        char buf[160];
        std::snprintf(buf, sizeof buf, "--seconds %g at --dt %g", o.seconds.value_or(kDefaultHeadlessSeconds), o.dt);
        return std::string(buf);
    };
    // Written as a negation so that NaN is refused too; "frames > limit" would let it pass. For
    // example, 1e12 seconds at a step of 1e-6 make 1e18 frames, well over the limit of about 9e15.
    if (!(frames <= kMaxHeadlessFrames)) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.3g", frames);
        error = describe() + " is " + buf + " frames; a headless run can have at most 2^53 (about 9e15)";
        return false;
    }
    // The count is already rounded, so this means zero frames. At 1/60, 0.01 s is 0.6 of a frame,
    // rounds to 1 and runs; 0.008 s is 0.48, rounds to 0 and is refused.
    if (frames < 1) {
        error = describe() + " is shorter than one frame: nothing would run";
        return false;
    }
    return true;
}

}  // namespace app
