#include "engine/io/read_file.h"

#include <cstdio>
#include <memory>

namespace eng::io {

namespace {
struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, Closer>;

bool (*g_bringIn)() = nullptr;

File Open(const std::string& path) {
    File f(std::fopen(path.c_str(), "rb"));
    if (!f && g_bringIn && g_bringIn()) f.reset(std::fopen(path.c_str(), "rb"));
    return f;
}
}  // namespace

void SetLateFiles(bool (*bringIn)()) { g_bringIn = bringIn; }

bool ReadFile(const std::string& path, std::string& out) {
    out.clear();
    File f = Open(path);
    if (!f) return false;
    // Sized up front where the file says how long it is, as a hint only: a
    // folder opens too and claims an absurd length (its read fails below),
    // and a file that grows or a pipe is read to its end either way.
    constexpr long kLargestHint = 256L << 20;
    if (std::fseek(f.get(), 0, SEEK_END) == 0) {
        const long size = std::ftell(f.get());
        if (size > 0 && size <= kLargestHint) out.reserve(static_cast<size_t>(size));
        std::rewind(f.get());
    }
    char buf[16384];
    size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0) out.append(buf, n);
    if (std::ferror(f.get())) {
        out.clear();
        return false;
    }
    return true;
}

bool CanRead(const std::string& path) {
    return Open(path) != nullptr;
}

}  // namespace eng::io
