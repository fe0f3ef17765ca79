// One settings write: eng::SqliteStore::SetInt against a bare SQLite
// single-row upsert on its own connection in the same mode (WAL,
// synchronous=FULL, a prepared statement), each on its own file in the same
// folder. Both are on disk when they return. Goal: ours at most 1.0x bare.
#include <benchmark/benchmark.h>

#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/platform/sqlite_store.h"

namespace {

std::filesystem::path Dir() {
    auto d = std::filesystem::temp_directory_path() / ("gridlight-store-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    return d;
}

void BM_StoreSetInt(benchmark::State& state) {
    const auto path = Dir() / "ours.db";
    std::filesystem::remove(path);
    eng::SqliteStore store(path.string());
    int32_t v = 0;
    for (auto _ : state) store.SetInt("n_Money_count", ++v);
    std::filesystem::remove_all(Dir());
}
BENCHMARK(BM_StoreSetInt)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_BareSqliteUpsert(benchmark::State& state) {
    const auto path = Dir() / "bare.db";
    std::filesystem::remove(path);
    sqlite3* db = nullptr;
    if (sqlite3_open(path.string().c_str(), &db) != SQLITE_OK) {
        state.SkipWithError("open");
        return;
    }
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
                     "CREATE TABLE IF NOT EXISTS kv (key TEXT PRIMARY KEY, value INTEGER NOT NULL);",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO kv (key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                       -1, &st, nullptr);
    int v = 0;
    for (auto _ : state) {
        sqlite3_bind_text(st, 1, "n_Money_count", -1, SQLITE_STATIC);
        sqlite3_bind_int(st, 2, ++v);
        if (sqlite3_step(st) != SQLITE_DONE) state.SkipWithError("step");
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    std::filesystem::remove_all(Dir());
}
BENCHMARK(BM_BareSqliteUpsert)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
