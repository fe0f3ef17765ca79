// The native settings store: SQLite in WAL mode, written by a thread of its
// own. Sections:
//   opening          data folder, open / read-only / damaged-file paths
//   the game's side  reads, writes, units and Flush on the frame's thread
//   the writer       the writer loop, commits, re-reading after a failure
#include "engine/platform/sqlite_store.h"

#include <pwd.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <system_error>

namespace eng {

namespace fs = std::filesystem;

std::string XdgBaseDir(const char* variable, const char* underHome) {
    std::string base;
    // The XDG rules say a relative XDG_..._HOME is to be ignored.
    if (const char* x = std::getenv(variable); x && x[0] == '/') {
        base = x;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !*home) {
            const passwd* pw = getpwuid(getuid());
            home = pw ? pw->pw_dir : nullptr;
        }
        if (!home || !*home) return "";
        base = std::string(home) + "/" + underHome;
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base;
}

std::string DefaultDataDir() {
    const std::string base = XdgBaseDir("XDG_DATA_HOME", ".local/share");
    return (base.empty() ? std::string(".") : base) + "/gridlight";
}

bool EnsureDir(const std::string& dir) {
    if (dir.empty()) return true;
    std::error_code ec;
    fs::create_directories(dir, ec);
    return fs::is_directory(dir, ec);
}

namespace {

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS settings(key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL)";

// Whether an error means the bytes of the file are bad (as opposed to the
// file being out of reach for now).
bool IsDamage(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_FORMAT ||
           primary == SQLITE_ERROR ||  // a table of ours that is not shaped like ours
           // A damaged schema record that claims a huge length comes back as
           // out of memory, on every launch: left alone, the game could never
           // save again. The file is kept aside, not deleted, so a real
           // shortage of memory on a settings file of a few pages costs nothing.
           primary == SQLITE_NOMEM;
}

std::string Describe(sqlite3* db, int rc) {
    std::string s = sqlite3_errstr(rc);
    if (db) {
        const char* m = sqlite3_errmsg(db);
        if (m && s != m) s += std::string(": ") + m;
    }
    return s;
}

// Stored values come from a file anyone could have edited: only integers
// count, and they are held to the 32-bit range the game works in.
bool ReadValue(sqlite3_stmt* st, int col, int32_t& out) {
    constexpr double lo = std::numeric_limits<int32_t>::min();
    constexpr double hi = std::numeric_limits<int32_t>::max();
    switch (sqlite3_column_type(st, col)) {
        case SQLITE_INTEGER: {
            const sqlite3_int64 v = sqlite3_column_int64(st, col);
            out = v < std::numeric_limits<int32_t>::min()   ? std::numeric_limits<int32_t>::min()
                  : v > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                            : static_cast<int32_t>(v);
            return true;
        }
        case SQLITE_FLOAT: {
            const double d = sqlite3_column_double(st, col);
            if (std::isnan(d)) return false;
            out = static_cast<int32_t>(std::trunc(std::clamp(d, lo, hi)));
            return true;
        }
        default: return false;
    }
}

}  // namespace

SqliteStore::SqliteStore(std::string path, Reporter report, int busyTimeoutMs)
    : path_(std::move(path)), report_(std::move(report)), busyTimeoutMs_(busyTimeoutMs) {
    Open();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        disk_ = values_;
    }
    target_ = values_;
    // Only a store that can be written gets a writer; the others keep the
    // session's changes in memory.
    if (db_ && (state_ == State::Ready || state_ == State::Recovered)) writer_ = std::thread([this] { WriterLoop(); });
}

SqliteStore::~SqliteStore() {
    if (writer_.joinable()) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++handedOver_;
            stopping_ = true;
        }
        wake_.notify_one();
        writer_.join();
    }
    Close();
}

void SqliteStore::Report(const std::string& line) const {
    if (report_)
        report_(line);
    else
        std::fprintf(stderr, "%s\n", line.c_str());
}

