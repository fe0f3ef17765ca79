#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/tween/tween.h"

using namespace eng;

namespace {

void ExpectVec(const Vec3& got, const Vec3& want, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, 1e-4f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-4f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-4f) << what;
}

// One engine, one object under a moved and scaled parent, so that local and
// world values differ.
struct TweenTest : ::testing::Test {
    Engine e;
    GameObject* parent = e.CreateObject("Holder");
    GameObject* go = e.CreateObject("Icon", parent->transform());
    Transform* t = go->transform();
    Tweens& tweens = e.Get<Tweens>();

    TweenTest() {
        parent->transform()->SetLocalPosition({10, 20, 30});
        parent->transform()->SetLocalScale({2, 2, 2});
        t->SetLocalPosition({1, 2, 3});  // world (12, 24, 36)
        t->SetLocalScale({1, 1, 1});
    }
    void Frames(int n, float dt) {
        for (int i = 0; i < n; ++i) e.Frame(dt);
    }
};

// ---------------------------------------------------------------- transforms

struct TransformCase {
    const char* name;
    std::function<TweenRef(Transform*)> start;
    std::function<Vec3(Transform*)> read;
    Vec3 half;  // after 0.5 of 1 second, linear
    Vec3 end;
};

Vec3 Local(Transform* t) { return t->localPosition(); }
Vec3 World(Transform* t) { return t->position(); }
Vec3 LocalScale(Transform* t) { return t->localScale(); }

TEST_F(TweenTest, TransformTweensReachTheirTargetsInTheirOwnSpace) {
    const TransformCase cases[] = {
        {"MoveLocal", [](Transform* x) { return Tween::MoveLocal(x, {3, 4, 5}, 1); }, Local, {2, 3, 4}, {3, 4, 5}},
        {"Move", [](Transform* x) { return Tween::Move(x, {14, 20, 36}, 1); }, World, {13, 22, 36}, {14, 20, 36}},
        {"LocalMoveX", [](Transform* x) { return Tween::LocalMoveX(x, 5, 1); }, Local, {3, 2, 3}, {5, 2, 3}},
        {"LocalMoveY", [](Transform* x) { return Tween::LocalMoveY(x, -2, 1); }, Local, {1, 0, 3}, {1, -2, 3}},
        {"LocalMoveZ", [](Transform* x) { return Tween::LocalMoveZ(x, -1, 1); }, Local, {1, 2, 1}, {1, 2, -1}},
        {"MoveX", [](Transform* x) { return Tween::MoveX(x, 0, 1); }, World, {6, 24, 36}, {0, 24, 36}},
        {"MoveY", [](Transform* x) { return Tween::MoveY(x, 0.75f, 1); }, World, {12, 12.375f, 36}, {12, 0.75f, 36}},
        {"MoveZ", [](Transform* x) { return Tween::MoveZ(x, 40, 1); }, World, {12, 24, 38}, {12, 24, 40}},
        {"Scale uniform", [](Transform* x) { return Tween::Scale(x, 3.f, 1); }, LocalScale, {2, 2, 2}, {3, 3, 3}},
        {"Scale vector", [](Transform* x) { return Tween::Scale(x, Vec3{3, 0, 1}, 1); }, LocalScale,
         {2, 0.5f, 1}, {3, 0, 1}},
        {"ScaleX", [](Transform* x) { return Tween::ScaleX(x, 0, 1); }, LocalScale, {0.5f, 1, 1}, {0, 1, 1}},
        {"ScaleY", [](Transform* x) { return Tween::ScaleY(x, 0, 1); }, LocalScale, {1, 0.5f, 1}, {1, 0, 1}},
        {"ScaleZ", [](Transform* x) { return Tween::ScaleZ(x, 7, 1); }, LocalScale, {1, 1, 4}, {1, 1, 7}},
    };
    for (const TransformCase& c : cases) {
        t->SetLocalPosition({1, 2, 3});
        t->SetLocalScale({1, 1, 1});
        int done = 0;
        TweenRef r = c.start(t).SetEase(Ease::Linear).OnComplete([&] { ++done; });
        Frames(2, 0.25f);
        ExpectVec(c.read(t), c.half, std::string(c.name) + " half way");
        Frames(2, 0.25f);
        ExpectVec(c.read(t), c.end, std::string(c.name) + " end");
        EXPECT_EQ(done, 1) << c.name;
        EXPECT_FALSE(r.IsActive()) << c.name;
        Frames(1, 0.25f);
        EXPECT_EQ(done, 1) << c.name << " completes once";
    }
}

