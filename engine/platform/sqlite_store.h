#pragma once
// The native settings store: one SQLite file (WAL, synchronous=FULL), one
// table of key -> 32-bit integer.
//
// The game never waits for the disk: a write changes the values the game
// reads at once and is handed to a writer thread, which commits whatever has
// been handed over in one transaction, in the order it was made. A unit
// (BeginUnit/EndUnit) is handed over whole, so the disk only ever holds a
// state the game had. Flush waits until everything handed over has been
// committed or has failed; it runs at every scene change, at quit and when
// the window loses focus. A kill loses only what was handed over since the
// last commit, a few milliseconds of it.
//
// The player's progress is the only thing this file holds, so it errs on the
// side of keeping bytes: a damaged file is renamed aside (never deleted)
// before an empty store takes its place, a file that can be read but not
// written is read and the session plays without saving, and a file that
// cannot be reached at all (locked, a folder in the way) is left untouched
// and the session runs without saving. Every problem is reported once
// through the reporter; nothing here aborts.
//
// The log is kept small (frequent checkpoints, a size limit), so a store of
// a few integers never fills a nearly full disk; and after a failed commit
// the writer opens the file again to learn what a restart would find, which
// is what its report says.
#include <cstdint>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/platform/store.h"

struct sqlite3;
struct sqlite3_stmt;

namespace eng {

// The XDG base folder in `variable` when it is absolute, else `underHome`
// in the user's home ("" when there is none), without a trailing slash.
std::string XdgBaseDir(const char* variable, const char* underHome);
// $XDG_DATA_HOME/gridlight, or ~/.local/share/gridlight.
std::string DefaultDataDir();
// Creates the folder and its parents; true when it exists afterwards.
bool EnsureDir(const std::string& dir);

class SqliteStore : public SettingsStore {
public:
    // Called on the game's thread while the store opens, on the writer
    // thread afterwards (one call at a time).
    using Reporter = std::function<void(const std::string&)>;
    enum class State {
        Ready,        // opened as it was
        Recovered,    // the old file was damaged, kept aside, and replaced by an empty store
        ReadOnly,     // read as it was, but cannot be written: changes stay in memory this session
        Unavailable,  // could not be opened; reads give defaults, changes stay in memory
    };

    // Opens or creates the store at `path` (its folder is created). Problems
    // go to `report`, standard error when none is given.
    explicit SqliteStore(std::string path, Reporter report = nullptr, int busyTimeoutMs = 2000);
    // Writes what is still pending, then stops the writer.
    ~SqliteStore() override;
    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

    bool Has(const std::string& key) const override;
    int32_t GetInt(const std::string& key, int32_t defaultValue = 0) const override;
    void SetInt(const std::string& key, int32_t value) override;
    void DeleteKey(const std::string& key) override;
    // What the game has set, saved or not.
    std::map<std::string, int32_t> All() const override;
    void Flush() override;
    void BeginUnit() override;
    void EndUnit() override;

    // What the file holds as far as the writer knows; after Flush, what a
    // restart would read.
    std::map<std::string, int32_t> Stored() const;
    const std::string& path() const { return path_; }
    State state() const { return state_; }
    // Where the damaged file was moved ("<path>.damaged-<n>"), empty when none.
    const std::string& damagedCopy() const { return damagedCopy_; }
    // The open connection (null when none), for diagnostics; the writer
    // uses it, so only touch it after Flush.
    sqlite3* handle() const { return db_; }

    // Limits of the log: a checkpoint every this many pages, and the size
    // the log is cut back to after one. Both well above what one save
    // writes, so that in steady play the log reuses the space it has.
    static constexpr int kCheckpointPages = 16;
    static constexpr int kLogLimitBytes = 128 * 1024;

private:
    enum class OpenResult { Ok, Damaged, Unreachable };
    struct Change {
        std::string key;
        int32_t value = 0;
        bool erase = false;
    };

    void Open();
    OpenResult TryOpen(std::map<std::string, int32_t>& out, std::string& why);
    bool OpenReadOnly(std::string& why);
    bool ReadAll(std::map<std::string, int32_t>& out, int& rc);
    void Close();
    bool KeepAside(std::string& why);
    void Report(const std::string& line) const;
    void Hand(const std::string& key, int32_t value, bool erase);
    static void Put(std::vector<Change>& list, size_t& size, const std::string& key, int32_t value, bool erase);

    // The writer thread.
    void WriterLoop();
    void WriteTarget();
    bool Commit(std::string& failedKey, int& rc);
    void Relearn(const std::string& failedKey, const std::string& why);

    std::string path_;
    Reporter report_;
    int busyTimeoutMs_;
    int openCode_ = 0;  // why the last TryOpen failed
    State state_ = State::Unavailable;
    std::string damagedCopy_;

    // The game's thread: what it reads, and the unit being built.
    std::map<std::string, int32_t> values_;
    int unitDepth_ = 0;
    std::vector<Change> unit_;
    size_t unitSize_ = 0;

    // Shared, under mutex_.
    mutable std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::vector<Change> queued_;
    size_t queuedSize_ = 0;
    uint64_t handedOver_ = 0, finished_ = 0;
    bool stopping_ = false;
    std::map<std::string, int32_t> disk_;  // written by the writer under the lock

    // The writer's own (the connection too, once the writer runs).
    std::vector<Change> taking_;
    std::map<std::string, int32_t> target_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* erase_ = nullptr;
    sqlite3_stmt* begin_ = nullptr;
    sqlite3_stmt* commit_ = nullptr;
    bool writeFailing_ = false;
    std::thread writer_;
};

}  // namespace eng
