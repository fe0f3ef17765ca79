/*
 * Exercises the data behind what is drawn: meshes registered by path, blend shape weights, line
 * points, particle effects and animator parameters. Components name a mesh by path and look it up
 * in Resources, which is shared between tests, whereas each test or fixture builds its own Engine.
 * The particle tests advance time by calling Frame with fixed steps, so that emission, ageing and
 * the order of turns can be worked out by hand.
 */
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/render/animator.h"
#include "engine/render/particles.h"
#include "engine/render/renderer.h"

using namespace eng;

namespace {

// A packet-like mesh: one triangle with two blend shapes.
Mesh PulseMesh() {
    Mesh m;
    m.name = "Pulse";
    m.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    m.indices = {0, 1, 2};
    // Each shape carries three deltas, one for each vertex; Validate refuses a mesh where the
    // counts differ.
    m.blendShapes.push_back({"swell", {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}}, {}});
    m.blendShapes.push_back({"squash", {{0, -1, 0}, {0, -1, 0}, {0, -1, 0}}, {}});
    return m;
}

TEST(MeshResources, RegisteredByPathMadeOnceMissingGivesNone) {
    int made = 0;
    // The factory counts its runs through a reference to made, which is how the test can tell
    // registering from loading.
    ASSERT_TRUE(Resources::RegisterMesh("Test/Lazy", [&made] {
        ++made;
        return Mesh::Cube(2);
    }));
    EXPECT_EQ(made, 0) << "made on first load, not on registration";
    const Mesh* a = Resources::LoadMesh("Test/Lazy");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(Resources::LoadMesh("Test/Lazy"), a);
    EXPECT_EQ(made, 1);
    EXPECT_FALSE(Resources::RegisterMesh("Test/Lazy", Mesh::Quad())) << "a taken path keeps its mesh";
    EXPECT_EQ(Resources::LoadMesh("Test/Lazy"), a);
    // 24 vertices, four for each of a cube's six faces, so the rejected quad has not replaced the
    // mesh.
    EXPECT_EQ(a->vertices.size(), 24u);
    EXPECT_EQ(Resources::LoadMesh("GizmoMesh/NoSuchThing"), nullptr);
    EXPECT_NE(Resources::LoadMesh("Primitives/Cube"), nullptr);
}

TEST(MeshResources, GeneratedShapesAreWellFormed) {
    for (const Mesh& m : {Mesh::Cube(), Mesh::Quad(), Mesh::Sphere(), PulseMesh()})
        EXPECT_EQ(m.Validate(), "") << m.name;
    Mesh bad = PulseMesh();
    // Index 7 points past the three vertices, and four indices no longer form whole triangles.
    bad.indices.push_back(7);
    EXPECT_NE(bad.Validate(), "");
    bad = PulseMesh();
    // Leaves two deltas for three vertices, which blending could not apply to the last one.
    bad.blendShapes[1].deltaVertices.pop_back();
    EXPECT_NE(bad.Validate(), "");
}

TEST(SkinnedMeshes, BlendShapeWeightsWithinTheMeshOnly) {
    Resources::RegisterMesh("Test/Pulse", PulseMesh());
    Engine e;
    auto* smr = e.CreateObject("Packet")->AddComponent<SkinnedMeshRenderer>();
    EXPECT_EQ(smr->blendShapeCount(), 0) << "no mesh yet";
    // With no mesh there is no shape 0, so the weight is dropped and not kept for a mesh set
    // later.
    smr->SetBlendShapeWeight(0, 50);
    EXPECT_FLOAT_EQ(smr->GetBlendShapeWeight(0), 0);

    smr->meshPath = "Test/Pulse";
    EXPECT_EQ(smr->blendShapeCount(), 2);
    struct Case {
        int index;
        float set;
        float read;
    };
    // The mesh has shapes 0 and 1. Indices -1 and 2 lie just outside on either side: writing there
    // is ignored and reading gives 0.
    const Case cases[] = {{0, 86.5f, 86.5f}, {1, 100, 100}, {-1, 40, 0}, {2, 40, 0}};
    for (const Case& c : cases) {
        smr->SetBlendShapeWeight(c.index, c.set);
        EXPECT_FLOAT_EQ(smr->GetBlendShapeWeight(c.index), c.read) << c.index;
    }
    // The ignored write to index 2 must not have lengthened the list either.
    EXPECT_EQ(smr->blendShapeWeights.size(), 2u);

    // What the GPU side would draw: half of "swell" and all of "squash".
    smr->SetBlendShapeWeight(0, 50);
    const auto v = smr->sharedMesh()->BlendedVertices(smr->blendShapeWeights);
    // Weights are percentages. Vertex 2 starts at (0, 1, 0); swell at 50 adds half of (0, 0, 1)
    // and squash, still at 100 from the loop, adds all of (0, -1, 0), giving (0, 0, 0.5).
    EXPECT_FLOAT_EQ(v[2].z, 0.5f);
    EXPECT_FLOAT_EQ(v[2].y, 0.0f);

    // The renderer keeps the mesh it found: a new path, one not yet
    // registered, and its registration later are all seen.
    smr->meshPath = "Primitives/Cube";
    EXPECT_EQ(smr->sharedMesh(), Resources::LoadMesh("Primitives/Cube"));
    EXPECT_EQ(smr->blendShapeCount(), 0);
    smr->meshPath = "Test/PulseLater";
    EXPECT_EQ(smr->sharedMesh(), nullptr);
    Resources::RegisterMesh("Test/PulseLater", PulseMesh());
    // Finding nothing must not be remembered as the answer for this path, or the mesh registered
    // afterwards would never show up.
    EXPECT_EQ(smr->blendShapeCount(), 2);
    smr->meshPath = "Test/Pulse";
    EXPECT_EQ(smr->sharedMesh(), Resources::LoadMesh("Test/Pulse"));
}

