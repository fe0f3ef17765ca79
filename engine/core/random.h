#pragma once
// The global random generator. Our own generator and range mapping, so that
// the same seed draws the same numbers on every compiler and in the browser.
#include <cstdint>

namespace eng {

class Random {
public:
    explicit Random(uint64_t seed = 0x9E3779B97F4A7C15ull) { Seed(seed); }
    void Seed(uint64_t seed);
    uint32_t NextU32();
    // Integers: min inclusive, max exclusive (min when the range is empty).
    int32_t Range(int32_t min, int32_t max);
    // Floats: both ends inclusive.
    float Range(float min, float max);
    float value() { return Range(0.0f, 1.0f); }

private:
    uint64_t state_ = 0;
    uint64_t inc_ = 0;
};

}  // namespace eng