void SqliteStore::Close() {
    sqlite3_finalize(upsert_);
    sqlite3_finalize(erase_);
    sqlite3_finalize(begin_);
    sqlite3_finalize(commit_);
    upsert_ = erase_ = begin_ = commit_ = nullptr;
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
}

void SqliteStore::Open() {
    const fs::path parent = fs::path(path_).parent_path();
    if (!EnsureDir(parent.string())) {
        Report("settings store: cannot create the folder " + parent.string() +
               "; progress will not be saved this session");
        state_ = State::Unavailable;
        return;
    }
    std::string why;
    OpenResult r = TryOpen(values_, why);
    if (r == OpenResult::Ok) {
        state_ = State::Ready;
        return;
    }
    if (r == OpenResult::Damaged) {
        // Closing the last connection would fold its log into the damaged
        // file; both are kept aside as they were found instead.
        if (db_) sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        Close();
        std::string moveWhy;
        if (!KeepAside(moveWhy)) {
            Report("settings store " + path_ + " is damaged (" + why + ") and could not be moved aside (" + moveWhy +
                   "); it is left as it is and progress will not be saved this session");
            state_ = State::Unavailable;
            return;
        }
        std::string freshWhy;
        if (TryOpen(values_, freshWhy) == OpenResult::Ok) {
            Report("settings store " + path_ + " was damaged (" + why + "); it was kept as " + damagedCopy_ +
                   " and replaced by an empty store");
            state_ = State::Recovered;
            return;
        }
        Close();
        values_.clear();
        Report("settings store " + path_ + " was damaged (" + why + "); it was kept as " + damagedCopy_ +
               " but a new store could not be created (" + freshWhy + "); progress will not be saved this session");
        state_ = State::Unavailable;
        return;
    }
    Close();
    values_.clear();
    // Unwritable is not unreadable: a full disk or a read-only folder still
    // holds the player's progress, and the game plays on from it.
    // Not while another program holds the file, though: what it is
    // writing could be read half made.
    std::string readWhy;
    const int primary = openCode_ & 0xff;
    if (primary != SQLITE_BUSY && primary != SQLITE_LOCKED && fs::exists(path_) && OpenReadOnly(readWhy)) {
        Report("settings store " + path_ + " cannot be written (" + why +
               "); the saved progress was read, but progress will not be saved this session");
        state_ = State::ReadOnly;
        return;
    }
    values_.clear();
    Report("settings store " + path_ + " cannot be opened (" + why +
           "); it is left as it is and progress will not be saved this session");
    state_ = State::Unavailable;
}

namespace {

// A path as a file: URI (for the immutable fallback below).
std::string FileUri(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string uri = "file:";
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '.' || c == '-' || c == '_' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri;
}

}  // namespace

bool SqliteStore::ReadAll(std::map<std::string, int32_t>& out, int& rc) {
    out.clear();
    sqlite3_stmt* all = nullptr;
    rc = sqlite3_prepare_v2(db_, "SELECT key, value FROM settings", -1, &all, nullptr);
    if (rc != SQLITE_OK) return false;
    while ((rc = sqlite3_step(all)) == SQLITE_ROW) {
        const auto* k = reinterpret_cast<const char*>(sqlite3_column_text(all, 0));
        int32_t v = 0;
        if (k && ReadValue(all, 1, v)) out[k] = v;
    }
    sqlite3_finalize(all);
    if (rc != SQLITE_DONE) {
        out.clear();
        return false;
    }
    rc = SQLITE_OK;
    return true;
}

// Read only: first as an ordinary reader (which still sees a log left by
// a killed session), then, where even that needs to write (the log's index
// on a full disk), as an unchanging file.
bool SqliteStore::OpenReadOnly(std::string& why) {
    for (const bool immutable : {false, true}) {
        const std::string name = immutable ? FileUri(path_) + "?immutable=1" : path_;
        const int flags = SQLITE_OPEN_READONLY | (immutable ? SQLITE_OPEN_URI : 0);
        int rc = sqlite3_open_v2(name.c_str(), &db_, flags, nullptr);
        if (rc == SQLITE_OK) {
            sqlite3_busy_timeout(db_, busyTimeoutMs_);
            if (ReadAll(values_, rc)) {
                Close();
                return true;
            }
        }
        why = Describe(db_, rc);
        Close();
    }
    values_.clear();
    return false;
}

