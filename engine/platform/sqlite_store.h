#pragma once
// The native settings store: one SQLite file (WAL, synchronous=FULL), one
// table of key -> 32-bit integer. Every write is on disk when it returns.
//
// The player's progress is the only thing this file holds, so it errs on the
// side of keeping bytes: a damaged file is renamed aside (never deleted)
// before an empty store takes its place, and a file that merely cannot be
// reached (locked, no permission, a folder in the way) is left untouched and
// the session runs without saving. Every problem is reported once through the
// reporter; nothing here aborts.
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "engine/platform/store.h"

struct sqlite3;
struct sqlite3_stmt;

namespace eng {

// $XDG_DATA_HOME/gridlight, or ~/.local/share/gridlight.
std::string DefaultDataDir();
// Creates the folder and its parents; true when it exists afterwards.
bool EnsureDir(const std::string& dir);

class SqliteStore : public SettingsStore {
public:
    using Reporter = std::function<void(const std::string&)>;
    enum class State {
        Ready,        // opened as it was
        Recovered,    // the old file was damaged, kept aside, and replaced by an empty store
        Unavailable,  // could not be opened; reads give defaults, writes are dropped
    };

    // Opens or creates the store at `path` (its folder is created). Problems
    // go to `report`, standard error when none is given.
    explicit SqliteStore(std::string path, Reporter report = nullptr, int busyTimeoutMs = 2000);
    ~SqliteStore() override;
    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

    bool Has(const std::string& key) const override;
    int32_t GetInt(const std::string& key, int32_t defaultValue = 0) const override;
    void SetInt(const std::string& key, int32_t value) override;
    void DeleteKey(const std::string& key) override;
    std::map<std::string, int32_t> All() const override;

    const std::string& path() const { return path_; }
    State state() const { return state_; }
    // Where the damaged file was moved ("<path>.damaged-<n>"), empty when none.
    const std::string& damagedCopy() const { return damagedCopy_; }
    // The open connection (null when unavailable), for diagnostics.
    sqlite3* handle() const { return db_; }

private:
    enum class OpenResult { Ok, Damaged, Unreachable };
    void Open();
    OpenResult TryOpen(std::string& why);
    void Close();
    bool KeepAside(std::string& why);
    // The failure line is only built on failure: a save costs no string.
    bool Write(sqlite3_stmt* st, const char* verb, const std::string& key);
    void Report(const std::string& line) const;

    std::string path_;
    Reporter report_;
    int busyTimeoutMs_;
    State state_ = State::Unavailable;
    std::string damagedCopy_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* erase_ = nullptr;
    // What is on disk: reads never touch the file, and a failed write leaves
    // this as it was.
    std::map<std::string, int32_t> values_;
    bool writeFailing_ = false;
};

}  // namespace eng