TEST(MeshFilters, MeshRendererDrawsTheFilterMesh) {
    Engine e;
    GameObject* go = e.CreateObject("Box");
    auto* mr = go->AddComponent<MeshRenderer>();
    EXPECT_EQ(mr->mesh(), nullptr);
    go->AddComponent<MeshFilter>()->meshPath = "Primitives/Cube";
    // The filter was added after the renderer had already been asked once, so the renderer has to
    // look for it on its object again and not settle for the first null.
    EXPECT_EQ(mr->mesh(), Resources::LoadMesh("Primitives/Cube"));
}

TEST(LineStrips, PointsCountAndSpaces) {
    Engine e;
    GameObject* go = e.CreateObject("Guide");
    // The object sits away from the origin, so the two coordinate spaces give different results at
    // the end.
    go->transform()->SetPosition({10, 0, 0});
    auto* line = go->AddComponent<LineRenderer>();
    line->SetPositionCount(2);
    line->SetPosition(0, {1, 2, 3});
    line->SetPosition(1, {4, 5, 6});
    line->SetPosition(2, {9, 9, 9});   // past the end: ignored
    line->SetPosition(-1, {9, 9, 9});
    EXPECT_EQ(line->positionCount(), 2);
    EXPECT_EQ(line->GetPosition(1), Vec3(4, 5, 6));
    // Reading past the end gives the zero vector, matching the writes past the end that were
    // ignored.
    EXPECT_EQ(line->GetPosition(5), Vec3(0));

    line->SetPositionCount(3);
    EXPECT_EQ(line->GetPosition(0), Vec3(1, 2, 3)) << "growing keeps the points";
    EXPECT_EQ(line->GetPosition(2), Vec3(0));
    // A negative count is treated as zero and empties the line.
    line->SetPositionCount(-4);
    EXPECT_EQ(line->positionCount(), 0);

    line->SetPositions({{1, 0, 0}});
    // Points count as world positions by default, so the object's place has no effect. With
    // useWorldSpace off the point is relative to the object: 10 + 1 = 11.
    EXPECT_EQ(line->WorldPosition(0), Vec3(1, 0, 0));
    line->useWorldSpace = false;
    EXPECT_EQ(line->WorldPosition(0), Vec3(11, 0, 0));
}

// A confetti effect with a child effect and an inactive grandchild.
struct Confetti : ::testing::Test {
    Engine e;
    ParticleSystem* root = nullptr;
    ParticleSystem* child = nullptr;
    ParticleSystem* hidden = nullptr;
    void SetUp() override {
        GameObject* a = e.CreateObject("Confetti");
        GameObject* b = e.CreateObject("Sparks", a->transform());
        GameObject* c = e.CreateObject("Hidden", b->transform());
        root = a->AddComponent<ParticleSystem>();
        child = b->AddComponent<ParticleSystem>();
        hidden = c->AddComponent<ParticleSystem>();
        // Switched off after its component was added, so the effect exists but its object is
        // inactive.
        c->SetActive(false);
        root->burstCount = 10;
        child->burstCount = 4;
        // Emission ends at 0.5 s while the particles live for 1 s. The gap lets a test see an
        // effect that has stopped emitting but is still playing.
        root->duration = child->duration = 0.5f;
        root->startLifetime = child->startLifetime = 1.0f;
    }
};

TEST_F(Confetti, PlayReachesChildrenUnlessAskedNot) {
    root->Play();
    EXPECT_TRUE(root->isPlaying());
    EXPECT_TRUE(child->isPlaying());
    EXPECT_FALSE(hidden->isPlaying()) << "an inactive effect is not simulated";
    // The burst happens inside Play itself; no frame has run yet.
    EXPECT_EQ(root->particles().size(), 10u);
    EXPECT_EQ(child->particles().size(), 4u);

    root->Play(false);
    EXPECT_EQ(root->playCount(), 2);
    EXPECT_EQ(child->playCount(), 1);
    // No time has passed, so the first 10 particles are still alive and the second burst comes on
    // top of them.
    EXPECT_EQ(root->particles().size(), 20u) << "playing again bursts again";
    // An inactive effect is skipped altogether: Play does not even count for it.
    EXPECT_EQ(hidden->playCount(), 0);

    child->Play();  // from the child down: the parent is not touched
    EXPECT_EQ(root->playCount(), 2);
    EXPECT_EQ(child->playCount(), 2);
}

