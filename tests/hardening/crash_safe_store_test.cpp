// The settings store under the accidents a phone sees: the game killed in
// the middle of a save, the disk refusing writes or syncs, the log file next
// to the store damaged.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/platform/sqlite_store.h"
#include "tests/support/child.h"
#include "tests/support/files.h"

using eng::SqliteStore;
namespace fs = std::filesystem;

namespace {

using testsupport::ReadBytes;
using testsupport::WriteBytes;


std::string IntegrityOf(sqlite3* db) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) != SQLITE_OK) return "cannot check";
    std::string verdict;
    while (sqlite3_step(st) == SQLITE_ROW) verdict += reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    return verdict;
}

class HardenedStore : public ::testing::Test {
protected:
    void SetUp() override {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : name)
            if (c == '/') c = '_';
        dir = fs::temp_directory_path() / ("gridlight-hardening-" + std::to_string(getpid()) + "-" + name);
        fs::remove_all(dir);
        path = (dir / "settings.db").string();
    }
    void TearDown() override { fs::remove_all(dir); }
    std::unique_ptr<SqliteStore> Open() {
        return std::make_unique<SqliteStore>(path, [this](const std::string& l) { reports.push_back(l); }, 2000);
    }
    // A store holding these, closed (the log folded into the file).
    void Seed(const std::map<std::string, int32_t>& values) {
        auto s = Open();
        for (auto& [k, v] : values) s->SetInt(k, v);
        s.reset();
        ASSERT_TRUE(reports.empty()) << reports.front();
    }

    fs::path dir;
    std::string path;
    std::vector<std::string> reports;
};

// ---------------------------------------------------------------- killed mid-save

constexpr int kKeys = 4;
std::string KeyOf(int64_t i) { return "slot" + std::to_string(i % kKeys); }

// The child: saves i under slot(i % 4) for i = first, first + 1, ... and
// tells the parent about each write only once Flush has returned with the
// value on disk (the writer thread committed it). It never returns; the
// parent kills it, as often as not while the writer is in a commit.
[[noreturn]] void SaveUntilKilled(const std::string& path, int64_t first, int ackFd) {
    SqliteStore s(path, [](const std::string&) {}, 2000);
    for (int64_t i = first;; ++i) {
        s.SetInt(KeyOf(i), static_cast<int32_t>(i));
        s.Flush();
        if (s.Stored().count(KeyOf(i)) == 0 || s.Stored().at(KeyOf(i)) != static_cast<int32_t>(i))
            continue;  // refused: not acknowledged
        if (write(ackFd, &i, sizeof i) != static_cast<ssize_t>(sizeof i)) _exit(3);
    }
}

TEST_F(HardenedStore, NoAcknowledgedSaveIsLostWhenTheGameIsKilled) {
    std::mt19937 rng(0x5eed);
    std::map<std::string, int64_t> model;  // what must be on disk
    int64_t next = 1;
    int64_t acknowledged = 0;
    for (int round = 0; round < 300; ++round) {
        const testsupport::Child child = testsupport::ForkChild([&](int fd) { SaveUntilKilled(path, next, fd); });
        ASSERT_GE(child.pid, 0);
        // From "while the file is still being opened" to "a few dozen saves in".
        usleep(std::uniform_int_distribution<useconds_t>(0, 20000)(rng));
        ASSERT_TRUE(testsupport::KillChild(child)) << "the saving child stopped by itself";
        int64_t i;
        int64_t attempted = next;  // the save that may have been cut short
        while (read(child.fd, &i, sizeof i) == static_cast<ssize_t>(sizeof i)) {
            ASSERT_EQ(i, attempted) << "acknowledgements out of order";
            model[KeyOf(i)] = i;
            attempted = i + 1;
            ++acknowledged;
        }
        close(child.fd);

        auto s = Open();
        ASSERT_EQ(s->state(), SqliteStore::State::Ready) << "round " << round << ": " << reports.front();
        ASSERT_TRUE(reports.empty()) << reports.front();
        ASSERT_EQ(IntegrityOf(s->handle()), "ok") << "round " << round;
        const auto all = s->All();
        for (int k = 0; k < kKeys; ++k) {
            const std::string key = KeyOf(k);
            auto it = all.find(key);
            auto want = model.find(key);
            // The save in flight may or may not have reached the disk; every
            // acknowledged one must have.
            if (key == KeyOf(attempted) && it != all.end() && it->second == attempted) {
                model[key] = attempted;
                continue;
            }
            if (want == model.end()) {
                EXPECT_EQ(it, all.end()) << "round " << round << ": " << key << " appeared from nowhere";
            } else {
                ASSERT_NE(it, all.end()) << "round " << round << ": lost " << key;
                ASSERT_EQ(it->second, want->second) << "round " << round << ": " << key;
            }
        }
        for (auto& [k, v] : model) next = std::max(next, v + 1);
    }
    // The kills must have landed among the saves, not only before them.
    EXPECT_GT(acknowledged, 50);
}

