#include "engine/render/gl/gpu_cache.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/io/read_file.h"
#include "engine/render/gl/gl.h"
#ifndef __EMSCRIPTEN__
#include "engine/platform/sqlite_store.h"
#endif

// The browser keeps no files (and its download has no room for a file
// system library): there the cache is never enabled.
#ifndef __EMSCRIPTEN__
#include <unistd.h>

#include <filesystem>
#include <system_error>
#endif

namespace eng::gl {

namespace {
// The file: magic, the identity it was made for (driver and content, in
// full, so two that share a hash are still told apart), then the payload's
// size and checksum, then the payload.
constexpr char kMagic[8] = {'G', 'L', 'C', 'A', 'C', 'H', 'E', '1'};

#ifndef __EMSCRIPTEN__
void Put64(std::string& out, uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
#endif

bool Get64(const std::string& in, size_t& at, uint64_t& v) {
    if (at > in.size() || in.size() - at < 8) return false;
    v = 0;
    for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
    at += 8;
    return true;
}

std::string Identity(const std::string& driver, const std::string& what) { return driver + '\n' + what; }
}  // namespace

GpuCache::GpuCache(std::string dir, std::string driver) : dir_(std::move(dir)), driver_(std::move(driver)) {}

uint64_t GpuCache::Hash(const void* data, size_t bytes, uint64_t seed) {
    const auto* p = static_cast<const unsigned char*>(data);
    uint64_t h = seed;
    for (size_t i = 0; i < bytes; ++i) {
        h ^= p[i];
        h *= 1099511628211ull;
    }
    return h;
}

std::string GpuCache::PathOf(const std::string& kind, const std::string& what) const {
    const std::string id = Identity(driver_, what);
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(Hash(id.data(), id.size())));
    return dir_ + "/" + kind + "-" + hex + ".bin";
}

bool GpuCache::Load(const std::string& kind, const std::string& what, std::string& payload) const {
    payload.clear();
    if (!enabled()) return false;
    std::string file;
    if (!io::ReadFile(PathOf(kind, what), file)) return false;
    const std::string id = Identity(driver_, what);
    size_t at = sizeof kMagic;
    uint64_t idSize = 0, size = 0, sum = 0;
    if (file.size() < at || std::memcmp(file.data(), kMagic, sizeof kMagic) != 0) return false;
    if (!Get64(file, at, idSize) || idSize != id.size() || file.compare(at, id.size(), id) != 0) return false;
    at += id.size();
    if (!Get64(file, at, size) || !Get64(file, at, sum) || file.size() - at != size) return false;
    if (Hash(file.data() + at, size) != sum) return false;
    payload.assign(file, at, size);
    return true;
}

bool GpuCache::Store(const std::string& kind, const std::string& what, const std::string& payload) const {
#ifdef __EMSCRIPTEN__
    (void)kind, (void)what, (void)payload;
    return false;
#else
    if (!enabled()) return false;
    std::error_code ec;
    std::filesystem::create_directories(dir_, ec);
    const std::string id = Identity(driver_, what);
    std::string file(kMagic, sizeof kMagic);
    Put64(file, id.size());
    file += id;
    Put64(file, payload.size());
    Put64(file, Hash(payload.data(), payload.size()));
    file += payload;
    const std::string path = PathOf(kind, what);
    // Two games starting at once each write their own file; the last rename wins whole.
    const std::string temp = path + "." + std::to_string(getpid()) + ".part";
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    if (std::fclose(f) != 0 || !written) {
        std::remove(temp.c_str());
        return false;
    }
    std::filesystem::rename(temp, path, ec);
    if (ec) std::remove(temp.c_str());
    return !ec;
#endif
}

std::string GpuCache::DefaultDir() {
#ifdef __EMSCRIPTEN__
    return "";
#else
    // No home to keep it in: nothing is kept (never the working folder).
    const std::string base = XdgBaseDir("XDG_CACHE_HOME", ".cache");
    return base.empty() ? "" : base + "/gridlight/gpu";
#endif
}

std::string GpuCache::CurrentDriver() {
    std::string d;
    for (GLenum s : {GL_VENDOR, GL_RENDERER, GL_VERSION, GL_SHADING_LANGUAGE_VERSION}) {
        const auto* v = reinterpret_cast<const char*>(glGetString(s));
        d += v ? v : "?";
        d += '|';
    }
    return d;
}

}  // namespace eng::gl