TEST_F(TweenTest, AxisTweensLeaveTheOtherAxesToWhoeverMovesThem) {
    Tween::LocalMoveZ(t, 9, 1).SetEase(Ease::Linear);
    Tween::ScaleZ(t, 5, 1).SetEase(Ease::Linear);
    for (int i = 0; i < 4; ++i) {
        t->SetLocalPosition({float(i), float(-i), t->localPosition().z});  // the game moves x and y
        t->SetLocalScale({2, 2, t->localScale().z});
        e.Frame(0.25f);
    }
    ExpectVec(t->localPosition(), {3, -3, 9}, "position");
    ExpectVec(t->localScale(), {2, 2, 5}, "scale");
}

TEST_F(TweenTest, NullTransformGivesAnEmptyHandleThatIgnoresSettings) {
    TweenRef r = Tween::MoveLocal(nullptr, {1, 1, 1}, 1).SetDelay(1).From().OnComplete([] { FAIL(); });
    EXPECT_FALSE(r.IsActive());
    EXPECT_EQ(tweens.ActiveCount(), 0u);
    e.Frame(2);
}

// ---------------------------------------------------------------- easing

TEST_F(TweenTest, DefaultEaseIsOutQuadAndCanBeChangedForNewTweens) {
    Tween::LocalMoveX(t, 5, 1);  // 1 -> 5
    e.Frame(0.5f);
    EXPECT_NEAR(t->localPosition().x, 1 + 4 * 0.75f, 1e-5f);

    tweens.SetDefaultEase(Ease::InCubic);
    Tween::ScaleX(t, 3, 1);  // 1 -> 3
    e.Frame(0.5f);
    EXPECT_NEAR(t->localScale().x, 1 + 2 * 0.125f, 1e-5f);
    EXPECT_NEAR(t->localPosition().x, 5, 1e-5f);
}

TEST_F(TweenTest, OvershootReachesTheSetterUnlessClamped) {
    float raw = 0, clamped = 0;
    Tween::Float(nullptr, 0, 1, 1, [&](float v) { raw = v; }).SetEase(Ease::OutBack, 2);
    Tween::Float(nullptr, 0, 1, 1, [&](float v) { clamped = v; }).SetEase(Ease::OutBack, 2).SetClamped();
    e.Frame(0.5f);
    EXPECT_NEAR(raw, 1.125f, 1e-5f);
    EXPECT_FLOAT_EQ(clamped, 1.f);
}

// ---------------------------------------------------------------- start values, delay, from

TEST_F(TweenTest, StartIsReadWhenTheDelayEndsNotWhenCreated) {
    // The flying copy: grow from 0 to 1.5, then shrink to 0 after a delay.
    Tween::Scale(t, 1.5f, 0.1f).SetEase(Ease::Linear).From(0.f);
    EXPECT_FLOAT_EQ(t->localScale().x, 0.f) << "From writes at once";
    TweenRef shrink = Tween::Scale(t, 0.f, 0.1f).SetEase(Ease::Linear).SetDelay(0.6f);
    Frames(5, 0.1f);  // 0.5 s: grown, shrink still waiting
    ExpectVec(t->localScale(), Vec3(1.5f), "grown");
    EXPECT_TRUE(shrink.IsActive());
    e.Frame(0.15f);  // delay ends 0.05 s into this frame
    ExpectVec(t->localScale(), Vec3(0.75f), "shrinking from 1.5");
    e.Frame(0.05f);
    ExpectVec(t->localScale(), Vec3(0.f), "gone");
}