// ---------------------------------------------------------------- a disk that fails

// A file system that forwards to the real one but can be told to fail
// every write or every sync, as a full or failing disk does.
struct Faults {
    int write = SQLITE_OK;
    int sync = SQLITE_OK;
    int growth = SQLITE_OK;  // a write past the end of a file (a nearly full disk)
    bool readOnly = false;   // files open for reading only, and no new file can be made
};
Faults gFaults;

struct FaultyFile {
    sqlite3_file base;
    sqlite3_file* real;  // the real file's storage follows this struct
};

sqlite3_vfs* gReal = nullptr;
sqlite3_io_methods gMethods;

sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<FaultyFile*>(f)->real; }

int FClose(sqlite3_file* f) { return Real(f)->pMethods ? Real(f)->pMethods->xClose(Real(f)) : SQLITE_OK; }
int FRead(sqlite3_file* f, void* b, int n, sqlite3_int64 o) { return Real(f)->pMethods->xRead(Real(f), b, n, o); }
int FWrite(sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
    if (gFaults.write != SQLITE_OK) return gFaults.write;
    if (gFaults.readOnly) return SQLITE_READONLY;
    if (gFaults.growth != SQLITE_OK) {
        sqlite3_int64 size = 0;
        if (Real(f)->pMethods->xFileSize(Real(f), &size) == SQLITE_OK && o + n > size) return gFaults.growth;
    }
    return Real(f)->pMethods->xWrite(Real(f), b, n, o);
}
int FTruncate(sqlite3_file* f, sqlite3_int64 n) { return Real(f)->pMethods->xTruncate(Real(f), n); }
int FSync(sqlite3_file* f, int flags) {
    if (gFaults.sync != SQLITE_OK) return gFaults.sync;
    return Real(f)->pMethods->xSync(Real(f), flags);
}
int FSize(sqlite3_file* f, sqlite3_int64* n) { return Real(f)->pMethods->xFileSize(Real(f), n); }
int FLock(sqlite3_file* f, int l) { return Real(f)->pMethods->xLock(Real(f), l); }
int FUnlock(sqlite3_file* f, int l) { return Real(f)->pMethods->xUnlock(Real(f), l); }
int FCheck(sqlite3_file* f, int* r) { return Real(f)->pMethods->xCheckReservedLock(Real(f), r); }
int FControl(sqlite3_file* f, int op, void* a) { return Real(f)->pMethods->xFileControl(Real(f), op, a); }
int FSector(sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); }
int FDevice(sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); }
int FShmMap(sqlite3_file* f, int i, int sz, int e, void volatile** p) {
    return Real(f)->pMethods->xShmMap(Real(f), i, sz, e, p);
}
int FShmLock(sqlite3_file* f, int o, int n, int fl) { return Real(f)->pMethods->xShmLock(Real(f), o, n, fl); }
void FShmBarrier(sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); }
int FShmUnmap(sqlite3_file* f, int d) { return Real(f)->pMethods->xShmUnmap(Real(f), d); }
int FFetch(sqlite3_file* f, sqlite3_int64 o, int n, void** p) { return Real(f)->pMethods->xFetch(Real(f), o, n, p); }
int FUnfetch(sqlite3_file* f, sqlite3_int64 o, void* p) { return Real(f)->pMethods->xUnfetch(Real(f), o, p); }

int FOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
    auto* ff = reinterpret_cast<FaultyFile*>(f);
    ff->real = reinterpret_cast<sqlite3_file*>(ff + 1);
    ff->base.pMethods = nullptr;
    if (gFaults.readOnly) {
        // As a folder we may not write: the store file opens for reading, its log cannot be made.
        if (!(flags & SQLITE_OPEN_MAIN_DB)) return SQLITE_CANTOPEN;
        flags = (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY;
    }
    const int rc = gReal->xOpen(gReal, name, ff->real, flags, outFlags);
    if (rc != SQLITE_OK) return rc;
    gMethods = *ff->real->pMethods;
    gMethods.xClose = FClose;
    gMethods.xRead = FRead;
    gMethods.xWrite = FWrite;
    gMethods.xTruncate = FTruncate;
    gMethods.xSync = FSync;
    gMethods.xFileSize = FSize;
    gMethods.xLock = FLock;
    gMethods.xUnlock = FUnlock;
    gMethods.xCheckReservedLock = FCheck;
    gMethods.xFileControl = FControl;
    gMethods.xSectorSize = FSector;
    gMethods.xDeviceCharacteristics = FDevice;
    if (gMethods.iVersion >= 2) {
        gMethods.xShmMap = FShmMap;
        gMethods.xShmLock = FShmLock;
        gMethods.xShmBarrier = FShmBarrier;
        gMethods.xShmUnmap = FShmUnmap;
    }
    if (gMethods.iVersion >= 3) {
        gMethods.xFetch = FFetch;
        gMethods.xUnfetch = FUnfetch;
    }
    ff->base.pMethods = &gMethods;
    return SQLITE_OK;
}

// Installed as the default file system for the lifetime of one test.
class FaultyDisk {
public:
    FaultyDisk() {
        sqlite3_initialize();
        gReal = sqlite3_vfs_find(nullptr);
        vfs_ = *gReal;
        vfs_.zName = "gridlight-faulty";
        vfs_.szOsFile = static_cast<int>(sizeof(FaultyFile)) + gReal->szOsFile;
        vfs_.xOpen = FOpen;
        sqlite3_vfs_register(&vfs_, 1);
        gFaults = {};
    }
    ~FaultyDisk() {
        gFaults = {};
        sqlite3_vfs_unregister(&vfs_);
        sqlite3_vfs_register(gReal, 1);
    }

private:
    sqlite3_vfs vfs_;
};

struct DiskFault {
    const char* name;
    Faults faults;
};

class HardenedStoreDiskFault : public HardenedStore, public ::testing::WithParamInterface<DiskFault> {};

// The files as a kill would leave them, opened as the next launch would:
// copied aside while this session still holds them.
std::map<std::string, int32_t> WhatARestartReads(const std::string& path, const fs::path& dir) {
    const fs::path copy = dir / "restart";
    fs::create_directories(copy);
    WriteBytes((copy / "settings.db").string(), ReadBytes(path));
    if (fs::exists(path + "-wal")) WriteBytes((copy / "settings.db-wal").string(), ReadBytes(path + "-wal"));
    std::map<std::string, int32_t> found;
    {
        SqliteStore again((copy / "settings.db").string(), [](const std::string&) {}, 2000);
        found = again.All();
    }
    fs::remove_all(copy);
    return found;
}

