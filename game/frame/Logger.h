#pragma once
// The game's one logging entry point. The shipped game writes nothing; with
// --dev the lines go to the engine log so a developer sees them.
#include <sstream>
#include <string>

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
        std::ostringstream text;
        text << msg;
        Write(text.str(), level, ctx);
    }

private:
    static bool Routed();
    static void Write(const std::string& msg, LogLevel level, const Object* ctx);
};

}  // namespace game
