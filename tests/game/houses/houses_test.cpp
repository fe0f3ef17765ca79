// Houses: one house built as a stage lays it out, its upgrade listeners and
// the HUD buttons they follow.
//
// Sections, each under a "// ---- name" rule:
//   looks                   each level's model, circle, scale and display place
//   unlocking and the rise  the unlock rise, its puff, a stage change mid-rise
//   unlock order            the designer's order, the active-house index, a
//                           relaunch at a stored level
//   income                  the income level's models and money per packet
//   designer tables         the scene checks of the listeners' tables
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/io/scene.h"
#include "engine/physics/collider.h"
#include "engine/platform/store.h"
#include "engine/render/particles.h"
#include "engine/tween/tween.h"
#include "game/cables/Seeker.h"
#include "game/economy/UpgradeButton.h"
#include "game/economy/UpgradeManager.h"
#include "game/energy/EnergyTransition.h"
#include "game/frame/GameManager.h"
#include "game/houses/HouseController.h"
#include "game/houses/HouseGhost.h"
#include "game/houses/HouseUpgradeController.h"
#include "game/houses/HouseUpgradeManager.h"
#include "tests/io/probes.h"

using namespace game;

namespace {

// Tolerance for positions and scales that a movement has finished with, where float steps may
// leave a tiny remainder.
constexpr float kEps = 1e-4f;

// One house as a stage lays it out: four models under a holder, the locked
// placeholder, the level-0 look, its cable node, three socket circles and the
// floating display's holder.
struct House {
    // The pointers below are plain views: the engine owns the objects, so a House is of no use
    // once its engine is gone.
    GameObject* go = nullptr;
    HouseController* controller = nullptr;
    HouseIdentity* identity = nullptr;
    HouseUpgradeController* income = nullptr;
    EnergyTransition* energy = nullptr;
    BoxCollider* box = nullptr;
    Seeker* seeker = nullptr;
    ParticleSystem* puff = nullptr;
    GameObject* base = nullptr;
    GameObject* unlocked = nullptr;
    GameObject* puller = nullptr;
    // Holder of the floating display; the controller moves it to a place that depends on the
    // level.
    Transform* cradle = nullptr;
    std::vector<GameObject*> models;
    std::vector<GameObject*> circles;

    // Reads each model's own flag, in level order, so that a test can compare all four at once and
    // notice a second model left on.
    std::vector<bool> ActiveModels() const {
        std::vector<bool> on;
        for (GameObject* m : models) on.push_back(m->activeSelf());
        return on;
    }
};

// One target scale per level 0 to 3. MakeHouse gives this table to the controller and the tests
// compare against the same entries, so a level's expected size is written once.
const std::vector<Vec3> kScales = {{1.1f, 1.1f, 1.1f}, {1.5f, 1.5f, 1.5f}, {2, 2, 2}, {2.5f, 2.5f, 2.5f}};

// GoogleTest makes a new fixture for each test, so each one begins with its own engine. Objects
// are made inside Build, by the helpers below, and time moves only when a test calls Frame or Run.
class HousesTest : public ::testing::Test {
protected:
    std::unique_ptr<Engine> engine_ = std::make_unique<Engine>();
    // Shorthand for the owned engine. It has to be set again whenever engine_ is replaced, as
    // Fresh does.
    Engine* e = engine_.get();

    // A new scene for the next case of a table: the singletons start afresh.
    void Fresh() {
        // The old engine is destroyed before the new one is constructed; assigning alone would
        // construct the second while the first still lives. Any House, and the two button
        // pointers, taken from the old engine dangle from here on.
        engine_.reset();
        engine_ = std::make_unique<Engine>();
        e = engine_.get();
    }

    // Builds everything first and then runs the creation steps, as a scene load does.
    template <class F>
    void Build(F&& make) {
        // The callback creates and wires objects and lists the roots. AwakeObjects comes after
        // EndBuild, so the creation steps find references and tables already filled in, whatever
        // order the objects were made in.
        e->BeginBuild();
        std::vector<GameObject*> roots;
        make(roots);
        e->EndBuild();
        e->AwakeObjects(roots);
    }

    // Returns the object, not the component, so that it can go straight into the list of roots; a
    // test that needs the GameManager fetches it from there.
    GameObject* Flow() {
        GameObject* go = e->CreateObject("GameManager");
        go->AddComponent<GameManager>();
        return go;
    }

