#include "engine/platform/sqlite_store.h"

#include <pwd.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <system_error>

namespace eng {

namespace fs = std::filesystem;

std::string DefaultDataDir() {
    std::string base;
    // The XDG rules say a relative XDG_DATA_HOME is to be ignored.
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && x[0] == '/') {
        base = x;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !*home) {
            const passwd* pw = getpwuid(getuid());
            home = pw ? pw->pw_dir : nullptr;
        }
        base = home && *home ? std::string(home) + "/.local/share" : std::string(".");
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base + "/gridlight";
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
}

SqliteStore::~SqliteStore() { Close(); }

void SqliteStore::Report(const std::string& line) const {
    if (report_)
        report_(line);
    else
        std::fprintf(stderr, "%s\n", line.c_str());
}

void SqliteStore::Close() {
    sqlite3_finalize(upsert_);
    sqlite3_finalize(erase_);
    upsert_ = erase_ = nullptr;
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
    OpenResult r = TryOpen(why);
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
        if (TryOpen(freshWhy) == OpenResult::Ok) {
            Report("settings store " + path_ + " was damaged (" + why + "); it was kept as " + damagedCopy_ +
                   " and replaced by an empty store");
            state_ = State::Recovered;
            return;
        }
        Close();
        Report("settings store " + path_ + " was damaged (" + why + "); it was kept as " + damagedCopy_ +
               " but a new store could not be created (" + freshWhy + "); progress will not be saved this session");
        state_ = State::Unavailable;
        return;
    }
    Close();
    values_.clear();
    Report("settings store " + path_ + " cannot be opened (" + why +
           "); it is left as it is and progress will not be saved this session");
    state_ = State::Unavailable;
}

SqliteStore::OpenResult SqliteStore::TryOpen(std::string& why) {
    values_.clear();
    int rc = sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    auto fail = [&](int code) {
        why = Describe(db_, code);
        if (IsDamage(code)) return OpenResult::Damaged;
        // A file we may write that SQLite will only read has a header from
        // no version of SQLite (a damaged write-version byte). Left alone,
        // it would refuse every save of every later session.
        if ((code & 0xff) == SQLITE_READONLY && access(path_.c_str(), W_OK) == 0) return OpenResult::Damaged;
        return OpenResult::Unreachable;
    };
    if (rc != SQLITE_OK) {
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

    sqlite3_stmt* all = nullptr;
    rc = sqlite3_prepare_v2(db_, "SELECT key, value FROM settings", -1, &all, nullptr);
    if (rc != SQLITE_OK) return fail(rc);
    while ((rc = sqlite3_step(all)) == SQLITE_ROW) {
        const auto* k = reinterpret_cast<const char*>(sqlite3_column_text(all, 0));
        int32_t v = 0;
        if (k && ReadValue(all, 1, v)) values_[k] = v;
    }
    sqlite3_finalize(all);
    if (rc != SQLITE_DONE) {
        values_.clear();
        return fail(rc);
    }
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

bool SqliteStore::Write(sqlite3_stmt* st, const char* verb, const std::string& key) {
    const int rc = sqlite3_step(st);
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    if (rc == SQLITE_DONE) {
        writeFailing_ = false;
        return true;
    }
    // One line per run of failures: a full disk would otherwise flood the log
    // with every later write.
    if (!writeFailing_)
        Report("settings store " + path_ + ": could not " + verb + " \"" + key + "\" (" + Describe(db_, rc) +
               "); the stored values are unchanged");
    writeFailing_ = true;
    return false;
}

bool SqliteStore::Has(const std::string& key) const { return values_.count(key) != 0; }

int32_t SqliteStore::GetInt(const std::string& key, int32_t defaultValue) const {
    auto it = values_.find(key);
    return it == values_.end() ? defaultValue : it->second;
}

void SqliteStore::SetInt(const std::string& key, int32_t value) {
    if (!db_) return;  // reported when the store could not be opened
    auto it = values_.find(key);
    if (it != values_.end() && it->second == value) return;
    sqlite3_bind_text(upsert_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(upsert_, 2, value);
    if (Write(upsert_, "save", key)) values_[key] = value;
}

void SqliteStore::DeleteKey(const std::string& key) {
    if (!db_) return;
    sqlite3_bind_text(erase_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    if (Write(erase_, "delete", key)) values_.erase(key);
}

std::map<std::string, int32_t> SqliteStore::All() const { return values_; }

}  // namespace eng
