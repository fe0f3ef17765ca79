// The browser backends' logic, run natively: the localStorage store over a
// storage that can fill up or refuse, browser touches turned into fingers,
// and which display refreshes become frames.
#include <gtest/gtest.h>

#include "engine/input/input.h"
#include "engine/host/web/frame_pacer.h"
#include "engine/host/web/local_store.h"
#include "engine/host/web/touch_source.h"

namespace {

using eng::web::KeyValueStorage;
using eng::web::LocalStorageStore;

struct FakeStorage : KeyValueStorage {
    std::map<std::string, std::string>* items;
    Result* mode;
    FakeStorage(std::map<std::string, std::string>* i, Result* m) : items(i), mode(m) {}
    Result Load(const std::string& prefix, std::map<std::string, std::string>& out) override {
        if (*mode == Result::Denied) return *mode;
        for (auto& [k, v] : *items)
            if (k.rfind(prefix, 0) == 0) out[k.substr(prefix.size())] = v;
        return Result::Ok;
    }
    Result Set(const std::string& k, const std::string& v) override {
        if (*mode != Result::Ok) return *mode;
        (*items)[k] = v;
        return Result::Ok;
    }
    Result Remove(const std::string& k) override {
        if (*mode != Result::Ok) return *mode;
        items->erase(k);
        return Result::Ok;
    }
};

struct StoreFixture : ::testing::Test {
    std::map<std::string, std::string> items;
    KeyValueStorage::Result mode = KeyValueStorage::Result::Ok;
    std::vector<std::string> reports;
    std::unique_ptr<LocalStorageStore> Open() {
        return std::make_unique<LocalStorageStore>(std::make_unique<FakeStorage>(&items, &mode),
                                                   [this](const std::string& m) { reports.push_back(m); });
    }
};

TEST_F(StoreFixture, WritesReachStorageAtOnceAndReadBackInTheNextSession) {
    items["other-site-key"] = "5";
    {
        auto s = Open();
        s->SetInt("n_Money_count", 1234);
        s->SetInt("n_lastPlayedStage", -3);
        s->SetInt("gone", 1);
        s->DeleteKey("gone");
        // Nothing waits for a flush: the storage already holds it.
        EXPECT_EQ(items.at("gridlight:n_Money_count"), "1234");
        EXPECT_EQ(items.count("gridlight:gone"), 0u);
    }
    auto s = Open();
    EXPECT_EQ(s->All(), (std::map<std::string, int32_t>{{"n_Money_count", 1234}, {"n_lastPlayedStage", -3}}));
    EXPECT_TRUE(reports.empty());
}

TEST_F(StoreFixture, AUnitReachesStorageWholeEvenWhenThePageClosesHalfway) {
    {
        auto s = Open();
        s->SetInt("n_Money_count", 300);
        s->BeginUnit();
        s->SetInt("n_Money_count", 200);
        s->SetInt("n_Incomelevel", 1);
        EXPECT_EQ(s->GetInt("n_Incomelevel"), 1);          // the game sees it at once
        EXPECT_EQ(items.at("gridlight:n_Money_count"), "300");  // storage only at the unit's end
        s->EndUnit();
        EXPECT_EQ(items.at("gridlight:n_Money_count"), "200");
        EXPECT_EQ(items.at("gridlight:n_Incomelevel"), "1");
        EXPECT_EQ(items.count("gridlight:~unit"), 0u);
    }
    // Closed after the journal entry and one of its keys: the next start finishes it.
    items["gridlight:~unit"] = R"({"n_Incomelevel":2,"n_Money_count":100,"n_StationUpgradelevel":null})";
    items["gridlight:n_Money_count"] = "100";
    items["gridlight:n_StationUpgradelevel"] = "3";
    auto s = Open();
    EXPECT_EQ(s->All(), (std::map<std::string, int32_t>{{"n_Incomelevel", 2}, {"n_Money_count", 100}}));
    EXPECT_EQ(items.at("gridlight:n_Incomelevel"), "2");
    EXPECT_EQ(items.count("gridlight:n_StationUpgradelevel"), 0u);
    EXPECT_EQ(items.count("gridlight:~unit"), 0u);
    EXPECT_TRUE(reports.empty());
}

TEST_F(StoreFixture, DamagedValuesAreReportedAndStartFromTheDefault) {
    items = {{"gridlight:good", "2147483647"}, {"gridlight:text", "ten"}, {"gridlight:big", "2147483648"},
             {"gridlight:blank", ""}, {"gridlight:spaced", " 1"}, {"gridlight:neg", "-2147483648"}};
    auto s = Open();
    EXPECT_EQ(s->All(), (std::map<std::string, int32_t>{{"good", INT32_MAX}, {"neg", INT32_MIN}}));
    EXPECT_EQ(s->GetInt("text", 9), 9);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("\"text\""), std::string::npos);
    // The game writing the key again replaces the damaged text.
    s->SetInt("text", 4);
    EXPECT_EQ(items.at("gridlight:text"), "4");
}

