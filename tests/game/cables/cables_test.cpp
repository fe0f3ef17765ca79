#include <gtest/gtest.h>

#include "tests/game/fixtures/grid_scene.h"

namespace gridtest {
namespace {

class Cables : public GridScene {};

TEST_F(Cables, DragFromStationStretchesLandsAndHandsOverTheDrawingRole) {
    BuildRow(2);
    Step();
    Node& st = nodes[0];
    Node& h1 = nodes[1];
    EXPECT_FALSE(st.cable->cableModel->gameObject()->activeSelf());

    Press(Vec3(0, 0, -1.5f));
    EXPECT_TRUE(st.cable->isSelected);
    MoveTo(Vec3(0, 0, 3));
    EXPECT_TRUE(st.cable->drawingCableWay());
    EXPECT_TRUE(st.seeker->isContact);
    EXPECT_EQ(st.seeker->cableTargetPos.get(), h1.cable->cablePuller.get());
    EXPECT_NEAR(st.cable->cableLenght, 6.0f, 1e-4f);
    EXPECT_NEAR(glm::distance(st.cable->seekerPos->position(), h1.cable->seekerPos->position()), 0, 1e-4f);
    EXPECT_TRUE(h1.circle->activeSelf());  // aimed at: its highlight shows

    Release();
    EXPECT_TRUE(st.cable->lineControl);
    EXPECT_TRUE(connections->cableInputControl);
    EXPECT_TRUE(st.cable->cableModel->gameObject()->activeSelf());
    EXPECT_FALSE(st.cable->seekerPos->gameObject()->activeSelf());
    EXPECT_FALSE(h1.circle->activeSelf());

    Wait(0.3f);  // the end has reached the target, its collider is still off
    EXPECT_NEAR(glm::distance(st.cable->cableEndPos->position(), h1.go->transform()->position()), 0, 1e-3f);
    EXPECT_FALSE(st.endCollider->enabled());
    EXPECT_TRUE(connections->AllCables.empty());

    // A touch during the pull is ignored by every controller, end included.
    Press(Vec3(0, 0, 6));
    Release();
    EXPECT_FALSE(h1.cable->isSelected);

    Wait(0.72f);  // model stretched: lock open, collider on, emission started
    EXPECT_NEAR(st.cable->cableModel->localScale().z, 6.0f, 1e-3f);
    EXPECT_FALSE(connections->cableInputControl);
    EXPECT_TRUE(st.endCollider->enabled());
    Step();  // the physics step reports the end entering the house's trigger

    ASSERT_EQ(connections->AllCables.size(), 1u);
    EXPECT_EQ(connections->AllCables[0].get(), st.cableMark);
    EXPECT_EQ(level->Connected, std::vector<int32_t>{1});
    EXPECT_TRUE(st.cable->isConnected);
    EXPECT_FALSE(st.cable->isCurrentDrawer);
    EXPECT_TRUE(h1.cable->isCurrentDrawer);
    EXPECT_EQ(heavyPulses, 1);
    EXPECT_EQ(station->hourlyElectricityProduction, 50);
    EXPECT_EQ(h1.cableMark->cableID, 1);
    EXPECT_EQ(st.cableMark->cableID, 1);

    // The station's emission runs: one packet per production interval.
    upgrade->CurrentProductionIndex = 0.5f;
    EXPECT_EQ(PacketCount(), 0);
    st.eject->IdlePowerFlowing(st.cable->cableEndPos->position());  // shorter routine beside the slow one
    Wait(0.52f);
    EXPECT_EQ(PacketCount(), 1);
    Wait(0.5f);
    EXPECT_EQ(money->resourceCount, 5);  // the first packet paid the house
}

// Where the aiming ray points after a target was found.
struct AimCase {
    const char* name;
    Vec3 aim;
    bool keepsTarget;
};

class Aiming : public GridScene, public ::testing::WithParamInterface<AimCase> {};

TEST_P(Aiming, OnlyEmptySpaceClearsTheTarget) {
    const AimCase& c = GetParam();
    BuildRow(1);
    Node& h2 = AddNode("House2", 15, false, true);
    h2.go->transform()->SetPosition(Vec3(6, 0, 15));
    h2.cable->isConnected = true;
    Step();
    Node& st = nodes[0];

    Press(Vec3(0, 0, -1.5f));
    MoveTo(Vec3(0, 0, 3));
    ASSERT_TRUE(st.seeker->isContact);
    MoveTo(c.aim);
    EXPECT_FALSE(h2.circle->activeSelf());
    EXPECT_EQ(st.seeker->isContact, c.keepsTarget);
    if (c.keepsTarget) {
        EXPECT_EQ(st.seeker->cableTargetPos.get(), nodes[1].cable->cablePuller.get());
        EXPECT_NEAR(st.cable->cableLenght, 6.0f, 1e-4f);
    } else {
        EXPECT_EQ(st.cable->cableLenght, 0);
        EXPECT_EQ(st.cable->seekerPos->localPosition(), Vec3(0));
        EXPECT_EQ(st.cable->cableEndPos->position(), st.cable->cableStartPos->position());
    }
    Release();
    EXPECT_EQ(connections->cableInputControl, c.keepsTarget);
    Wait(1.1f);
    // A kept target lands on the first house, never on the connected one.
    EXPECT_EQ(connections->AllCables.size(), c.keepsTarget ? 1u : 0u);
    EXPECT_EQ(nodes[1].cable->isCurrentDrawer, c.keepsTarget);
    EXPECT_FALSE(h2.cable->isCurrentDrawer);
}

INSTANTIATE_TEST_SUITE_P(Cables, Aiming,
                         ::testing::Values(AimCase{"ConnectedNode", Vec3(4.8f, 0, 12), true},  // toward House2
                                           AimCase{"OwnNode", Vec3(0, 0, -6), true},
                                           AimCase{"EmptySpace", Vec3(-6, 0, 0), false}),
                         [](const ::testing::TestParamInfo<AimCase>& p) { return std::string(p.param.name); });

TEST_F(Cables, CapacityAndCompletionFollowTheLandings) {
    BuildRow(3);
    station->currentCableCount = 1;
    // Every press is also a booster tap, whose packets raise the figure;
    // this test follows the landings alone.
    eng::Destroy(nodes[0].booster);
    Step();
    Press(Vec3(0, 0, -1.5f));  // an idle press: nothing to land, still a tap
    Release();
    ASSERT_FALSE(nodes[0].cable->isSelected);
    ASSERT_TRUE(connections->controlCable);

    DragAndLand(nodes[0], nodes[1]);
    EXPECT_TRUE(connections->controlCable);  // one cable on a count of one: a second may follow
    EXPECT_FALSE(nextButton->interactable);
    EXPECT_FALSE(outline->gameObject()->activeSelf());

    DragAndLand(nodes[1], nodes[2]);
    EXPECT_FALSE(connections->controlCable);
    EXPECT_TRUE(nextButton->interactable);  // maxConnectCount 2 reached
    EXPECT_TRUE(outline->gameObject()->activeSelf());
    EXPECT_EQ(station->hourlyElectricityProduction, 25);

    // Beyond capacity the current drawer cannot be selected at all.
    Drag(nodes[2], Vec3(0, 0, 15));
    Wait(1.1f);
    EXPECT_EQ(connections->AllCables.size(), 2u);
    EXPECT_TRUE(FieldOf<bool>(connections, "isBlockBooster") == false);

    station->currentCableCount = 2;  // the station upgrade raises the count
    connections->CableCounter();
    EXPECT_TRUE(connections->controlCable);
    DragAndLand(nodes[2], nodes[3]);
    EXPECT_EQ(connections->AllCables.size(), 3u);
    EXPECT_EQ(level->Connected.size(), 3u);
    EXPECT_TRUE(nodes[3].cable->isCurrentDrawer);
    EXPECT_EQ(station->hourlyElectricityProduction, 12);  // 25 / 2 drops the half
    // A landing past the target makes the button unusable again; the outline stays.
    EXPECT_FALSE(nextButton->interactable);
    EXPECT_TRUE(outline->gameObject()->activeSelf());
}

TEST_F(Cables, RepeatEntriesCountAgainAndOwnCableIsIgnored) {
    BuildRow(1);
    Step();
    DragAndLand(nodes[0], nodes[1]);
    ASSERT_EQ(connections->AllCables.size(), 1u);

    // The same end leaving and re-entering the trigger is a second landing.
    nodes[0].endCollider->SetEnabled(false);
    Step();
    nodes[0].endCollider->SetEnabled(true);
    Step();
    EXPECT_EQ(connections->AllCables.size(), 2u);
    EXPECT_EQ(station->hourlyElectricityProduction, 25);
    EXPECT_EQ(nodes[0].cableMark->cableID, 3);  // 1, then 1 + 2

    // A node's own cable end inside its own trigger changes nothing.
    nodes[1].endCollider->SetEnabled(true);
    Step();
    EXPECT_EQ(connections->AllCables.size(), 2u);
}

TEST_F(Cables, SocketSearchAimsTheMarkerAtTheNearestOtherSocket) {
    BuildRow(1);
    Step();
    Node& st = nodes[0];
    Node& h1 = nodes[1];
    const float before = st.cable->cableLenght;

    st.cable->seekerPos->SetPosition(Vec3(0, 0, 5.5f));
    EXPECT_EQ(st.cable->GetSocketBelow(), h1.seeker);
    EXPECT_TRUE(st.seeker->isContact);
    EXPECT_EQ(st.seeker->cableTargetPos.get(), h1.seeker->transform());
    EXPECT_NEAR(st.seeker->posDistance, 6.0f, 1e-4f);
    EXPECT_EQ(st.cable->cableLenght, before);
    Wait(0.76f);
    EXPECT_NEAR(glm::distance(st.cable->seekerPos->position(), h1.seeker->GetCenter()), 0, 1e-3f);

    // Only its own socket nearby: the contact is kept.
    st.cable->seekerPos->SetPosition(Vec3(0, 0, 0.2f));
    EXPECT_EQ(st.cable->GetSocketBelow(), nullptr);
    EXPECT_TRUE(st.seeker->isContact);
    // Nothing at all: the contact is dropped.
    st.cable->seekerPos->SetPosition(Vec3(0, 0, 3));
    EXPECT_EQ(st.cable->GetSocketBelow(), nullptr);
    EXPECT_FALSE(st.seeker->isContact);
    EXPECT_EQ(st.seeker->cableTargetPos.get(), nullptr);
}

TEST_F(Cables, GuideLineFollowsItsPointsUntilReleasedOntoATarget) {
    BuildRow(1);
    Step();
    Node& st = nodes[0];
    st.cable->seekerPos->SetPosition(Vec3(1, 0, 2));
    Step();
    ASSERT_GE(st.line->positions.size(), 2u);
    EXPECT_EQ(st.line->positions[1], Vec3(1, 0, 2));

    st.cable->lineControl = true;
    st.cable->cableStartPos->SetPosition(Vec3(0, 0, 0.5f));
    Step();
    EXPECT_EQ(st.line->positions[0], Vec3(0, 0, 0));  // keeps last frame's start
    EXPECT_EQ(st.line->positions[1], Vec3(0, 0, 0.5f));
}

TEST(Seeker, CableLengthIsTheDistanceAndIsKept) {
    Engine e;
    e.MakeCurrent();
    GameObject* a = e.CreateObject("A");
    GameObject* b = e.CreateObject("B");
    b->transform()->SetPosition(Vec3(3, 4, 0));
    auto* s = e.CreateObject("S")->AddComponent<Seeker>();
    EXPECT_FLOAT_EQ(s->CalculateCableLenght(a->transform(), b->transform()), 5);
    EXPECT_FLOAT_EQ(s->posDistance, 5);
}

TEST(LevelManagerOutline, CyclesThroughItsColours) {
    Engine e;
    e.MakeCurrent();
    GameObject* go = e.CreateObject("Level");
    auto* lm = go->AddComponent<LevelManager>();
    auto* outline = e.CreateObject("Outline")->AddComponent<Image>();
    lm->buttonOutline = outline;
    lm->outLineColor = {Color(1, 0, 0, 1), Color(0, 1, 0, 1), Color(0, 0, 1, 1)};
    lm->maxColorDurations = 0.5f;
    e.Frame(0.125f);
    EXPECT_FALSE(outline->gameObject()->activeSelf());
    outline->gameObject()->SetActive(true);
    // Aimed colour index after each 0.125 s frame: 0.5 s per colour, then back.
    const int expected[] = {0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 0};
    for (int want : expected) {
        e.Frame(0.125f);
        EXPECT_EQ(FieldOf<int32_t>(lm, "index"), want);
    }
    EXPECT_GT(outline->color.b, 0.9f);  // glided onto the last colour before wrapping
}

}  // namespace
}  // namespace gridtest
