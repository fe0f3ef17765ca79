/*
 * Plays whole runs of the game's frame, from boot through stage changes, restarts and relaunches,
 * in an engine whose scenes are built in code, then checks singletons and logging on a bare
 * engine. A World ties the settings store, the log sink and the scene list together; a test
 * launches or loads a stage, acts through the current GameManager or the starter, and reads the
 * outcome from the stored keys, the active scene index and the event log. Stage changes take
 * effect on a later frame, and each stage scene brings its own GameManager, so the instance has to
 * be fetched again after a load.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/platform/eventlog.h"
#include "engine/platform/sqlite_store.h"
#include "engine/platform/store.h"
#include "game/frame/EntrySceneHandler.h"
#include "game/frame/GameManager.h"
#include "game/frame/GameStarter.h"
#include "game/frame/MonoSingleton.h"

using namespace game;
namespace fs = std::filesystem;

namespace {

// kLast holds the build index of the stage to reopen, kRandom becomes 1 once the stages have run
// out, and kLevel counts stages reached, starting at 1 and growing past the size of the build.
const std::string kLast = "n_lastPlayedStage";
const std::string kRandom = "n_randomizeStages";
const std::string kLevel = "n_cumulativeStages";

// A build of `sceneCount` scenes made in code: the boot scene holds the
// entry handler, every stage a GameManager and a GameStarter.
class World {
public:
    // The sink and the preparer capture this, so a World must stay at the address where it was
    // made. Passing a store lets two Worlds in turn share one database.
    explicit World(int sceneCount, std::unique_ptr<SettingsStore> store = std::make_unique<MemoryStore>()) {
        e.Set<SettingsStore>(std::move(store));
        e.logSink = [this](const std::string& l) { log.push_back(l); };
        for (int i = 0; i < sceneCount; ++i)
            e.build.push_back({i == 0 ? "boot" : "stage" + std::to_string(i), "scene" + std::to_string(i)});
        // The file name picks the content: scene0 is the boot scene, any other name a stage.
        e.preparer = [this](const std::string& file, std::vector<std::string>&) -> SceneBuilder {
            const bool boot = file == "scene0";
            return [this, boot] {
                if (boot) {
                    e.CreateObject("Entry")->AddComponent<EntrySceneHandler>();
                } else {
                    e.CreateObject("GameManager")->AddComponent<GameManager>();
                    e.CreateObject("Starter")->AddComponent<GameStarter>();
                }
            };
        };
    }
    // The small slack absorbs rounding in the summed t: 0.2 s at 0.05 s a frame gives four frames,
    // not a fifth when the sum lands just under 0.2.
    void Run(float seconds, float dt = 0.05f) {
        for (float t = 0; t < seconds - 1e-4f; t += dt) e.Frame(dt);
    }
    // 0.35 s is seven frames, enough to pass the boot scene's quarter second and let the stage
    // load. A failed ASSERT leaves only this helper, not the calling test.
    void Launch() {
        ASSERT_TRUE(e.LoadSceneNow(0));
        Run(0.35f);
    }
    // Leave the stage the way the continue button does, and let the load happen.
    void Advance() {
        // NextStage only requests the load; the frame after it carries it out.
        GameManager::instance->NextStage();
        e.Frame(0.05f);
    }
    SettingsStore& store() { return *e.TryGet<SettingsStore>(); }
    std::map<std::string, int32_t> keys() { return store().All(); }
    int scene() const { return e.activeSceneBuildIndex(); }
    // Needs a stage scene to be active, since the boot scene holds no Starter.
    void Press() {
        auto* starter = e.Find("Starter")->GetComponent<GameStarter>();
        // Through the operation a scene binds, as the control would call it.
        Registry::Get().Of(starter)->FindOp("OnPointerDown")->call(starter, nullptr, {});
    }

    Engine e;
    std::vector<std::string> log;
};

TEST(GameFlow, FirstRunOpensTheFirstStageAndFillsItsKeys) {
    World w(4);
    ASSERT_TRUE(w.e.LoadSceneNow(0));
    w.Run(0.2f);
    EXPECT_EQ(w.scene(), 0) << "the boot scene waits a quarter of a second";
    EXPECT_EQ(w.e.app.targetFrameRate, 999);
    EXPECT_EQ(w.e.app.vSyncCount, 0);
    EXPECT_TRUE(w.e.app.neverSleep);
    w.Run(0.15f);
    EXPECT_EQ(w.scene(), 1);
    // Comparing the whole map also shows that the randomize key is not written yet.
    EXPECT_EQ(w.keys(), (std::map<std::string, int32_t>{{kLevel, 1}, {kLast, 1}}));
    EXPECT_EQ(GameManager::instance->GetTotalStagePlayed(), 1);
    EXPECT_NE(w.e.Find("Entry"), nullptr) << "the entry handler survives the load";
    EXPECT_TRUE(w.log.empty());
}

TEST(GameFlow, RelaunchOpensTheStageReachedLastTime) {
    const fs::path dir = fs::temp_directory_path() / ("gridlight-flow-" + std::to_string(getpid()));
    fs::remove_all(dir);
    const std::string db = (dir / "settings.db").string();
    {
        // The inner scope destroys the first World, and its store with it, before the second opens
        // the same database, as quitting and relaunching would.
        World w(5, std::make_unique<SqliteStore>(db));
        w.Launch();
        w.Advance();
        w.Advance();
        EXPECT_EQ(w.scene(), 3);
    }
    World w(5, std::make_unique<SqliteStore>(db));
    w.Launch();
    EXPECT_EQ(w.scene(), 3);
    EXPECT_EQ(GameManager::instance->GetTotalStagePlayed(), 3);
    EXPECT_EQ(w.keys(), (std::map<std::string, int32_t>{{kLevel, 3}, {kLast, 3}}));
    fs::remove_all(dir);
}

TEST(GameFlow, AfterTheLastStageEveryAdvanceDrawsFromTheThirdStageOn) {
    World w(6);
    w.e.random().Seed(7);
    w.Launch();
    for (int want = 2; want <= 5; ++want) {
        w.Advance();
        EXPECT_EQ(w.scene(), want);
    }
    // Reaching the last stage, 5, does not switch to random order; only advancing beyond it does.
    EXPECT_FALSE(w.store().Has(kRandom));
    std::set<int> drawn;
    for (int i = 0; i < 40; ++i) {
        w.Advance();
        drawn.insert(w.scene());
        EXPECT_EQ(w.store().GetInt(kLast), w.scene());
    }
    EXPECT_EQ(drawn, (std::set<int>{3, 4, 5}));
    EXPECT_EQ(w.store().GetInt(kRandom), 1);
    // 1 from the first launch, 4 advances in order and 40 drawn ones make 45. The launch completes
    // nothing, so only the 44 advances are logged.
    EXPECT_EQ(w.store().GetInt(kLevel), 1 + 4 + 40);
    EXPECT_EQ(w.e.Get<EventLog>().Count("sdk", "level_completed"), 44u);
}

TEST(GameFlow, SmallBuildsDrawFromEveryStage) {
    struct Case {
        int scenes;
        std::set<int> allowed;
    };
    // Drawing from the third stage on needs at least four scenes, counting boot. With four only
    // stage 3 qualifies; with two or three the draw starts at stage 1 instead.
    for (const Case& c : {Case{2, {1}}, Case{3, {1, 2}}, Case{4, {3}}}) {
        World w(c.scenes);
        w.Launch();
        while (w.scene() + 1 < c.scenes) w.Advance();
        for (int i = 0; i < 12; ++i) {
            w.Advance();
            EXPECT_TRUE(c.allowed.count(w.scene())) << c.scenes << " scenes drew " << w.scene();
        }
        EXPECT_EQ(w.store().GetInt(kRandom), 1);
        // The message is evaluated only on failure, so front() is not reached with an empty log.
        EXPECT_TRUE(w.log.empty()) << w.log.front();
    }
}

TEST(GameFlow, RestartReloadsTheSameStageAndLeavesEveryKey) {
    World w(5);
    w.Launch();
    w.Advance();
    w.Press();  // level started: the restart may come from any state
    const auto before = w.keys();
    // -1 would mean the event was not raised at all; 2 means the old stage was still active when
    // it was.
    int sceneAtRaise = -1;
    GameManager::instance->LevelAboutToChangeEvent.Add([&] { sceneAtRaise = w.scene(); });
    const int loads = w.e.scenesLoaded();
    GameManager::instance->RestartStage();
    w.e.Frame(0.05f);
    EXPECT_EQ(sceneAtRaise, 2) << "raised before the scene is replaced";
    EXPECT_EQ(w.scene(), 2);
    EXPECT_EQ(w.e.scenesLoaded(), loads + 1);
    EXPECT_EQ(w.keys(), before);
    // This instance belongs to the reloaded scene, which starts inactive although the level was
    // running before.
    EXPECT_FALSE(GameManager::instance->isLevelActive);
    EXPECT_EQ(w.e.Get<EventLog>().Count("sdk", "level_failed"), 1u);
}

TEST(GameFlow, BootOpensTheFirstStageWhenTheStoredOneIsNotInTheBuild) {
    struct Case {
        int stored;
        int want;
    };
    // With four scenes the valid stages are 1 to 3. 4 is the first index past the end, and 0 is
    // the boot scene itself, which must not reopen itself.
    for (const Case& c : {Case{7, 1}, Case{4, 1}, Case{0, 1}, Case{-3, 1}, Case{2, 2}}) {
        World w(4);
        w.store().SetInt(kLast, c.stored);
        w.Launch();
        EXPECT_EQ(w.scene(), c.want) << "stored " << c.stored;
        EXPECT_TRUE(w.log.empty());
    }
}

TEST(GameFlow, AStageOpenedDirectlyStoresItsOwnIndexOnlyWhenNoneIsStored) {
    World w(5);
    ASSERT_TRUE(w.e.LoadSceneNow(2));
    // No frame has run, so the keys are filled during the load itself. The level count starts at 1
    // whichever stage was opened.
    EXPECT_EQ(w.keys(), (std::map<std::string, int32_t>{{kLevel, 1}, {kLast, 2}}));
    w.store().SetInt(kLast, 4);
    w.store().SetInt(kLevel, 6);
    ASSERT_TRUE(w.e.LoadSceneNow(3));
    EXPECT_EQ(w.keys(), (std::map<std::string, int32_t>{{kLevel, 6}, {kLast, 4}}));
}

TEST(GameFlow, TheStarterStartsTheLevelOncePerStage) {
    World w(3);
    w.store().SetInt(kLevel, 4);
    ASSERT_TRUE(w.e.LoadSceneNow(1));
    int started = 0;
    GameManager::instance->LevelStartedEvent.Add([&] { ++started; });
    w.Press();  // before the starter's first frame
    EXPECT_FALSE(GameManager::instance->isLevelActive);
    w.e.Frame(0.05f);
    w.Press();
    w.Press();
    EXPECT_TRUE(GameManager::instance->isLevelActive);
    EXPECT_EQ(started, 1);
    auto& events = w.e.Get<EventLog>();
    ASSERT_EQ(events.Count("sdk", "level_started"), 1u);
    // The event reports the stored cumulative count, 4, not the scene index, 1.
    EXPECT_EQ(events.lines().back()["level"], 4);
}

TEST(GameFlow, EndGameRaisesEndedThenTheOutcome) {
    for (bool success : {true, false}) {
        World w(2);
        ASSERT_TRUE(w.e.LoadSceneNow(1));
        GameManager* gm = GameManager::instance;
        std::vector<std::string> seen;
        gm->LevelEndedEvent.Add([&] { seen.push_back("ended"); });
        gm->LevelSuccessEvent.Add([&] { seen.push_back("success"); });
        gm->LevelFailedEvent.Add([&] { seen.push_back("failed"); });
        gm->StartGame();
        gm->EndGame(success);
        EXPECT_EQ(seen, (std::vector<std::string>{"ended", success ? "success" : "failed"}));
        EXPECT_FALSE(gm->isLevelActive);
        EXPECT_EQ(gm->isLevelSuccessful, success);
        // EndGame alone logs no outcome; level_completed comes with NextStage and level_failed
        // with RestartStage.
        EXPECT_EQ(w.e.Get<EventLog>().Count("sdk", "level_completed") + w.e.Get<EventLog>().Count("sdk", "level_failed"),
                  0u);
    }
}

// ---------------------------------------------------------------- singletons

struct Lonely : MonoSingleton<Lonely> {
    bool strayAfterBase = false;
    bool ranOwnWork = false;
    bool Stray() const { return IsStray(); }
    void Awake() override {
        // The base step decides whether this copy takes the slot or is a stray, so it has to run
        // before IsStray is read.
        MonoSingleton::Awake();
        strayAfterBase = IsStray();
        ranOwnWork = true;
    }
};
struct Other : MonoSingleton<Other> {};
struct Tag : Component {};

TEST(MonoSingleton, ALaterCopyIsWarnedAboutAndRemovedWithItsObject) {
    for (bool dev : {false, true}) {
        Engine e;
        std::vector<std::string> log;
        e.logSink = [&](const std::string& l) { log.push_back(l); };
        // The flag only switches the warning on; the copy is rejected and removed either way.
        e.app.isEditor = dev;
        auto* first = e.CreateObject("First")->AddComponent<Lonely>();
        auto* other = e.CreateObject("Third")->AddComponent<Other>();
        GameObject* second = e.CreateObject("Second");
        e.CreateObject("Child", second->transform());
        auto* tag = second->AddComponent<Tag>();
        auto* copy = second->AddComponent<Lonely>();

        EXPECT_EQ(Lonely::instance.get(), first);
        EXPECT_FALSE(first->Stray());
        EXPECT_TRUE(copy->Stray());
        EXPECT_TRUE(copy->strayAfterBase);
        EXPECT_TRUE(copy->ranOwnWork) << "the derived step still runs for a rejected copy";
        EXPECT_EQ(Other::instance.get(), other);
        if (dev)
            EXPECT_EQ(log, (std::vector<std::string>{"Warning: Duplicate singleton found for First. Destroying this: Second"}));
        else
            EXPECT_TRUE(log.empty());

        // A Ref reads as null once its component is destroyed, where the raw tag pointer would
        // dangle.
        Ref<Tag> tagRef = tag;
        EXPECT_NE(e.Find("Second"), nullptr) << "removed at the end of the frame, not at once";
        e.Frame(0.02f);
        EXPECT_EQ(e.Find("Second"), nullptr);
        EXPECT_EQ(tagRef.get(), nullptr);
        EXPECT_EQ(Lonely::instance.get(), first);
        EXPECT_EQ(Other::instance.get(), other);

        // Once the registered one is gone the slot is empty, and the next
        // copy registers without a warning.
        e.Destroy(first->gameObject());
        e.Frame(0.02f);
        EXPECT_EQ(Lonely::instance.get(), nullptr);
        // In the editor pass the log already holds the duplicate warning, so the check is that it
        // does not grow.
        const size_t lines = log.size();
        auto* next = e.CreateObject("Next")->AddComponent<Lonely>();
        EXPECT_EQ(Lonely::instance.get(), next);
        EXPECT_FALSE(next->strayAfterBase);
        EXPECT_EQ(log.size(), lines);
    }
}

TEST(Logger, WritesNothingInTheProduct) {
    Engine e;
    std::vector<std::string> log;
    e.logSink = [&](const std::string& l) { log.push_back(l); };
    GameObject* go = e.CreateObject("Ctx");
    Logger::Log("plain");
    Logger::Log(42, Logger::LogLevel::Error);
    Logger::Log(std::string("with context"), Logger::LogLevel::Warning, go);
    EXPECT_TRUE(log.empty());
    e.app.isEditor = true;
    Logger::Log("shown", Logger::LogLevel::Error, go);
    // The level becomes the prefix, and the context object adds nothing to the text.
    EXPECT_EQ(log, (std::vector<std::string>{"Error: shown"}));
}

}  // namespace