TEST_F(StoreFixture, FullStorageReportsOnceKeepsPlayingAndSavesOnFlushWhenThereIsRoom) {
    auto s = Open();
    s->SetInt("a", 1);
    mode = KeyValueStorage::Result::Full;
    s->SetInt("a", 2);
    s->SetInt("b", 3);
    s->DeleteKey("c");
    EXPECT_EQ(s->GetInt("a"), 2);  // the session goes on with what it has
    EXPECT_EQ(s->GetInt("b"), 3);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("full"), std::string::npos);
    EXPECT_EQ(s->pending(), (std::set<std::string>{"a", "b", "c"}));
    s->Flush();
    EXPECT_EQ(s->pending().size(), 3u);  // still full: nothing lost, nothing reported again
    EXPECT_EQ(reports.size(), 1u);

    mode = KeyValueStorage::Result::Ok;
    items["gridlight:c"] = "8";
    s->Flush();
    EXPECT_TRUE(s->pending().empty());
    EXPECT_EQ(items, (std::map<std::string, std::string>{{"gridlight:a", "2"}, {"gridlight:b", "3"}}));
}

// The game in a Worker hands writes to the page and hears of a refusal a
// message later: the key is retried like one refused at once, whatever was
// written in between, and the journal entry or another site's key is no key
// of the game's.
TEST_F(StoreFixture, AWriteRefusedLaterWhereItLandsIsRetriedAndReportedOnce) {
    auto s = Open();
    s->SetInt("a", 1);
    s->SetInt("b", 2);
    s->Unstored("gridlight:a", KeyValueStorage::Result::Full);
    s->Unstored("gridlight:~unit", KeyValueStorage::Result::Full);
    s->Unstored("other:b", KeyValueStorage::Result::Denied);
    s->Unstored("gridlight:b", KeyValueStorage::Result::Ok);
    EXPECT_EQ(s->pending(), (std::set<std::string>{"a"}));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("full"), std::string::npos);
    s->Unstored("gridlight:b", KeyValueStorage::Result::Denied);
    EXPECT_EQ(reports.size(), 1u);

    items.clear();
    s->SetInt("a", 5);  // the later value is what the retry writes
    s->Flush();
    EXPECT_TRUE(s->pending().empty());
    EXPECT_EQ(items, (std::map<std::string, std::string>{{"gridlight:a", "5"}, {"gridlight:b", "2"}}));
}

TEST_F(StoreFixture, StorageThatCannotBeOpenedRunsInMemory) {
    mode = KeyValueStorage::Result::Denied;
    auto s = Open();
    s->SetInt("a", 5);
    EXPECT_EQ(s->GetInt("a"), 5);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("does not let the game save"), std::string::npos);
}

// ---------------------------------------------------------------- touches

struct TouchFixture : ::testing::Test {
    eng::Engine e;
    eng::Input* input = nullptr;
    eng::web::BrowserTouchSource* src = nullptr;
    void SetUp() override {
        input = &e.Get<eng::Input>();
        auto s = std::make_unique<eng::web::BrowserTouchSource>();
        src = s.get();
        input->AddSource(std::move(s));
        // 390 x 844 CSS pixels drawn at 780 x 1688.
        src->SetViewport(390, 844, 780, 1688);
        input->SetScreenSize(780, 1688);
    }
    const std::vector<eng::Finger>& Step() {
        e.Frame(1.0f / 60);
        return input->pointers();
    }
};

TEST_F(TouchFixture, CssPointsBecomeScreenPixelsFromTheBottomLeft) {
    struct Case {
        float x, y;
        eng::Vec2 px;
    };
    for (const Case& c : {Case{0, 0, {0, 1688}}, Case{390, 844, {780, 0}}, Case{100.5f, 200, {201, 1288}}}) {
        const eng::Vec2 p = src->ToScreen(c.x, c.y);
        EXPECT_FLOAT_EQ(p.x, c.px.x) << c.x << "," << c.y;
        EXPECT_FLOAT_EQ(p.y, c.px.y) << c.x << "," << c.y;
    }
}

TEST_F(TouchFixture, ATouchQueuedWhileTheDrawingSizeChangesLandsAtTheNewSize) {
    // Pressed at 2x; before the frame reads it the drawing drops to 1.5x.
    src->TouchStart(1, 100, 200);
    src->SetViewport(390, 844, 585, 1266);
    input->SetScreenSize(585, 1266);
    const auto& f = Step();
    ASSERT_EQ(f.size(), 1u);
    const eng::Vec2 want = src->ToScreen(100, 200);
    EXPECT_NEAR(f[0].screenPosition.x, want.x, 0.01f);
    EXPECT_NEAR(f[0].screenPosition.y, want.y, 0.01f);
}

