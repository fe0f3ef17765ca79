#pragma once
// What a driver worked out once and gives the same answer for every launch:
// a texture's mipmap chain as this driver filters it, kept in the player's
// cache folder so that a returning player's first frame does not wait for
// the driver to build it again. An entry names the driver it came from and
// exactly what it was made from, and carries a checksum: one that differs
// in any of these (another driver, an edited picture, a torn or tampered
// file) is made again and written over, never used.
#include <cstddef>
#include <cstdint>
#include <string>

namespace eng::gl {

class GpuCache {
public:
    // Keeps nothing: every Load misses and Store does nothing.
    GpuCache() = default;
    // `dir` is created on the first Store; `driver` tells one GL's results
    // from another's (its vendor, renderer and version strings).
    GpuCache(std::string dir, std::string driver);

    bool enabled() const { return !dir_.empty(); }
    const std::string& dir() const { return dir_; }

    // The bytes kept under `kind` (a short word, part of the file name) for
    // `what` (everything the result depends on besides the driver); false
    // when there is none, or none that holds up.
    bool Load(const std::string& kind, const std::string& what, std::string& payload) const;
    // Written beside and renamed into place, so a reader never sees half a
    // file; false when the folder or the file cannot be written (the game
    // goes on without).
    bool Store(const std::string& kind, const std::string& what, const std::string& payload) const;
    // Where Load looks: the file name for this driver and `what`.
    std::string PathOf(const std::string& kind, const std::string& what) const;

    // "$XDG_CACHE_HOME/gridlight/gpu", else "~/.cache/gridlight/gpu"; "" in
    // the browser, which keeps no files.
    static std::string DefaultDir();
    // FNV-1a, 64 bits: content names and checksums, not secrecy.
    static uint64_t Hash(const void* data, size_t bytes, uint64_t seed = 14695981039346656037ull);
    // The driver strings of the current GL context, as `driver` above.
    static std::string CurrentDriver();

private:
    std::string dir_, driver_;
};

}  // namespace eng::gl