    // The HUD with one button per upgrade type, at the levels stored in Prefs.
    GameObject* Hud(std::vector<int32_t> unlockCosts, std::vector<int32_t> incomeCosts) {
        GameObject* hud = e->CreateObject("Upgrades");
        hud->AddComponent<UpgradeManager>();
        // Children of the HUD object, so waking that one root covers both buttons. A button with n
        // costs has levels 0 to n: costs {10, 20, 30} allow three purchases and end at level 3.
        auto button = [&](const char* name, UpgradeType type, std::vector<int32_t> costs) {
            GameObject* go = e->CreateObject(name, hud->transform());
            go->AddComponent<Button>();
            auto* b = go->AddComponent<UpgradeButton>();
            b->upgradeType = type;
            b->costs = std::move(costs);
            return b;
        };
        // Kept in the fixture so that Buy can be called on them after Build has returned.
        unlockButton = button("UnlockButton", UpgradeType::UnlockHouse, std::move(unlockCosts));
        incomeButton = button("IncomeButton", UpgradeType::Income, std::move(incomeCosts));
        return hud;
    }

    // Call this inside Build, because the references are only wired at the end. The default height
    // of -3 is where a locked house waits and where the unlock rise begins. The money table may be
    // shorter than the four models when the test never reaches the higher levels.
    House MakeHouse(const std::string& name, int32_t id, std::vector<int32_t> money, float y = -3) {
        House h;
        h.go = e->CreateObject(name);
        h.go->transform()->SetPosition({0, y, 0});
        h.box = h.go->AddComponent<BoxCollider>();
        h.energy = h.go->AddComponent<EnergyTransition>();
        h.controller = h.go->AddComponent<HouseController>();
        h.identity = h.go->AddComponent<HouseIdentity>();
        h.income = h.go->AddComponent<HouseUpgradeController>();
        h.identity->houseID = id;
        h.income->moneyUpgrade = std::move(money);
        // One entry per income level, naming the model to show: level 2 reads entry 2 and shows
        // Model2.
        h.income->upgradeIndex = {0, 1, 2, 3};
        Transform* t = h.go->transform();
        GameObject* holder = e->CreateObject("Models", t);
        for (int i = 0; i < 4; ++i) h.models.push_back(e->CreateObject("Model" + std::to_string(i), holder->transform()));
        h.base = e->CreateObject("Locked", t);
        h.unlocked = e->CreateObject("Unlocked", t);
        // Off from the start, so a test that finds it on knows that unlocking at level 0 did it.
        h.unlocked->SetActive(false);
        h.puller = e->CreateObject("Puller", t);
        GameObject* socket = e->CreateObject("Socket", t);
        h.seeker = socket->AddComponent<Seeker>();
        // Three circles for four levels: level 1 uses Circle0, level 3 uses Circle2, and level 0
        // has none.
        for (int i = 0; i < 3; ++i) h.circles.push_back(e->CreateObject("Circle" + std::to_string(i), socket->transform()));
        h.puff = e->CreateObject("Puff", t)->AddComponent<ParticleSystem>();
        h.cradle = e->CreateObject("Cradle", t)->transform();

        // These references are normally filled in by the scene file; here they are set by hand,
        // still before the creation steps run.
        HouseController* c = h.controller;
        c->modelHolders = holder->transform();
        c->baseHouse = h.base;
        c->unlockedHouse = h.unlocked;
        c->cablePuller = h.puller;
        // The controller holds its circles in its own reference type, so each is constructed from
        // the raw pointer rather than copying the vector.
        for (GameObject* circle : h.circles) c->circles.emplace_back(circle);
        c->puf = h.puff;
        c->scaleFactor = kScales;
        c->CanvasCradle = h.cradle;
        return h;
    }

    // The list holds house IDs, not positions. Entry 0 opens with the stage, and each unlock level
    // opens one entry more.
    GameObject* UnlockOrder(std::vector<int32_t> order) {
        GameObject* go = e->CreateObject("HouseUpgrades");
        go->AddComponent<HouseUpgradeManager>()->houseIDIndex = std::move(order);
        return go;
    }

    // What a purchase does for the listeners: the level rises and the event tells them.
    static void Buy(UpgradeButton* b) {
        // The level has to rise before the event is raised, so that a listener reading the button
        // and one reading the argument see the same number. No money is involved, so costs don't
        // limit how often a test may buy.
        ++b->upgradeLevel;
        b->UpgradeLeveledUpEvent.Raise(b->upgradeLevel);
    }

    void Run(float seconds, float step = 0.05f) {
        // The small margin absorbs rounding in the summed float steps, which could otherwise add a
        // frame: Run(0.5f) at the default step gives 10 frames, Run(0.35f) gives 7.
        for (float t = 0; t < seconds - 1e-6f; t += step) e->Frame(step);
    }

