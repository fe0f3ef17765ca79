/*
 * Hands the arguments after the program name to the runner.
 */
#include "app/runner.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return app::Run(args);
}
