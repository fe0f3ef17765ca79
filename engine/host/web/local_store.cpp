/*
 * Keeps the game's integer settings in a map and carries each change over to string storage. The
 * constructor loads the entries under its prefix and then completes a unit that was left half
 * written. From then on reads come from the map alone, while a change goes into the map first and
 * is then written at once or, inside a unit, held until EndUnit. Keys whose write failed wait in
 * pending_ until a later write of them succeeds.
 */
#include "engine/host/web/local_store.h"

#include <charconv>
#include <climits>

#include <nlohmann/json.hpp>

#include "engine/io/scene_json.h"

namespace eng::web {

bool ParseStoredInt(const std::string& text, int32_t& out) {
    // Eleven characters are the longest 32-bit value, -2147483648. For "12x" from_chars succeeds
    // and stops at the x, so the end pointer is checked too. On failure `out` is left unchanged.
    if (text.empty() || text.size() > 11) return false;
    const char* b = text.data();
    const char* e = b + text.size();
    int32_t v = 0;
    auto r = std::from_chars(b, e, v);
    if (r.ec != std::errc() || r.ptr != e) return false;
    out = v;
    return true;
}

LocalStorageStore::LocalStorageStore(std::unique_ptr<KeyValueStorage> storage, Reporter report, std::string prefix)
    : storage_(std::move(storage)), report_(std::move(report)), prefix_(std::move(prefix)) {
    std::map<std::string, std::string> raw;
    const auto r = storage_->Load(prefix_, raw);
    if (r != KeyValueStorage::Result::Ok) {
        Failed(r);
        // The map stays empty here, so reads give their defaults, but later changes still try to
        // reach storage.
        return;
    }
    std::vector<std::string> damaged;
    std::string journal;
    for (auto& [k, text] : raw) {
        if (k == kUnitKey) {
            journal = text;
            continue;
        }
        int32_t v;
        if (ParseStoredInt(text, v))
            values_[k] = v;
        else
            damaged.push_back(k);
    }
    // A value someone else wrote (or a torn edit) is left where it is until
    // the game writes that key again; the game starts it from its default.
    if (!damaged.empty() && report_) {
        std::string line = "Some saved progress could not be read and starts over:";
        for (auto& k : damaged) line += " \"" + k + "\"";
        report_(line);
    }
    // Comes last so that the unit's values replace the mix of old and new ones just loaded from
    // the separate keys.
    if (!journal.empty()) FinishUnit(journal);
}

// The entry is JSON, {"key": value, "deleted key": null}; one that does not
// read is dropped: its keys were then never touched.
void LocalStorageStore::FinishUnit(const std::string& journal) {
    nlohmann::ordered_json j;
    if (io::ParseJson(journal, j) && j.is_object()) {
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (it.value().is_null()) {
                values_.erase(it.key());
            } else if (it.value().is_number_integer()) {
                const int64_t v = it.value().get<int64_t>();
                if (v < INT32_MIN || v > INT32_MAX) continue;
                values_[it.key()] = static_cast<int32_t>(v);
            } else {
                continue;
            }
            Write(it.key());
        }
    }
    // While any key is still pending the entry stays, and the next start can replay it: it holds
    // final values, not differences, so a second run does no harm.
    if (pending_.empty()) storage_->Remove(prefix_ + kUnitKey);
}

void LocalStorageStore::EndUnit() {
    // Units nest and the outermost end writes: from depth 2 the first call leaves 1 and returns.
    // An end without a begin does nothing.
    if (unitDepth_ == 0 || --unitDepth_ > 0 || unitKeys_.empty()) return;
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    for (auto& k : unitKeys_) {
        auto it = values_.find(k);
        j[k] = it == values_.end() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(it->second);
    }
    // Without the entry (storage full) the keys still go, one by one.
    const bool journaled = storage_->Set(prefix_ + kUnitKey, j.dump()) == KeyValueStorage::Result::Ok;
    for (auto& k : unitKeys_) Write(k);
    unitKeys_.clear();
    if (journaled) storage_->Remove(prefix_ + kUnitKey);
}

void LocalStorageStore::Changed(const std::string& key) {
    // The map already holds the new value, so reads inside the unit see it. A key changed twice is
    // in the set once and is written with its final value.
    if (unitDepth_ > 0)
        unitKeys_.insert(key);
    else
        Write(key);
}

int32_t LocalStorageStore::GetInt(const std::string& key, int32_t d) const {
    auto it = values_.find(key);
    return it == values_.end() ? d : it->second;
}

void LocalStorageStore::SetInt(const std::string& key, int32_t value) {
    values_[key] = value;
    Changed(key);
}

void LocalStorageStore::DeleteKey(const std::string& key) {
    values_.erase(key);
    Changed(key);
}

void LocalStorageStore::Flush() {
    // A copy, because Write erases from and inserts into pending_ during the loop.
    const std::set<std::string> keys = pending_;
    for (auto& k : keys) Write(k);
}

void LocalStorageStore::Write(const std::string& key) {
    // The value is looked up now, not when the change was made, so a retry sends the latest one; a
    // key missing from the map is removed from storage.
    auto it = values_.find(key);
    const auto r = it == values_.end() ? storage_->Remove(prefix_ + key)
                                       : storage_->Set(prefix_ + key, std::to_string(it->second));
    if (r == KeyValueStorage::Result::Ok) {
        pending_.erase(key);
        return;
    }
    pending_.insert(key);
    Failed(r);
}

void LocalStorageStore::Unstored(const std::string& storageKey, KeyValueStorage::Result r) {
    if (r == KeyValueStorage::Result::Ok || storageKey.compare(0, prefix_.size(), prefix_) != 0) return;
    // With the prefix "gridlight:", the storage key "gridlight:coins" becomes "coins", the form
    // that values_ and pending_ use.
    const std::string key = storageKey.substr(prefix_.size());
    if (key == kUnitKey) return;
    pending_.insert(key);
    Failed(r);
}

void LocalStorageStore::Failed(KeyValueStorage::Result r) {
    if (reportedFailure_ || !report_) return;
    reportedFailure_ = true;
    report_(r == KeyValueStorage::Result::Full
                ? "This browser's storage for the game is full: progress is kept only until the page closes."
                : "This browser does not let the game save: progress is kept only until the page closes.");
}

}  // namespace eng::web