TEST_F(TweenTest, FromWritesItsStartAtOnceAndIsNotReadAgain) {
    struct Case {
        const char* name;
        std::function<TweenRef(Transform*)> start;
        float delay;  // the game moves the object while the tween waits
        Vec3 atOnce;
        Vec3 half;
        Vec3 end;
    };
    const Case cases[] = {
        // From(): the given target becomes the start, the current value the end.
        {"From()", [](Transform* x) { return Tween::MoveLocal(x, {5, 6, 7}, 1).From(); }, 0, {5, 6, 7}, {3, 4, 5},
         {1, 2, 3}},
        {"From(value)", [](Transform* x) { return Tween::MoveLocal(x, {5, 6, 7}, 1).From(Vec3{-3, 2, 3}); }, 0,
         {-3, 2, 3}, {1, 4, 5}, {5, 6, 7}},
        {"From(number) on an axis", [](Transform* x) { return Tween::LocalMoveY(x, 4, 1).From(0.f); }, 0,
         {1, 0, 3}, {1, 2, 3}, {1, 4, 3}},
        {"From(value) delayed",
         [](Transform* x) { return Tween::MoveLocal(x, {5, 6, 7}, 1).SetDelay(0.5f).From(Vec3{-3, 2, 3}); }, 0.5f,
         {-3, 2, 3}, {1, 4, 5}, {5, 6, 7}},
        {"From() delayed", [](Transform* x) { return Tween::MoveLocal(x, {5, 6, 7}, 1).SetDelay(0.5f).From(); },
         0.5f, {5, 6, 7}, {3, 4, 5}, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        t->SetLocalPosition({1, 2, 3});
        c.start(t).SetEase(Ease::Linear);
        ExpectVec(t->localPosition(), c.atOnce, std::string(c.name) + " at once");
        if (c.delay > 0) {
            t->SetLocalPosition({100, 100, 100});
            e.Frame(c.delay / 2);
            ExpectVec(t->localPosition(), Vec3(100), std::string(c.name) + " untouched while waiting");
            e.Frame(c.delay / 2);
            ExpectVec(t->localPosition(), c.atOnce, std::string(c.name) + " starts from its given start");
        }
        e.Frame(0.5f);
        ExpectVec(t->localPosition(), c.half, std::string(c.name) + " half way");
        e.Frame(0.5f);
        ExpectVec(t->localPosition(), c.end, std::string(c.name) + " end");
    }
}

TEST_F(TweenTest, ValueTweensReadTheirStartThroughTheGetterWhenTheyStart) {
    Color tint{1, 0, 0, 1};
    Vec3 offset{0, 0, 0};
    float alpha = 1;
    Tween::ColorOf(go, [&] { return tint; }, [&](Color c) { tint = c; }, Color{0, 0, 1, 0}, 1)
        .SetEase(Ease::Linear)
        .SetDelay(0.5f);
    Tween::Vec3Of(go, [&] { return offset; }, [&](const Vec3& v) { offset = v; }, Vec3{2, 4, 6}, 1)
        .SetEase(Ease::Linear);
    Tween::FadeOf(go, [&] { return alpha; }, [&](float a) { alpha = a; }, 0, 0.5f).SetEase(Ease::Linear);
    tint = {0, 1, 0, 1};  // changed before the colour tween starts
    e.Frame(0.5f);
    EXPECT_EQ(tint, Color(0, 1, 0, 1));
    ExpectVec(offset, {1, 2, 3}, "offset");
    EXPECT_FLOAT_EQ(alpha, 0);
    e.Frame(0.5f);
    EXPECT_NEAR(tint.g, 0.5f, 1e-5f);
    EXPECT_NEAR(tint.b, 0.5f, 1e-5f);
    EXPECT_NEAR(tint.a, 0.5f, 1e-5f);
}

// ---------------------------------------------------------------- loops

TEST_F(TweenTest, LoopsRestartOrRunBackAndForth) {
    struct Case {
        const char* name;
        int cycles;
        LoopType type;
        std::vector<float> every025;  // value after each quarter second (0 -> 4 over 1 s)
        int completions;
    };
    const Case cases[] = {
        {"once", 1, LoopType::Restart, {1, 2, 3, 4, 4}, 1},
        {"restart x2", 2, LoopType::Restart, {1, 2, 3, 0, 1, 2, 3, 4, 4}, 1},
        {"yoyo x2 ends at the start", 2, LoopType::Yoyo, {1, 2, 3, 4, 3, 2, 1, 0, 0}, 1},
        {"yoyo x3 ends at the target", 3, LoopType::Yoyo, {1, 2, 3, 4, 3, 2, 1, 0, 1, 2, 3, 4, 4}, 1},
        {"yoyo endless", -1, LoopType::Yoyo, {1, 2, 3, 4, 3, 2, 1, 0, 1, 2, 3, 4, 3, 2}, 0},
        {"restart endless", -1, LoopType::Restart, {1, 2, 3, 0, 1, 2, 3, 0, 1}, 0},
    };
    for (const Case& c : cases) {
        float v = -1;
        int done = 0;
        TweenRef r = Tween::Float(go, 0, 4, 1, [&](float x) { v = x; })
                         .SetEase(Ease::Linear)
                         .SetLoops(c.cycles, c.type)
                         .OnComplete([&] { ++done; });
        std::vector<float> got;
        for (size_t i = 0; i < c.every025.size(); ++i) {
            e.Frame(0.25f);
            got.push_back(v);
        }
        for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.every025[i], 1e-4f) << c.name << " step " << i;
        EXPECT_EQ(done, c.completions) << c.name;
        EXPECT_EQ(r.IsActive(), c.cycles < 0) << c.name;
        r.Kill();
    }
}

