// A stage played through and left idle: the steps of its houses that only
// keep something in line with an event's outcome sleep, and each wakes on the
// event that matters, in time for the frame a step that polled would have
// shown it in.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/autoplay_hand.h"
#include "app/game_driver.h"
#include "engine/dev/field_edit.h"
#include "engine/physics/collider.h"
#include "engine/tween/tween.h"
#include "game/cables/Seeker.h"
#include "game/economy/UpgradeButton.h"
#include "game/energy/EjectEnergy.h"
#include "game/houses/GlowController.h"
#include "game/houses/GlowFit.h"
#include "game/houses/HouseController.h"
#include "game/houses/HouseGhost.h"
#include "game/houses/Lamps.h"
#include "game/houses/LightsController.h"
#include "game/station/StationUpgradeController.h"
#include "game/toolkit/KovraMaterialOverrider.h"

namespace {

using namespace game;

app::GameOptions FirstStage() {
    app::GameOptions o;
    o.scene.reset();
    return o;
}

// One house of the idle stage and the parts of it that sleep.
struct IdleHouse {
    // These pointers own nothing and hold only while the stage stays loaded. SetUp asserts that
    // none is null, so the tests use them unchecked.
    HouseController* house = nullptr;
    HouseIdentity* identity = nullptr;
    HouseGhost* ghost = nullptr;
    GlowFit* fit = nullptr;
    LightsController* lights = nullptr;
    FirstLamp* first = nullptr;
    SecondLamp* second = nullptr;
    GlowController* glow = nullptr;
    Seeker* seeker = nullptr;
    EjectEnergy* emitter = nullptr;

    std::vector<Sleeper*> sleepers() const {
        return {house, identity, ghost, fit, first, second, glow, seeker, emitter};
    }
};

// GoogleTest builds a new fixture for each test, so the stage is booted and played to its end each
// time. A failed ASSERT in SetUp skips the test's body.
class IdleStage : public ::testing::Test {
public:
    app::GameDriver game{FirstStage()};
    Engine& e = game.engine();
    std::vector<IdleHouse> houses;

    void SetUp() override {
        e.MakeCurrent();
        std::vector<std::string> errors;
        ASSERT_TRUE(game.Boot(errors)) << ::testing::PrintToString(errors);
        ASSERT_TRUE(game.LoadScene(1, errors)) << ::testing::PrintToString(errors);
        app::AutoPlayer::Settings quick = app::AutoPlayer::Settings::Quick();
        quick.tapBooster = false;
        {
            // The hand lives only in this block. It is destroyed before the settling frames below,
            // so those and the tests run without the autoplayer.
            app::AutoplayHand hand(game, 1, quick);
            hand.stopAfterStages = 1;
            // The bound of 36,000 passes turns a stage that never finishes into the failed ASSERT
            // below, with the player's status as its message, instead of an endless loop.
            for (int i = 0; i < 60 * 600 && !hand.stopped(); ++i) {
                hand.BeforeFrame();
                if (!hand.stopped()) game.Frame();
            }
            ASSERT_TRUE(hand.stopped()) << hand.player().status();
        }
        Step(60 * 12);  // the player's boosted packets have left, every lamp is lit
        std::vector<HouseController*> all;
        e.ComponentsOfType(all);
        for (HouseController* h : all) {
            IdleHouse x;
            x.house = h;
            x.identity = h->GetComponent<HouseIdentity>();
            x.ghost = h->GetComponent<HouseGhost>();
            x.fit = h->GetComponentInChildren<GlowFit>();
            x.lights = h->GetComponentInChildren<LightsController>();
            x.first = h->GetComponentInChildren<FirstLamp>();
            x.second = h->GetComponentInChildren<SecondLamp>();
            x.glow = h->GetComponentInChildren<GlowController>();
            x.seeker = h->seeker.get();
            x.emitter = h->GetComponent<EjectEnergy>();
            ASSERT_TRUE(x.identity && x.ghost && x.fit && x.lights && x.first && x.second && x.glow && x.seeker &&
                        x.emitter);
            ASSERT_TRUE(h->isHouseUnlock) << h->gameObject()->name << " is still locked at the end of the stage";
            houses.push_back(x);
        }
        ASSERT_GE(houses.size(), 2u);
    }