    // Null until Hud has run; tests that drive a HouseController directly leave both unset.
    UpgradeButton* unlockButton = nullptr;
    UpgradeButton* incomeButton = nullptr;
};

}  // namespace

// ---------------------------------------------------------------- looks

TEST_F(HousesTest, EachLevelShowsItsModelCircleScaleAndDisplayPlace) {
    // The expected state after a direct jump to the level, with no buttons or flow in the scene.
    struct Case {
        int32_t level;
        bool baseAfter, unlockedAfter;  // placeholder and level-0 look
        int circle;                     // -1: the socket's circle is left alone
        Vec3 cradle;
    };
    // A place that no level uses, so a display that level 0 leaves alone can be told from one that
    // was moved.
    const Vec3 start{9, 9, 9};
    const Case cases[] = {
        {0, true, true, -1, start},
        {1, false, false, 0, {-1.5f, 2.2f, -3.5f}},
        {2, false, false, 1, {0, 1, 0.5f}},
        {3, false, false, 2, {0, 4, -2}},
    };
    // The cases share one engine, so each adds a house beside the earlier ones. The level in the
    // name keeps the houses distinct.
    for (const Case& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level));
        House h;
        Build([&](std::vector<GameObject*>& roots) {
            h = MakeHouse("House" + std::to_string(c.level), 1, {1, 2, 3, 4});
            // Switched on by hand because nothing unlocks this house; without it, levels 1 to 3
            // could not show that they turn the level-0 look off.
            h.unlocked->SetActive(true);
            h.cradle->SetLocalPosition(start);
            roots.push_back(h.go);
        });
        h.controller->NextHouseLevel(c.level);
        // Exactly one model may be on, the one whose position equals the level.
        std::vector<bool> expected(4, false);
        expected[static_cast<size_t>(c.level)] = true;
        EXPECT_EQ(h.ActiveModels(), expected);
        EXPECT_EQ(h.controller->currentHouse.get(), h.models[static_cast<size_t>(c.level)]);
        EXPECT_EQ(h.controller->houseLevel, static_cast<HouseLevel>(c.level));
        EXPECT_EQ(h.base->activeSelf(), c.baseAfter);
        EXPECT_EQ(h.unlocked->activeSelf(), c.unlockedAfter);
        EXPECT_EQ(h.seeker->currentHouseCircle.get(), c.circle < 0 ? nullptr : h.circles[static_cast<size_t>(c.circle)]);

        // At level 0 the growth is applied to the level-0 look, although Model0 is the active
        // model. From level 1 on, the model itself grows.
        Transform* grows = (c.level == 0 ? h.unlocked : h.models[static_cast<size_t>(c.level)])->transform();
        Run(0.5f);
        EXPECT_NE(grows->localScale(), kScales[static_cast<size_t>(c.level)]) << "the growth takes a second";
        // Together with the half second above this makes 1.05 s, one step past the end of the
        // growth, so the final scale must have been reached.
        Run(0.55f);
        EXPECT_NEAR(grows->localScale().x, kScales[static_cast<size_t>(c.level)].x, kEps);
        EXPECT_NEAR(glm::distance(h.cradle->localPosition(), c.cradle), 0.0f, kEps);
    }
}

// The models cover levels 0 to 3, so 4 is just past the end and -1 just before the start. Level 1
// is set first because staying there can't be mistaken for the untouched initial state.
TEST_F(HousesTest, LevelWithoutAModelChangesNothing) {
    House h;
    Build([&](std::vector<GameObject*>& roots) { roots.push_back((h = MakeHouse("House", 1, {1})).go); });
    h.controller->NextHouseLevel(1);
    h.controller->NextHouseLevel(4);
    h.controller->NextHouseLevel(-1);
    EXPECT_EQ(h.ActiveModels(), (std::vector<bool>{false, true, false, false}));
    EXPECT_EQ(h.controller->houseLevel, HouseLevel::Level1);
}

