/*
 * Runs SqliteStore on real database files and checks that values outlive the store, that a damaged
 * file is set aside and replaced, and that a file out of reach is left as it is. The fixture gives
 * each test its own folder and collects the store's reports in one list, which keeps growing over
 * several opens. Tests close a store by destroying it and open another to see what reached the
 * disk; some also open the file through sqlite3 directly, to act as another process. The last test
 * stands apart and checks how DefaultDataDir follows the environment.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/platform/sqlite_store.h"
#include "tests/support/files.h"

using namespace eng;
namespace fs = std::filesystem;

namespace {

using testsupport::ReadBytes;
using testsupport::WriteBytes;


class SqliteStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A parameterized test's name holds a slash, as in
        // "DamagedFileIsKeptAsideReportedOnceAndReplaced/garbage", which would otherwise split the
        // folder name in two.
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : name)
            if (c == '/') c = '_';
        dir = fs::temp_directory_path() / ("gridlight-store-" + std::to_string(getpid()) + "-" + name);
        // The name can repeat when a process id is reused, so leftovers of a run that died before
        // TearDown are cleared here.
        fs::remove_all(dir);
        // A nested folder: the store must create its own data folder.
        path = (dir / "data" / "settings.db").string();
    }
    void TearDown() override { fs::remove_all(dir); }

    // The callback holds this fixture, so a store must be gone before the fixture is. The tests
    // keep their stores in locals, which also closes them before TearDown deletes the folder.
    std::unique_ptr<SqliteStore> OpenStore() {
        return std::make_unique<SqliteStore>(path, [this](const std::string& l) { reports.push_back(l); }, 50);
    }
    // A store with real progress in it, closed so that everything is in the
    // main file (the log is folded back in when the last connection closes).
    void MakeGoodStore(int extraKeys = 0) {
        auto s = OpenStore();
        s->SetInt("n_lastPlayedStage", 3);
        s->SetInt("n_cumulativeStages", 7);
        for (int i = 0; i < extraKeys; ++i) s->SetInt("filler_key_with_a_long_name_" + std::to_string(i), i);
        // A failed ASSERT here only leaves this helper; the calling test carries on.
        ASSERT_TRUE(reports.empty());
    }

    fs::path dir;
    std::string path;
    std::vector<std::string> reports;
};

TEST_F(SqliteStoreTest, ValuesSurviveReopenIncludingDeletesAndExtremes) {
    {
        auto s = OpenStore();
        EXPECT_EQ(s->state(), SqliteStore::State::Ready);
        EXPECT_FALSE(s->Has("n_Money_count"));
        EXPECT_EQ(s->GetInt("n_Money_count", 42), 42);
        s->SetInt("n_Money_count", 10);
        s->SetInt("n_Money_count", 25);  // overwrite, not a second row
        s->SetInt("min", std::numeric_limits<int32_t>::min());
        s->SetInt("max", std::numeric_limits<int32_t>::max());
        s->SetInt("n_Incomelevel", 2);
        s->DeleteKey("n_Incomelevel");
        // Deleting a key that was never set must count as no error: reports stays empty below.
        s->DeleteKey("never_there");
    }
    auto s = OpenStore();
    const std::map<std::string, int32_t> want{{"max", std::numeric_limits<int32_t>::max()},
                                              {"min", std::numeric_limits<int32_t>::min()},
                                              {"n_Money_count", 25}};
    // Comparing the whole map also proves that the deleted key left no row behind and that the
    // overwrite kept only 25.
    EXPECT_EQ(s->All(), want);
    EXPECT_FALSE(s->Has("n_Incomelevel"));
    EXPECT_TRUE(reports.empty());
    EXPECT_TRUE(fs::exists(path));
}

TEST_F(SqliteStoreTest, EachWriteIsOnDiskOnceFlushReturns) {
    auto s = OpenStore();
    s->SetInt("n_lastPlayedStage", 4);
    // The game reads its own write at once, whatever the disk is doing.
    EXPECT_EQ(s->GetInt("n_lastPlayedStage"), 4);
    s->Flush();
    // All is what the game sees, Stored what the file has taken. They can differ, as in the folder
    // test below, where Has finds a key while Stored is empty.
    EXPECT_EQ(s->Stored(), s->All());
    // A second connection, as after a crash of this process, sees the value
    // while the first one is still open.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(other, "SELECT value FROM settings WHERE key='n_lastPlayedStage'", -1, &st, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(st, 0), 4);
    // The statement goes first: sqlite3_close refuses to close a connection that still has one
    // open.
    sqlite3_finalize(st);
    sqlite3_close(other);

    sqlite3_stmt* mode = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(s->handle(), "PRAGMA journal_mode", -1, &mode, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(mode), SQLITE_ROW);
    // The text belongs to the statement, so it has to be compared before sqlite3_finalize frees
    // it.
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(mode, 0)), "wal");
    sqlite3_finalize(mode);
}

TEST_F(SqliteStoreTest, ForeignValuesAreHeldToThirtyTwoBitsOrIgnored) {
    { auto s = OpenStore(); }
    // The store opened and closed just above has created the settings table that the INSERT needs.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "INSERT INTO settings VALUES('big', 1099511627776), ('small', -1099511627776),"
                           "('real', 12.75), ('text', 'ten'), ('blob', x'00ff')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    auto s = OpenStore();
    // 1099511627776 is 2^40, whose low 32 bits are all zero, so cutting it to size would give 0;
    // the store must clamp it to 2147483647 instead. 12.75 loses its fraction, and the text and
    // the blob count as missing keys.
    const std::map<std::string, int32_t> want{
        {"big", std::numeric_limits<int32_t>::max()}, {"real", 12}, {"small", std::numeric_limits<int32_t>::min()}};
    EXPECT_EQ(s->All(), want);
    EXPECT_FALSE(s->Has("text"));
    EXPECT_EQ(s->GetInt("text", -1), -1);
}

// One way to ruin a file. The name becomes part of the test's name, so it may hold only letters,
// digits and underscores.
struct Damage {
    const char* name;
    std::function<std::string(const std::string&)> apply;  // good bytes -> damaged bytes
};

class SqliteStoreDamageTest : public SqliteStoreTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(SqliteStoreDamageTest, DamagedFileIsKeptAsideReportedOnceAndReplaced) {
    MakeGoodStore(400);
    const std::string good = ReadBytes(path);
    // Past 8192 bytes, the truncated half still has more than 4096 bytes, and scribbled_pages,
    // which starts at 4096, has plenty to overwrite.
    ASSERT_GT(good.size(), 8192u);
    const std::string damaged = GetParam().apply(good);
    WriteBytes(path, damaged);

    auto s = OpenStore();
    ASSERT_EQ(reports.size(), 1u) << GetParam().name;
    EXPECT_NE(reports[0].find(path), std::string::npos) << reports[0];
    EXPECT_EQ(s->state(), SqliteStore::State::Recovered);
    EXPECT_TRUE(s->All().empty());
    // Nothing is thrown away: the damaged bytes are there to be rescued.
    EXPECT_EQ(s->damagedCopy(), path + ".damaged-1");
    EXPECT_EQ(ReadBytes(s->damagedCopy()), damaged);

    s->SetInt("n_cumulativeStages", 1);
    // Without this reset the assignment below would open the second store while the first still
    // had the file open, because the new one is built before the old one is destroyed.
    s.reset();
    s = OpenStore();
    // The list still holds the report from the first open, so a size of 1 means this open reported
    // nothing.
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_EQ(s->state(), SqliteStore::State::Ready);
    EXPECT_EQ(s->GetInt("n_cumulativeStages"), 1);
    // Closed before the file is overwritten, so that no live connection writes into the damaged
    // bytes or folds its log back over them.
    s.reset();

    // A second accident keeps the first copy and makes a new one.
    WriteBytes(path, damaged);
    s = OpenStore();
    EXPECT_EQ(reports.size(), 2u);
    EXPECT_EQ(s->damagedCopy(), path + ".damaged-2");
    EXPECT_EQ(ReadBytes(path + ".damaged-1"), damaged);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, SqliteStoreDamageTest,
    ::testing::Values(
        Damage{"garbage",
               [](const std::string& good) {
                   // A fixed seed gives the same noise on every run. The top byte is taken because
                   // the low bits of such a generator repeat after a short cycle.
                   std::string b(good.size(), '\0');
                   uint32_t x = 12345;
                   for (char& c : b) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
                   return b;
               }},
        Damage{"truncated", [](const std::string& good) { return good.substr(0, good.size() / 2); }},
        Damage{"zero_filled", [](const std::string& good) { return std::string(good.size(), '\0'); }},
        Damage{"scribbled_pages",  // header intact, table pages overwritten
               [](const std::string& good) {
                   std::string b = good;
                   // SQLite's file header sits in the first 100 bytes, so the file still opens
                   // like a real database and the damage shows only when its pages are checked.
                   for (size_t i = 4096; i < b.size(); i += 7) b[i] = static_cast<char>(0xA5);
                   return b;
               }}),
    [](const ::testing::TestParamInfo<Damage>& i) { return std::string(i.param.name); });

TEST_F(SqliteStoreTest, GoodDataIsNeverResetWhenTheFileIsOnlyOutOfReach) {
    MakeGoodStore();
    const std::string before = ReadBytes(path);
    // Another process holds the file exclusively.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr),
              SQLITE_OK);
    {
        auto s = OpenStore();
        // A locked file is not a damaged one: the store must neither move it aside nor start a new
        // one, or the progress in it would seem lost.
        EXPECT_EQ(s->state(), SqliteStore::State::Unavailable);
        EXPECT_EQ(reports.size(), 1u);
        EXPECT_TRUE(s->damagedCopy().empty());
        // The session goes on without saving; nothing reaches the file.
        s->SetInt("n_lastPlayedStage", 1);
        s->DeleteKey("n_cumulativeStages");
        s->Flush();
        EXPECT_EQ(reports.size(), 1u);
        // The session sees its own 1, while the reopened store below still finds the 3 and the 7
        // from MakeGoodStore.
        EXPECT_EQ(s->GetInt("n_lastPlayedStage"), 1);
    }
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    // In exclusive locking mode COMMIT keeps the file lock; closing the connection is what
    // releases it, so the store can be opened only after this.
    sqlite3_close(other);
    EXPECT_FALSE(fs::exists(path + ".damaged-1"));
    auto s = OpenStore();
    EXPECT_EQ(s->state(), SqliteStore::State::Ready);
    EXPECT_EQ(s->GetInt("n_lastPlayedStage"), 3);
    EXPECT_EQ(s->GetInt("n_cumulativeStages"), 7);
}

TEST_F(SqliteStoreTest, AFolderInTheWayIsReportedAndLeftAlone) {
    // This makes the database path itself a folder, which SQLite cannot open as a file. The inner
    // folder shows at the end that its contents were not touched.
    fs::create_directories(fs::path(path) / "keep");
    auto s = OpenStore();
    EXPECT_EQ(s->state(), SqliteStore::State::Unavailable);
    EXPECT_EQ(reports.size(), 1u);
    // The game plays on with what it sets; none of it is saved.
    s->SetInt("k", 1);
    s->Flush();
    EXPECT_TRUE(s->Has("k"));
    EXPECT_TRUE(s->Stored().empty());
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_TRUE(fs::is_directory(fs::path(path) / "keep"));
}

TEST(DefaultDataDir, FollowsXdgDataHomeThenHome) {
    // Returns a copy, since the setenv calls below may invalidate getenv's pointer.
    auto save = [](const char* n) -> std::optional<std::string> {
        const char* v = std::getenv(n);
        return v ? std::optional<std::string>(v) : std::nullopt;
    };
    const auto xdg = save("XDG_DATA_HOME"), home = save("HOME");
    struct Case {
        const char* xdg;
        const char* home;
        const char* want;
    };
    // A trailing slash must not be doubled, and a relative XDG_DATA_HOME is passed over for HOME
    // just as an unset one is.
    for (const Case& c : {Case{"/data/x", "/home/p", "/data/x/gridlight"},
                          Case{"/data/x/", "/home/p", "/data/x/gridlight"},
                          Case{"relative/x", "/home/p", "/home/p/.local/share/gridlight"},
                          Case{nullptr, "/home/p", "/home/p/.local/share/gridlight"}}) {
        if (c.xdg)
            setenv("XDG_DATA_HOME", c.xdg, 1);
        else
            unsetenv("XDG_DATA_HOME");
        setenv("HOME", c.home, 1);
        // EXPECT rather than ASSERT, so a failing case still reaches the restore calls and later
        // tests get their environment back.
        EXPECT_EQ(DefaultDataDir(), c.want) << (c.xdg ? c.xdg : "(unset)");
    }
    auto restore = [](const char* n, const std::optional<std::string>& v) {
        if (v)
            setenv(n, v->c_str(), 1);
        else
            unsetenv(n);
    };
    restore("XDG_DATA_HOME", xdg);
    restore("HOME", home);
}

}  // namespace