TEST_P(HardenedStoreDiskFault, AFailedSaveIsReportedOnceAsWhatTheStoreHolds) {
    FaultyDisk disk;
    Seed({{"n_lastPlayedStage", 3}, {"n_cumulativeStages", 7}});
    auto s = Open();
    // A session that has saved before: its log is under way (a fresh log's
    // header is synced before any save is written to it).
    s->SetInt("n_Gold_count", 1);
    s->Flush();
    gFaults = GetParam().faults;
    s->SetInt("n_lastPlayedStage", 4);
    s->SetInt("n_lastPlayedStage", 5);
    s->DeleteKey("n_cumulativeStages");
    s->SetInt("n_Money_count", 100);
    s->Flush();
    ASSERT_EQ(reports.size(), 1u) << GetParam().name;
    // The game plays on with what it set.
    const std::map<std::string, int32_t> played{{"n_Gold_count", 1}, {"n_Money_count", 100}, {"n_lastPlayedStage", 5}};
    const std::map<std::string, int32_t> before{{"n_Gold_count", 1}, {"n_cumulativeStages", 7}, {"n_lastPlayedStage", 3}};
    EXPECT_EQ(s->All(), played);
    // A sync that fails after the log was written leaves a save the next
    // launch replays; a write that fails leaves none. Either way the report
    // says which, and a restart reads exactly that.
    const bool kept = reports[0].find("in the store all the same") != std::string::npos;
    EXPECT_EQ(kept, GetParam().faults.sync != SQLITE_OK) << reports[0];
    EXPECT_EQ(s->Stored(), kept ? played : before) << reports[0];
    EXPECT_EQ(WhatARestartReads(path, dir), s->Stored()) << reports[0];

    // The disk recovers: the next save writes everything the game has.
    gFaults = {};
    s->SetInt("n_cumulativeStages", 8);
    s->Flush();
    EXPECT_EQ(reports.size(), 1u);
    s.reset();

    s = Open();
    EXPECT_EQ(s->state(), SqliteStore::State::Ready);
    EXPECT_EQ(IntegrityOf(s->handle()), "ok");
    EXPECT_EQ(s->All(), (std::map<std::string, int32_t>{{"n_Gold_count", 1},
                                                        {"n_Money_count", 100},
                                                        {"n_cumulativeStages", 8},
                                                        {"n_lastPlayedStage", 5}}));
    EXPECT_EQ(reports.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, HardenedStoreDiskFault,
                         ::testing::Values(DiskFault{"write_io_error", {SQLITE_IOERR_WRITE, SQLITE_OK}},
                                           DiskFault{"disk_full", {SQLITE_FULL, SQLITE_OK}},
                                           DiskFault{"sync_io_error", {SQLITE_OK, SQLITE_IOERR_FSYNC}}),
                         [](const ::testing::TestParamInfo<DiskFault>& i) { return std::string(i.param.name); });

// A nearly full disk: no file may grow, writes inside a file still work.
TEST_F(HardenedStore, ANearlyFullDiskCostsAtMostTheSaveThatNeededSpace) {
    FaultyDisk disk;
    auto s = Open();
    // Long enough to settle the log at its working size (several checkpoints).
    for (int i = 0; i < 100; ++i) {
        s->SetInt("n_Money_count", i);
        s->Flush();  // one commit each, as saves a quarter second apart are
    }
    const auto logSize = fs::file_size(path + "-wal");
    EXPECT_LE(logSize, static_cast<uintmax_t>(SqliteStore::kLogLimitBytes)) << "the log is not bounded";
    gFaults.growth = SQLITE_FULL;
    // Ordinary saves reuse the space the log has and keep going through.
    for (int i = 100; i < 1000; ++i) {
        s->SetInt("n_Money_count", i);
        if (i % 3 == 0) s->Flush();
    }
    s->Flush();
    EXPECT_TRUE(reports.empty()) << reports.front();
    EXPECT_EQ(s->Stored().at("n_Money_count"), 999);
    // A save that needs more than the log's free space cannot be made, and
    // is said so once (where the log stands decides whether these two fit;
    // the writer may take them in one commit or in two, so either may be
    // the one left out) ...
    s->SetInt(std::string(20000, 'k'), 1);
    s->SetInt(std::string(20000, 'l'), 1);
    s->Flush();
    const bool refused = s->Stored().count(std::string(20000, 'k')) == 0 ||
                         s->Stored().count(std::string(20000, 'l')) == 0;
    EXPECT_EQ(reports.size(), refused ? 1u : 0u);
    for (int i = 0; i < 3 && !refused; ++i) {  // a few more that cannot fit
        s->SetInt(std::string(60000, static_cast<char>('a' + i)), 1);
        s->Flush();
    }
    EXPECT_EQ(reports.size(), 1u);
    // ... and once room is made, everything the game has goes in.
    gFaults = {};
    s->SetInt("n_Money_count", 1000);
    s->Flush();
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_EQ(s->Stored(), s->All());
    s.reset();
    s = Open();
    EXPECT_EQ(s->GetInt("n_Money_count"), 1000);
    EXPECT_EQ(s->GetInt(std::string(20000, 'l')), 1);
}

// The disk is full (or the folder read-only) from the start: what is
// there is read, the game runs on it without saving, and says so once.
TEST_F(HardenedStore, AStoreThatCannotBeWrittenIsStillRead) {
    FaultyDisk disk;
    Seed({{"n_lastPlayedStage", 3}, {"n_Money_count", 562}});
    const std::string bytes = ReadBytes(path);
    gFaults.readOnly = true;
    auto s = Open();
    EXPECT_EQ(s->state(), SqliteStore::State::ReadOnly);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("the saved progress was read"), std::string::npos) << reports[0];
    EXPECT_EQ(s->GetInt("n_Money_count"), 562);
    EXPECT_EQ(s->GetInt("n_lastPlayedStage"), 3);
    s->SetInt("n_Money_count", 600);
    s->Flush();
    EXPECT_EQ(s->GetInt("n_Money_count"), 600);
    EXPECT_EQ(reports.size(), 1u);
    s.reset();
    EXPECT_EQ(ReadBytes(path), bytes);
}

