#pragma once
// What the fuzz entries share: scratch folders, whole-file reads and writes,
// splitting an input into its parts, and putting process-wide state back.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/reflect.h"

namespace fuzz::support {

inline const std::string kAssets = GRIDLIGHT_ASSETS;
constexpr float kDt = 1.0f / 60.0f;

// One folder per process, removed when it ends. /dev/shm when there is one:
// the store fsyncs every write and the loader reads every file it is given.
class ScratchDir {
public:
    explicit ScratchDir(const std::string& tag) {
        namespace fs = std::filesystem;
        std::error_code ec;
        fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
        path_ = base / ("gridlight-fuzz-" + tag + "-" + std::to_string(getpid()));
        fs::remove_all(path_, ec);
        fs::create_directories(path_, ec);
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline void WriteFile(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<std::string> Split(const std::string& text, const std::string& sep, size_t maxParts) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (parts.size() + 1 < maxParts) {
        const size_t at = text.find(sep, start);
        if (at == std::string::npos) break;
        parts.push_back(text.substr(start, at - start));
        start = at + sep.size();
    }
    parts.push_back(text.substr(start));
    return parts;
}

// The layer names are process-wide; every input starts from the shipped
// build's and leaves them as they were (the test binary runs other suites).
// The caller's current engine is given back too.
class Restore {
public:
    Restore() : layers_(eng::Layers::Names()), engine_(eng::Engine::CurrentOrNull()) {}
    ~Restore() {
        eng::Layers::Names() = layers_;
        if (engine_) engine_->MakeCurrent();
    }

private:
    std::vector<std::string> layers_;
    eng::Engine* engine_;
};

}  // namespace fuzz::support