// A finger aims at the house (its socket's circle is lit) while another buys
// Income: the circle swapped out goes dark, the new one takes over the aim
// and goes dark once the aim ends.
TEST_F(HousesTest, ALevelChangeUnderAimLeavesNoCircleLit) {
    // No flow or HUD is needed: the aim goes through the Seeker and the level change is called
    // directly.
    House h;
    Build([&](std::vector<GameObject*>& roots) { roots.push_back((h = MakeHouse("House", 1, {1, 2, 3, 4})).go); });
    h.controller->NextHouseLevel(1);
    // New objects start active, so the circles are darkened first; after that, only the aim can
    // light one.
    for (GameObject* c : h.circles) c->SetActive(false);
    // An aim counts for the coming frame only and has to be renewed, which is why Aimed is called
    // again before the level change and why leaving it out later ends the aim.
    h.seeker->Aimed();
    e->Frame(0.02f);
    ASSERT_TRUE(h.circles[0]->activeSelf());
    h.seeker->Aimed();  // still aimed at, as the level changes
    h.controller->NextHouseLevel(2);
    // Checked before another frame runs: the swap itself must darken the old circle, since the
    // Seeker no longer refers to it afterwards.
    EXPECT_FALSE(h.circles[0]->activeSelf()) << "the swapped-out circle stays lit";
    e->Frame(0.02f);
    EXPECT_TRUE(h.circles[1]->activeSelf());
    e->Frame(0.02f);  // the aim is gone
    for (GameObject* c : h.circles) EXPECT_FALSE(c->activeSelf());
}

// A locked house's place stays marked: by its placeholder, then, once an
// income upgrade has hidden that, by the ghost, until the house opens. Its
// floating display waits for the opening.
TEST_F(HousesTest, ALockedHousesPlaceStaysMarked) {
    // House 1 is second in the unlock order, so it stays locked at level 0 and opens at the first
    // unlock purchase. House 2 is named in the order but not built.
    House h;
    GameObject* ghost = nullptr;
    GameObject* display = nullptr;
    Build([&](std::vector<GameObject*>& roots) {
        roots.push_back(Flow());
        roots.push_back(Hud({10}, {10}));
        roots.push_back(UnlockOrder({2, 1}));
        h = MakeHouse("House", 1, {1, 2, 3, 4});
        ghost = e->CreateObject("Ghost", h.go->transform());
        // The two start in opposite states: the ghost is off and the display on, so the display
        // being off after the first frame shows that HouseGhost hid it.
        ghost->SetActive(false);
        display = e->CreateObject("Display", h.go->transform());
        auto* g = h.go->AddComponent<HouseGhost>();
        g->ghost = ghost;
        g->display = display;
        roots.push_back(h.go);
    });
    e->Frame(0.02f);
    EXPECT_TRUE(h.base->activeSelf());
    EXPECT_FALSE(ghost->activeSelf()) << "the placeholder marks the place";
    EXPECT_FALSE(display->activeSelf());
    // Income reaches locked houses too: level 1 brings up a model and turns the placeholder off,
    // which leaves the marking to the ghost.
    Buy(incomeButton);
    e->Frame(0.02f);
    EXPECT_FALSE(h.base->activeSelf());
    EXPECT_TRUE(ghost->activeSelf()) << "nothing marks the place once the income upgrade hid the placeholder";
    Buy(unlockButton);
    e->Frame(0.02f);
    e->Frame(0.02f);
    ASSERT_TRUE(h.controller->isHouseUnlock);
    EXPECT_FALSE(ghost->activeSelf());
    EXPECT_TRUE(display->activeSelf());
}

// ---------------------------------------------------------------- unlocking and the rise

