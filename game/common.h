#pragma once
// The game's code reads the runtime's names unqualified.
#include <cstdint>
#include <limits>
#include <vector>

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

// A component whose frame steps keep something in line with state that
// changes only on an event (an unlock, a lamp's turn, an aim): once in line it
// sleeps, and whatever changes that state wakes it. A woken component takes
// its step in the frame it is woken in when it comes after the waker in the
// frame's order and in the next frame otherwise, as a step that polled would
// have seen the change. At a thousand houses every skipped step is a cache
// miss or two saved.
class Sleeper : public Component {
public:
    void Wake() { SetFrameStepsIdle(false); }
    bool asleep() const { return frameStepsIdle(); }

protected:
    void Sleep() { SetFrameStepsIdle(true); }
    // The inspector may have changed what the steps follow.
    void OnValidate() override { Wake(); }
};

// The sleepers that follow one component's state, woken together when it
// changes. Not a field: each copy of a scene object's components gathers
// its own as they wake up.
class WakeList {
public:
    void Add(Sleeper* s) {
        if (s) list_.emplace_back(s);
    }
    void WakeAll() const {
        for (const Ref<Sleeper>& r : list_)
            if (Sleeper* s = r.get()) s->Wake();
    }

private:
    std::vector<Ref<Sleeper>> list_;
};

}  // namespace game
