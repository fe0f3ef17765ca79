#pragma once
// The --events log: one JSON line per publisher-SDK call and haptic pulse,
// {"time", "kind", "name", ...}. Always recorded in memory (tests read it);
// written to a file when one is opened.
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/engine.h"

namespace eng {

class EventLog : public Subsystem {
public:
    ~EventLog() override;
    bool Open(const std::string& path);  // false when the file cannot be written
    // `extra` holds further members of the line (an object, or null).
    void Record(const std::string& kind, const std::string& name, nlohmann::json extra = nullptr);
    const std::vector<nlohmann::json>& lines() const { return lines_; }
    size_t Count(const std::string& kind, const std::string& name) const;

private:
    std::vector<nlohmann::json> lines_;
    std::FILE* file_ = nullptr;
};

}  // namespace eng
