// The economy: currencies and upgrade buttons on a miniature stage whose
// settings store outlives the engine (tests/game/fixtures/economy_stage.h).
//
// Sections, each under a "// ---- name" rule:
//   currencies  spending, the stored count, write batching, the 32-bit
//               limits, earned and spent icons' flights, the manager's list
//   upgrades    prices and affordability, purchases and their listeners,
//               stored levels across relaunches and stages, the panel,
//               designer tables against a button's levels
// The demo components built on these live in tests/game/demo.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "engine/platform/eventlog.h"
#include "tests/game/fixtures/economy_stage.h"

using namespace econtest;


namespace {

struct EventRecorder {
    // Each entry holds the count before and after a change, in the order they were raised.
    std::vector<std::pair<int32_t, int32_t>> changes;
    void Watch(ResourceController* rc) {
        // The listener keeps a pointer to this recorder, so the recorder must not be moved or
        // copied once it is watching.
        rc->ResourceChangedEvent.Add([this](int32_t a, int32_t b) { changes.emplace_back(a, b); });
    }
};

}  // namespace

// ---------------------------------------------------------------- currencies

TEST(Currency, SpendingTakesOnlyWhatIsThere) {
    // Declared before the stage, here and in the tests below, so that it outlives the stage and
    // still holds what was saved.
    Disk disk;
    Stage s(disk);
    ResourceController* money = s.AddCurrency("Money", ResourceType::Money);
    s.Awake();
    s.Frame();
    money->SetResource(10);
    // Watching starts after the count is set, so the setup change is not recorded.
    EventRecorder rec;
    rec.Watch(money);

    // A refused spend must leave no trace: neither a partial payment nor an event.
    EXPECT_FALSE(money->SpendResource(11));
    EXPECT_EQ(money->GetResource(), 10);
    EXPECT_TRUE(rec.changes.empty());

    // The price may equal the whole count; 10 out of 10 is affordable and leaves 0.
    EXPECT_TRUE(money->SpendResource(10));
    EXPECT_EQ(money->GetResource(), 0);
    EXPECT_EQ(money->resourceCountText->text, "0");
    ASSERT_EQ(rec.changes.size(), 1u);
    EXPECT_EQ(rec.changes[0], std::make_pair(10, 0));

    // Setting the same value is still a change: an event and a save.
    s.RunUntil(1);
    money->SetResource(0);
    EXPECT_EQ(rec.changes.back(), std::make_pair(0, 0));
    // By t = 1 the earlier save is long written, as its window closes at about 0.26. The flag can
    // therefore only come from the second set, and no frame has run since to clear it.
    EXPECT_TRUE(money->needsSave);
}