TEST_F(Confetti, PlaysUntilDurationAndLastParticleAreOver) {
    const Vec3 start = root->transform()->position();
    root->Play();
    e.Frame(0.25f);
    ASSERT_FALSE(root->particles().empty());
    EXPECT_NE(root->particles()[0].position, start) << "particles move";
    // 0.25 s is still inside the duration of 0.5 s.
    EXPECT_TRUE(root->isEmitting());
    e.Frame(0.5f);  // 0.75 s: past the duration, particles still alive
    EXPECT_FALSE(root->isEmitting());
    EXPECT_TRUE(root->isPlaying());
    e.Frame(0.5f);  // 1.25 s: every particle is gone
    EXPECT_TRUE(root->particles().empty());
    EXPECT_FALSE(root->isPlaying());
    EXPECT_FALSE(child->isPlaying());

    root->Play();
    root->Stop();
    root->Clear();
    // isPlaying needs either emission or a living particle. Stop ends the first and Clear removes
    // the second, so both effects are over without a frame, the child included.
    EXPECT_FALSE(root->isPlaying());
    EXPECT_FALSE(child->isPlaying());
}

TEST_F(Confetti, BurstLeavesTheGameRandomSequenceAlone) {
    // A copy of the generator's state taken before the effect plays. If the burst drew from the
    // game's generator, the two would give different numbers afterwards.
    Random copy = e.random();
    // Random colours give the burst one more reason to draw random numbers.
    root->randomColor = true;
    root->Play();
    e.Frame(0.1f);
    EXPECT_EQ(e.random().NextU32(), copy.NextU32());
}

// Plays an effect from its frame step, once asked to.
struct PlaysInItsFrameStep : Component {
    ParticleSystem* target = nullptr;
    bool armed = false;
    void Update() override {
        if (armed && target) target->Play(false);
        // Disarmed whether or not it played, so one arming causes at most one Play.
        armed = false;
    }
};

// An effect that has finished is passed over by the frame until it plays
// again; played from a frame step, it is simulated in that same frame when
// its turn comes after the player's, and from the next one otherwise, as
// when every effect took its turn in every frame.
TEST(ParticlesAtRest, PlayedAgainFromAFrameStepSimulateFromTheirTurn) {
    // The order of creation decides who takes the first turn in a frame, so both orders are tried.
    for (const bool playerFirst : {true, false}) {
        SCOPED_TRACE(playerFirst ? "player before the effect" : "player after the effect");
        Engine e;
        PlaysInItsFrameStep* player = nullptr;
        if (playerFirst) player = e.CreateObject("Player")->AddComponent<PlaysInItsFrameStep>();
        auto* fx = e.CreateObject("Puff")->AddComponent<ParticleSystem>();
        if (!playerFirst) player = e.CreateObject("Player")->AddComponent<PlaysInItsFrameStep>();
        player->target = fx;
        fx->duration = 0.5f;
        fx->startLifetime = 0.25f;
        fx->Play();
        // Four frames of 0.25 s make 1 s, past both the 0.5 s duration and the 0.25 s lifetime, so
        // the effect is at rest when the player wakes it.
        for (int i = 0; i < 4; ++i) e.Frame(0.25f);
        ASSERT_FALSE(fx->isPlaying());

        player->armed = true;
        e.Frame(0.25f);
        EXPECT_TRUE(fx->isPlaying());
        // With the player first, the effect's turn is still to come and it advances by the 0.25 s
        // of this frame. With the effect first, its turn has already passed and its time stays at
        // 0.
        EXPECT_FLOAT_EQ(fx->time(), playerFirst ? 0.25f : 0.0f);
        for (int i = 0; i < 4; ++i) e.Frame(0.25f);
        EXPECT_FALSE(fx->isPlaying()) << "the woken effect runs its course again";
        EXPECT_EQ(fx->playCount(), 2);
    }
}

TEST(Animators, FloatParametersByHashOrName) {
    Engine e;
    auto* anim = e.CreateObject("Walker")->AddComponent<Animator>();
    // The hash needs no animator, so code can compute it once and use it with any of them.
    const int motion = Animator::StringToHash("Motion");
    EXPECT_EQ(Animator::StringToHash("Motion"), motion);
    EXPECT_FALSE(anim->HasParameter(motion));
    // A parameter that was never set reads 0; HasParameter is what tells it apart from one set to
    // 0.
    EXPECT_FLOAT_EQ(anim->GetFloat(motion), 0);
    anim->SetFloat(motion, 0.75f);
    anim->SetFloat("Speed", 2);
    anim->SetFloat("Motion", 0.5f);
    EXPECT_FLOAT_EQ(anim->GetFloat("Motion"), 0.5f);
    EXPECT_FLOAT_EQ(anim->GetFloat(Animator::StringToHash("Speed")), 2);
    // Three writes but two parameters: "Motion" by name went to the same slot as its hash and
    // replaced 0.75 with 0.5.
    EXPECT_EQ(anim->parameters().size(), 2u);
}

}  // namespace