TEST_F(TouchFixture, TwoFingersKeepTheirIdentitiesAndACancelEndsLikeALift) {
    src->TouchStart(7, 10, 10);
    src->TouchStart(3, 100, 100);
    auto f = Step();
    ASSERT_EQ(f.size(), 2u);
    const int first = f[0].id, second = f[1].id;
    EXPECT_NE(first, second);

    src->TouchMove(3, 110, 100);
    src->TouchMove(99, 0, 0);  // never started: ignored
    src->TouchCancel(7);
    f = Step();
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0].id, first);
    EXPECT_TRUE(f[0].ended);
    EXPECT_EQ(f[1].id, second);
    EXPECT_TRUE(f[1].moved);
    EXPECT_FLOAT_EQ(f[1].screenPosition.x, 220);

    src->TouchEnd(3, 120, 100);
    f = Step();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_TRUE(f[0].ended);
    EXPECT_FLOAT_EQ(f[0].screenPosition.x, 240);
    EXPECT_TRUE(Step().empty());
}

TEST_F(TouchFixture, TheMouseIsOneFingerOnlyWhileNoTouchIsDown) {
    src->TouchStart(1, 10, 10);
    src->MouseDown(50, 50);  // a touch is down: no second finger
    EXPECT_EQ(Step().size(), 1u);
    src->TouchEnd(1, 10, 10);
    Step();
    EXPECT_TRUE(Step().empty());

    src->MouseDown(50, 50);
    src->MouseMove(60, 50);
    EXPECT_EQ(Step().size(), 1u);
    src->TouchStart(2, 5, 5);  // a touch takes over from the held button
    auto f = Step();
    ASSERT_EQ(f.size(), 2u);
    EXPECT_TRUE(f[0].ended);
    EXPECT_TRUE(f[1].began);
    src->MouseUp(60, 50);  // its release no longer belongs to a finger
    src->ReleaseAll();     // the page hid: the touch lifts
    f = Step();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_TRUE(f[0].ended);
    EXPECT_EQ(src->liveTouches(), 0u);
}

// ---------------------------------------------------------------- frames

TEST(FramePacer, RefreshesBecomeFramesAsTheSettingsSay) {
    struct Case {
        const char* what;
        int vSync, target;
        double refreshMs;
        int expectFrames;  // of 60 refreshes after the first
    };
    const Case cases[] = {
        {"vsync every refresh", 1, -1, 16.667, 60},
        {"vsync every second refresh", 2, -1, 16.667, 30},
        {"cap above the display rate", 0, 999, 16.667, 60},
        {"cap of 30 on a 60 Hz display", 0, 30, 16.667, 30},
        {"cap of 30 on a 120 Hz display", 0, 30, 8.333, 15},
        {"no vsync, no cap", 0, -1, 16.667, 60},
    };
    for (const Case& c : cases) {
        eng::web::FramePacer p;
        eng::AppSettings app;
        app.vSyncCount = c.vSync;
        app.targetFrameRate = c.target;
        float dt = 0;
        ASSERT_TRUE(p.Tick(1000, app, dt));
        EXPECT_FLOAT_EQ(dt, eng::web::FramePacer::kFirstFrameTime);
        int frames = 0;
        for (int i = 1; i <= 60; ++i)
            // Real refreshes jitter by a fraction of a millisecond.
            if (p.Tick(1000 + i * c.refreshMs + ((i % 3) - 1) * 0.4, app, dt)) ++frames;
        EXPECT_EQ(frames, c.expectFrames) << c.what;
    }
}

// Refreshes that went by while the GPU still drew the last frame: with
// vertical sync 2 the next frame runs at the first refresh the GPU is free
// once two have passed, not two refreshes after that.
TEST(FramePacer, RefreshesSpentWaitingOnTheGpuCountTowardVerticalSync) {
    eng::web::FramePacer p;
    eng::AppSettings app;
    app.vSyncCount = 2;
    float dt = 0;
    ASSERT_TRUE(p.Tick(0, app, dt));
    for (int i = 1; i <= 4; ++i) p.Skip();  // the GPU took four refreshes
    ASSERT_TRUE(p.Tick(5 * 16.667, app, dt));
    EXPECT_NEAR(dt, 5 * 0.016667f, 1e-4);
    EXPECT_FALSE(p.Tick(6 * 16.667, app, dt));  // then every second refresh again
    EXPECT_TRUE(p.Tick(7 * 16.667, app, dt));
    // Before the first frame there is nothing to wait for.
    eng::web::FramePacer fresh;
    fresh.Skip();
    ASSERT_TRUE(fresh.Tick(0, app, dt));
    EXPECT_FLOAT_EQ(dt, eng::web::FramePacer::kFirstFrameTime);
}

TEST(FramePacer, AStallOrAPauseDoesNotHandTheGameAHugeStep) {
    eng::web::FramePacer p;
    eng::AppSettings app;
    float dt = 0;
    p.Tick(0, app, dt);
    ASSERT_TRUE(p.Tick(16, app, dt));
    EXPECT_NEAR(dt, 0.016f, 1e-6);
    ASSERT_TRUE(p.Tick(5016, app, dt));
    EXPECT_FLOAT_EQ(dt, eng::web::FramePacer::kMaxFrameTime);
    p.Restart();
    ASSERT_TRUE(p.Tick(90000, app, dt));
    EXPECT_FLOAT_EQ(dt, eng::web::FramePacer::kFirstFrameTime);
}

}  // namespace