SqliteStore::OpenResult SqliteStore::TryOpen(std::map<std::string, int32_t>& out, std::string& why) {
    out.clear();
    int rc = sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    openCode_ = SQLITE_OK;
    auto fail = [&](int code) {
        openCode_ = code;
        why = Describe(db_, code);
        out.clear();
        if (IsDamage(code)) return OpenResult::Damaged;
        // A file we may write that SQLite will only read has a header from
        // no version of SQLite (a damaged write-version byte). Left alone,
        // it would refuse every save of every later session.
        if ((code & 0xff) == SQLITE_READONLY && access(path_.c_str(), W_OK) == 0) return OpenResult::Damaged;
        return OpenResult::Unreachable;
    };
    if (rc != SQLITE_OK) {
        openCode_ = rc;
        why = Describe(db_, rc);
        // Open itself does not read the file, so any failure here is about reaching it.
        return OpenResult::Unreachable;
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, busyTimeoutMs_);

    // The check is the first statement that reads the file. The full one, not quick_check: a key index that has lost rows passes
    // the quick one, and then an update adds a second row beside the old one
    // and a delete finds nothing, while both report success. The table is a
    // handful of rows, so the difference in time is nothing.
    sqlite3_stmt* check = nullptr;
    rc = sqlite3_prepare_v2(db_, "PRAGMA integrity_check(1)", -1, &check, nullptr);
    if (rc != SQLITE_OK) return fail(rc);
    rc = sqlite3_step(check);
    if (rc == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
        std::string verdict = text ? text : "";
        sqlite3_finalize(check);
        if (verdict != "ok") {
            for (char& c : verdict)
                if (c == '\n') c = ' ';
            why = "integrity check: " + verdict;
            return OpenResult::Damaged;
        }
    } else {
        sqlite3_finalize(check);
        return fail(rc);
    }

    // Only now anything that writes: switching a file to the log rewrites its
    // header, and a damaged file must be kept aside with the bytes it had.
    rc = sqlite3_exec(db_, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return fail(rc);
    rc = sqlite3_exec(db_, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return fail(rc);
    // The log of a store of a few integers stays a few dozen pages: without
    // a limit it grows by every save until the disk is full.
    const std::string limits = "PRAGMA wal_autocheckpoint=" + std::to_string(kCheckpointPages) +
                               "; PRAGMA journal_size_limit=" + std::to_string(kLogLimitBytes);
    rc = sqlite3_exec(db_, limits.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return fail(rc);

    rc = sqlite3_exec(db_, kSchema, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return fail(rc);
    rc = sqlite3_prepare_v3(db_,
                            "INSERT INTO settings(key, value) VALUES(?1, ?2) "
                            "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                            -1, SQLITE_PREPARE_PERSISTENT, &upsert_, nullptr);
    if (rc != SQLITE_OK) return fail(rc);
    rc = sqlite3_prepare_v3(db_, "DELETE FROM settings WHERE key = ?1", -1, SQLITE_PREPARE_PERSISTENT, &erase_,
                            nullptr);
    if (rc != SQLITE_OK) return fail(rc);
    rc = sqlite3_prepare_v3(db_, "BEGIN IMMEDIATE", -1, SQLITE_PREPARE_PERSISTENT, &begin_, nullptr);
    if (rc != SQLITE_OK) return fail(rc);
    rc = sqlite3_prepare_v3(db_, "COMMIT", -1, SQLITE_PREPARE_PERSISTENT, &commit_, nullptr);
    if (rc != SQLITE_OK) return fail(rc);
    if (!ReadAll(out, rc)) return fail(rc);
    return OpenResult::Ok;
}

bool SqliteStore::KeepAside(std::string& why) {
    std::error_code ec;
    std::string copy;
    for (int n = 1;; ++n) {
        copy = path_ + ".damaged-" + std::to_string(n);
        if (!fs::exists(copy, ec) && !fs::exists(copy + "-wal", ec)) break;
        if (n > 10000) {
            why = "too many damaged copies";
            return false;
        }
    }
    fs::rename(path_, copy, ec);
    if (ec) {
        why = ec.message();
        return false;
    }
    // The log belongs to the damaged file; it goes with it so that a new
    // store never replays someone else's pages.
    if (fs::exists(path_ + "-wal", ec)) fs::rename(path_ + "-wal", copy + "-wal", ec);
    if (ec) fs::remove(path_ + "-wal", ec);
    fs::remove(path_ + "-shm", ec);
    damagedCopy_ = copy;
    return true;
}

// ---------------------------------------------------------------- the game's side

bool SqliteStore::Has(const std::string& key) const { return values_.count(key) != 0; }

int32_t SqliteStore::GetInt(const std::string& key, int32_t defaultValue) const {
    auto it = values_.find(key);
    return it == values_.end() ? defaultValue : it->second;
}

std::map<std::string, int32_t> SqliteStore::All() const { return values_; }

std::map<std::string, int32_t> SqliteStore::Stored() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return disk_;
}

void SqliteStore::SetInt(const std::string& key, int32_t value) {
    auto it = values_.find(key);
    if (it != values_.end() && it->second == value) return;
    if (it != values_.end())
        it->second = value;
    else
        values_.emplace(key, value);
    Hand(key, value, false);
}

void SqliteStore::DeleteKey(const std::string& key) {
    if (values_.erase(key) == 0) return;
    Hand(key, 0, true);
}

// Slots keep their strings between uses: after the first few saves a
// change costs no allocation on either thread.
void SqliteStore::Put(std::vector<Change>& list, size_t& size, const std::string& key, int32_t value, bool erase) {
    if (size == list.size()) list.emplace_back();
    Change& c = list[size++];
    c.key.assign(key);
    c.value = value;
    c.erase = erase;
}

void SqliteStore::Hand(const std::string& key, int32_t value, bool erase) {
    if (!writer_.joinable()) return;  // read-only or unavailable: the change lives in memory
    if (unitDepth_ > 0) {
        Put(unit_, unitSize_, key, value, erase);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Put(queued_, queuedSize_, key, value, erase);
        ++handedOver_;
    }
    wake_.notify_one();
}

void SqliteStore::BeginUnit() { ++unitDepth_; }

void SqliteStore::EndUnit() {
    if (unitDepth_ == 0 || --unitDepth_ > 0) return;
    if (unitSize_ == 0) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (size_t i = 0; i < unitSize_; ++i) Put(queued_, queuedSize_, unit_[i].key, unit_[i].value, unit_[i].erase);
        ++handedOver_;
    }
    unitSize_ = 0;
    wake_.notify_one();
}

void SqliteStore::Flush() {
    if (!writer_.joinable()) return;
    std::unique_lock<std::mutex> lock(mutex_);
    // Also a retry: a commit that failed is tried again now.
    const uint64_t mine = ++handedOver_;
    wake_.notify_one();
    done_.wait(lock, [&] { return finished_ >= mine; });
}

// ---------------------------------------------------------------- the writer

void SqliteStore::WriterLoop() {
    for (;;) {
        size_t taken = 0;
        uint64_t upTo = 0;
        bool last = false;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return handedOver_ > finished_ || stopping_; });
            std::swap(queued_, taking_);
            taken = queuedSize_;
            queuedSize_ = 0;
            upTo = handedOver_;
            last = stopping_;
        }
        // Everything taken is whole units in the order they were made; one
        // transaction for all of them leaves the file at the state the game
        // had after the last one.
        for (size_t i = 0; i < taken; ++i) {
            const Change& c = taking_[i];
            if (c.erase) {
                target_.erase(c.key);
            } else if (auto it = target_.find(c.key); it != target_.end()) {
                it->second = c.value;
            } else {
                target_.emplace(c.key, c.value);
            }
        }
        WriteTarget();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            finished_ = upTo;
        }
        done_.notify_all();
        if (last) return;
    }
}

