// House lighting on the lights prefab, with packets gliding into its volume
// through the physics step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/io/scene.h"
#include "engine/physics/physics.h"
#include "engine/render/material.h"
#include "engine/render/renderer.h"
#include "engine/tween/tween.h"
#include "game/energy/EjectEnergy.h"
#include "game/energy/Power.h"
#include "game/houses/GlowController.h"
#include "game/houses/Lamps.h"
#include "game/houses/LightsController.h"
#include "game/houses/WindowsController.h"
#include "game/toolkit/KovraMaterialOverrider.h"
#include "game/toolkit/KovraShaderUtilities.h"

namespace {

using namespace game;
using Kind = Power::ElectricalCurrent;

// 1/32 s is exact in binary, so frame counts add up to whole times with no rounding: 16 frames are
// exactly half a second and 32 exactly one. The step counts below rely on that.
constexpr float kDt = 0.03125f;
const Color kLampStart(0.3f, 0.3f, 0.35f, 1);
const Color kWindowBase(0.25f, 0.3f, 0.4f, 1);

// Holds only the engine, a house with the lights prefab under it and one packet, with no game
// around them. Time passes only in Step, and the tests move this packet with Away and Deliver, so
// they decide the very frame of an entry.
class Lighting : public ::testing::Test {
protected:
    Engine e;
    GameObject* house = nullptr;
    LightsController* lights = nullptr;
    FirstLamp* first = nullptr;
    SecondLamp* second = nullptr;
    GlowController* glow = nullptr;
    WindowsController* windows = nullptr;
    GameObject* packet = nullptr;

    void SetUp() override {
        e.MakeCurrent();
        e.Get<Physics>();
        e.Get<Tweens>();
        std::vector<std::string> errors;
        ASSERT_TRUE(io::LoadBuild(e, GRIDLIGHT_ASSETS, errors)) << ::testing::PrintToString(errors);
        // The materials the prefab names, as the stage's material file gives them.
        Materials& mats = e.Get<Materials>();
        mats.Define("house-lamp", KovraShaderUtilities::opaqueShader)->SetColor("_tint", kLampStart);
        mats.Define("house-lamp-light", KovraShaderUtilities::transparentShader);
        Material* shell = mats.Define("house-glow", KovraShaderUtilities::transparentShader);
        shell->SetFloat("_alpha", 0);
        shell->renderQueue = 3000;
        mats.Define("house-lights-windows", Shader::Find("Universal Render Pipeline/Lit"))->SetColor("_BaseColor", kWindowBase);

        house = e.CreateObject("House");
        house->transform()->SetPosition(Vec3(4, 0, 6));
        GameObject* root = io::InstantiatePrefab(e, "house_lights", house->transform(), errors);
        ASSERT_NE(root, nullptr) << ::testing::PrintToString(errors);
        lights = root->GetComponent<LightsController>();
        first = root->GetComponentInChildren<FirstLamp>();
        second = root->GetComponentInChildren<SecondLamp>();
        glow = root->GetComponentInChildren<GlowController>();
        windows = root->GetComponentInChildren<WindowsController>();
        ASSERT_TRUE(lights && first && second && glow && windows);

        packet = e.CreateObject("Packet");
        packet->AddComponent<Power>();
        packet->AddComponent<BoxCollider>()->SetSize(Vec3(0.2f));
        Away();
    }