TEST_F(TweenTest, EndlessYoyoKeepsItsPhaseOverLongFramesAndLongRuns) {
    float v = -1;
    Tween::Float(go, 0, 4, 1, [&](float x) { v = x; }).SetEase(Ease::Linear).SetLoops(-1, LoopType::Yoyo);
    e.Frame(2.5f);  // two whole cycles skipped in one frame: forward again, half way
    EXPECT_NEAR(v, 2, 1e-4f);
    e.Frame(1.25f);  // 3.75 s: backward cycle, a quarter left
    EXPECT_NEAR(v, 1, 1e-4f);
    for (int i = 0; i < 4000; ++i) e.Frame(0.25f);  // 1003.75 s
    EXPECT_NEAR(v, 1, 1e-3f);
}

// ---------------------------------------------------------------- zero duration, order, callbacks

TEST_F(TweenTest, ZeroDurationCompletesOnTheNextUpdate) {
    int done = 0;
    Tween::MoveLocal(t, {7, 7, 7}, 0).OnComplete([&] { ++done; });
    ExpectVec(t->localPosition(), {1, 2, 3}, "not at once");
    EXPECT_EQ(done, 0);
    e.Frame(0.016f);
    ExpectVec(t->localPosition(), {7, 7, 7}, "next update");
    EXPECT_EQ(done, 1);
}

TEST_F(TweenTest, HandlersRunInCreationOrderAfterEveryValueOfTheUpdateIsWritten) {
    GameObject* b = e.CreateObject("B");
    std::vector<std::string> log;
    // A's handler looks at B, created after A and finishing in the same update.
    Tween::LocalMoveX(t, 9, 0.5f).OnComplete([&] {
        log.push_back("A sees B at " + std::to_string(int(b->transform()->localPosition().x)));
    });
    Tween::LocalMoveX(b->transform(), 5, 0.5f).OnComplete([&] { log.push_back("B"); });
    Tween::Float(nullptr, 0, 3, 0.25f, [](float) {}).OnComplete([&] { log.push_back("C"); });
    e.Frame(0.25f);
    ASSERT_EQ(log, std::vector<std::string>{"C"});
    e.Frame(0.25f);
    EXPECT_EQ(log, (std::vector<std::string>{"C", "A sees B at 5", "B"}));
}

TEST_F(TweenTest, ATweenStartedByAHandlerFirstMovesInTheNextUpdate) {
    // The icon pulse: shrink, then grow back with the out-back curve.
    Tween::Scale(t, 0.55f, 0.05f).SetEase(Ease::OutCubic).From(1.f).OnComplete([&] {
        t->SetLocalScale(Vec3(9));
        Tween::Scale(t, 1.f, 0.2f).SetEase(Ease::OutBack, 2).From(0.55f);
    });
    e.Frame(0.05f);
    ExpectVec(t->localScale(), Vec3(0.55f), "shrunk, second tween not moved yet");
    EXPECT_EQ(tweens.ActiveCount(), 1u);
    e.Frame(0.1f);
    const float eased = EaseValue(Ease::OutBack, 0.5f, 2);
    ExpectVec(t->localScale(), Vec3(0.55f + 0.45f * eased), "growing back past 1");
    EXPECT_GT(t->localScale().x, 1.f);
    e.Frame(0.1f);
    ExpectVec(t->localScale(), Vec3(1.f), "back");
}