void SqliteStore::WriteTarget() {
    if (!db_) return;  // given up after the file could not be opened again
    std::string failedKey;
    int rc = SQLITE_OK;
    if (Commit(failedKey, rc)) {
        writeFailing_ = false;
        return;
    }
    if (sqlite3_get_autocommit(db_) == 0) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    Relearn(failedKey, Describe(db_, rc));
}

// Walks what the game wants beside what the file holds, in key order, and
// calls `differs(key, wanted)` for every key that is not the same in both
// (wanted is null for a key to delete). Stops at the first false.
template <class F>
bool ForEachDifference(const std::map<std::string, int32_t>& want, const std::map<std::string, int32_t>& have,
                       F&& differs) {
    auto t = want.begin();
    auto d = have.begin();
    while (t != want.end() || d != have.end()) {
        if (d == have.end() || (t != want.end() && t->first < d->first)) {
            if (!differs(t->first, &t->second)) return false;
            ++t;
        } else if (t == want.end() || d->first < t->first) {
            if (!differs(d->first, nullptr)) return false;
            ++d;
        } else {
            if (t->second != d->second && !differs(t->first, &t->second)) return false;
            ++t;
            ++d;
        }
    }
    return true;
}

// Writes every key where what the game wants differs from what the file
// holds, as one transaction. Nothing to write costs nothing.
bool SqliteStore::Commit(std::string& failedKey, int& rc) {
    const std::string* first = nullptr;
    auto step = [&](sqlite3_stmt* st, const std::string& key) {
        rc = sqlite3_step(st);
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        if (rc == SQLITE_DONE || rc == SQLITE_ROW) return true;
        failedKey = key;
        return false;
    };
    const bool written = ForEachDifference(target_, disk_, [&](const std::string& key, const int32_t* value) {
        if (!first) {
            first = &key;
            if (!step(begin_, key)) return false;
        }
        sqlite3_stmt* st = value ? upsert_ : erase_;
        sqlite3_bind_text(st, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        if (value) sqlite3_bind_int64(st, 2, *value);
        return step(st, key);
    });
    if (!written) return false;
    if (!first) return true;
    if (!step(commit_, *first)) return false;
    // In place: the keys are already there, so a save allocates nothing.
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto t = target_.begin(), d = disk_.begin(); t != target_.end() || d != disk_.end();) {
        if (d == disk_.end() || (t != target_.end() && t->first < d->first)) {
            disk_.emplace_hint(d, t->first, t->second);
            ++t;
        } else if (t == target_.end() || d->first < t->first) {
            d = disk_.erase(d);
        } else {
            d->second = t->second;
            ++t;
            ++d;
        }
    }
    return true;
}

