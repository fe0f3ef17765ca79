#include <gtest/gtest.h>

#include <climits>

#include "tests/game/fixtures/grid_scene.h"

namespace gridtest {
namespace {

class Energy : public GridScene {
protected:
    // A sender standing apart, whose packets glide into House1's volume.
    EjectEnergy* sender = nullptr;
    void BuildHouseAndSender() {
        BuildRow(2);
        GameObject* s = e.CreateObject("Sender");
        s->transform()->SetPosition(Vec3(6, 0, 6));
        sender = s->AddComponent<EjectEnergy>();
        sender->power = packetTemplate;
        sender->startPos = s->transform();
        upgrade->CurrentFlowIndex = 0.2f;
        Step();
    }
    void Deliver(Power::ElectricalCurrent kind) {
        const Vec3 house = nodes[1].go->transform()->position();
        if (kind == Power::ElectricalCurrent::Boost)
            sender->BoosterTransmissions(house);
        else
            sender->PowerTransmissions(house);
        Wait(0.24f);
    }
};

TEST_F(Energy, IdleEmissionSendsOnePacketPerProductionInterval) {
    BuildRow(1);
    upgrade->CurrentProductionIndex = 2;
    upgrade->CurrentFlowIndex = 1;
    Step();
    Node& st = nodes[0];
    st.eject->IdlePowerFlowing(Vec3(0, 0, 6));
    EXPECT_EQ(st.eject->EnergyProductionTime, 2);
    // Packet count at each half second: the first leaves at 2 s, is gone at
    // 3 s; the next leaves at 4 s.
    const int expected[] = {0, 0, 0, 1, 1, 0, 0, 1, 1, 0};
    for (int want : expected) {
        Wait(0.5f);
        EXPECT_EQ(PacketCount(), want) << "at " << e.time();
    }
    // Turning the source off ends the loop at its next step.
    st.eject->idlingPower = false;
    Wait(4.0f);
    EXPECT_EQ(PacketCount(), 0);
}

struct ArrivalCase {
    const char* name;
    Power::ElectricalCurrent kind;
    bool houseConnected;
    int32_t money, currentMW, production, hourlyMoney, relayed;
};

class Arrival : public Energy, public ::testing::WithParamInterface<ArrivalCase> {};

// The house: moneyAmount 5, currentMW 3 before the packet, two landed cables.
TEST_P(Arrival, PaysCountsRelaysAndRaisesTheStationFigures) {
    const ArrivalCase& c = GetParam();
    BuildHouseAndSender();
    Node& h1 = nodes[1];
    h1.energy->currentMW = 3;
    h1.cable->isConnected = c.houseConnected;
    h1.cable->cableEndPos->SetPosition(Vec3(0, 0, 12));
    connections->AllCables = {nodes[0].cableMark, h1.cableMark};
    station->hourlyElectricityProduction = 100;
    station->hourlyMoney = 7;

    Deliver(c.kind);
    EXPECT_EQ(money->resourceCount, c.money);
    // Paid with the pulse: the label is on its way back from green.
    EXPECT_TRUE(e.Get<Tweens>().IsTweening(money->resourceCountText.get()));
    EXPECT_LT(money->resourceCountText->color.r, 1.0f);
    EXPECT_EQ(h1.energy->currentMW, c.currentMW);
    EXPECT_EQ(station->hourlyElectricityProduction, 100 + c.production);
    EXPECT_EQ(station->hourlyMoney, 7 + c.hourlyMoney);
    std::vector<Power*> relayed;
    h1.go->GetComponentsInChildren(relayed);
    ASSERT_EQ(static_cast<int>(relayed.size()), c.relayed);
    if (c.relayed) {
        EXPECT_EQ(relayed[0]->currentPower, c.kind);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Energy, Arrival,
    ::testing::Values(ArrivalCase{"Boost", Power::ElectricalCurrent::Boost, true, 5, 5, 5, 10, 1},
                      ArrivalCase{"Normal", Power::ElectricalCurrent::Normal, true, 5, 4, 2, 0, 1},
                      ArrivalCase{"EndOfChain", Power::ElectricalCurrent::Normal, false, 5, 4, 0, 0, 0},
                      ArrivalCase{"BoostEndOfChain", Power::ElectricalCurrent::Boost, false, 5, 4, 0, 0, 0}),
    [](const ::testing::TestParamInfo<ArrivalCase>& p) { return std::string(p.param.name); });

TEST_F(Energy, OwnPacketsPayNothingButStillThrowAnIcon) {
    BuildHouseAndSender();
    Node& h1 = nodes[1];
    GameObject* canvas = e.Find("Canvas");
    auto* ui = h1.go->AddComponent<HomeUIController>();
    GameObject* icon = e.CreateObject("MoneyIcon", canvas->transform());
    ui->moneyPos = icon->AddComponent<RectTransform>();
    icon->AddComponent<Image>();
    ui->parentObj = canvas->transform();
    h1.go->AddComponent<HouseMoneyController>();
    Step();

    h1.eject->PowerTransmissions(Vec3(0, 0, 6.3f));
    Wait(0.24f);
    EXPECT_EQ(money->resourceCount, 0);
    EXPECT_EQ(h1.energy->currentMW, 1);
    ASSERT_EQ(canvas->transform()->childCount(), 5);  // surface, button, hud, template, one clone
    Transform* clone = canvas->transform()->GetChild(4);
    EXPECT_LT(clone->gameObject()->GetComponent<Image>()->color.a, 1.0f);
    Wait(0.02f + 1.31f + 0.1f);
    EXPECT_EQ(canvas->transform()->childCount(), 4);  // destroyed 1.31 s after its scale-up
}

TEST_F(Energy, ReceivedEnergyAndStationFiguresStopAtTheLimit) {
    BuildHouseAndSender();
    Node& h1 = nodes[1];
    h1.cable->isConnected = true;
    connections->AllCables = {nodes[0].cableMark};
    h1.energy->currentMW = INT32_MAX - 1;
    h1.energy->moneyAmount = INT32_MAX;
    station->hourlyElectricityProduction = INT32_MAX - 3;
    station->hourlyMoney = INT32_MAX - 3;
    Deliver(Power::ElectricalCurrent::Boost);
    EXPECT_EQ(h1.energy->currentMW, INT32_MAX);
    EXPECT_EQ(station->hourlyElectricityProduction, INT32_MAX);
    EXPECT_EQ(station->hourlyMoney, INT32_MAX);
}

TEST_F(Energy, BoosterCountsOneTapPerCooldown) {
    BuildRow(1);
    upgrade->CurrentFlowIndex = 0.1f;
    Step();
    Node& st = nodes[0];

    Tap();  // before the station's cable has landed: nothing sent, still cools down
    EXPECT_FALSE(st.booster->allowTap());
    EXPECT_EQ(PacketCount(), 0);
    EXPECT_EQ(lightPulses, 0);
    Wait(0.6f);
    ASSERT_TRUE(st.booster->allowTap());

    st.cable->isConnected = true;
    st.cable->cableEndPos->SetPosition(Vec3(3, 0, 3));
    // Taps at 0, 0.2 and 0.6 s with a 0.5 s cooldown: the first and the last
    // count. A tap takes two frames (press, release).
    Tap();
    EXPECT_EQ(PacketCount(), 1);
    Wait(0.2f - 2 * kDt);
    Tap();
    EXPECT_EQ(lightPulses, 1);
    Wait(0.4f - 2 * kDt);
    Tap();
    EXPECT_EQ(lightPulses, 2);
    // The boosted packet heads for the cable end as it was at the tap.
    std::vector<Power*> packets;
    st.go->GetComponentsInChildren(packets);
    ASSERT_FALSE(packets.empty());
    EXPECT_EQ(packets.back()->currentPower, Power::ElectricalCurrent::Boost);
    Wait(0.12f);
    EXPECT_EQ(PacketCount(), 0);
}

// Blend-shape weights shown frame after frame with minBlend 0 and maxBlend 100.
TEST(PowerPulse, WeightFollowsTheFrameTime) {
    struct Case {
        float dt, minBlend;
        float lo[2], hi[2];  // bands the weight alternates between (odd, even frames)
    };
    const Case cases[] = {
        {0.02f, 0, {99.99f, 99.99f}, {100, 100}},       // t = 1: always back at the top
        {1.0f / 60, 0, {97.0f, 85.5f}, {98.0f, 86.5f}},  // about 98 and about 86
        {0.02f, 30, {30, 30}, {30, 30}},                // the fall never ends below 25
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dt);
        Engine e;
        e.MakeCurrent();
        GameObject* go = e.CreateObject("Packet");
        GameObject* mesh = e.CreateObject("Mesh", go->transform());
        auto* skin = mesh->AddComponent<SkinnedMeshRenderer>();
        skin->meshPath = PacketMesh();
        auto* p = go->AddComponent<Power>();
        p->minBlend = c.minBlend;
        p->maxBlend = 100;
        for (int i = 0; i < 10; ++i) e.Frame(c.dt);  // settle
        for (int i = 0; i < 6; ++i) {
            e.Frame(c.dt);
            const float w = skin->GetBlendShapeWeight(0);
            EXPECT_EQ(w, p->lerpingBlend);
            EXPECT_GE(w, c.lo[i % 2] - 1e-3f);
            EXPECT_LE(w, c.hi[i % 2] + 1e-3f);
        }
    }
}

TEST(HomeUI, RisingLabelShowsTheAmountAndGoes) {
    Engine e;
    e.MakeCurrent();
    e.Get<Tweens>();
    GameObject* canvas = e.CreateObject("Canvas");
    canvas->AddComponent<Canvas>();
    auto* ui = canvas->AddComponent<HomeUIController>();
    GameObject* icon = e.CreateObject("Icon", canvas->transform());
    ui->moneyPos = icon->AddComponent<RectTransform>();
    ui->moneyText = e.CreateObject("Label", canvas->transform())->AddComponent<Text>();
    ui->parentObj = canvas->transform();
    ui->AnimateMoneyNormal(42);
    EXPECT_EQ(ui->moneyText->text, "$42");
    ASSERT_EQ(canvas->transform()->childCount(), 3);
    Transform* clone = canvas->transform()->GetChild(2);
    for (int i = 0; i < 26; ++i) e.Frame(0.02f);
    EXPECT_NEAR(clone->localPosition().y, 0.2f, 1e-4f);
    EXPECT_NEAR(clone->localScale().x, 1.5f, 1e-4f);
    // Destroyed 0.5 s after its 0.25 s scale-up.
    for (int i = 0; i < 10; ++i) e.Frame(0.02f);
    EXPECT_EQ(canvas->transform()->childCount(), 3);
    for (int i = 0; i < 4; ++i) e.Frame(0.02f);
    EXPECT_EQ(canvas->transform()->childCount(), 2);
}

}  // namespace
}  // namespace gridtest