    void Step(int frames = 1) {
        for (int i = 0; i < frames; ++i) e.Frame(kDt);
    }
    void Away() { packet->transform()->SetPosition(house->transform()->position() + Vec3(0, 0, 8)); }
    // The packet glides out, then into the house: one trigger entry per call.
    void Deliver(Kind kind) {
        packet->GetComponent<Power>()->currentPower = kind;
        Away();
        // Lets the physics see the packet outside first. Without this frame a second delivery
        // would find it still inside and raise no new entry. The entry itself falls in the second
        // Step, so on return the tweens it starts have already run one frame.
        Step();
        packet->transform()->SetPosition(house->transform()->position() + Vec3(0, 0.2f, -0.3f));
        Step();
    }
    KovraMaterialOverrider* Lamp1() const { return first->overrider.get(); }
    KovraMaterialOverrider* Lamp2() const { return second->overrider.get(); }
    KovraMaterialOverrider* Shell() const { return glow->overrider.get(); }
    Material* Panes() const { return windows->mat.get(); }
};

TEST_F(Lighting, BeforeAnyPacketLightsKeepTheSceneLookAndShareTheVolume) {
    // Two seconds, longer than the whole brightening takes after a packet, and still neither lamp
    // goes dark: the turns wait for mainLamping.
    Step(64);
    EXPECT_TRUE(first->firstLamp->activeSelf());
    EXPECT_TRUE(second->secondLamp->activeSelf());
    EXPECT_FALSE(lights->mainLamping);
    EXPECT_EQ(lights->firstLampStartColor, kLampStart);
    EXPECT_EQ(lights->secondLampStartColor, kLampStart);
    EXPECT_EQ(Lamp1()->GetTint(), kLampStart);
    EXPECT_FLOAT_EQ(Shell()->GetAlpha(), 0);
    EXPECT_EQ(Panes()->GetColor("_BaseColor"), kWindowBase);
    const BoxCollider* sense[] = {first->boxCollider.get(), second->boxCollider.get(), glow->boxCollider.get(),
                                  windows->boxCollider.get()};
    for (const BoxCollider* b : sense) {
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->center(), lights->box->center());
        EXPECT_EQ(b->size(), lights->box->size());
        EXPECT_TRUE(b->isTrigger);
    }
    // The window pulse factor runs regardless: 0 to 3.5 and back over 7 s.
    EXPECT_NEAR(windows->emissionCoeff, WindowsController::PulseFactor(e.time()), 1e-6f);
    // A triangle wave. 5.25 is 1.75 past the peak at 3.5 and so back down to 1.75; 10.5 is one
    // period of 7 plus 3.5, the next peak.
    const std::pair<float, float> pulse[] = {{0, 0}, {1.75f, 1.75f}, {3.5f, 3.5f}, {5.25f, 1.75f}, {7, 0}, {10.5f, 3.5f}};
    for (auto [t, f] : pulse) EXPECT_NEAR(WindowsController::PulseFactor(t), f, 1e-5f) << t;
}

TEST_F(Lighting, FirstPacketBrightensBothLampsToTheSecondTargetAndStartsTheTurns) {
    lights->firstLampTargetColor = Color(0, 1, 0, 1);  // read by nothing
    lights->secondLampTargetColor = Color(1, 0.8f, 0.2f, 1);
    Step();
    Deliver(Kind::Normal);
    // The entry frame has run one step of each tween.
    EXPECT_GT(Lamp1()->GetExposure(), 1);
    Step(14);  // 15/32 s
    EXPECT_LT(Lamp2()->GetExposure(), 3);
    Step();  // 0.5 s
    // Exposure goes from 1 to 3 in half a second, while the tint needs a whole one. The end of the
    // tint, not of the exposure, is what sets mainLamping: still false at frame 31, true at frame
    // 32.
    EXPECT_FLOAT_EQ(Lamp1()->GetExposure(), 3);
    EXPECT_FLOAT_EQ(Lamp2()->GetExposure(), 3);
    Step(15);  // 31/32 s
    EXPECT_NE(Lamp1()->GetTint(), lights->secondLampTargetColor);
    EXPECT_FALSE(lights->mainLamping);
    Step();  // 1 s
    EXPECT_EQ(Lamp1()->GetTint(), lights->secondLampTargetColor);
    EXPECT_EQ(Lamp2()->GetTint(), lights->secondLampTargetColor);
    EXPECT_TRUE(lights->mainLamping);
    // The lamps' shared material is untouched.
    EXPECT_EQ(e.Get<Materials>().Find("house-lamp")->GetColor("_tint"), kLampStart);
}

// Lamps that already have the target tint before any packet: nothing
// changes colour, but the first lamp's tint still runs its second, and its
// end starts the turns.
TEST_F(Lighting, ALampAlreadyAtTheTargetTintStillStartsTheTurns) {
    lights->secondLampTargetColor = kLampStart;
    Step();
    Deliver(Kind::Normal);
    Step(30);  // 31/32 s
    EXPECT_FALSE(lights->mainLamping);
    Step();  // 1 s
    EXPECT_TRUE(lights->mainLamping);
    EXPECT_EQ(Lamp1()->GetTint(), kLampStart);
}