TEST_F(HousesTest, UnlockingRaisesTheHouseOnceAndPuffsAtTheEnd) {
    // The same unlock seen from two income levels: at level 0 the opened house wears its level-0
    // look, while at level 2 it already shows Model2 and that look stays off.
    struct Case {
        const char* what;
        int32_t incomeStored;  // the income level a relaunch starts at
        bool unlockedLook;
        int activeModel;
    };
    const Case cases[] = {{"level 0", 0, true, 0}, {"already at level 2", 2, false, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        // Stored after Fresh and before the stage is built, so the HUD comes up already at this
        // level and no purchase is needed.
        Prefs::SetInt("n_Incomelevel", c.incomeStored);
        House first, second;
        Build([&](std::vector<GameObject*>& roots) {
            roots.push_back(Flow());
            roots.push_back(Hud({10, 20}, {10, 20, 30}));
            // At unlock level 0 only entry 0 is open, so house 7 rises and house 8 serves as the
            // locked one for comparison. No house has ID 9.
            roots.push_back(UnlockOrder({7, 8, 9}));
            roots.push_back((first = MakeHouse("First", 7, {1, 2, 3, 4})).go);
            roots.push_back((second = MakeHouse("Second", 8, {1, 2, 3, 4})).go);
        });
        e->Frame(0.02f);  // start steps: house 7 opens with the stage
        e->Frame(0.02f);
        EXPECT_TRUE(first.controller->isHouseUnlock);
        EXPECT_FALSE(first.base->activeSelf());
        EXPECT_EQ(first.unlocked->activeSelf(), c.unlockedLook);
        EXPECT_TRUE(first.models[static_cast<size_t>(c.activeModel)]->activeSelf());
        EXPECT_TRUE(first.box->enabled());
        EXPECT_TRUE(first.puller->activeSelf());

        // The house still locked keeps its collider off and its cable node hidden.
        EXPECT_FALSE(second.controller->isHouseUnlock);
        EXPECT_FALSE(second.box->enabled());
        EXPECT_FALSE(second.puller->activeSelf());

        // With the two start frames this is 0.54 s into the stage, still short of the full height;
        // the next 0.35 s bring it to 0.89 s, by which time the rise must have ended and puffed.
        Run(0.5f);
        EXPECT_LT(first.go->transform()->position().y, HouseController::kUnlockedHeight - 0.01f);
        EXPECT_EQ(first.puff->playCount(), 0);
        Run(0.35f);
        EXPECT_NEAR(first.go->transform()->position().y, HouseController::kUnlockedHeight, kEps);
        EXPECT_EQ(first.puff->playCount(), 1);
        // A further second gives a repeated rise or puff time to show itself.
        Run(1.0f);
        EXPECT_EQ(first.puff->playCount(), 1) << "the rise happens once per unlock";
        EXPECT_NEAR(second.go->transform()->position().y, -3.0f, kEps);
    }
}

// The rise runs over several frames, so leaving the stage can fall in the middle of it. The house
// must then stay at the height it had reached, and the puff that belongs to the end must not play.
TEST_F(HousesTest, StageChangeStopsTheRiseWithoutThePuff) {
    House h;
    GameManager* flow = nullptr;
    Build([&](std::vector<GameObject*>& roots) {
        roots.push_back(Flow());
        flow = roots.back()->GetComponent<GameManager>();
        roots.push_back(Hud({10}, {10}));
        roots.push_back(UnlockOrder({1, 2}));
        roots.push_back((h = MakeHouse("House", 1, {1, 2})).go);
    });
    Run(0.3f);
    const float stoppedAt = h.go->transform()->position().y;
    // Guards the test itself: a rise that had not begun would also stay put, and the comparison
    // below would prove nothing.
    ASSERT_GT(stoppedAt, -3.0f);
    flow->LevelAboutToChangeEvent.Raise();
    // Longer than the remainder of the rise, so a movement still running would have reached the
    // top and puffed.
    Run(1.0f);
    EXPECT_NEAR(h.go->transform()->position().y, stoppedAt, kEps);
    EXPECT_EQ(h.puff->playCount(), 0);
}

// ---------------------------------------------------------------- unlock order

TEST_F(HousesTest, UnlockOrderOpensHousesOneByOne) {
    // The unlock order {3, 1, 2} differs from the ID order on purpose, so opening by ID or by
    // creation order would fail at the first check.
    std::vector<House> houses(3);
    HouseUpgradeManager* manager = nullptr;
    Build([&](std::vector<GameObject*>& roots) {
        roots.push_back(Flow());
        roots.push_back(Hud({10, 20}, {10}));
        roots.push_back(UnlockOrder({3, 1, 2}));
        manager = roots.back()->GetComponent<HouseUpgradeManager>();
        // House ID i + 1 sits at position i, so the expected vectors below read as IDs 1, 2, 3.
        for (int i = 0; i < 3; ++i) roots.push_back((houses[static_cast<size_t>(i)] = MakeHouse("H" + std::to_string(i + 1), i + 1, {1, 2})).go);
    });
    auto unlocked = [&] {
        std::vector<bool> on;
        for (House& h : houses) on.push_back(h.controller->isHouseUnlock);
        return on;
    };
    e->Frame(0.02f);
    e->Frame(0.02f);
    EXPECT_EQ(unlocked(), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(manager->AllHouseIDs, (std::vector<int32_t>{1, 2, 3}));
    // Despite its name this holds a house ID, the last one handled, and not a position in the
    // order.
    EXPECT_EQ(manager->currentUnlockIndex, 3);

    Buy(unlockButton);
    e->Frame(0.02f);
    EXPECT_EQ(unlocked(), (std::vector<bool>{true, false, true}));
    EXPECT_EQ(manager->currentUnlockIndex, 3) << "ends on the entry before the level's own";

    Buy(unlockButton);
    e->Frame(0.02f);
    EXPECT_EQ(unlocked(), (std::vector<bool>{true, true, true}));
    // Each level appends its own house and then the entries before it, so IDs repeat: level 0 adds
    // 3, level 1 adds 1, 3, and level 2 adds 2, 3, 1. The last ID appended is the one left in
    // currentUnlockIndex, which is why it ends at 1.
    EXPECT_EQ(manager->ActiveHouse, (std::vector<int32_t>{3, 1, 3, 2, 3, 1}));
    EXPECT_EQ(manager->currentUnlockIndex, 1);
}

// The index behind IsActive follows the list however it changes: appends (the
// game's own way), growth that moves the list, a shorter list, a replaced one.
TEST(HouseUnlockIndex, FollowsActiveHouseAsItChanges) {
    // Only the list and IsActive are used, so the manager gets no creation steps and the test
    // writes ActiveHouse itself.
    Engine e;
    auto* m = e.CreateObject("M")->AddComponent<HouseUpgradeManager>();
    // The list to have, then some IDs that must be found in it and some that must not; the latter
    // include IDs left over from earlier steps.
    struct Step {
        std::vector<int32_t> list;
        std::vector<int32_t> in, out;
    };
    std::vector<int32_t> many(300);
    // IDs 100 to 399, so that 99 values separate them from the small IDs and both ends can be
    // probed: 100 and 399 are in, 400 is out.
    for (int32_t i = 0; i < 300; ++i) many[static_cast<size_t>(i)] = i + 100;
    const std::vector<Step> steps = {
        {{}, {}, {1, 0}},
        {{3}, {3}, {1}},
        {{3, 1, 3}, {3, 1}, {2}},
        {many, {100, 399}, {3, 1, 400}},  // replaced by a longer list
        {{2}, {2}, {3, 100}},              // shorter
        {{7}, {7}, {2}},                   // same length, other contents
    };
    // One manager goes through all steps in order, so each step tests the change from the list
    // before it and not just the list itself.
    for (size_t k = 0; k < steps.size(); ++k) {
        // Step 2 grows {3} into {3, 1, 3} by appending, which also puts a duplicate in the list;
        // the other steps assign a whole list.
        if (k == 2) {
            m->ActiveHouse.push_back(1);
            m->ActiveHouse.push_back(3);
        } else {
            m->ActiveHouse = steps[k].list;
            // Asks the vector to give up the spare capacity left from the 300 entries, so the
            // storage may move while the length stays at one.
            if (k == 5) m->ActiveHouse.shrink_to_fit();
        }
        // Makes sure the appends produced the list the step describes before IsActive is judged by
        // it.
        ASSERT_EQ(m->ActiveHouse, steps[k].list) << k;
        for (int32_t id : steps[k].in) EXPECT_TRUE(m->IsActive(id)) << "step " << k << " house " << id;
        for (int32_t id : steps[k].out) EXPECT_FALSE(m->IsActive(id)) << "step " << k << " house " << id;
    }
}

// Stored level 2 covers entries 0 to 2 of the order {3, 1, 2, 4}, so houses 3, 1 and 2 open
// without a purchase and house 4 remains locked.
TEST_F(HousesTest, RelaunchAtAStoredUnlockLevelOpensEveryHouseUpToIt) {
    Prefs::SetInt("n_UnlockHouselevel", 2);
    std::vector<House> houses(4);
    Build([&](std::vector<GameObject*>& roots) {
        roots.push_back(Flow());
        roots.push_back(Hud({10, 20, 30}, {10}));
        roots.push_back(UnlockOrder({3, 1, 2, 4}));
        for (int i = 0; i < 4; ++i) roots.push_back((houses[static_cast<size_t>(i)] = MakeHouse("H" + std::to_string(i + 1), i + 1, {1, 2})).go);
    });
    // One second for all three together: the houses rise side by side, not one after another, and
    // each puffs once.
    Run(1.0f);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_TRUE(houses[static_cast<size_t>(i)].controller->isHouseUnlock);
        EXPECT_NEAR(houses[static_cast<size_t>(i)].go->transform()->position().y, HouseController::kUnlockedHeight, kEps);
        EXPECT_EQ(houses[static_cast<size_t>(i)].puff->playCount(), 1);
    }
    EXPECT_FALSE(houses[3].controller->isHouseUnlock);
}

// ---------------------------------------------------------------- income

TEST_F(HousesTest, IncomeSwitchesEveryHouseModelAndMoney) {
    // The two money tables share no amount at the same level, so a house reading the other's table
    // would be noticed. Only house 1 is open.
    House open, locked;
    Build([&](std::vector<GameObject*>& roots) {
        roots.push_back(Flow());
        roots.push_back(Hud({10}, {10, 20, 30}));
        roots.push_back(UnlockOrder({1, 2}));
        roots.push_back((open = MakeHouse("Open", 1, {5, 8, 13, 21})).go);
        roots.push_back((locked = MakeHouse("Locked", 2, {2, 3, 4, 6})).go);
    });
    // The start steps already apply level 0, so the first table entries, 5 and 2, are in force
    // before anything is bought.
    e->Frame(0.02f);
    EXPECT_EQ(open.energy->moneyAmount, 5);
    EXPECT_EQ(locked.energy->moneyAmount, 2);
    EXPECT_EQ(open.ActiveModels(), (std::vector<bool>{true, false, false, false}));

    Buy(incomeButton);
    // No frame has passed since the purchase: the listeners switch model and money inside the
    // event. Only the growth needs time, hence the Run further down.
    for (House* h : {&open, &locked}) {
        EXPECT_EQ(h->ActiveModels(), (std::vector<bool>{false, true, false, false}));
        EXPECT_EQ(h->income->currentUpgradeIndex, 1);
        EXPECT_FALSE(h->base->activeSelf()) << "a locked house shows its level-1 model too";
    }
    EXPECT_EQ(open.energy->moneyAmount, 8);
    EXPECT_EQ(locked.energy->moneyAmount, 3);
    Run(1.05f);
    EXPECT_NEAR(open.models[1]->transform()->localScale().x, kScales[1].x, kEps);

    // Two purchases without a frame between them go through level 2 to level 3, so the second
    // change arrives before the growth of the first could run.
    Buy(incomeButton);
    Buy(incomeButton);
    EXPECT_EQ(open.energy->moneyAmount, 21);
    // This holds the amount itself and not a position: 6 is the locked house's entry for level 3.
    EXPECT_EQ(locked.income->currentMoneyIndex, 6);
    EXPECT_EQ(locked.ActiveModels(), (std::vector<bool>{false, false, false, true}));
}

// ---------------------------------------------------------------- designer tables

namespace {

// A stage with the three buttons, one house and the station; each case
// replaces one placeholder.
std::string StageWith(const std::map<std::string, std::string>& changes) {
    // The defaults form a stage without errors. MODEL3 and LEVEL2 bring their own leading comma,
    // so an empty replacement removes that child and still leaves valid JSON.
    std::map<std::string, std::string> v = {
        {"MANAGER", R"([{"type": "UpgradeManager"}])"},
        {"INCOME_TYPE", "Income"},
        {"UNLOCK", "[4, 5, 6]"},
        {"INDEX", "[0, 1, 2, 3]"},
        {"MONEY", "[1, 2, 3, 4]"},
        {"SCALES", "[[1, 1, 1], [2, 2, 2], [3, 3, 3], [4, 4, 4]]"},
        {"CIRCLES", R"(["House/C0", "House/C1", "House/C2"])"},
        {"MODEL3", R"(, {"name": "M3"})"},
        {"FLOWS", "[1, 0.8, 0.6]"},
        {"TOTAL", "[100, 200, 300]"},
        {"LEVEL2", R"(, {"name": "L2"})"},
    };
    // A case's values override the defaults; a key that doesn't occur in the scene text has no
    // effect.
    for (auto& [k, x] : changes) v[k] = x;
    std::string s = R"({"objects": [
      {"name": "Upgrades", "components": MANAGER, "children": [
        {"name": "UnlockButton", "components": [{"type": "UpgradeButton", "upgradeType": "UnlockHouse", "costs": [10, 20]}]},
        {"name": "StationButton", "components": [{"type": "UpgradeButton", "upgradeType": "StationUpgrade", "costs": [10, 20]}]},
        {"name": "IncomeButton", "components": [{"type": "UpgradeButton", "upgradeType": "INCOME_TYPE", "costs": [10, 20, 30]}]}]},
      {"name": "HouseUpgrades", "components": [{"type": "HouseUpgradeManager", "houseIDIndex": UNLOCK}]},
      {"name": "House", "components": [
        {"type": "HouseController", "modelHolders": "House/Models", "scaleFactor": SCALES, "circles": CIRCLES},
        {"type": "HouseUpgradeController", "upgradeIndex": INDEX, "moneyUpgrade": MONEY}],
       "children": [{"name": "Models", "children": [{"name": "M0"}, {"name": "M1"}, {"name": "M2"} MODEL3]},
                    {"name": "C0"}, {"name": "C1"}, {"name": "C2"}]},
      {"name": "Station", "components": [
        {"type": "Station", "levelHolder": "Station/Levels"},
        {"type": "StationUpgradeController", "upgradeIndex": [0, 1, 2], "Productions": [2, 1.5, 1], "Flows": FLOWS,
         "currentPowers": [10, 20, 30], "TotalPower": TOTAL, "moneyHRs": [5, 6, 7], "cableCount": [1, 2, 3]}],
       "children": [{"name": "Levels", "children": [{"name": "L0"}, {"name": "L1"} LEVEL2]}]}]})";
    // Replaces each place where the key stands, searching again from the start each time. A value
    // must therefore not contain its own key, or the loop would not end. The search is
    // case-sensitive, so MONEY leaves moneyUpgrade alone and INDEX leaves upgradeIndex alone.
    for (auto& [k, x] : v)
        for (size_t at; (at = s.find(k)) != std::string::npos;) s.replace(at, k.size(), x);
    return s;
}

}  // namespace

