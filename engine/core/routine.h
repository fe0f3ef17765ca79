#pragma once
// Timed routines: coroutines owned by a component. They run synchronously
// up to their first wait when started, then resume in the routine step of the
// frame whose time reaches their wait (or the next frame for NextFrame()).
// They stop with their object (deactivated or destroyed) or by handle.
#include <cstdint>
#include <exception>
#include <utility>

#include "engine/core/coro.h"

namespace eng {

class Routine {
public:
    struct promise_type {
        // Set by the awaitables; read by the scheduler after each suspension.
        double waitSeconds = 0;
        bool waitFrame = false;
        bool finished = false;
        Routine get_return_object() { return Routine(coro::coroutine_handle<promise_type>::from_promise(*this)); }
        coro::suspend_always initial_suspend() noexcept { return {}; }
        coro::suspend_always final_suspend() noexcept {
            finished = true;
            return {};
        }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
    };
    using Handle = coro::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : h_(h) {}
    Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (h_) h_.destroy();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    ~Routine() {
        if (h_) h_.destroy();
    }
    Handle Release() { return std::exchange(h_, {}); }

private:
    Handle h_{};
};

struct WaitAwaiter {
    double seconds;
    bool frame;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) noexcept {
        h.promise().waitSeconds = seconds;
        h.promise().waitFrame = frame;
    }
    void await_resume() const noexcept {}
};

// co_await Wait(s): resume in the first frame whose time is at least now + s.
inline WaitAwaiter Wait(double seconds) { return {seconds, false}; }
// co_await NextFrame(): resume in the next frame's routine step.
inline WaitAwaiter NextFrame() { return {0, true}; }

// Handle of a started routine; 0 is "none".
struct RoutineHandle {
    uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
    bool operator==(const RoutineHandle&) const = default;
};

}  // namespace eng