TEST_F(TweenTest, HandlersMayKillTweensIncludingOnesWhoseHandlerIsStillDue) {
    GameObject* b = e.CreateObject("B");
    std::vector<std::string> log;
    TweenRef self;
    self = Tween::LocalMoveX(t, 9, 0.5f).OnComplete([&] {
        log.push_back("A");
        self.Kill();                   // itself: harmless
        Tween::Kill(b->transform());   // B finished in this update too, but must stay silent
    });
    Tween::LocalMoveX(b->transform(), 5, 0.5f).OnComplete([&] { log.push_back("B"); });
    e.Frame(0.5f);
    EXPECT_EQ(log, std::vector<std::string>{"A"});
    EXPECT_FLOAT_EQ(b->transform()->localPosition().x, 5) << "B's final value was already written";
    e.Frame(0.5f);
    EXPECT_EQ(log, std::vector<std::string>{"A"});
}

TEST_F(TweenTest, SettersMayKillThemselvesAndStartTweens) {
    float v = 0;
    int done = 0;
    TweenRef r;
    r = Tween::Float(go, 0, 1, 1, [&](float x) {
            v = x;
            if (x >= 0.5f) {
                r.Kill();
                for (int i = 0; i < 300; ++i) Tween::Float(nullptr, 0, 1, 1, [](float) {});  // grows the pool
            }
        }).SetEase(Ease::Linear).OnComplete([&] { ++done; });
    Frames(2, 0.25f);
    EXPECT_FLOAT_EQ(v, 0.5f);
    EXPECT_FALSE(r.IsActive());
    Frames(4, 0.25f);
    EXPECT_FLOAT_EQ(v, 0.5f);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(tweens.ActiveCount(), 0u);
}

// ---------------------------------------------------------------- kill, destroyed targets, handles

TEST_F(TweenTest, KillStopsEveryTweenOfItsTargetWithoutCompletingAndSparesOthers) {
    GameObject* packet = e.CreateObject("Packet");
    int done = 0;
    Tween::MoveLocal(t, {9, 9, 9}, 1).OnComplete([&] { ++done; });
    Tween::Scale(t, 3.f, 1).SetDelay(0.5f).OnComplete([&] { ++done; });
    Tween::Move(packet->transform(), {4, 4, 4}, 1).OnComplete([&] { done += 100; });
    e.Frame(0.25f);
    const Vec3 stopped = t->localPosition();
    EXPECT_EQ(Tween::Kill(t), 2);
    EXPECT_FALSE(tweens.IsTweening(t));
    EXPECT_TRUE(tweens.IsTweening(packet->transform()));
    Frames(8, 0.25f);
    EXPECT_EQ(t->localPosition(), stopped);
    EXPECT_EQ(t->localScale(), Vec3(1));
    EXPECT_EQ(done, 100);
    EXPECT_EQ(Tween::Kill(t), 0);
}

struct Glow : Component {
    float alpha = 1;
};
struct Plain : Object {  // an object the engine does not own
    float level = 0;
};

// A field tween is the setter tween without the call: the same values every
// frame, through loops and From(), and it needs a target to vouch for the field.
TEST_F(TweenTest, FieldTweensWriteWhatASetterWouldAndNeedATarget) {
    auto* glow = go->AddComponent<Glow>();
    float viaSetter = 0;
    Tween::Float(glow, 0.2f, 3, 0.7f, [&](float v) { viaSetter = v; })
        .SetEase(Ease::OutBack, 2).SetLoops(3, LoopType::Yoyo).From(5.f);
    Tween::FloatField(glow, &glow->alpha, 0.2f, 3, 0.7f).SetEase(Ease::OutBack, 2).SetLoops(3, LoopType::Yoyo).From(5.f);
    EXPECT_EQ(glow->alpha, 5.f) << "From writes at once";
    for (int i = 0; i < 40; ++i) {
        e.Frame(0.06f);
        ASSERT_EQ(glow->alpha, viaSetter) << "frame " << i;
    }
    EXPECT_EQ(glow->alpha, 3.f) << "three yoyo cycles end at the target";
    EXPECT_EQ(tweens.ActiveCount(), 0u);

    float loose = 0;
    EXPECT_FALSE(Tween::FloatField(nullptr, &loose, 0, 1, 1).IsActive());
    EXPECT_FALSE(Tween::FloatField(glow, nullptr, 0, 1, 1).IsActive());
    Frames(3, 0.5f);
    EXPECT_EQ(loose, 0.f);
}

