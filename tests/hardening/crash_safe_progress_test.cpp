// The game itself killed at random moments while the autoplay player buys
// upgrades and moves from stage to stage: after every restart the store
// holds money, upgrade levels and stage as the game had them, never a mix
// (a purchase with the money it cost still there, a new stage with the old
// stage's upgrades).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <poll.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/autoplay_hand.h"
#include "app/game_driver.h"
#include "engine/input/input.h"
#include "engine/platform/sqlite_store.h"
#include "engine/ui/ui.h"
#include "game/economy/ResourceManager.h"
#include "game/economy/UpgradeButton.h"
#include "tests/support/child.h"
#include "tests/support/files.h"

namespace fs = std::filesystem;
using eng::SettingsStore;
using eng::SqliteStore;

namespace {

using Values = std::map<std::string, int32_t>;

std::string Line(const Values& v) {
    std::string s;
    for (auto& [k, n] : v) s += k + "=" + std::to_string(n) + ";";
    return s;
}

// Passes everything to the real store, and first tells the parent each
// state it hands over (every save outside a unit, every finished unit)
// together with what the game holds at that moment: the money on the
// display and the level of every upgrade button.
class RecordingStore : public SettingsStore {
public:
    RecordingStore(eng::Engine& e, std::unique_ptr<SqliteStore> inner, int fd)
        : e_(e), inner_(std::move(inner)), fd_(fd) {}
    bool Has(const std::string& k) const override { return inner_->Has(k); }
    int32_t GetInt(const std::string& k, int32_t d) const override { return inner_->GetInt(k, d); }
    Values All() const override { return inner_->All(); }
    void SetInt(const std::string& k, int32_t v) override {
        Values next = inner_->All();
        next[k] = v;
        if (depth_ == 0) Record(next);
        inner_->SetInt(k, v);
    }
    void DeleteKey(const std::string& k) override {
        Values next = inner_->All();
        next.erase(k);
        if (depth_ == 0) Record(next);
        inner_->DeleteKey(k);
    }
    void BeginUnit() override {
        ++depth_;
        inner_->BeginUnit();
    }
    void EndUnit() override {
        if (--depth_ == 0) Record(inner_->All());
        inner_->EndUnit();
    }
    void Flush() override { inner_->Flush(); }

private:
    void Record(const Values& handed) {
        nlohmann::json j;
        j["state"] = Line(handed);
        j["view"] = handed;
        if (auto* rm = game::ResourceManager::instance.get())
            if (auto* money = rm->GetResource(game::ResourceType::Money)) j["money"] = money->resourceCount;
        std::vector<game::UpgradeButton*> buttons;
        e_.ComponentsOfType(buttons, true);
        for (auto* b : buttons) j["levels"][b->saveName] = b->upgradeLevel;
        j["scene"] = e_.activeSceneBuildIndex();
        const std::string s = j.dump() + "\n";  // well under a pipe's atomic write
        if (write(fd_, s.data(), s.size()) != static_cast<ssize_t>(s.size())) _exit(3);
    }
    eng::Engine& e_;
    std::unique_ptr<SqliteStore> inner_;
    int fd_;
    int depth_ = 0;
};

// The child: the shipped game from its boot scene, played by the autoplay
// player at a coarse step so that many purchases and stages fit between
// kills. Says "ready" once loaded; never returns.
[[noreturn]] void PlayUntilKilled(const std::string& path, uint64_t seed, int fd) {
    app::GameOptions o;
    o.quiet = true;
    o.seed = seed;
    o.dt = 0.05;
    app::GameDriver game(o);
    eng::Engine& e = game.engine();
    e.Set<SettingsStore>(
        std::make_unique<RecordingStore>(e, std::make_unique<SqliteStore>(path, [](const std::string&) {}), fd));
    std::vector<std::string> errors;
    if (!game.Boot(errors)) _exit(4);
    app::AutoplayHand hand(game, seed);
    const std::string ready = "ready\n";
    if (write(fd, ready.data(), ready.size()) != static_cast<ssize_t>(ready.size())) _exit(3);
    for (;;) {
        hand.BeforeFrame();
        game.Frame();
    }
}

// Lines from the child, one at a time; false at its end or when it has
// said nothing for a long while (a child that hangs fails the test, not the run).
class LineReader {
public:
    explicit LineReader(int fd) : fd_(fd) {}
    bool Next(std::string& line) {
        for (;;) {
            if (const size_t nl = buf_.find('\n'); nl != std::string::npos) {
                line = buf_.substr(0, nl);
                buf_.erase(0, nl + 1);
                return true;
            }
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 60000) <= 0) return false;
            char chunk[4096];
            const ssize_t n = read(fd_, chunk, sizeof chunk);
            if (n <= 0) return false;
            buf_.append(chunk, static_cast<size_t>(n));
        }
    }

