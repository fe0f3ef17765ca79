/*
 * Gives the scene-file tests a throwaway assets folder and registers their probe components and
 * bindable operations. Setting up remembers the shared layer names and tearing down restores them,
 * so a build list loaded by one test leaves no layers for the next.
 */
#include "tests/io/probes.h"

#include <unistd.h>

namespace iotest {

int IoLife::awakes = 0;

Assets::Assets(const std::string& tag) : savedLayers_(eng::Layers::Names()) {
    // The process id keeps test processes running at once out of each other's folders.
    dir_ = std::filesystem::temp_directory_path() / ("gridlight_io_" + tag + "_" + std::to_string(getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "scenes");
    std::filesystem::create_directories(dir_ / "prefabs");
    Write("build.json", R"({"scenes": [{"name": "main", "file": "scenes/main.json"}],
                            "layers": ["Default", "UI", "Ground", "Energy"]})");
}

Assets::~Assets() {
    std::error_code ec;
    // The error_code overload reports failure without throwing, which would end the program from a
    // destructor.
    std::filesystem::remove_all(dir_, ec);
    eng::Layers::Names() = savedLayers_;
}

void Assets::Write(const std::string& rel, const std::string& text) const {
    std::filesystem::create_directories((dir_ / rel).parent_path());
    std::ofstream(dir_ / rel, std::ios::binary) << text;
}

}  // namespace iotest

using namespace iotest;
ENG_COMPONENT(IoPeer)
ENG_BINDABLE(IoPeer, Ping)
ENG_BINDABLE(IoPeer, Add)
ENG_BINDABLE(IoPeer, Rename)
ENG_BINDABLE(IoPeer, Resize)
ENG_BINDABLE(IoPeer, Gain)
ENG_BINDABLE(IoPeer, Light)
ENG_COMPONENT(IoProbe)
ENG_COMPONENT(IoShop)
ENG_COMPONENT(IoLife)
