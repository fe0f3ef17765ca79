#include "game/frame/Logger.h"

namespace game {

bool Logger::Routed() {
    const Engine* e = Engine::CurrentOrNull();
    return e && e->app.isEditor;
}

// The context object is for a debugger's eyes; the line is the message alone,
// so that it reads the same as the text the caller built.
void Logger::Write(const std::string& msg, LogLevel level, const Object*) {
    const char* prefix = level == LogLevel::Error ? "Error: " : level == LogLevel::Warning ? "Warning: " : "";
    Engine::Current().Log(prefix + msg);
}

}  // namespace game