private:
    int fd_;
    std::string buf_;
};

TEST(CrashSafeProgress, AKilledGameNeverRestartsInAStateItNeverHad) {
    const fs::path dir = testsupport::Scratch("crash-progress");
    const std::string path = (dir / "settings.db").string();
    std::mt19937 rng(0x9a3e);
    int purchasesSeen = 0, stagesSeen = 0, handOvers = 0, inconsistent = 0;
    std::string firstInconsistent;
    int32_t highestLevelNumber = 0;
    for (int round = 0; round < 30; ++round) {
        Values start;
        {
            SqliteStore s(path, [](const std::string&) {});
            start = s.All();
        }
        const testsupport::Child child =
            testsupport::ForkChild([&](int fd) { PlayUntilKilled(path, static_cast<uint64_t>(round) + 1, fd); });
        ASSERT_GE(child.pid, 0);
        LineReader lines(child.fd);
        std::string line;
        ASSERT_TRUE(lines.Next(line) && line == "ready") << "round " << round << ": the game did not start";
        // A random moment of the run, counted in saves so that it means the
        // same on a slow build: after 0 to 60 hand-overs, and up to 20 ms on.
        std::vector<std::string> log;
        const int wait = std::uniform_int_distribution<int>(0, 60)(rng);
        bool alive = true;
        while (static_cast<int>(log.size()) < wait && (alive = lines.Next(line))) log.push_back(line);
        if (alive) usleep(std::uniform_int_distribution<useconds_t>(0, 20000)(rng));
        ASSERT_TRUE(testsupport::KillChild(child) && alive)
            << "round " << round << ": the game stopped by itself or stopped saving";
        while (lines.Next(line)) log.push_back(line);
        close(child.fd);

        std::set<std::string> had{Line(start)};
        for (const std::string& entry : log) {
            const auto j = nlohmann::json::parse(entry);
            had.insert(j["state"].get<std::string>());
            ++handOvers;
            // What is handed over agrees with the game: the money saved is
            // at most what the player has (earnings may lag a quarter
            // second, a price never), and every stored level is the
            // button's own.
            const Values view = j["view"].get<Values>();
            bool ok = true;
            if (j.contains("money") && view.count("n_Money_count")) ok = ok && view.at("n_Money_count") <= j["money"].get<int32_t>();
            if (j.contains("levels"))
                for (auto& [key, level] : j["levels"].items())
                    if (view.count(key)) ok = ok && view.at(key) == level.get<int32_t>();
            // A stage being left for another hands over the next stage
            // without any of the old stage's upgrades.
            const int scene = j["scene"].get<int>();
            if (scene >= 1 && view.count("n_lastPlayedStage") && view.at("n_lastPlayedStage") != scene)
                for (const char* k : {"n_UnlockHouselevel", "n_StationUpgradelevel", "n_Incomelevel"})
                    ok = ok && !view.count(k);
            if (!ok && inconsistent++ == 0) firstInconsistent = j.dump();
            for (const char* k : {"n_UnlockHouselevel", "n_StationUpgradelevel", "n_Incomelevel"})
                purchasesSeen += view.count(k) && view.at(k) > 0;
        }

        SqliteStore restarted(path, [](const std::string&) {});
        ASSERT_EQ(restarted.state(), SqliteStore::State::Ready) << "round " << round;
        const Values found = restarted.All();
        ASSERT_TRUE(had.count(Line(found))) << "round " << round << ": after the kill the store holds "
                                            << Line(found) << ", a state the game never handed over";
        if (found.count("n_cumulativeStages")) {
            const int32_t level = found.at("n_cumulativeStages");
            stagesSeen += level > highestLevelNumber ? level - std::max(highestLevelNumber, 1) : 0;
            highestLevelNumber = std::max(highestLevelNumber, level);
        }
    }
    std::printf("30 kills: %d hand-overs, %d upgrade levels above 0 in them, %d stages passed, %d disagreeing\n", handOvers,
                purchasesSeen, stagesSeen, inconsistent);
    EXPECT_EQ(inconsistent, 0) << firstInconsistent;
    // The kills must have landed among purchases and stage changes.
    EXPECT_GT(handOvers, 100);
    EXPECT_GT(purchasesSeen, 20);
    EXPECT_GE(stagesSeen, 2);
    fs::remove_all(dir);
}

}  // namespace
