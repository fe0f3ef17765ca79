#include "engine/platform/eventlog.h"

#include <cmath>

namespace eng {

EventLog::~EventLog() {
    if (file_) std::fclose(file_);
}

bool EventLog::Open(const std::string& path) {
    if (file_) std::fclose(file_);
    file_ = std::fopen(path.c_str(), "w");
    return file_ != nullptr;
}

void EventLog::Record(const std::string& kind, const std::string& name, nlohmann::json extra) {
    nlohmann::ordered_json line;
    Engine* e = Engine::CurrentOrNull();
    // Microseconds are plenty and keep the lines short and stable.
    line["time"] = e ? std::round(e->timeExact() * 1e6) / 1e6 : 0.0;
    line["kind"] = kind;
    line["name"] = name;
    if (extra.is_object())
        for (auto& [k, v] : extra.items()) line[k] = v;
    if (file_) {
        const std::string s = line.dump();
        std::fwrite(s.data(), 1, s.size(), file_);
        std::fputc('\n', file_);
        std::fflush(file_);
    }
    if (lines_.size() >= 2 * kKeptLines) lines_.erase(lines_.begin(), lines_.begin() + kKeptLines);
    lines_.push_back(nlohmann::json::parse(line.dump()));
    ++counts_[{kind, name}];
}

size_t EventLog::Count(const std::string& kind, const std::string& name) const {
    const auto it = counts_.find({kind, name});
    return it == counts_.end() ? 0 : it->second;
}

}  // namespace eng
