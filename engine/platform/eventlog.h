#pragma once
// The --events log: one JSON line per publisher-SDK call and haptic pulse,
// {"time", "kind", "name", ...}, the further members in name order. Always
// recorded in memory (tests read it); written to a file when one is opened.
//
// A session can run for days, pulsing on every booster tap: memory keeps
// only the recent lines (the file keeps them all), and Count() is a running
// tally so that it stays exact however many lines were dropped.
#include <cstdio>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/engine.h"

namespace eng {

class EventLog : public Subsystem {
public:
    ~EventLog() override;
    bool Open(const std::string& path);  // false when the file cannot be written
    // `extra` holds further members of the line (an object, or null).
    void Record(const std::string& kind, const std::string& name, nlohmann::ordered_json extra = nullptr);
    // A line that comes several times a second all session (sound cues):
    // counted and written to the file as any other, in the same form, but
    // not kept in memory, and made without touching the heap (the frame
    // allocates nothing once warm). Its extra members are numbers.
    void RecordFrequent(const std::string& kind, const std::string& name,
                        std::initializer_list<std::pair<const char*, double>> numbers);
    // The lines in memory: every line until there are 2 * kKeptLines, from
    // then on at least the last kKeptLines.
    const std::vector<nlohmann::ordered_json>& lines() const { return lines_; }
    // Every line of this kind and name since the start.
    size_t Count(const std::string& kind, const std::string& name) const;
    static constexpr size_t kKeptLines = 1024;

private:
    std::vector<nlohmann::ordered_json> lines_;
    std::map<std::pair<std::string, std::string>, size_t> counts_;
    std::FILE* file_ = nullptr;
};

}  // namespace eng
