// Reloading the running scene when its file or a prefab changes on disk.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "engine/dev/scene_watch.h"
#include "engine/io/scene.h"
#include "tests/io/probes.h"

namespace devtest {
namespace {

using namespace eng;
namespace fs = std::filesystem;

class Watching : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<std::string> errors;
        ASSERT_TRUE(io::LoadBuild(e, assets.dir(), errors)) << ::testing::PrintToString(errors);
    }
    // Writes a file as an editor would save it. Its time is set apart from the
    // previous save so that a change never hides inside the clock's resolution.
    void Save(const std::string& rel, const std::string& text) {
        assets.Write(rel, text);
        stamp_ += std::chrono::seconds(3);
        fs::last_write_time(assets.Path(rel), stamp_);
    }
    static std::string Scene(const std::string& objects) { return R"({"objects": )" + objects + "}"; }

    Engine e;
    iotest::Assets assets{::testing::UnitTest::GetInstance()->current_test_info()->name()};
    dev::SceneWatcher watcher;
    fs::file_time_type stamp_ = fs::file_time_type::clock::now();
};

TEST_F(Watching, AChangedSceneFileIsReloadedAtTheNextLook) {
    Save("scenes/main.json", Scene(R"([{"name": "Before"}])"));
    ASSERT_TRUE(e.LoadSceneNow(0));
    EXPECT_FALSE(watcher.Poll(e, 0.0));  // the first look only notes the files
    EXPECT_FALSE(watcher.Poll(e, 0.5));
    EXPECT_EQ(e.scenesLoaded(), 1);

    Save("scenes/main.json", Scene(R"([{"name": "After"}])"));
    EXPECT_FALSE(watcher.Poll(e, 0.9));  // looks are a second apart
    EXPECT_TRUE(watcher.Poll(e, 1.0));
    EXPECT_EQ(e.Find("Before"), nullptr);
    EXPECT_NE(e.Find("After"), nullptr);
    EXPECT_EQ(e.activeSceneBuildIndex(), 0);
    EXPECT_EQ(watcher.reloads(), 1);
    EXPECT_EQ(watcher.lastChange(), assets.Path("scenes/main.json"));
    EXPECT_FALSE(watcher.Poll(e, 2.0));  // nothing changed since

    // Saved by writing elsewhere and renaming: gone for a moment, then back.
    fs::remove(assets.Path("scenes/main.json"));
    EXPECT_FALSE(watcher.Poll(e, 3.0));
    EXPECT_NE(e.Find("After"), nullptr);
    Save("scenes/main.json", Scene(R"([{"name": "Again"}])"));
    EXPECT_TRUE(watcher.Poll(e, 4.0));
    EXPECT_NE(e.Find("Again"), nullptr);
    EXPECT_EQ(watcher.reloads(), 2);
}

TEST_F(Watching, AFileWithErrorsKeepsTheRunningSceneAndShowsTheErrors) {
    Save("scenes/main.json", Scene(R"([{"name": "Keep"}])"));
    ASSERT_TRUE(e.LoadSceneNow(0));
    Ref<GameObject> kept = e.Find("Keep");
    watcher.CheckNow(e);

    Save("scenes/main.json", Scene(R"([{"name": "Half"}, {"name": "Bad", "components": [{"type": "Nope"}]}])"));
    EXPECT_TRUE(watcher.CheckNow(e));
    EXPECT_TRUE(kept) << "the running scene was replaced";
    EXPECT_EQ(e.Find("Half"), nullptr) << "a bad file loaded half";
    ASSERT_EQ(watcher.errors().size(), 1u);
    EXPECT_NE(watcher.errors()[0].find(R"(main.json: /objects/1/components/0/type: unknown component type "Nope")"),
              std::string::npos)
        << watcher.errors()[0];
    EXPECT_EQ(watcher.failedReloads(), 1);
    // A broken file is tried once per save, not at every look.
    EXPECT_FALSE(watcher.CheckNow(e));
    EXPECT_EQ(watcher.failedReloads(), 1);

    Save("scenes/main.json", Scene(R"([{"name": "Fixed"}])"));
    EXPECT_TRUE(watcher.CheckNow(e));
    EXPECT_NE(e.Find("Fixed"), nullptr);
    EXPECT_TRUE(watcher.errors().empty());
}

TEST_F(Watching, APrefabChangeReloadsASceneLoadedByFile) {
    Save("prefabs/lamp.json", R"({"name": "Lamp"})");
    Save("scenes/street.json", Scene(R"([{"prefab": "lamp"}])"));
    ASSERT_TRUE(e.LoadSceneFileNow(assets.Path("scenes/street.json")));
    watcher.CheckNow(e);

    Save("prefabs/lamp.json", R"({"name": "Lantern"})");
    EXPECT_TRUE(watcher.CheckNow(e));
    EXPECT_NE(e.Find("Lantern"), nullptr);
    EXPECT_EQ(e.Find("Lamp"), nullptr);
    // Reloaded the way it was loaded: by file, not the build's first scene.
    EXPECT_EQ(e.activeSceneBuildIndex(), -1);
    EXPECT_EQ(e.activeSceneName(), "street");

    // A prefab added later is noted, not taken for a change.
    Save("prefabs/bench.json", R"({"name": "Bench"})");
    EXPECT_FALSE(watcher.CheckNow(e));
}

TEST_F(Watching, ASceneTheGameMovedOnToIsWatchedFromItsOwnState) {
    Save("scenes/main.json", Scene(R"([{"name": "Boot"}])"));
    Save("scenes/next.json", Scene(R"([{"name": "Next"}])"));
    ASSERT_TRUE(e.LoadSceneNow(0));
    watcher.CheckNow(e);
    // Edited before the game went there: loading it already showed the edit.
    Save("scenes/next.json", Scene(R"([{"name": "Next2"}])"));
    ASSERT_TRUE(e.LoadSceneFileNow(assets.Path("scenes/next.json")));
    EXPECT_FALSE(watcher.CheckNow(e));
    EXPECT_EQ(e.scenesLoaded(), 2);
    // Likewise on the way back to a scene edited meanwhile.
    Save("scenes/main.json", Scene(R"([{"name": "Boot2"}])"));
    ASSERT_TRUE(e.LoadSceneNow(0));
    EXPECT_FALSE(watcher.CheckNow(e));
    EXPECT_EQ(e.scenesLoaded(), 3);
    // And edits after that are reloads again.
    Save("scenes/main.json", Scene(R"([{"name": "Boot3"}])"));
    EXPECT_TRUE(watcher.CheckNow(e));
    EXPECT_NE(e.Find("Boot3"), nullptr);
}

}  // namespace
}  // namespace devtest