// ---------------------------------------------------------------- a damaged log

struct LogDamage {
    const char* name;
    std::function<std::string(const std::string&)> apply;  // log bytes -> damaged log bytes
    bool lastSaveSurvives;
};

class HardenedStoreLogDamage : public HardenedStore, public ::testing::WithParamInterface<LogDamage> {};

// The store file is sound and the log beside it is not (a crash while it
// was written, a bad sector): what the store file holds is kept, never reset.
TEST_P(HardenedStoreLogDamage, GoodDataSurvivesADamagedLog) {
    std::string db, log;
    {
        auto s = Open();
        s->SetInt("n_lastPlayedStage", 3);
        s->SetInt("n_cumulativeStages", 7);
    }
    {
        // Copy the pair while a connection is open, so that the log still
        // holds the last save (closing would fold it into the file).
        auto s = Open();
        s->SetInt("n_lastPlayedStage", 4);
        s->Flush();
        db = ReadBytes(path);
        log = ReadBytes(path + "-wal");
        ASSERT_FALSE(log.empty());
    }
    fs::remove(path + "-shm");
    WriteBytes(path, db);
    WriteBytes(path + "-wal", GetParam().apply(log));

    auto s = Open();
    EXPECT_EQ(s->state(), SqliteStore::State::Ready) << GetParam().name;
    EXPECT_TRUE(reports.empty()) << reports.front();
    EXPECT_EQ(IntegrityOf(s->handle()), "ok");
    EXPECT_EQ(s->GetInt("n_cumulativeStages"), 7);
    EXPECT_EQ(s->GetInt("n_lastPlayedStage"), GetParam().lastSaveSurvives ? 4 : 3);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, HardenedStoreLogDamage,
    ::testing::Values(LogDamage{"intact", [](const std::string& l) { return l; }, true},
                      LogDamage{"truncated", [](const std::string& l) { return l.substr(0, l.size() - 100); }, false},
                      LogDamage{"zero_filled", [](const std::string& l) { return std::string(l.size(), '\0'); }, false},
                      LogDamage{"scribbled",
                                [](const std::string& l) {
                                    std::string b = l;
                                    for (size_t i = 32; i < b.size(); i += 5) b[i] = static_cast<char>(0x5A);
                                    return b;
                                },
                                false}),
    [](const ::testing::TestParamInfo<LogDamage>& i) { return std::string(i.param.name); });

}  // namespace
