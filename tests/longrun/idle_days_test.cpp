#include <climits>
#include <cstdio>
#include <fstream>
#include <string>

#include "engine/platform/eventlog.h"
#include "engine/platform/haptics.h"
#include "engine/platform/store.h"
#include "game/economy/ResourceManager.h"
#include "game/energy/EnergyTransition.h"
#include "game/station/Station.h"
#include "tests/longrun/real_game.h"

namespace {

// Coarsest step at which packets still land on every house: at 0.5 s a
// packet's whole flight fits in one step and it is gone before the receiver
// sees it.
constexpr float kIdleDt = 0.2f;

template <class T>
std::vector<T*> AllOf(eng::Engine& e) {
    std::vector<T*> all;
    e.ComponentsOfType(all);
    return all;
}

int64_t ReceivedSum(eng::Engine& e) {
    int64_t n = 0;
    for (game::EnergyTransition* t : AllOf<game::EnergyTransition>(e)) n += t->currentMW;
    return n;
}

class IdleDaysTest : public longrun::RealGame {};

// Weeks of a finished stage left running: the figures that packets keep
// raising reach the 32-bit limit and stay there, in the scene and in the
// store, instead of wrapping into negatives. Starting them just below the
// limit stands in for the weeks of packets.
TEST_F(IdleDaysTest, FiguresThatPacketsRaiseStopAtTheLimit) {
    hand.stopAfterStages = 1;
    Run(120, 0.05f);
    ASSERT_TRUE(hand.stopped()) << "the player never finished the first stage: " << hand.player().status();

    game::Station* station = game::Station::instance.get();
    ASSERT_NE(station, nullptr);
    game::ResourceController* money = game::ResourceManager::instance.get()
                                          ? game::ResourceManager::instance->GetResource(game::ResourceType::Money)
                                          : nullptr;
    ASSERT_NE(money, nullptr);
    const auto receivers = AllOf<game::EnergyTransition>(e);
    ASSERT_FALSE(receivers.empty());

    // Idle at the coarse step, packets still land.
    const int64_t before = ReceivedSum(e);
    Run(30, kIdleDt);
    ASSERT_GT(ReceivedSum(e), before) << "no packet landed at a step of " << kIdleDt << " s";

    constexpr int32_t kNear = INT32_MAX - 5;
    station->hourlyElectricityProduction = kNear;
    station->hourlyMoney = kNear;
    for (game::EnergyTransition* t : receivers) t->currentMW = kNear;
    money->SetResource(kNear);

    Run(300, kIdleDt);

    EXPECT_EQ(station->hourlyElectricityProduction, INT32_MAX);
    EXPECT_GE(station->hourlyMoney, kNear);  // only boosted packets raise it
    int atLimit = 0;
    for (game::EnergyTransition* t : receivers) {
        EXPECT_GE(t->currentMW, kNear) << t->gameObject()->name;
        atLimit += t->currentMW == INT32_MAX;
    }
    EXPECT_GT(atLimit, 0);
    EXPECT_EQ(money->GetResource(), INT32_MAX);
    EXPECT_EQ(e.Get<eng::SettingsStore>().GetInt(money->saveName), INT32_MAX);
}

// The event log used to keep every line in memory for the whole session,
// and a haptic pulse is a line: a long session grew without end.
TEST(EventLogLongRunTest, KeepsRecentLinesAndExactCountsWhileTheFileGetsEverything) {
    const std::string path = ::testing::TempDir() + "gridlight-eventlog-" + std::to_string(::getpid()) + ".jsonl";
    eng::Engine e;
    auto& log = e.Get<eng::EventLog>();
    ASSERT_TRUE(log.Open(path));
    const size_t n = 3 * eng::EventLog::kKeptLines + 7;
    for (size_t i = 0; i < n; ++i) {
        log.Record("haptic", "light", {{"i", i}});
        if (i % 100 == 0) log.Record("sdk", "level_started", {{"level", 1}});
    }
    EXPECT_LE(log.lines().size(), 2 * eng::EventLog::kKeptLines);
    EXPECT_GE(log.lines().size(), eng::EventLog::kKeptLines);
    EXPECT_EQ(log.lines().back()["i"], n - 1);
    EXPECT_EQ(log.Count("haptic", "light"), n);
    EXPECT_EQ(log.Count("sdk", "level_started"), (n + 99) / 100);
    EXPECT_EQ(log.Count("sdk", "nothing"), 0u);

    log.Open("/dev/null");  // closes the file
    std::ifstream in(path);
    size_t lines = 0;
    for (std::string l; std::getline(in, l);) ++lines;
    EXPECT_EQ(lines, n + (n + 99) / 100);
    std::remove(path.c_str());
}

}  // namespace
