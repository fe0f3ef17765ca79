// Runs stopped by a frame count, headless and in a window, where the game
// boots on a thread of its own while the window opens: the count is the
// frames played, and a boot that fails is the run's exit code with no frame.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "app/runner.h"
#include "app/window_main.h"
#include "tests/support/child.h"

namespace {

// Each run in a child that leaves through _exit: the window's driver
// libraries keep a few allocations past glfwTerminate, which the leak
// checker would otherwise count against the test at exit.
int RunInChild(const std::vector<std::string>& args) {
    const testsupport::Child c = testsupport::ForkChild([&](int fd) {
        close(fd);
        _exit(app::Run(args));
    });
    if (c.pid < 0) return -1;
    close(c.fd);
    int status = 0;
    if (waitpid(c.pid, &status, 0) != c.pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

struct Case {
    const char* what;
    bool window;
    std::vector<std::string> args;
    int rc;
    int64_t frame;  // the dump's frame count; -1: nothing is written to it
};

TEST(FramesRunTest, StopsAtTheFrameCountAndAFailedBootIsTheExitCode) {
    const auto dir = std::filesystem::temp_directory_path() / ("gridlight-frames-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string dump = (dir / "state.json").string();
    const Case cases[] = {
        {"headless, a step long enough to pass any --seconds", false, {"--headless", "--dt", "1", "--frames", "3"}, 0, 3},
        {"window, stage 1", true, {"--scene", "1", "--frames", "2"}, 0, 2},
        {"window, one frame", true, {"--scene", "5", "--frames", "1"}, 0, 1},
        {"window, a scene not in the build", true, {"--scene", "99", "--frames", "1"}, 1, -1},
    };
    for (const Case& c : cases) {
        if (c.window && !app::CanOpenWindow()) continue;
        std::filesystem::remove(dump);
        std::vector<std::string> args = c.args;
        for (const char* a : {"--memory-store", "--mute", "--screen", "540x960", "--dump"}) args.push_back(a);
        args.push_back(dump);
        EXPECT_EQ(RunInChild(args), c.rc) << c.what;
        if (c.frame < 0) {
            EXPECT_TRUE(!std::filesystem::exists(dump) || std::filesystem::is_empty(dump)) << c.what;
            continue;
        }
        std::ifstream in(dump);
        const nlohmann::json state = nlohmann::json::parse(in, nullptr, false);
        ASSERT_TRUE(state.is_object()) << c.what;
        EXPECT_EQ(state.value("frame", int64_t{-1}), c.frame) << c.what;
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
