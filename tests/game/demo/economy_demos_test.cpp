// The economy's demo components: the upgrade example driven by its buttons in
// code, and the currency and upgrade demo scenes loaded as shipped.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/io/scene.h"
#include "game/demo/UpgradeExampleController.h"
#include "tests/game/fixtures/economy_stage.h"

using namespace econtest;

TEST(Upgrades, ExampleShapesFollowTheButtonAndBobbingWaitsForTheStart) {
    Disk disk;
    disk.values["n_Money_count"] = 1000;
    // The stored level 1 makes the middle shape the first one shown, so the test also covers a
    // start from a saved level.
    disk.values["n_UnlockHouselevel"] = 1;
    Stage s(disk);
    s.AddCurrency("Money", ResourceType::Money);
    UpgradeButton* shape = s.AddButton("Shape", UpgradeType::UnlockHouse, {10, 10});
    UpgradeButton* freq = s.AddButton("Freq", UpgradeType::StationUpgrade, {10});
    UpgradeButton* amp = s.AddButton("Amp", UpgradeType::Income, {10});
    GameObject* bob = s.e.CreateObject("Bob");
    // The height of 3 is the base that the bobbing is added to.
    bob->transform()->SetPosition({0, 3, 0});
    auto* ex = bob->AddComponent<UpgradeExampleController>();
    // A button with N prices has N + 1 levels: three shapes for the two shape prices, and two rows
    // for each of the single-price buttons below.
    for (int i = 0; i < 3; ++i) ex->shapeLevels.emplace_back(s.e.CreateObject("Shape" + std::to_string(i), bob->transform()));
    ex->freqLevels = {1, 2};
    ex->ampLevels = {0.5f, 4};
    ex->shapeButton = shape;
    ex->freqButton = freq;
    ex->ampButton = amp;
    s.Awake();
    s.Frame();
    // One character per shape, so a single comparison proves that exactly one is active and which.
    auto shown = [&] {
        std::string out;
        for (auto& g : ex->shapeLevels) out += g->activeSelf() ? '1' : '0';
        return out;
    };
    EXPECT_EQ(shown(), "010");
    // The purchase moves the level from 1 to 2, and the shapes must follow within the event, as no
    // frame runs before the check.
    shape->button->ClickEvent.Raise();
    EXPECT_EQ(shown(), "001");

    // Buying moves the amplitude level to 1, whose row is 4, yet the example keeps 0 and stays at
    // its base height until the game starts.
    amp->button->ClickEvent.Raise();
    s.RunUntil(0.5f);
    EXPECT_FLOAT_EQ(ex->amp, 0.f);  // taken when the level starts
    EXPECT_FLOAT_EQ(bob->transform()->position().y, 3.f);
    s.game->StartGame();
    EXPECT_FLOAT_EQ(ex->amp, 4.f);
    EXPECT_FLOAT_EQ(ex->freq, 1.f);
    s.Frame();
    // The time is read after the frame, so it is the time the position was computed from. With
    // amplitude 4 the height swings between 3 and 7.
    const float t = s.e.time();
    EXPECT_NEAR(bob->transform()->position().y, 3 + 4 * (std::sin(t * 1.f) + 1) * 0.5f, 1e-5f);
}

namespace {

struct DemoScene {
    // Declared before the engine so that it is destroyed after it: the engine's store writes into
    // this disk.
    Disk disk;
    Engine e;
    std::vector<std::string> log;
    DemoScene() {
        e.MakeCurrent();
        // The store and the log sink are installed before the build is loaded, so loading already
        // uses them.
        e.Set<SettingsStore>(std::make_unique<DiskStore>(disk));
        e.logSink = [this](const std::string& line) { log.push_back(line); };
        std::vector<std::string> errors;
        EXPECT_TRUE(io::LoadBuild(e, GRIDLIGHT_ASSETS, errors)) << ::testing::PrintToString(errors);
    }
    bool Load(const std::string& file, std::vector<std::string>& errors) {
        return e.LoadSceneFileNow(file, &errors);
    }
};

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    // Stream buffer iterators keep whitespace as it is. A file that cannot be opened gives an
    // empty string.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST(EconomyDemos, CurrencyDemoEarnsAndSpendsGoldInALoop) {
    DemoScene d;
    std::vector<std::string> errors;
    ASSERT_TRUE(d.Load(std::string(GRIDLIGHT_ASSETS) + "/scenes/demo/currency.json", errors))
        << ::testing::PrintToString(errors);
    ResourceController* gold = ResourceManager::instance->GetResource(ResourceType::Gold);
    ASSERT_NE(gold, nullptr);
    while (d.e.time() < 4.5f) d.e.Frame(kDt);
    // Two rounds of +5 / -5, each spend ending with the demo's log line.
    EXPECT_EQ(gold->GetResource(), 0);
    // The sink receives the engine's log lines, so comparing the whole list also rules out a third
    // spend or an unexpected message.
    EXPECT_EQ(d.log, (std::vector<std::string>{"spend completed: Shop", "spend completed: Shop"}));
    EXPECT_EQ(d.disk.values["n_Gold_count"], 0);
}

TEST(EconomyDemos, UpgradeDemoLoadsAndShortTablesAreRefused) {
    const std::string file = std::string(GRIDLIGHT_ASSETS) + "/scenes/demo/upgrade.json";
    {
        // The inner block ends this engine before the second one is made below, since the managers
        // are reached through static instances.
        DemoScene d;
        std::vector<std::string> errors;
        ASSERT_TRUE(d.Load(file, errors)) << ::testing::PrintToString(errors);
        ASSERT_NE(UpgradeManager::instance.get(), nullptr);
        EXPECT_EQ(UpgradeManager::instance->buttons.size(), 3u);
    }
    // The same scene with one amplitude row too few.
    nlohmann::json scene = nlohmann::json::parse(ReadText(file));
    // Points into the parsed scene, so the edit below changes the document that is then written
    // out.
    nlohmann::json* example = nullptr;
    for (auto& o : scene["objects"])
        if (o["name"] == "Bob") example = &o["components"][0];
    ASSERT_NE(example, nullptr);
    (*example)["ampLevels"] = nlohmann::json::array({0.25});
    const auto bad = std::filesystem::temp_directory_path() / "gridlight_economy_short_table.json";
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is loaded.
    std::ofstream(bad) << scene.dump(2);
    DemoScene d;
    std::vector<std::string> errors;
    EXPECT_FALSE(d.Load(bad.string(), errors));
    // Removed before the assertions, so a failing one leaves no file behind.
    std::filesystem::remove(bad);
    ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors);
    // One price means two levels, 0 and 1, so a single row is one short. The text is searched for,
    // which allows a location around it.
    EXPECT_NE(errors[0].find("ampLevels has 1 entry for the 2 levels (0 to 1) of HUD/Upgrades/Amplitude:UpgradeButton"),
              std::string::npos)
        << errors[0];
}
