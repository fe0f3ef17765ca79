/*
 * Checks the two kinds of text a run is steered by: the command line and the trace of recorded
 * touches. Bad input is compared with the full wording of its message, so rewording an error means
 * changing the tables here. Good input is followed further, into frame counts, into a session's
 * effect on the data folder, and into the calls a TracePlayer makes on its sink. The session test
 * changes XDG_DATA_HOME for the whole process and has to put it back.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "app/options.h"
#include "app/run_session.h"
#include "app/trace.h"

using namespace app;

TEST(OptionsTest, BadCommandLinesGetOneClearLine) {
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    // The frame totals in the messages are seconds divided by the step: 1e300 at the default
    // 0.0166667 is 6e301, and 2e17 at 0.01 is 2e19, both above 2^53. At the other end, 0.001
    // seconds is less than one default step, so that run is refused as well.
    const Case cases[] = {
        {{"--bogus"}, "unknown option \"--bogus\" (see --help)"},
        {{"--dt"}, "--dt needs a value"},
        {{"--dt", "0"}, "--dt: expected seconds between 0.000001 and 1, got \"0\""},
        // Runs that would hang or play nothing.
        {{"--headless", "--dt", "1e-300"}, "--dt: expected seconds between 0.000001 and 1, got \"1e-300\""},
        {{"--dump-every", "1e-300"}, "--dump-every: 1e-300 seconds is shorter than a frame can be (at least 0.000001)"},
        {{"--stats-every", "1e-300"}, "--stats-every: 1e-300 seconds is shorter than a frame can be (at least 0.000001)"},
        {{"--headless", "--seconds", "1e300"},
         "--seconds 1e+300 at --dt 0.0166667 is 6e+301 frames; a headless run can have at most 2^53 (about 9e15)"},
        {{"--seconds", "2e17", "--dt", "0.01", "--headless"},
         "--seconds 2e+17 at --dt 0.01 is 2e+19 frames; a headless run can have at most 2^53 (about 9e15)"},
        {{"--headless", "--seconds", "0.001"}, "--seconds 0.001 at --dt 0.0166667 is shorter than one frame: nothing would run"},
        {{"--seconds", "-3"}, "--seconds: expected a positive number of seconds, got \"-3\""},
        {{"--screen", "1080by1920"}, "--screen: expected WxH in pixels, got \"1080by1920\""},
        {{"--scene", "two"}, "--scene: expected a build index, got \"two\""},
        {{"--privacy-region", "maybe"}, "--privacy-region: expected yes, no or auto, got \"maybe\""},
        {{"--memory-store", "--data", "/tmp/x"}, "--memory-store keeps nothing on disk: leave out --data"},
        {{"--frames", "0"}, "--frames: expected a whole number of frames from 1 to 2^53, got \"0\""},
        {{"--frames", "1.5"}, "--frames: expected a whole number of frames from 1 to 2^53, got \"1.5\""},
        {{"--frames", "1", "--seconds", "2"}, "--frames and --seconds both say when to stop: give one"},
    };
    for (const Case& c : cases) {
        // Fresh options for each case, so values set before one line was refused can't affect the
        // next.
        Options o;
        std::string err;
        EXPECT_FALSE(ParseOptions(c.args, o, err)) << c.args[0];
        EXPECT_EQ(err, c.error);
    }
    Options o;
    std::string err;
    ASSERT_TRUE(ParseOptions({"--headless", "--dt", "0.1", "--screen", "720x1280", "--seed", "9", "--scene", "2"}, o, err));
    EXPECT_TRUE(o.headless);
    EXPECT_DOUBLE_EQ(o.dt, 0.1);
    EXPECT_EQ(o.screenWidth, 720);
    EXPECT_EQ(o.seed, 9u);
    EXPECT_EQ(*o.scene, 2);
    // A long run at a fine step still fits, and a window is not held to a frame count.
    ASSERT_TRUE(ParseOptions({"--headless", "--seconds", "36000", "--dt", "0.000001"}, o, err)) << err;
    // 36000 seconds in steps of a millionth is 3.6e10 frames. That is too many for 32 bits but far
    // below 2^53, so the count needs a 64-bit type.
    EXPECT_EQ(HeadlessFrames(o), 36000000000LL);
    // Assigning {} in the argument clears the options before they are passed. Otherwise headless,
    // set by the parse above, would still be on in a case that is about a window.
    EXPECT_TRUE(ParseOptions({"--seconds", "1e300"}, o = {}, err)) << err;
    // A frame count is the count whatever the step, headless or in a window.
    ASSERT_TRUE(ParseOptions({"--headless", "--frames", "3", "--dt", "0.5"}, o = {}, err)) << err;
    // Three frames at a step of 0.5 cover 1.5 seconds, yet the count stays 3 because the step
    // plays no part in it.
    EXPECT_EQ(HeadlessFrames(o), 3);
    ASSERT_TRUE(ParseOptions({"--frames", "1"}, o = {}, err)) << err;
    EXPECT_EQ(o.frames, 1);
}

// The wasm-against-native bench compares both builds with their settings in
// memory; a native run that still opened (or made) the player's data folder
// would time the disk and could touch real progress.
TEST(OptionsTest, AMemoryStoreRunLeavesTheDataFolderAlone) {
    // The data folder is redirected to a scratch place named after the process id, so the on-disk
    // pass doesn't write to the data folder of whoever runs the test.
    const auto home = std::filesystem::temp_directory_path() / ("gridlight-memstore-" + std::to_string(::getpid()));
    const char* before = std::getenv("XDG_DATA_HOME");
    // The value is copied because setenv may invalidate the text getenv returned. After that the
    // pointer serves only to tell whether the variable was set at all, which an empty string could
    // not show.
    const std::string saved = before ? before : "";
    ::setenv("XDG_DATA_HOME", home.c_str(), 1);
    for (bool memory : {false, true}) {
        // Emptied before each pass: the store left by the on-disk run would otherwise be found by
        // the memory run and fail its check.
        std::filesystem::remove_all(home);
        std::filesystem::create_directories(home);
        Options o;
        std::string err;
        std::vector<std::string> args = {"--headless", "--seconds", "0.5"};
        if (memory) args.push_back("--memory-store");
        ASSERT_TRUE(ParseOptions(args, o, err)) << err;
        {
            // The session lives in its own block, so it is destroyed before the folder is looked
            // at, and anything it writes on closing is counted too.
            RunSession s(o);
            ASSERT_EQ(s.Open(), 0);
            EXPECT_EQ(s.Boot(), 0);
            EXPECT_EQ(s.Finish(false), 0);
        }
        // The plain run is the control: it does make its store there.
        EXPECT_EQ(std::filesystem::is_empty(home), memory) << (memory ? "--memory-store" : "on disk");
    }
    // A variable that was unset before is removed again rather than left empty, so later tests in
    // this process see the environment as it was.
    if (before) ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else ::unsetenv("XDG_DATA_HOME");
    std::filesystem::remove_all(home);
}

TEST(TraceTest, BadLinesAreReportedWithTheirLineNumber) {
    const std::string text =
        "{\"t\": 1, \"down\": [10, 20]}\n"
        "not json\n"
        "{\"down\": [1, 2]}\n"
        "{\"t\": 2, \"down\": [1, 2], \"up\": true}\n"
        "{\"t\": 3, \"press\": 5}\n"
        "\n"
        "{\"t\": 4, \"finger\": 12, \"up\": true}\n"
        "{\"t\": 5, \"dwon\": [1, 2]}\n"
        "{\"t\": 6, \"drag\": {\"from\": [0, 0], \"to\": [1, 1], \"secs\": 2}}\n"
        "{\"t\": 7, \"down\": [1e300, 2]}\n"
        "{\"t\": 8, \"move\": [3.4e38, -3.4e38]}\n";
    std::vector<TraceEntry> out;
    std::vector<std::string> errors;
    // One bad line makes the result false, but parsing goes on to the end: all the errors are
    // collected and the good entries still land in out.
    EXPECT_FALSE(ParseTrace(text, "t.jsonl", out, errors));
    EXPECT_EQ(errors, (std::vector<std::string>{
                          "t.jsonl:2: not a JSON object",
                          "t.jsonl:3: \"t\" must be a time in seconds, 0 or more",
                          "t.jsonl:4: expected exactly one of \"down\", \"move\", \"up\", \"drag\", \"press\"",
                          "t.jsonl:5: press: expected an object path or [x, y] pixels, got 5",
                          "t.jsonl:7: \"finger\" must be an integer from 0 to 9",
                          "t.jsonl:8: unknown key \"dwon\" (a line holds \"t\", \"finger\" and one of \"down\", "
                          "\"move\", \"up\", \"drag\", \"press\")",
                          "t.jsonl:9: drag: unknown key \"secs\" (expected \"from\", \"to\", \"seconds\")",
                          "t.jsonl:10: down: screen point [1e+300,2] is beyond the range of a float",
                      }));
    // The first line and the last (the largest floats, still finite) are kept.
    EXPECT_EQ(out.size(), 2u);
}

TEST(TraceTest, PlayerAppliesEntriesAtTheFirstFrameAtOrAfterTheirTime) {
    // The drag is due at 0.25, between two frames, and the press at 1.0, right on one, so both
    // sides of "at or after" are tried.
    std::vector<TraceEntry> entries;
    std::vector<std::string> errors;
    ASSERT_TRUE(ParseTrace("{\"t\": 0.25, \"drag\": {\"from\": [0, 0], \"to\": \"Node\", \"seconds\": 0.2}}\n"
                           "{\"t\": 1.0, \"press\": [5, 5]}\n",
                           "t", entries, errors));
    std::vector<std::string> log;
    TraceSink sink;
    auto fmt = [](eng::Vec2 p) { return std::to_string(static_cast<int>(p.x)) + "," + std::to_string(static_cast<int>(p.y)); };
    sink.down = [&](int f, eng::Vec2 p) { log.push_back("down" + std::to_string(f) + " " + fmt(p)); };
    sink.move = [&](int, eng::Vec2 p) { log.push_back("move " + fmt(p)); };
    sink.up = [&](int) { log.push_back("up"); };
    // A point is written for any path, so the return value alone says whether it may be used.
    sink.resolve = [](const std::string& path, eng::Vec2& px) {
        px = {100, 200};
        return path == "Node";
    };
    TracePlayer p(entries, sink);
    // Frames come every 0.1, so the drag starts at 0.3. The expected move to 50,100 is half way at
    // 0.4, timed from that frame; timed from 0.25 it would be 75,150. The end is reached at 0.5.
    // Twelve frames run past the press at 1.0, leaving room for its release.
    for (int frame = 1; frame <= 12; ++frame) p.BeforeFrame(frame * 0.1);
    EXPECT_EQ(log, (std::vector<std::string>{"down0 0,0", "move 50,100", "move 100,200", "up", "down0 5,5", "up"}));
    EXPECT_TRUE(p.finished());
}