TEST_F(TweenTest, TweensOfADeletedTargetStopSilently) {
    struct Case {
        const char* name;
        std::function<void(GameObject*, Glow*, Plain*&)> remove;
        bool transformRuns, glowRuns, plainRuns;
    };
    const Case cases[] = {
        {"object destroyed", [](GameObject* g, Glow*, Plain*&) { Destroy(g); }, false, false, true},
        {"component destroyed", [](GameObject*, Glow* c, Plain*&) { Destroy(c); }, true, false, true},
        {"plain object deleted",
         [](GameObject*, Glow*, Plain*& p) {
             delete p;
             p = nullptr;
         },
         true, true, false},
    };
    for (const Case& c : cases) {
        GameObject* obj = e.CreateObject("Lamp");
        auto* glow = obj->AddComponent<Glow>();
        auto* plain = new Plain;
        int moves = 0, fades = 0, plains = 0, done = 0;
        Tween::Scale(obj->transform(), 2.f, 1).OnComplete([&] { ++done; });
        Tween::Float(obj->transform(), 0, 1, 1, [&](float) { ++moves; });
        Tween::FloatOf(glow, [&] { return glow->alpha; }, [&](float) { ++fades; }, 0, 1).OnComplete([&] { ++done; });
        Tween::Float(plain, 0, 1, 1, [&](float) { ++plains; }).OnComplete([&] { ++done; });
        // Field tweens write into the target itself, so one that outlived
        // its target would write to freed memory.
        Tween::FloatField(glow, &glow->alpha, 1, 0, 1).OnComplete([&] { ++done; });
        Tween::FloatField(plain, &plain->level, 0, 1, 1).OnComplete([&] { ++done; });
        e.Frame(0.25f);
        c.remove(obj, glow, plain);
        e.Frame(0.25f);  // scene objects go at the end of this frame
        const int m = moves, f = fades, p = plains;
        Frames(4, 0.25f);
        EXPECT_EQ(moves > m, c.transformRuns) << c.name;
        EXPECT_EQ(fades > f, c.glowRuns) << c.name;
        EXPECT_EQ(plains > p, c.plainRuns) << c.name;
        EXPECT_EQ(done, int(c.transformRuns) + 2 * int(c.glowRuns) + 2 * int(c.plainRuns)) << c.name;
        if (c.glowRuns) {
            EXPECT_EQ(glow->alpha, 0.f) << c.name;
        }
        if (c.plainRuns) {
            EXPECT_EQ(plain->level, 1.f) << c.name;
        }
        EXPECT_EQ(tweens.ActiveCount(), 0u) << c.name;
        if (obj && !c.transformRuns) obj = nullptr;
        if (obj) Destroy(obj);
        delete plain;
        e.Frame(0.01f);
    }
}

TEST_F(TweenTest, KillReachesTheNewObjectInARecycledSlotOnly) {
    GameObject* first = e.CreateObject("Packet");
    Tween::Move(first->transform(), {1, 1, 1}, 1);
    Destroy(first);
    e.Frame(0.1f);  // deleted; its slots go back to the table
    GameObject* second = e.CreateObject("Packet");
    Tween::Move(second->transform(), {1, 1, 1}, 1);
    Tween::Move(second->transform(), {2, 2, 2}, 1).SetDelay(0.5f);
    EXPECT_EQ(Tween::Kill(second->transform()), 2);
    EXPECT_EQ(tweens.ActiveCount(), 0u);
}

