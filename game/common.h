#pragma once
// The game's code reads the runtime's names unqualified.
#include <cstdint>
#include <limits>

#include "engine/core/engine.h"
#include "engine/core/reflect.h"

namespace game {
using namespace eng;

// The game's figures (money, power, the hourly rates) are 32-bit, and packets
// keep raising them for as long as a stage runs: they stop at the limits
// rather than wrap around into negatives. Sums and doubled figures are worked
// out in 64 bits and held at the limits here.
constexpr int32_t Saturate(int64_t v) {
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}
// `a + b` held at the 32-bit limits; b is 64-bit so a spend can be taken off
// as -int64_t(amount) without overflowing on the lowest amount.
constexpr int32_t SaturatingAdd(int32_t a, int64_t b) { return Saturate(static_cast<int64_t>(a) + b); }

}  // namespace game