    void Step(int frames = 1) {
        for (int i = 0; i < frames; ++i) game.Frame();
    }
    // The frame after the lamps' next change of turn (they sleep between turns).
    void StepToTurn(const IdleHouse& h) {
        const bool was = h.lights->firstLamping;
        // Stops right after the frame in which firstLamping flips, or after 600 frames, when the
        // ASSERT below fails. The two checks run after each frame, the flipping one included, so a
        // lamp that follows its turn one frame late is caught here.
        for (int i = 0; i < 600 && h.lights->firstLamping == was; ++i) {
            Step();
            // Mid-turn the lamps sleep, their lights in line all the same.
            EXPECT_EQ(h.first->firstLamp->activeSelf(), h.lights->firstLamping);
            EXPECT_EQ(h.second->secondLamp->activeSelf(), h.lights->secondLamping);
        }
        ASSERT_NE(h.lights->firstLamping, was) << "the lamps never changed turns";
    }
};

// Without this the wake-ups below would test nothing.
TEST_F(IdleStage, AnIdleHouseSleepsBetweenEvents) {
    const StationUpgradeController* up = StationUpgradeController::instance.get();
    ASSERT_NE(up, nullptr);
    for (const IdleHouse& h : houses) {
        SCOPED_TRACE(h.house->gameObject()->name);
        // The station's purchases during play reached every emitter.
        EXPECT_EQ(h.emitter->EnergyProductionTime, up->CurrentProductionIndex);
        EXPECT_EQ(h.emitter->EnergyFlowTime, up->CurrentFlowIndex);
        // Both lamps are passed over: a change of turn may fall in the frame just run, and then
        // they are rightly awake. They are tested below.
        for (Sleeper* s : h.sleepers())
            if (s != h.first && s != h.second) {
                EXPECT_TRUE(s->asleep()) << s->TypeName();
            }
    }
    // The lamps take a frame at each change of turn and sleep again after it.
    StepToTurn(houses[0]);
    // StepToTurn returns right after the frame of the change, the one the lamps are awake for. One
    // more frame must be enough for both to sleep again.
    Step();
    EXPECT_TRUE(houses[0].first->asleep());
    EXPECT_TRUE(houses[0].second->asleep());
}

TEST_F(IdleStage, EachSleeperWakesOnTheEventThatChangesWhatItFollows) {
    // happen causes the event and steps the frames it needs; check then reads the outcome. What
    // shows only in passing, such as a socket lit for one frame, is checked inside happen.
    struct Case {
        const char* event;
        std::function<void(IdleStage&, IdleHouse&)> happen;
        std::function<void(IdleStage&, IdleHouse&)> check;
    };
    // The cases run in this order on one stage, and nothing is reset between them: the station
    // level raised in the fourth is still in force when the fifth edits its production.
    const Case cases[] = {
        {"the lights change turns",
         [](IdleStage& t, IdleHouse& h) { t.StepToTurn(h); },
         [](IdleStage&, IdleHouse& h) {
             EXPECT_EQ(h.first->firstLamp->activeSelf(), h.lights->firstLamping);
             EXPECT_EQ(h.second->secondLamp->activeSelf(), h.lights->secondLamping);
         }},
        {"the house changes level: its shell grows in the same frame and fits the new look",
         [](IdleStage& t, IdleHouse& h) {
             const Vec3 before = h.fit->transform()->localScale();
             // Goes round the levels 1 to 3 and never yields the current one: 1 gives 2, 2 gives
             // 3, 3 gives 1. Without a real change the shell would have no reason to move.
             const int next = static_cast<int>(h.house->houseLevel) % 3 + 1;
             h.house->NextHouseLevel(next);
             t.Step();
             EXPECT_NE(h.fit->transform()->localScale(), before) << "the shell did not move in the change's frame";
             // Time for the growth to finish, since check compares with the table entries exactly
             // and not within a tolerance.
             t.Step(180);
         },
         [](IdleStage&, IdleHouse& h) {
             const auto level = static_cast<size_t>(h.house->houseLevel);
             EXPECT_EQ(h.fit->transform()->localScale(), h.fit->levelScales[level]);
             EXPECT_EQ(h.fit->transform()->localPosition(), h.fit->levelOffsets[level]);
         }},
        {"another cable aims at the socket for one frame",
         [](IdleStage& t, IdleHouse& h) {
             // Called once, so the mark must be lit after the first frame and dark after the
             // second, with nothing else telling the seeker that the aiming has ended.
             h.seeker->Aimed();
             t.Step();
             EXPECT_TRUE(h.seeker->currentHouseCircle->activeSelf()) << "not lit while aimed at";
             t.Step();
         },
         [](IdleStage&, IdleHouse& h) { EXPECT_FALSE(h.seeker->currentHouseCircle->activeSelf()); }},
        {"the station's level changes: every emitter takes its figures in the same frame",
         [](IdleStage& t, IdleHouse&) {
             StationUpgradeController* up = StationUpgradeController::instance.get();
             ASSERT_NE(up, nullptr);
             UpgradeButton* button = up->upgradeButton.get();
             ASSERT_NE(button, nullptr);
             // A level whose production differs from the one the emitters hold.
             const float before = up->CurrentProductionIndex;
             // Finds the first level whose production differs: with productions 4, 3, 2 and a held
             // figure of 4 it passes level 0 and stops at 1. The bound is tested first, so the
             // entry at MaxLevel() is not read here.
             int level = 0;
             while (level < button->MaxLevel() && up->Productions[static_cast<size_t>(level)] == before) ++level;
             // Raised directly, with no purchase. The station must take the new figures during the
             // call, because the next line reads them before a frame has run; the emitters get the
             // one Step after it.
             button->UpgradeLeveledUpEvent.Raise(level);
             ASSERT_NE(up->CurrentProductionIndex, before) << "the level change changed no figure";
             t.Step();
         },
         [](IdleStage& t, IdleHouse&) {
             const StationUpgradeController* up = StationUpgradeController::instance.get();
             for (const IdleHouse& other : t.houses) {
                 EXPECT_EQ(other.emitter->EnergyProductionTime, up->CurrentProductionIndex);
                 EXPECT_EQ(other.emitter->EnergyFlowTime, up->CurrentFlowIndex);
             }
         }},
        {"the inspector edits the station's production figure",
         [](IdleStage& t, IdleHouse&) {
             ASSERT_TRUE(dev::EditField(t.e, StationUpgradeController::instance.get(), "CurrentProductionIndex", -1,
                                        0.25f));
             t.Step();
         },
         [](IdleStage& t, IdleHouse&) {
             for (const IdleHouse& other : t.houses) EXPECT_EQ(other.emitter->EnergyProductionTime, 0.25f);
         }},
        {"the inspector turns the glow switch on (with no fade running)",
         [](IdleStage& t, IdleHouse& h) {
             ASSERT_TRUE(dev::EditField(t.e, h.lights, "glowControl", -1, true));
             // A packet arriving starts a fade, which writes over the switch.
             Tweens& tweens = t.e.Get<Tweens>();
             // Each pass ends any fade, runs a frame and stops once no new fade is running. If a
             // packet arrives during the first pass, its fade is killed at the start of the
             // second, so the switch gets a frame to itself.
             for (int i = 0; i < 30; ++i) {
                 tweens.Kill(h.glow->overrider.get());
                 t.Step();
                 if (!tweens.IsTweening(h.glow->overrider.get())) break;
             }
         },
         [](IdleStage&, IdleHouse& h) { EXPECT_EQ(h.glow->overrider->GetAlpha(), 0.95f); }},
        {"the inspector locks the house again: it closes, and its unlock opens it and raises it once more",
         [](IdleStage& t, IdleHouse& h) {
             ASSERT_TRUE(dev::EditField(t.e, h.house, "isHouseUnlock", -1, false));
             // Within this one frame the house must act on the lock and isHouseUnlock must become
             // true again: the checks below demand a closed house and a set flag together. The
             // puller and the collider come back only with the second Step.
             t.Step();
             GameObject* puller = h.house->cablePuller.get();
             EXPECT_FALSE(puller->activeSelf()) << "the locked house kept its puller";
             EXPECT_FALSE(h.house->cldr->enabled());
             EXPECT_TRUE(h.house->isHouseUnlock) << "the identity did not see its house locked";
             t.Step();
         },
         [](IdleStage& t, IdleHouse& h) {
             EXPECT_TRUE(h.house->cablePuller->activeSelf());
             EXPECT_TRUE(h.house->cldr->enabled());
             EXPECT_FALSE(h.house->setUnlockPos);
             EXPECT_TRUE(t.e.Get<Tweens>().IsTweening(h.house->transform())) << "no second rise";
         }},
    };
    // Each case on a house of its own, so one's event does not stand in for another's.
    ASSERT_GE(houses.size(), std::size(cases) / 3);
    // Wraps round when there are fewer houses than cases: with three houses the fourth case is
    // back on the first.
    size_t next = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        IdleHouse& h = houses[next++ % houses.size()];
        c.happen(*this, h);
        c.check(*this, h);
    }
}

}  // namespace