// The money label: killed and tweened again on every payment, among many
// long tweens (so the list is not closed up meanwhile). Each kill finds the
// one live tween, and the label's list stays whole through the closing up.
TEST_F(TweenTest, ATargetKilledAndTweenedAgainEveryFrameKeepsItsOneLiveTween) {
    GameObject* label = e.CreateObject("Label");
    std::vector<GameObject*> lamps;
    for (int i = 0; i < 40; ++i) {
        lamps.push_back(e.CreateObject("Lamp"));
        Tween::MoveX(lamps.back()->transform(), 1, 100);
    }
    int done = 0;
    for (int frame = 0; frame < 200; ++frame) {
        EXPECT_EQ(Tween::Kill(label->transform()), frame == 0 ? 0 : 1) << frame;
        Tween::MoveX(label->transform(), static_cast<float>(frame), 0.5f).OnComplete([&] { ++done; });
        if (frame == 120)  // now most of the list is dead: it is closed up
            for (GameObject* l : lamps) Tween::Kill(l->transform());
        e.Frame(0.1f);
    }
    EXPECT_TRUE(tweens.IsTweening(label->transform()));
    EXPECT_EQ(tweens.ActiveCount(), 1u);
    Frames(6, 0.1f);
    EXPECT_EQ(done, 1) << "only the last one ran its course";
    EXPECT_FLOAT_EQ(label->transform()->position().x, 199);
    EXPECT_FALSE(tweens.IsTweening(label->transform()));
}

// A setter carrying a pointer and two colours keeps them through the list
// being closed up around it.
TEST_F(TweenTest, ASetterWithTwoColoursKeepsThemWhenTheListMoves) {
    struct Lamp : Object {
        Color tint{0, 0, 0, 1};
    } lamp;
    const Color from(0.1f, 0.2f, 0.3f, 1), to(0.9f, 0.8f, 0.7f, 1);
    std::vector<GameObject*> others;
    for (int i = 0; i < 20; ++i) {
        others.push_back(e.CreateObject("Other"));
        Tween::MoveX(others.back()->transform(), 1, 100);
    }
    Tween::Float(&lamp, 0, 1, 1, [l = &lamp, from, to](float k) { l->tint = from + (to - from) * k; })
        .SetEase(Ease::Linear);
    e.Frame(0.25f);
    for (GameObject* o : others) Tween::Kill(o->transform());
    e.Frame(0.25f);  // closed up: the lamp's tween moves to the front
    const Color half = from + (to - from) * 0.5f;
    EXPECT_NEAR(lamp.tint.r, half.r, 1e-6f);
    EXPECT_NEAR(lamp.tint.g, half.g, 1e-6f);
    EXPECT_NEAR(lamp.tint.b, half.b, 1e-6f);
    Frames(2, 0.25f);
    EXPECT_EQ(lamp.tint, to);
}

TEST_F(TweenTest, AStaleHandleDoesNotReachTheTweenThatReusedItsSlot) {
    TweenRef old = Tween::LocalMoveX(t, 2, 0);
    e.Frame(0.1f);  // completed and released
    ASSERT_FALSE(old.IsActive());
    TweenRef fresh = Tween::LocalMoveX(t, 5, 1).SetEase(Ease::Linear);
    old.SetDelay(10).SetLoops(-1).SetEase(Ease::InExpo).Kill();
    EXPECT_TRUE(fresh.IsActive());
    e.Frame(0.5f);
    EXPECT_NEAR(t->localPosition().x, 3.5f, 1e-5f);
}

TEST_F(TweenTest, CapacityNeverShrinksAndLargeHandlersKeepTheirCaptures) {
    tweens.SetCapacity(5000, 5000);
    EXPECT_GE(tweens.capacity(), 5000u);
    tweens.SetCapacity(10, 10);
    EXPECT_GE(tweens.capacity(), 5000u);

    // More tweens than one block of handlers, with captures too big to stay inline.
    std::vector<std::string> got;
    struct Big {
        std::string name;
        double pad[8];
    };
    for (int i = 0; i < 600; ++i) {
        Big big{"tween " + std::to_string(i) + " with a name long enough to own heap memory", {}};
        Tween::Float(nullptr, 0, 1, 0.1f * float(i % 3), [](float) {}).OnComplete([&got, big] {
            got.push_back(big.name);
        });
    }
    Frames(3, 0.1f);
    ASSERT_EQ(got.size(), 600u);
    EXPECT_EQ(got.front(), "tween 0 with a name long enough to own heap memory");
    EXPECT_EQ(tweens.ActiveCount(), 0u);
}