TEST(Currency, StartingCountComesFromTheStoreOrTheEditorSwitch) {
    struct Case {
        const char* what;
        bool stored;
        bool editor;
        int32_t expected;
        // Cases that leave this out store 42, so only the rows about damaged counts need to name a
        // value.
        int32_t storedCount = 42;
    };
    const Case cases[] = {
        {"first run", false, false, 0},
        {"stored count", true, false, 42},
        {"development editor", true, true, 7},
        // An edited or damaged file: never shown, and left for the next save to mend.
        {"negative stored count", true, false, 0, -5},
        {"lowest stored count", true, false, 0, INT32_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Disk disk;
        // The first run leaves the key out altogether, which is not the same as a stored 0: only
        // the missing key leads to a write below.
        if (c.stored) disk.values["n_Money_count"] = c.storedCount;
        Stage s(disk);
        // Set before the stage awakens, because the starting count is chosen then.
        s.e.app.isEditor = c.editor;
        ResourceController* money = s.AddCurrency("Money", ResourceType::Money);
        // Every case carries the editor count of 7, so a case without the switch would show it if
        // the switch were ignored.
        money->editorStartingCount = 7;
        s.Awake();
        EXPECT_EQ(money->saveName, "n_Money_count");
        EXPECT_EQ(money->GetResource(), c.expected);
        // Checked before the first frame: the label is already right when the controller awakens.
        EXPECT_EQ(money->resourceCountText->text, std::to_string(c.expected));
        s.Frame();
        const auto writes = disk.WritesOf("n_Money_count");
        // A loaded count is not written back; a new or replaced one is.
        if (c.stored && !c.editor) {
            // This covers the negative counts too. They show 0, but the stored value stays until a
            // real change saves over it.
            EXPECT_TRUE(writes.empty());
        } else {
            ASSERT_EQ(writes.size(), 1u);
            // In the editor case the stored 42 is replaced by 7, and that 7 is written.
            EXPECT_EQ(writes[0].value, c.expected);
        }
    }
}

TEST(Currency, BurstOfChangesCostsOneWriteAfterTheWindow) {
    Disk disk;
    Stage s(disk);
    ResourceController* money = s.AddCurrency("Money", ResourceType::Money);
    ResourceController* gold = s.AddCurrency("Gold", ResourceType::Gold);
    s.Awake();
    s.Frame();  // first write of both, at t = 0.01; next one not before 0.26
    ASSERT_EQ(disk.WritesOf("n_Money_count").size(), 1u);
    // The window is measured from this recorded write, so the checks below do not depend on the
    // exact frame it fell on.
    const float firstWrite = disk.WritesOf("n_Money_count")[0].time;

    // Three changes within about 0.09 seconds, all inside the window: 1 + 2 + 3 must arrive as a
    // single write of 6.
    for (int32_t amount : {1, 2, 3}) {
        money->AddResource(amount);
        s.RunUntil(s.e.time() + 0.03f);
    }
    gold->ModifyResource(9);  // another currency keeps its own window
    s.RunUntil(firstWrite + 0.25f);
    EXPECT_EQ(disk.WritesOf("n_Money_count").size(), 1u);

    s.RunUntil(firstWrite + 0.4f);
    const auto writes = disk.WritesOf("n_Money_count");
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[1].value, 6);
    // The write comes on the first frame past the window. The extra half frame in the upper bound
    // leaves room for rounding in the accumulated time.
    EXPECT_GT(writes[1].time, firstWrite + 0.25f);
    EXPECT_LE(writes[1].time, firstWrite + 0.25f + kDt * 1.5f);
    // Gold has its own pair of writes: the one on the first frame and one for the 9 added here.
    EXPECT_EQ(disk.WritesOf("n_Gold_count").size(), 2u);

    s.RunUntil(2);  // nothing pending, nothing written
    EXPECT_EQ(disk.WritesOf("n_Money_count").size(), 2u);
}

