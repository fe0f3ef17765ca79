#include "engine/platform/eventlog.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace eng {

EventLog::~EventLog() {
    if (file_) std::fclose(file_);
}

bool EventLog::Open(const std::string& path) {
    if (file_) std::fclose(file_);
    file_ = std::fopen(path.c_str(), "w");
    return file_ != nullptr;
}

void EventLog::Record(const std::string& kind, const std::string& name, nlohmann::ordered_json extra) {
    nlohmann::ordered_json line;
    Engine* e = Engine::CurrentOrNull();
    // Microseconds are plenty and keep the lines short and stable.
    line["time"] = e ? std::round(e->timeExact() * 1e6) / 1e6 : 0.0;
    line["kind"] = kind;
    line["name"] = name;
    // The extra members in name order, however the caller listed them, as
    // the log has always written them (readers diff logs line by line).
    if (extra.is_object()) {
        std::vector<std::pair<std::string, nlohmann::ordered_json>> members;
        // A line has a few: put each in its place (a sort is more code).
        for (auto& [k, v] : extra.items()) {
            auto at = members.begin();
            while (at != members.end() && at->first < k) ++at;
            members.emplace(at, k, std::move(v));
        }
        for (auto& [k, v] : members) line[k] = std::move(v);
    }
    if (file_) {
        const std::string s = line.dump();
        std::fwrite(s.data(), 1, s.size(), file_);
        std::fputc('\n', file_);
        std::fflush(file_);
    }
    if (lines_.size() >= 2 * kKeptLines) lines_.erase(lines_.begin(), lines_.begin() + kKeptLines);
    lines_.push_back(std::move(line));
    ++counts_[{kind, name}];
}

namespace {
// A number as the JSON writer prints a double: the shortest form that reads
// back the same, ".0" on whole numbers. (Not std::to_chars: the browser
// build's library has none for floating point.)
char* PutNumber(char* at, char* end, double v) {
    char buf[32];
    int n = 0;
    for (int precision = 1; precision <= 17; ++precision) {
        n = std::snprintf(buf, sizeof buf, "%.*g", precision, v);
        if (std::strtod(buf, nullptr) == v) break;
    }
    if (n <= 0) return at;
    bool whole = true;
    for (int i = 0; i < n; ++i) whole = whole && buf[i] != '.' && buf[i] != 'e' && buf[i] != 'n' && buf[i] != 'i';
    if (whole && n + 2 < static_cast<int>(sizeof buf)) {
        buf[n++] = '.';
        buf[n++] = '0';
    }
    const size_t room = static_cast<size_t>(end - at), len = std::min(room, static_cast<size_t>(n));
    std::copy(buf, buf + len, at);
    return at + len;
}
char* Put(char* at, char* end, const char* s, size_t n) {
    const size_t room = static_cast<size_t>(end - at);
    if (n > room) n = room;
    std::copy(s, s + n, at);
    return at + n;
}
}  // namespace

void EventLog::RecordFrequent(const std::string& kind, const std::string& name,
                              std::initializer_list<std::pair<const char*, double>> numbers) {
    ++counts_[{kind, name}];
    if (!file_) return;
    // Names are the engine's own ("sound", cue names): nothing to escape.
    char line[256];
    char* const end = line + sizeof line;
    char* p = line;
    Engine* e = Engine::CurrentOrNull();
    p = Put(p, end, "{\"time\":", 8);
    p = PutNumber(p, end, e ? std::round(e->timeExact() * 1e6) / 1e6 : 0.0);
    p = Put(p, end, ",\"kind\":\"", 9);
    p = Put(p, end, kind.data(), kind.size());
    p = Put(p, end, "\",\"name\":\"", 10);
    p = Put(p, end, name.data(), name.size());
    p = Put(p, end, "\"", 1);
    for (const auto& [key, value] : numbers) {
        p = Put(p, end, ",\"", 2);
        p = Put(p, end, key, std::char_traits<char>::length(key));
        p = Put(p, end, "\":", 2);
        p = PutNumber(p, end, value);
    }
    p = Put(p, end, "}\n", 2);
    std::fwrite(line, 1, static_cast<size_t>(p - line), file_);
    std::fflush(file_);
}

size_t EventLog::Count(const std::string& kind, const std::string& name) const {
    const auto it = counts_.find({kind, name});
    return it == counts_.end() ? 0 : it->second;
}

}  // namespace eng
