/*
 * Draws 32-bit numbers from a 64-bit state and maps them to integer or float ranges. Both Range
 * overloads go through NextU32, so every draw moves the one shared sequence on.
 */
#include "engine/core/random.h"

namespace eng {

// PCG32 (O'Neill): small, fast and well distributed.
void Random::Seed(uint64_t seed) {
    state_ = 0;
    // The increment must be odd for the state to run through its full period.
    inc_ = (seed << 1u) | 1u;
    NextU32();
    state_ += seed;
    NextU32();
}

uint32_t Random::NextU32() {
    const uint64_t old = state_;
    state_ = old * 6364136223846793005ull + inc_;
    const auto xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
    const auto rot = static_cast<uint32_t>(old >> 59u);
    return (xorshifted >> rot) | (xorshifted << ((-rot) & 31u));
}

int32_t Random::Range(int32_t min, int32_t max) {
    if (max <= min) return min;
    // Widened first, since max - min can overflow 32 bits.
    const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(max) - min);
    // Lemire's multiply-shift with rejection: unbiased.
    uint64_t m = static_cast<uint64_t>(NextU32()) * span;
    auto low = static_cast<uint32_t>(m);
    if (low < span) {
        // This is 2^32 mod span: for span 6 it is 4, so a low word of 0 to 3 is drawn again.
        const auto threshold = static_cast<uint32_t>((0x100000000ull - span) % span);
        while (low < threshold) {
            m = static_cast<uint64_t>(NextU32()) * span;
            low = static_cast<uint32_t>(m);
        }
    }
    return static_cast<int32_t>(min + static_cast<int64_t>(m >> 32));
}

float Random::Range(float min, float max) {
    // 24 random bits mapped onto [0, 1], both ends reachable.
    const float t = static_cast<float>(NextU32() >> 8) / static_cast<float>((1u << 24) - 1);
    return min + (max - min) * t;
}

}  // namespace eng