TEST(Currency, PendingMoneyIsWrittenWhenTheControllerGoesAway) {
    // The two ways a controller can go: its object is destroyed while the game runs on, or the
    // whole stage is torn down.
    enum class End { DestroyObject, QuitGame };
    struct Case {
        const char* what;
        End end;
        bool flying;  // the last earning is still in the air
    };
    const Case cases[] = {
        {"destroyed within the save window", End::DestroyObject, false},
        {"game quits within the save window", End::QuitGame, false},
        {"destroyed while an icon flies in", End::DestroyObject, true},
        {"game quits while an icon flies in", End::QuitGame, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Disk disk;
        {
            // The enclosing block ends the stage while the disk lives on. For the quitting cases,
            // leaving the block is the quit.
            Stage s(disk);
            ResourceController* money = s.AddCurrency("Money", ResourceType::Money);
            s.Awake();
            s.Frame();
            money->AddResource(30);
            s.Frame();
            // The 12 needs 0.7 seconds to land and gets one frame, so it is still in the air when
            // the controller goes.
            if (c.flying) money->AddResource(12, Vec3(0, 0, 0));
            s.Frame();
            // The first frame wrote 0, and the 30 came inside the window that write opened.
            // Without this check the final 30 might have been an ordinary save.
            ASSERT_EQ(disk.values["n_Money_count"], 0);  // still held back by the throttle
            if (c.end == End::DestroyObject) {
                s.e.Destroy(money->gameObject());
                s.Frame();
            }
        }
        // Only landed money is saved: 30, not the 42 that would include the flight.
        EXPECT_EQ(disk.values["n_Money_count"], 30);  // a flight cut short pays nothing
    }
}

TEST(Currency, CountsHoldAtTheLimitsInsteadOfWrapping) {
    // Each operation reaches the count by a different route, and each must hold at the limits.
    enum class Op { Add, Modify, Spend, AddFlying };
    struct Case {
        const char* what;
        int32_t start;
        Op op;
        int32_t amount;
        int32_t expected;
    };
    // Spending a negative price adds money. The lowest price from 0 would give 2147483648, one
    // more than fits, so the count stops at 2147483647.
    const Case cases[] = {
        {"earning past the top", INT32_MAX - 2, Op::Add, 5, INT32_MAX},
        {"modifying past the bottom", INT32_MIN + 2, Op::Modify, -5, INT32_MIN},
        {"spending a negative price at the top", INT32_MAX - 1, Op::Spend, -5, INT32_MAX},
        {"spending the lowest price", 0, Op::Spend, INT32_MIN, INT32_MAX},
        {"a flying earning landing past the top", INT32_MAX - 1, Op::AddFlying, 5, INT32_MAX},
        {"an ordinary earning", 100, Op::Add, 5, 105},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Disk disk;
        Stage s(disk);
        ResourceController* money = s.AddCurrency("Money", ResourceType::Money);
        s.Awake();
        s.Frame();
        // The start is set here and not through the store, because a negative stored count is
        // loaded as 0.
        money->SetResource(c.start);
        switch (c.op) {
            case Op::Add: money->AddResource(c.amount); break;
            case Op::Modify: money->ModifyResource(c.amount); break;
            // A negative price is below any count used here, so the spend is accepted and returns
            // true.
            case Op::Spend: EXPECT_TRUE(money->SpendResource(c.amount)); break;
            case Op::AddFlying: money->AddResource(c.amount, Vec3(0, 0, 0)); break;
        }
        // Long enough for the flight of 0.7 seconds to land and for the save window after it to
        // pass.
        s.RunUntil(1.5f);
        EXPECT_EQ(money->GetResource(), c.expected);
        EXPECT_EQ(money->resourceCountText->text, std::to_string(c.expected));
        // The store must hold the clamped count as well, or the next launch would start from
        // another figure than the label showed.
        EXPECT_EQ(disk.values["n_Money_count"], c.expected);
    }
}

TEST(Currency, EarnedIconLandsAfterSevenTenthsAndThenCounts) {
    Disk disk;
    Stage s(disk);
    ResourceController* money = s.AddCurrency("Money", ResourceType::Money);
    s.Awake();
    s.Frame();
    money->SetResource(10);
    EventRecorder rec;
    rec.Watch(money);
    // Flying copies are real objects, so the object count shows when one is made and when it is
    // gone.
    const size_t objectsBefore = s.e.objectCount();

    const float t0 = s.e.time();
    money->AddResource(5, Vec3(1, 2, 0));
    EXPECT_EQ(s.e.objectCount(), objectsBefore + 1);  // the flying copy
    // Until it lands the earning is only pending; the count itself is still 10.
    EXPECT_EQ(money->pendingEarnings(), 5);
    // Money earned meanwhile counts too: the flight adds to the count it finds.
    money->ModifyResource(100);
    // The change from 10 to 110 is dropped from the record, so what remains can only come from the
    // landing.
    rec.changes.clear();

    // 0.69 and 0.72 bracket the landing at 0.7: nothing may have changed at the first, everything
    // must have at the second.
    s.RunUntil(t0 + 0.69f);
    EXPECT_EQ(money->GetResource(), 110);
    EXPECT_EQ(money->resourceCountText->text, "110");
    EXPECT_TRUE(rec.changes.empty());

    s.RunUntil(t0 + 0.72f);
    EXPECT_EQ(money->GetResource(), 115);
    EXPECT_EQ(money->resourceCountText->text, "115");
    ASSERT_EQ(rec.changes.size(), 1u);
    // The 5 is added to the 110 found on landing. A total fixed at take-off would give 15 and lose
    // the 100 earned meanwhile.
    EXPECT_EQ(rec.changes[0], std::make_pair(110, 115));
    EXPECT_EQ(money->pendingEarnings(), 0);
    // The pulse turned the label green, fading back to white.
    EXPECT_LT(money->resourceCountText->color.r, 0.5f);

    // By now the copy is gone and the pulse is over. Colour and scale must be back at their
    // starting values, so that repeated pulses do not add up.
    s.RunUntil(t0 + 2.05f);
    EXPECT_EQ(s.e.objectCount(), objectsBefore);
    EXPECT_EQ(money->resourceCountText->color, Color(1, 1, 1, 1));
    EXPECT_FLOAT_EQ(money->resourceIcon->transform()->localScale().x, 1.f);
}

TEST(Currency, SpendFlightCallsBackWithItsTargetAfterHalfASecond) {
    // What happens 0.2 seconds into the flight. A lost target still gets its callback, with null;
    // a hidden currency gets none.
    enum class During { Nothing, TargetDestroyed, CurrencyHidden };
    struct Case {
        const char* what;
        During during;
        // Whether the callback is made at all, apart from whether it receives the target or null.
        bool callback;
        bool targetPassed;
    };
    const Case cases[] = {
        {"plain flight", During::Nothing, true, true},
        {"target destroyed on the way", During::TargetDestroyed, true, false},
        {"currency hidden on the way", During::CurrencyHidden, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Disk disk;
        Stage s(disk);
        ResourceController* money = s.AddCurrency("Money", ResourceType::Money);
        GameObject* target = s.e.CreateObject("Shop");
        s.Awake();
        s.Frame();
        money->SetResource(10);
        const size_t objectsBefore = s.e.objectCount();

        int calls = 0;
        Transform* got = nullptr;
        float calledAt = -1;
        auto cb = [&](Transform* t) {
            ++calls;
            got = t;
            calledAt = s.e.time();
        };
        // The same callback is passed to the refused spend, so the check for 0 calls below also
        // proves that a refusal never calls it.
        EXPECT_FALSE(money->SpendResource(11, target->transform(), cb));
        EXPECT_EQ(s.e.objectCount(), objectsBefore);  // nothing flies for an unaffordable spend

        const float t0 = s.e.time();
        EXPECT_TRUE(money->SpendResource(4, target->transform(), cb));
        // The price leaves the count at take-off, unlike an earning, which counts only on landing.
        EXPECT_EQ(money->GetResource(), 6);  // taken at once
        EXPECT_EQ(s.e.objectCount(), objectsBefore + 1);
        s.RunUntil(t0 + 0.2f);
        if (c.during == During::TargetDestroyed) s.e.Destroy(target);
        if (c.during == During::CurrencyHidden) money->gameObject()->SetActive(false);
        // Just short of the half second, so a callback made too early is caught.
        s.RunUntil(t0 + 0.49f);
        EXPECT_EQ(calls, 0);

        s.RunUntil(t0 + 1.0f);
        EXPECT_EQ(calls, c.callback ? 1 : 0);
        if (c.callback) {
            // The callback comes a frame after the half second is complete. The factor of 0.99
            // only absorbs rounding in the summed time.
            EXPECT_GE(calledAt - t0, 0.5f + kDt * 0.99f);
            // The target's transform is read only in the cases where the target still exists.
            EXPECT_EQ(got, c.targetPassed ? target->transform() : nullptr);
        }
        // The copy never outlives its flight.
        const size_t left = c.during == During::TargetDestroyed ? objectsBefore - 1 : objectsBefore;
        // The destroyed shop was itself part of the first count, so one object fewer is right in
        // that case.
        EXPECT_EQ(s.e.objectCount(), left);
    }
}

TEST(Currency, FlyingIconsStartAndEndOnTheProjectedPoints) {
    Disk disk;
    Stage s(disk);
    Camera* cam = s.AddCamera();
    ResourceController* money = s.AddCurrency("Money", ResourceType::Money);
    GameObject* shop = s.e.CreateObject("Shop");
    shop->transform()->SetPosition({2, -3, 5});
    s.Awake();
    s.Frame();
    // The projected points are computed with this camera, so the test means something only if the
    // controller uses the same one.
    ASSERT_EQ(money->mainCam.get(), cam);
    money->SetResource(100);
    // Flying icons are compared by the pivot of their laid-out rectangle, in the same screen space
    // the camera projects to.
    const auto screenOf = [](const GameObject* go) { return LayoutOf(go->transform()).pivot; };
    const Vec2 iconAt = screenOf(money->resourceIcon->gameObject());
    const Vec2 shopAt = Vec2(cam->WorldToScreenPoint(shop->transform()->position()));
    // The two ends must lie well apart. Otherwise the tight distance checks could pass by chance,
    // and the progress below would divide by almost nothing.
    ASSERT_GT(glm::length(shopAt - iconAt), 100.f);

    // Earning: the copy pops up over the world point and lands on the icon.
    const Vec3 source(-1, 1, 4);
    money->AddResource(5, source);
    // The copy has the same name as the original beside it, so the index picks the second Icon.
    GameObject* copy = s.e.Find("HUD/Money/Icon[1]");
    ASSERT_NE(copy, nullptr);
    EXPECT_LT(glm::length(screenOf(copy) - Vec2(cam->WorldToScreenPoint(source))), 0.01f);
    // Just after landing at 0.7 seconds the copy still exists, so its final position can be
    // measured.
    s.RunUntil(s.e.time() + 0.75f);
    EXPECT_LT(glm::length(screenOf(copy) - iconAt), 0.01f);
    // Waits until the first copy is gone; otherwise Icon[1] would find it again in place of the
    // spending copy.
    s.RunUntil(s.e.time() + 2);

    // Spending: from the icon towards the target, easing in, ending on it.
    const float t0 = s.e.time();
    ASSERT_TRUE(money->SpendResource(10, shop->transform(), nullptr));
    copy = s.e.Find("HUD/Money/Icon[1]");
    ASSERT_NE(copy, nullptr);
    // The reference turns false when the copy is destroyed. The loop below depends on that, as the
    // plain pointer would not tell.
    Ref<GameObject> flying(copy);
    EXPECT_LT(glm::length(screenOf(copy) - iconAt), 0.01f);
    s.RunUntil(t0 + 0.25f);
    const float progress = glm::length(screenOf(copy) - iconAt) / glm::length(shopAt - iconAt);
    // Halfway through the time the eased flight has covered (0.25 / 0.5)^2 = 0.25 of the way.
    // Steady motion would give 0.5, far outside the tolerance.
    EXPECT_NEAR(progress, 0.25f, 0.05f);  // (elapsed / 0.5)^2
    Vec2 last = screenOf(copy);
    while (flying && flying->activeSelf()) {
        // The position is taken before each frame, so the last one kept is from the final moment
        // the copy was visible.
        last = screenOf(copy);
        s.Frame();
    }
    EXPECT_LT(glm::length(last - shopAt), 0.01f);
}

TEST(Currency, ManagerFindsEveryControllerIncludingHiddenOnes) {
    Disk disk;
    Stage s(disk);
    ResourceController* gold = s.AddCurrency("Gold", ResourceType::Gold);
    GameObject* hidden = s.e.CreateObject("HiddenPage", s.hud->transform());
    // Switched off before the stage awakens, so the money controller under it is inactive when the
    // manager builds its list.
    hidden->SetActive(false);
    ResourceController* money = s.AddCurrency("Money", ResourceType::Money, hidden->transform());
    ResourceController* money2 = s.AddCurrency("Money2", ResourceType::Money);
    s.Awake();
    ResourceManager* rm = ResourceManager::instance.get();
    ASSERT_NE(rm, nullptr);
    ASSERT_EQ(rm->resourceControllers.size(), 3u);
    EXPECT_EQ(rm->resourceControllers[0].get(), gold);
    EXPECT_EQ(rm->resourceControllers[1].get(), money);
    EXPECT_EQ(rm->resourceControllers[2].get(), money2);
    // Two controllers hold Money, and the one on the hidden page wins because it comes first.
    // Being inactive does not put it behind.
    EXPECT_EQ(rm->GetResource(ResourceType::Money), money);  // the first in hierarchy order
    EXPECT_EQ(rm->GetResource(ResourceType::Diamond), nullptr);
}

// ---------------------------------------------------------------- upgrades

TEST(Upgrades, ButtonShowsTheNextPriceAndIsPressableOnlyWhenAffordable) {
    // N prices make N + 1 levels, and the last has no price. With {100, 250}, level 0 shows 100,
    // level 1 shows 250 and level 2 shows MAX.
    struct Case {
        const char* what;
        std::vector<int32_t> costs;
        int32_t storedLevel;  // -1: no key
        int32_t money;
        const char* label;
        bool pressable;
        int32_t level;
    };
    // Stored levels are held within the table: 7 becomes 2 and -3 becomes 0. An empty table has
    // only level 0, which is already MAX, whatever money there is.
    const Case cases[] = {
        {"one short of the price", {100, 250}, -1, 99, "100", false, 0},
        {"exactly the price", {100, 250}, -1, 100, "100", true, 0},
        {"second step", {100, 250}, 1, 250, "250", true, 1},
        {"every step bought", {100, 250}, 2, 100000, "MAX", false, 2},
        {"empty price table", {}, -1, 100000, "MAX", false, 0},
        {"stored level beyond the table", {100, 250}, 7, 100000, "MAX", false, 2},
        {"negative stored level", {100, 250}, -3, 100, "100", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Disk disk;
        // The money comes from the store, so the button must already be right after loading,
        // without any change event from the test.
        disk.values["n_Money_count"] = c.money;
        if (c.storedLevel != -1) disk.values["n_StationUpgradelevel"] = c.storedLevel;
        Stage s(disk);
        s.AddCurrency("Money", ResourceType::Money);
        UpgradeButton* b = s.AddButton("Station", UpgradeType::StationUpgrade, c.costs);
        s.Awake();
        s.Frame();
        EXPECT_EQ(b->saveName, "n_StationUpgradelevel");
        EXPECT_EQ(b->GetUpgradeLevel(), c.level);
        EXPECT_EQ(b->costText->text, c.label);
        EXPECT_EQ(b->button->interactable, c.pressable);
        // An unpressable button shows its price at half opacity; this goes for MAX as well.
        EXPECT_FLOAT_EQ(b->costText->color.a, c.pressable ? 1.f : 0.5f);
        EXPECT_FLOAT_EQ(b->costText->color.r, 1.f);  // only the opacity changes
    }
}

TEST(Upgrades, ButtonFollowsTheMoneyAsItChanges) {
    Disk disk;
    disk.values["n_Money_count"] = 99;
    Stage s(disk);
    ResourceController* money = s.AddCurrency("Money", ResourceType::Money);
    UpgradeButton* b = s.AddButton("Station", UpgradeType::StationUpgrade, {100, 250});
    s.Awake();
    s.Frame();
    EXPECT_FALSE(b->button->interactable);
    // 99 + 1 reaches the price exactly. No frame runs before the check, so the button must react
    // to the change event itself.
    money->AddResource(1);
    EXPECT_TRUE(b->button->interactable);
    EXPECT_FLOAT_EQ(b->costText->color.a, 1.f);
    money->SpendResource(50);
    EXPECT_FALSE(b->button->interactable);
}

TEST(Upgrades, PurchaseSpendsStoresTheLevelAndTellsTheListeners) {
    Disk disk;
    // 300 affords either button at first. After the station's 100 the remaining 200 covers neither
    // its next price of 250 nor the income button's.
    disk.values["n_Money_count"] = 300;
    Stage s(disk);
    ResourceController* money = s.AddCurrency("Money", ResourceType::Money);
    UpgradeButton* station = s.AddButton("Station", UpgradeType::StationUpgrade, {100, 250});
    UpgradeButton* income = s.AddButton("Income", UpgradeType::Income, {250});
    s.Awake();
    s.Frame();
    std::vector<int32_t> heard;
    station->UpgradeLeveledUpEvent.Add([&](int32_t level) { heard.push_back(level); });
    EventRecorder moneyEvents;
    moneyEvents.Watch(money);
    ASSERT_TRUE(income->button->interactable);

    station->button->ClickEvent.Raise();
    EXPECT_EQ(money->GetResource(), 200);
    EXPECT_EQ(station->GetUpgradeLevel(), 1);
    EXPECT_EQ(station->costText->text, "250");
    EXPECT_FALSE(station->button->interactable);
    // The level is on disk before another frame runs, so an abrupt end cannot take the money and
    // lose the level.
    EXPECT_EQ(disk.values["n_StationUpgradelevel"], 1);  // written at once, not throttled
    EXPECT_EQ(heard, std::vector<int32_t>{1});
    // One purchase makes exactly one change of money, so listeners do not see intermediate counts.
    EXPECT_EQ(moneyEvents.changes.size(), 1u);
    // The other button heard the spend and can no longer afford its price.
    EXPECT_FALSE(income->button->interactable);
    EXPECT_EQ(s.e.Get<EventLog>().Count("haptic", "light"), 1u);

    // The count fell below the price since the last refresh: nothing happens.
    station->button->interactable = true;
    // The price is checked again on the click: 200 is less than 250, so a forced press spends
    // nothing and tells nobody.
    station->button->ClickEvent.Raise();
    EXPECT_EQ(money->GetResource(), 200);
    EXPECT_EQ(station->GetUpgradeLevel(), 1);
    EXPECT_EQ(heard.size(), 1u);

    // A maxed-out button made pressable by someone else buys nothing.
    money->SetResource(10000);
    station->button->ClickEvent.Raise();
    // The remaining checks are about a maxed-out button, so the test stops here if the second step
    // was not bought.
    ASSERT_EQ(station->GetUpgradeLevel(), 2);
    EXPECT_EQ(station->costText->text, "MAX");
    station->button->interactable = true;
    station->button->ClickEvent.Raise();
    EXPECT_EQ(station->GetUpgradeLevel(), 2);
    EXPECT_EQ(money->GetResource(), 10000 - 250);
    // The refused press also put the button back to unpressable, after the test had forced it on.
    EXPECT_FALSE(station->button->interactable);
    // The button still follows the money after its purchases.
    money->SetResource(0);
    EXPECT_FALSE(income->button->interactable);
    money->SetResource(250);
    EXPECT_TRUE(income->button->interactable);
}

TEST(Upgrades, LevelSurvivesARelaunchButNotAStageChange) {
    Disk disk;
    disk.values["n_Money_count"] = 300;
    // Each call builds a new stage on the same disk and tears it down on return, which stands for
    // one run of the game.
    auto launch = [&](auto&& body) {
        Stage s(disk);
        s.AddCurrency("Money", ResourceType::Money);
        UpgradeButton* b = s.AddButton("Station", UpgradeType::StationUpgrade, {100, 250});
        s.Awake();
        s.Frame();
        body(s, b);
        s.Frame();
    };
    // Buys the first step for 100, leaving 200. The next launch has to find both figures on the
    // disk.
    launch([](Stage&, UpgradeButton* b) { b->button->ClickEvent.Raise(); });
    launch([](Stage& s, UpgradeButton* b) {
        EXPECT_EQ(b->GetUpgradeLevel(), 1);
        EXPECT_EQ(b->costText->text, "250");
        // The stage change removes the stored level, while an ordinary end of the game keeps it.
        s.game->LevelAboutToChangeEvent.Raise();
    });
    // Counted and not read with [], which would create the key it is looking for.
    EXPECT_EQ(disk.values.count("n_StationUpgradelevel"), 0u);
    launch([](Stage&, UpgradeButton* b) {
        EXPECT_EQ(b->GetUpgradeLevel(), 0);
        EXPECT_EQ(b->costText->text, "100");
    });
    EXPECT_EQ(disk.values["n_Money_count"], 200);  // money carries over
}

TEST(Upgrades, ManagerFindsHiddenButtonsAndDrivesThePanel) {
    Disk disk;
    Stage s(disk);
    s.AddCurrency("Money", ResourceType::Money);
    GameObject* panel = s.Panel();
    // The panel's settings are changed before the stage awakens, so they apply to its first
    // appearance.
    panel->GetComponent<CanvasVisibilityController>()->startHidden = true;
    UpgradeManager* um = panel->GetComponent<UpgradeManager>();
    um->showOnLevelLoad = true;
    um->hideAtGameStart = true;
    GameObject* page = s.e.CreateObject("MorePage", panel->transform());
    // The station button sits on an inactive page, so the manager must look through inactive
    // objects to list it.
    page->SetActive(false);
    UpgradeButton* unlock = s.AddButton("Unlock", UpgradeType::UnlockHouse, {10});
    UpgradeButton* station = s.AddButton("Station", UpgradeType::StationUpgrade, {10}, page->transform());
    s.Awake();
    ASSERT_EQ(um->buttons.size(), 2u);
    EXPECT_EQ(um->GetButton(UpgradeType::UnlockHouse), unlock);
    EXPECT_EQ(um->GetButton(UpgradeType::StationUpgrade), station);
    EXPECT_EQ(um->GetButton(UpgradeType::Income), nullptr);

    CanvasGroup* group = panel->GetComponent<CanvasGroup>();
    // Still hidden right after awakening. It fades in by itself by t = 1, because of
    // showOnLevelLoad, and out again once the game starts.
    EXPECT_FLOAT_EQ(group->alpha, 0.f);
    s.RunUntil(1);
    EXPECT_FLOAT_EQ(group->alpha, 1.f);
    s.game->StartGame();
    s.RunUntil(2);
    EXPECT_FLOAT_EQ(group->alpha, 0.f);
}

// Two prices make three levels, so three rows fit and two do not; spare rows are allowed. A button
// without prices still has level 0 and needs one row.
TEST(Upgrades, TablesMustHaveARowForEveryLevel) {
    Disk disk;
    Stage s(disk);
    UpgradeButton* b = s.AddButton("Amp", UpgradeType::Income, {100, 250});
    UpgradeButton* none = s.AddButton("Free", UpgradeType::UnlockHouse, {});
    s.Awake();
    struct Case {
        UpgradeButton* button;
        size_t rows;
        bool fits;
    };
    for (const Case& c : {Case{b, 3, true}, Case{b, 4, true}, Case{b, 2, false}, Case{none, 1, true},
                          Case{none, 0, false}}) {
        // A fresh string for each case: it must stay empty when the table fits and be filled when
        // it does not.
        std::string message;
        EXPECT_EQ(CheckTableFits(*c.button, "ampLevels", c.rows, message), c.fits) << c.rows;
        EXPECT_EQ(message.empty(), c.fits);
    }
    std::string message;
    CheckTableFits(*b, "ampLevels", 2, message);
    // The message names the table, both counts, the range of levels and the button's path, so a
    // designer can find the entry from the text alone.
    EXPECT_EQ(message, "ampLevels has 2 entries for the 3 levels (0 to 2) of HUD/Upgrades/Amp:UpgradeButton");
}