// A commit failed. Whether its pages still count depends on where it
// failed (a log written but not synced is replayed by the next open), so
// the file is opened again, as a restart would, and what it holds is taken
// as the truth: the report says that, and the next commit writes whatever
// still differs.
void SqliteStore::Relearn(const std::string& failedKey, const std::string& why) {
    // Closing would checkpoint through the failing disk.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    Close();
    std::map<std::string, int32_t> found;
    std::string openWhy;
    if (TryOpen(found, openWhy) != OpenResult::Ok) {
        Close();
        Report("settings store " + path_ + ": could not save \"" + failedKey + "\" (" + why +
               ") and could not open the store again (" + openWhy +
               "); progress will not be saved for the rest of this session");
        return;
    }
    const bool kept = found == target_;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        disk_ = std::move(found);
    }
    // One line per run of failures: a full disk would otherwise flood the log
    // with every later save.
    if (writeFailing_) return;
    writeFailing_ = true;
    if (kept)
        Report("settings store " + path_ + ": the disk reported a problem while saving \"" + failedKey + "\" (" + why +
               "); the save is in the store all the same");
    else
        Report("settings store " + path_ + ": could not save \"" + failedKey + "\" (" + why +
               "); the store keeps the values saved before, and the game saves again at its next change");
}

}  // namespace eng