// A packet sent along a cable glides into the house like in a stage.
TEST_F(Lighting, APacketGlidingInFromASenderLightsEveryKind) {
    GameObject* sender = e.CreateObject("Sender");
    sender->transform()->SetPosition(Vec3(4, 0, -4));
    auto* eject = sender->AddComponent<EjectEnergy>();
    eject->startPos = sender->transform();
    eject->power = packet->GetComponent<Power>();
    // A quarter of a second is 8 frames, so the 16 stepped below are twice the flow time.
    eject->EnergyFlowTime = 0.25f;
    Step();
    eject->BoosterTransmissions(house->transform()->position());
    Step(16);  // the packet arrived and was destroyed on its way's end
    std::vector<Power*> inFlight;
    // An empty list means the packet is gone by now. The checks that follow therefore also show
    // that the lighting it set off goes on without it.
    sender->GetComponentsInChildren(inFlight);
    EXPECT_TRUE(inFlight.empty());
    EXPECT_GT(Lamp1()->GetExposure(), 1);
    EXPECT_GT(Lamp2()->GetExposure(), 1);
    EXPECT_GT(Shell()->GetAlpha(), 0);
    EXPECT_EQ(Panes()->GetColor("_EmissionColor"), windows->boostColor);
}

TEST_F(Lighting, SomethingThatIsNoPacketLeavesTheLightsAlone) {
    packet->GetComponent<Power>()->SetEnabled(false);
    packet->AddComponent<BoxCollider>();
    GameObject* stone = e.CreateObject("Stone");
    stone->AddComponent<BoxCollider>()->SetSize(Vec3(0.2f));
    stone->transform()->SetPosition(house->transform()->position());
    // 1.25 s, past the full second a tint takes, so a lamp that had reacted would show its new
    // colour by now.
    Step(40);
    EXPECT_EQ(Lamp1()->GetTint(), kLampStart);
    EXPECT_FLOAT_EQ(Lamp1()->GetExposure(), 1);
    EXPECT_FLOAT_EQ(Shell()->GetAlpha(), 0);
    EXPECT_FALSE(e.Get<Tweens>().IsTweening(Lamp1()));
}

// Turns of 2 s and 1 s. The frame that hands the turn to the second lamp
// already counts toward its turn, so each of its turns after the first ends
// one frame early: swaps at 1, 2, 3 - dt, 5 - dt, 6 - 2 dt.
TEST_F(Lighting, LampsTakeTurnsOnceTheAlternationStarts) {
    lights->maxFirstLampDuration = 2;
    lights->maxSecondLampDuration = 1;
    // The durations are set before this frame because it loads them into the turns; changed later,
    // they would come too late for the first turns.
    Step();  // start steps: both turns loaded, both lights on
    EXPECT_TRUE(lights->firstLamping && lights->secondLamping);
    // Switches the turns on directly, with no packet and no second of tinting, so their times
    // count from here.
    lights->mainLamping = true;
    struct Change {
        double t;
        bool first, second;
    };
    std::vector<Change> changes;
    bool f = true, s2 = true;
    // Kept as a double: the comparison below allows 1e-9, finer than a float can resolve at
    // several seconds.
    const double t0 = e.timeExact();
    // 6.5 s reaches past the fifth change, at 6 - 2 dt, and stops well before the sixth, due two
    // seconds after it, so the list must hold exactly five.
    while (e.timeExact() - t0 < 6.5) {
        Step();
        EXPECT_EQ(first->firstLamp->activeSelf(), lights->firstLamping);
        EXPECT_EQ(second->secondLamp->activeSelf(), lights->secondLamping);
        if (lights->firstLamping != f || lights->secondLamping != s2) {
            f = lights->firstLamping;
            s2 = lights->secondLamping;
            changes.push_back({e.timeExact() - t0, f, s2});
        }
    }
    // In seconds: 1, 2, 2.96875, 4.96875 and 5.9375. Both turns start together, so the first
    // change only darkens the second lamp, whose turn is the shorter. Afterwards the lamps
    // alternate, 2 s for the first and 1 s less a frame for the second.
    const Change want[] = {{1, true, false}, {2, false, true}, {3 - kDt, true, false}, {5 - kDt, false, true},
                           {6 - 2 * kDt, true, false}};
    ASSERT_EQ(changes.size(), std::size(want));
    for (size_t i = 0; i < changes.size(); ++i) {
        EXPECT_NEAR(changes[i].t, want[i].t, 1e-9) << i;
        EXPECT_EQ(changes[i].first, want[i].first) << i;
        EXPECT_EQ(changes[i].second, want[i].second) << i;
    }
}