// ---------------------------------------------------------------- overwrites

// Starts of one value's tweens, each at a frame: a house glow's pattern (a
// long fade restarted on every packet), short bursts over a long fade, one
// with a handler, one that waits, another target and another channel. Run
// once with the channel and once without, the values written must be the same
// every frame and every handler must run as often; only the tween count may
// differ.
struct Start {
    int frame;
    int target;  // 0 or 1
    uint8_t channel;
    float to, duration, delay;
    bool handler;
};

struct OverwriteRun {
    Engine e;
    Glow* glows[2] = {e.CreateObject("A")->AddComponent<Glow>(), e.CreateObject("B")->AddComponent<Glow>()};
    float other = 0;  // a second value of target 0, on its own channel
    int handled = 0;
    std::vector<float> seen;
    size_t most = 0;

    void Play(const std::vector<Start>& starts, bool channels, int frames) {
        e.MakeCurrent();  // the short forms start tweens in the current engine
        Tweens& tw = e.Get<Tweens>();
        for (int f = 0; f < frames; ++f) {
            for (const Start& s : starts) {
                if (s.frame != f) continue;
                Glow* g = glows[s.target];
                float* value = s.channel == 2 ? &other : &g->alpha;
                TweenRef r = Tween::Float(g, *value, s.to, s.duration, [value](float v) { *value = v; });
                if (s.delay > 0) r.SetDelay(s.delay);
                if (s.handler) r.OnComplete([this] { ++handled; });
                if (channels) r.Overwrites(s.channel);
            }
            e.Frame(1.0f / 60);
            seen.insert(seen.end(), {glows[0]->alpha, glows[1]->alpha, other});
            most = std::max(most, tw.ActiveCount());
        }
    }
};

TEST(TweenOverwrites, EndOnlyTweensThatCouldNeverShowAgain) {
    std::vector<Start> starts;
    // A fade to 0 over 10 s on every packet, two packets a second.
    for (int f = 0; f < 600; f += 30) starts.push_back({f, 0, 1, 0, 10, 0, false});
    // Short bursts up to 0.9 over the running fades: the fades resume after.
    starts.push_back({100, 0, 1, 0.9f, 1, 0, false});
    starts.push_back({130, 0, 1, 0.9f, 1, 0, false});
    // A tween with a handler is never ended early, nor one whose successor
    // waits: the older keeps writing while the newer has not started.
    starts.push_back({200, 0, 1, 0.5f, 0.2f, 0, true});
    starts.push_back({201, 0, 1, 0.2f, 0.1f, 0, false});
    starts.push_back({300, 0, 1, 0.7f, 3, 0, false});
    starts.push_back({301, 0, 1, 0.1f, 1, 2.5f, false});
    // Another target and another channel of the same target are not touched.
    starts.push_back({50, 1, 1, 0.3f, 30, 0, false});
    // A short one over that long one alone: the long one resumes after it.
    starts.push_back({500, 1, 1, 0.8f, 0.5f, 0, false});
    starts.push_back({60, 0, 2, 5, 20, 0, false});
    // No channel: nothing is ended.
    starts.push_back({400, 1, 0, 0.6f, 2, 0, false});
    starts.push_back({401, 1, 0, 0.4f, 2.5f, 0, false});

    OverwriteRun with, without;
    with.Play(starts, true, 1900);
    without.Play(starts, false, 1900);
    ASSERT_EQ(with.seen.size(), without.seen.size());
    for (size_t i = 0; i < with.seen.size(); ++i)
        ASSERT_EQ(with.seen[i], without.seen[i]) << "frame " << i / 3 << " value " << i % 3;
    EXPECT_EQ(with.handled, 1);
    EXPECT_EQ(without.handled, 1);
    // Twenty fades at once without the channel; the newest and a burst or
    // the waiting one beside the few that must stay with it.
    EXPECT_GE(without.most, 20u);
    EXPECT_LE(with.most, 7u);
    EXPECT_EQ(with.e.Get<Tweens>().ActiveCount(), 0u);
    EXPECT_EQ(without.e.Get<Tweens>().ActiveCount(), 0u);
}

}  // namespace
