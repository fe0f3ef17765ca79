// One settings write: eng::SqliteStore::SetInt followed by Flush (the
// writer thread has committed it) against a bare SQLite single-row upsert on
// its own connection in the same mode (WAL, synchronous=FULL, a prepared
// statement), each on its own file in the same folder. Both are on disk when
// they return. Goal: ours at most 1.0x bare.
//
// And what the game's frame pays for a save: SetInt alone, a quarter second
// apart as the money is saved, while the writer commits behind it (mean,
// 99th percentile and worst of the calls).
#include <benchmark/benchmark.h>

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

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
    for (auto _ : state) {
        store.SetInt("n_Money_count", ++v);
        store.Flush();
    }
    std::filesystem::remove_all(Dir());
}
BENCHMARK(BM_StoreSetInt)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_StoreSetIntOnTheFrame(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const auto path = Dir() / "frame.db";
    std::filesystem::remove(path);
    {
        // range(1): 1 the store on disk, 0 the memory store as the yardstick
        // of what the machine itself adds (a frame woken from a sleep).
        eng::SqliteStore disk(path.string());
        eng::MemoryStore memory;
        eng::SettingsStore& store = state.range(1) ? static_cast<eng::SettingsStore&>(disk) : memory;
        std::vector<double> us;
        us.reserve(4096);
        int32_t v = 0;
        for (auto _ : state) {
            const auto t0 = Clock::now();
            store.SetInt("n_Money_count", ++v);
            us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
            state.PauseTiming();
            // The rest of the quarter second is the writer's to commit in.
            std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(state.range(0))));
            state.ResumeTiming();
        }
        std::sort(us.begin(), us.end());
        if (!us.empty()) {
            double sum = 0;
            for (double x : us) sum += x;
            state.counters["mean_us"] = sum / static_cast<double>(us.size());
            state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
            state.counters["max_us"] = us.back();
        }
    }
    std::filesystem::remove_all(Dir());
}
BENCHMARK(BM_StoreSetIntOnTheFrame)->Args({250, 1})->Args({250, 0})->Args({5, 1})->Args({5, 0})->Iterations(200)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The yardstick: one row upserted through a prepared statement.
class BareUpsert {
public:
    explicit BareUpsert(const std::filesystem::path& path) {
        std::filesystem::remove(path);
        if (sqlite3_open(path.string().c_str(), &db_) != SQLITE_OK) return;
        sqlite3_exec(db_, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
                          "CREATE TABLE IF NOT EXISTS kv (key TEXT PRIMARY KEY, value INTEGER NOT NULL);",
                     nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(db_,
                           "INSERT INTO kv (key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                           -1, &st_, nullptr);
    }
    ~BareUpsert() {
        sqlite3_finalize(st_);
        sqlite3_close(db_);
    }
    bool ok() const { return st_ != nullptr; }
    bool Write(int v) {
        sqlite3_bind_text(st_, 1, "n_Money_count", -1, SQLITE_STATIC);
        sqlite3_bind_int(st_, 2, v);
        const bool done = sqlite3_step(st_) == SQLITE_DONE;
        sqlite3_reset(st_);
        return done;
    }

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* st_ = nullptr;
};

void BM_BareSqliteUpsert(benchmark::State& state) {
    {
        BareUpsert bare(Dir() / "bare.db");
        if (!bare.ok()) {
            state.SkipWithError("open");
            return;
        }
        int v = 0;
        for (auto _ : state)
            if (!bare.Write(++v)) state.SkipWithError("step");
    }
    std::filesystem::remove_all(Dir());
}
BENCHMARK(BM_BareSqliteUpsert)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The two side by side, one write of each per iteration in alternating order:
// the disk's sync time swings by 2x and more on a shared machine, and
// interleaving puts both writes under the same swings, so the ratio holds
// still where the separate runs' ratio wanders.
void BM_StoreVsBareInterleaved(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    {
        eng::SqliteStore store((Dir() / "ours-i.db").string());
        BareUpsert bare(Dir() / "bare-i.db");
        if (!bare.ok()) {
            state.SkipWithError("open");
            return;
        }
        Clock::duration ours{}, yard{};
        int32_t v = 0;
        for (auto _ : state) {
            ++v;
            for (int side = 0; side < 2; ++side) {
                const auto t0 = Clock::now();
                if ((side + v) % 2 == 0) {
                    store.SetInt("n_Money_count", v);
                    store.Flush();
                } else if (!bare.Write(v))
                    state.SkipWithError("step");
                ((side + v) % 2 == 0 ? ours : yard) += Clock::now() - t0;
            }
        }
        const double n = static_cast<double>(state.iterations());
        const auto us = [n](Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count() / n; };
        state.counters["ours_us"] = us(ours);
        state.counters["bare_us"] = us(yard);
        state.counters["ratio"] = us(ours) / us(yard);
    }
    std::filesystem::remove_all(Dir());
}
BENCHMARK(BM_StoreVsBareInterleaved)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
