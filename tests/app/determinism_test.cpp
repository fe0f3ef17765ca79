/*
 * Drives the headless app in-process through app::Run, checking that repeated runs produce equal
 * dumps and that bad arguments give exit code 2.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/runner.h"
#include "tests/support/files.h"

namespace fs = std::filesystem;

namespace {

using testsupport::Scratch;
using testsupport::ReadBytes;
}  // namespace

// Same build, seed and trace: same dump, byte for byte.
TEST(DeterminismTest, SameSeedAndTraceGiveIdenticalDumps) {
    fs::path dir = Scratch("determinism");
    {
        std::ofstream t(dir / "trace.jsonl");
        // The drag spans 0.5 s to 1.0 s and the press comes at 2.0 s, so both fall inside the
        // 4-second run.
        t << "{\"t\": 0.5, \"drag\": {\"from\": [540, 700], \"to\": [540, 1400], \"seconds\": 0.5}}\n"
             "{\"t\": 2.0, \"press\": [540, 960]}\n";
    }
    std::string dumps[2];
    for (int run = 0; run < 2; ++run) {
        // Each run gets its own data directory, so nothing saved by the first can influence the
        // second.
        fs::path data = dir / ("data" + std::to_string(run));
        fs::path out = dir / ("dump" + std::to_string(run) + ".jsonl");
        const int rc = app::Run({"--headless", "--seconds", "4", "--seed", "7", "--data", data.string(), "--trace",
                                 (dir / "trace.jsonl").string(), "--dump-every", "0.5", "--dump", out.string()});
        ASSERT_EQ(rc, 0);
        dumps[run] = ReadBytes(out);
    }
    // Two empty dumps would compare equal, so the equality check alone could pass without any
    // output.
    EXPECT_FALSE(dumps[0].empty());
    EXPECT_EQ(dumps[0], dumps[1]);
    fs::remove_all(dir);
}

TEST(RunnerTest, UnreadableFilesAndBadOptionsExitWithTwo) {
    // Each call has a single bad argument, so a failure points at one option.
    EXPECT_EQ(app::Run({"--headless", "--trace", "/nonexistent/trace.jsonl"}), 2);
    EXPECT_EQ(app::Run({"--headless", "--scene-file", "/nonexistent/scene.json"}), 2);
    EXPECT_EQ(app::Run({"--headless", "--events", "/nonexistent/dir/e.jsonl"}), 2);
    EXPECT_EQ(app::Run({"--frobnicate"}), 2);
}
