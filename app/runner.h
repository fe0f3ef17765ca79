#pragma once
#include <string>
#include <vector>

namespace app {

// The whole program: parses the command line, sets up the engine and its
// platform, runs the frames. Returns the process exit code.
int Run(const std::vector<std::string>& args);

}  // namespace app
