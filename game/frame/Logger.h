#pragma once
// The game's one logging entry point. The shipped game writes nothing; with
// --dev the lines go to the engine log so a developer sees them.
#include <string>
#include <type_traits>

#include "game/common.h"

namespace game {

class Logger {
public:
    enum class LogLevel : int32_t { Info = 0, Warning = 1, Error = 2 };

    template <class M>
    static void Log(const M& msg) {
        Log(msg, LogLevel::Info, nullptr);
    }
    template <class M>
    static void Log(const M& msg, LogLevel level) {
        Log(msg, level, nullptr);
    }
    template <class M>
    static void Log(const M& msg, LogLevel level, const Object* ctx) {
        if (!Routed()) return;
        // Text or a number; no string stream (the browser build carries no
        // C++ locale).
        if constexpr (std::is_arithmetic_v<M>)
            Write(std::to_string(msg), level, ctx);
        else
            Write(std::string(msg), level, ctx);
    }

private:
    static bool Routed();
    static void Write(const std::string& msg, LogLevel level, const Object* ctx);
};

}  // namespace game