// Each button sets the size of the tables that follow it: IncomeButton has 3 costs, hence levels 0
// to 3 and 4 entries, while the other two have 2 costs and need 3. Circles begin at level 1, so 3
// suffice for Income.
TEST(UpgradeTables, CheckRefusesAStageWhoseTableIsShortOfTheButtonsLevels) {
    struct Case {
        const char* what;
        std::map<std::string, std::string> changes;
        // An empty list means that the stage must pass.
        std::vector<std::string> errors;  // each the end of one reported line
    };
    // Positions in StageWith's scene: the house is object 2 and the station object 3, and in both
    // the upgrade controller is component 1. Reordering the scene there means changing these
    // paths.
    const std::string houseAt = "/objects/2/components/1", stationAt = "/objects/3/components/1";
    // With the slash a field name follows; a shortage found on the neighbouring controller is
    // reported at the component itself, without one.
    const std::string house = houseAt + "/", station = stationAt + "/";
    // Messages are compared in full, so the cases also fix the wording, such as "1 entry" against
    // "3 entries", and the order when one change yields two errors.
    const Case cases[] = {
        {"every table full", {}, {}},
        {"money one short", {{"MONEY", "[1, 2, 3]"}},
         {house + "moneyUpgrade: moneyUpgrade has 3 entries, IncomeButton needs 4 (one per level 0..3)"}},
        {"index empty", {{"INDEX", "[]"}},
         {house + "upgradeIndex: upgradeIndex has 0 entries, IncomeButton needs 4 (one per level 0..3)"}},
        {"unlock order short", {{"UNLOCK", "[4, 5]"}},
         {"/objects/1/components/0/houseIDIndex: houseIDIndex has 2 entries, UnlockButton needs 3 (one per level 0..2)"}},
        {"a house model missing", {{"MODEL3", ""}},
         {houseAt + ": modelHolders of House:HouseController has 3 models, IncomeButton needs 4 (one per level 0..3)"}},
        {"scales and circles short", {{"SCALES", "[[1, 1, 1]]"}, {"CIRCLES", R"(["House/C0"])"}},
         {houseAt + ": scaleFactor of House:HouseController has 1 entry, IncomeButton needs 4 (one per level 0..3)",
          houseAt + ": circles of House:HouseController has 1 entry, IncomeButton needs 3 (one per level 1..3)"}},
        {"station flows short", {{"FLOWS", "[1, 0.8]"}},
         {station + "Flows: Flows has 2 entries, StationButton needs 3 (one per level 0..2)"}},
        {"station totals short", {{"TOTAL", "[100, 200]"}},
         {station + "TotalPower: TotalPower has 2 entries, StationButton needs 3 (one per level 0..2)",
          station + "TotalPower: TotalPower has 2 entries, the station panel reads entries 1 and 2 (needs 3)"}},
        {"a station model missing", {{"LEVEL2", ""}},
         {stationAt + ": levelHolder of Station:Station has 2 models, StationButton needs 3 (one per level 0..2)"}},
        {"no income button", {{"INCOME_TYPE", "UnlockHouse"}},
         {houseAt + ": UpgradeManager has no Income button to listen to"}},
        // A house prefab checked on its own has no buttons to size its tables by.
        {"no manager in the file", {{"MANAGER", "[]"}, {"MONEY", "[1]"}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The reference points into the array, so the subtraction gives the case's position and
        // thus a separate folder name for each case.
        iotest::Assets assets(std::string("tables_") + std::to_string(&c - cases));
        assets.Write("scenes/main.json", StageWith(c.changes));
        std::vector<std::string> errors;
        io::CheckAll(assets.dir(), errors);
        // Stops here when the counts differ, because the loop below uses the same index for both
        // lists.
        ASSERT_EQ(errors.size(), c.errors.size()) << ::testing::PrintToString(errors);
        for (size_t i = 0; i < errors.size(); ++i) {
            const std::string want = "main.json: " + c.errors[i];
            EXPECT_EQ(errors[i], want);
        }
    }
}
