// Values read back from the settings store come from a file the player (or
// a damaged disk) may have changed: the game holds them to what it can use.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>

#include "engine/platform/eventlog.h"
#include "engine/platform/store.h"
#include "game/frame/GameManager.h"

namespace {

TEST(StoredValues, ALevelCountBelowOneReadsAsTheFirstLevel) {
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min(), kMax = std::numeric_limits<int32_t>::max();
    struct Case {
        int32_t stored, shown, afterNext;
    };
    for (const Case& c : {Case{kMin, 1, 2}, Case{-3, 1, 2}, Case{0, 1, 2}, Case{1, 1, 2}, Case{6, 6, 7},
                          Case{kMax, kMax, kMax}}) {
        eng::Engine e;
        e.logSink = nullptr;
        e.Set<eng::SettingsStore>(std::make_unique<eng::MemoryStore>());
        e.build = {{"boot", "boot"}, {"stage1", "stage1"}, {"stage2", "stage2"}};
        e.preparer = [](const std::string&, std::vector<std::string>&) -> eng::SceneBuilder { return [] {}; };
        eng::Prefs::SetInt(game::GameManager::cumulativeStagePlayedKey, c.stored);
        auto* gm = e.CreateObject("GameManager")->AddComponent<game::GameManager>();
        EXPECT_EQ(gm->GetTotalStagePlayed(), c.shown) << "stored " << c.stored;
        gm->StartGame();
        EXPECT_EQ(e.Get<eng::EventLog>().lines().back()["level"], c.shown) << "stored " << c.stored;
        gm->NextStage();
        EXPECT_EQ(eng::Prefs::GetInt(game::GameManager::cumulativeStagePlayedKey), c.afterNext) << "stored " << c.stored;
    }
}

}  // namespace
