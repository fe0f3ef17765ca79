/*
 * Runs the whole program headless, once per region setting, with a trace that presses the close
 * button, then searches the event log for the open and close events. Both have to appear, or
 * neither.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/runner.h"

namespace fs = std::filesystem;

// The privacy screen opens at launch only inside a protected region, and its
// button closes it; every step is in the event log.
TEST(PrivacyScreenTest, OpensInProtectedRegionsAndClosesWithItsButton) {
    struct Case {
        const char* region;
        bool opens;
    };
    for (Case c : {Case{"yes", true}, Case{"no", false}}) {
        fs::path dir = fs::temp_directory_path() / ("gridlight-privacy-" + std::to_string(::getpid()) + c.region);
        fs::remove_all(dir);
        fs::create_directories(dir);
        // The unnamed stream closes at the end of this statement, so the trace is on disk before
        // the run reads it.
        std::ofstream(dir / "t.jsonl") << "{\"t\": 1.0, \"press\": \"Analytics/PrivacyCanvas/Panel/Card/CloseButton\"}\n";
        ASSERT_EQ(app::Run({"--headless", "--seconds", "1.5", "--privacy-region", c.region, "--data",
                            (dir / "data").string(), "--trace", (dir / "t.jsonl").string(), "--events",
                            (dir / "e.jsonl").string()}),
                  0);
        std::stringstream ss;
        ss << std::ifstream(dir / "e.jsonl").rdbuf();
        const std::string log = ss.str();
        EXPECT_EQ(log.find("\"privacy_screen_open\"") != std::string::npos, c.opens) << c.region;
        // With "no", the same press must log no close, and the run still has to return 0.
        EXPECT_EQ(log.find("\"privacy_screen_close\"") != std::string::npos, c.opens) << c.region;
        fs::remove_all(dir);
    }
}