TEST_F(Lighting, GlowRisesOnBoostAndFadesSlowlyFromEachNormalPacket) {
    Step();
    Deliver(Kind::Boost);
    Step(31);  // 1 s after the entry
    EXPECT_FLOAT_EQ(Shell()->GetAlpha(), 0.9f);
    Material* shell = Shell()->overriddenMaterial.get();
    EXPECT_EQ(shell->shader(), KovraShaderUtilities::transparentShader);
    EXPECT_EQ(shell->renderQueue, 3000);

    Deliver(Kind::Normal);
    // With the entry frame this makes 159 frames. The next Deliver adds one while the packet is
    // away and brings the new entry in the one after, so the second fade starts just after five
    // seconds of the first.
    Step(32 * 5 - 2);
    const float halfway = Shell()->GetAlpha();
    EXPECT_GT(halfway, 0);
    EXPECT_LT(halfway, 0.9f);
    Deliver(Kind::Normal);  // a new fade from where the glow is now
    // After these frames the first fade has had 321, a little over ten seconds, and the second
    // 161, about half. Had the new packet not begun a fade of its own, the alpha would be 0 here.
    Step(32 * 5);
    EXPECT_GT(Shell()->GetAlpha(), 0);  // the first fade has ended; the second runs on
    Step(32 * 5);
    EXPECT_FLOAT_EQ(Shell()->GetAlpha(), 0);
}

TEST_F(Lighting, GlowHoldWritesNinetyFivePercentEveryFrame) {
    lights->glowControl = true;
    Step();
    EXPECT_FLOAT_EQ(Shell()->GetAlpha(), 0.95f);
    // Overwritten from outside: a glow that wrote its hold just once would stay at 0.2 after the
    // next frame.
    Shell()->SetAlpha(0.2f);
    Step();
    EXPECT_FLOAT_EQ(Shell()->GetAlpha(), 0.95f);
}

TEST_F(Lighting, WindowsTakeTheScaledColoursAndKeepTheBoostedEmission) {
    windows->normalColor = Color(0.5f, 0.5f, 0.5f, 1);
    windows->maxNormalCoeff = 1.5f;
    windows->boostColor = Color(1, 0.5f, 0, 1);
    windows->maxBoostCoeff = 2;
    Step();
    EXPECT_EQ(windows->boostColor, Color(2, 1, 0, 2));  // scaled once, alpha too
    EXPECT_FLOAT_EQ(windows->normalCoeff, 1.5f);
    // Ten more frames must not scale again: 0.5 times 1.5 is 0.75, and a second time would give
    // 1.125.
    Step(10);
    EXPECT_EQ(windows->normalColor, Color(0.75f, 0.75f, 0.75f, 1.5f));

    // Read before the packet, since a normal packet may change only the base colour and must leave
    // the emission at whatever it was.
    const Color emission = Panes()->GetColor("_EmissionColor");
    Deliver(Kind::Normal);
    EXPECT_EQ(Panes()->GetColor("_BaseColor"), Color(0.75f, 0.75f, 0.75f, 1.5f));
    EXPECT_EQ(Panes()->GetColor("_EmissionColor"), emission);
    Deliver(Kind::Boost);
    EXPECT_EQ(Panes()->GetColor("_BaseColor"), Color(2, 1, 0, 2));
    EXPECT_EQ(Panes()->GetColor("_EmissionColor"), Color(2, 1, 0, 2));
    Deliver(Kind::Normal);
    EXPECT_EQ(Panes()->GetColor("_BaseColor"), Color(0.75f, 0.75f, 0.75f, 1.5f));
    EXPECT_EQ(Panes()->GetColor("_EmissionColor"), Color(2, 1, 0, 2));
    EXPECT_EQ(e.Get<Materials>().Find("house-lights-windows")->GetColor("_BaseColor"), kWindowBase);
}

}  // namespace
