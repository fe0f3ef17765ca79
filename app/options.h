#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace app {

struct Options {
    bool headless = false;
    double dt = 1.0 / 60.0;
    std::optional<double> seconds;  // run this long, then quit (headless default: 10)
    std::optional<int64_t> frames;  // ... or this many frames (a window's: shown)
    uint64_t seed = 1;
    std::string dataDir;            // empty: the user's data folder
    std::optional<int> scene;       // build index to start at
    std::string sceneFile;          // run one scene outside the build
    int screenWidth = 1080, screenHeight = 1920;
    std::string trace, dump, events, report, screenshot;
    std::optional<double> dumpEvery;
    bool check = false, schema = false, dev = false, help = false, autoplay = false;
    std::string privacyRegion = "auto";  // yes | no | auto
    std::string assets;                  // assets folder (default: the source tree's)
    // Long runs and replays.
    std::optional<double> statsEvery;    // live counts every S seconds of game time
    std::string stats;                   // where they go (empty: standard error)
    std::string recordTrace;             // the autoplay's touches as a trace
    std::string hashEveryFrame;          // one state hash per frame
    std::optional<double> autoplayUntil; // the player stops acting after this much game time
    std::optional<int> autoplayStages;   // ... or instead of leaving its Nth completed stage
    bool timeFrames = false;             // print the wall time of the headless frame loop
    bool screenAudit = false;            // check every stage's screens, print the findings
    bool mute = false;                   // no sound this run (the player's saved choice is kept)
    bool memoryStore = false;            // settings in memory: nothing read from or saved to disk
};

// Game seconds of a headless run without --seconds.
constexpr double kDefaultHeadlessSeconds = 10.0;

// Parses argv. On a bad command line returns false with one clear line in `error`.
bool ParseOptions(const std::vector<std::string>& args, Options& out, std::string& error);
const char* UsageText();
// Prints "gridlight: <line>" to standard error; returns 2, the exit code of a bad command line.
int UsageError(const std::string& line);
// The number of frames a headless run of these options plays.
int64_t HeadlessFrames(const Options& o);
// False, with a clear line, for a headless run that could not finish or
// would play no frame (a --seconds and --dt that make too many or none).
bool CheckHeadlessRun(const Options& o, std::string& error);

}  // namespace app
