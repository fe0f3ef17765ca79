// The toolkit's render helpers on the headless render data.
//
// Sections, each under a "// ---- name" rule:
//   catalogue      the toon shaders, their properties, swapping a shader
//   lists          shuffle, pop-random, the rigidbody lookup
//   fades          renderer fades, fade-and-destroy, alpha crossings and queues
//   overrider      the material overrider: tints, outlines, its own instance,
//                  pulses
//   scene helpers  the debug drawing of circles, parabolas, handles, gizmos
//   animator       the movement animator's speed measure, local and world
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/render/animator.h"
#include "engine/render/material.h"
#include "game/art/meshes.h"
#include "engine/render/renderer.h"
#include "engine/tween/tween.h"
#include "game/frame/GameManager.h"
#include "game/toolkit/BlendedMovementAnimator.h"
#include "game/toolkit/KovraExtensions.h"
#include "game/toolkit/KovraGizmos.h"
#include "game/toolkit/KovraMaterialOverrider.h"
#include "game/toolkit/KovraShaderUtilities.h"

namespace {

using namespace game;
using Toon = KovraShaderUtilities::KovraToonKeywords;
using Pass = KovraShaderUtilities::KovraPassKeywords;

// Finds a component's field by its listed name and gives a reference, so tests can read and write
// it in place. The cast from void* is unchecked: T must be exactly the field's type. An unknown
// name throws instead of handing back null.
template <class T>
T& FieldOf(Component* c, const char* name) {
    void* p = nullptr;
    VisitFields(c, [&](const FieldInfo& f) {
        if (std::string(f.name) == name) p = f.ptr;
    });
    if (!p) throw std::runtime_error(std::string("no field ") + name);
    return *static_cast<T*>(p);
}

// Gives the tests an engine and one shared toon material. Renderers refer to that material by
// name, so a test can tell a change to a renderer's own copy from a change to the shared one.
class ToolkitRender : public ::testing::Test {
protected:
    Engine e;
    Material* shared = nullptr;

    void SetUp() override {
        e.MakeCurrent();
        e.Get<Tweens>();
        e.Get<Physics>();
        shared = e.Get<Materials>().Define("toon", KovraShaderUtilities::opaqueShader);
        // A known queue value, which the fade tests later expect to find unchanged.
        shared->renderQueue = 2000;
        shared->SetColor(Toon::tint, Color(0.2f, 0.4f, 0.6f, 1));
    }
    // The default is 1/32 s, which binary floating point holds exactly. Sums of it land exactly on
    // phase borders, for example four steps on 0.125.
    void Step(float dt = 0.03125f) { e.Frame(dt); }

    MeshRenderer* ToonRenderer(const std::string& name = "Body") {
        GameObject* go = e.CreateObject(name);
        auto* r = go->AddComponent<MeshRenderer>();
        // The name matches the material defined in SetUp; that link is how the renderer gets the
        // shared material.
        r->materialName = "toon";
        return r;
    }
};

// ---------------------------------------------------------------- catalogue
TEST_F(ToolkitRender, CatalogueNamesTheToonShadersAndTheirProperties) {
    ASSERT_NE(KovraShaderUtilities::opaqueShader, nullptr);
    ASSERT_NE(KovraShaderUtilities::transparentShader, nullptr);
    EXPECT_EQ(KovraShaderUtilities::opaqueShader->name, "Shader Graphs/Toon-v5");
    EXPECT_EQ(KovraShaderUtilities::transparentShader->name, "Shader Graphs/Toon-v5-Transparent");
    // Pairs each numeric id with its property name, so a renamed property or two swapped ids show
    // up here.
    const std::pair<int, const char*> ids[] = {
        {Toon::tint, "_tint"},           {Toon::texture, "_tex"},
        {Toon::maskColor, "_alphaOverride"}, {Toon::exposure, "_exposure"},
        {Toon::alpha, "_alpha"},         {Toon::pulse, "_pulse"},
        {Toon::pulseColor, "_pulseColor"}, {KovraShaderUtilities::StandardKeywords::baseMap, "_BaseMap"},
        {KovraShaderUtilities::StandardKeywords::baseColor, "_BaseColor"},
        {Pass::outlineColor, "_outlineColor"}, {Pass::outlineThickness, "_outlineThickness"},
        {Pass::outlineAlpha, "_outlineAlpha"}};
    for (auto& [id, name] : ids) EXPECT_EQ(Shader::IDToProperty(id), name);
    // Every toon value the overrider writes is one the toon shader declares.
    for (auto& [id, name] : ids)
        if (std::string(name).rfind("_Base", 0) != 0) {
            // rfind with position 0 is a prefix test. It skips the two _Base names, which belong
            // to StandardKeywords and not to the toon set.
            EXPECT_NE(KovraShaderUtilities::opaqueShader->FindProperty(id), nullptr) << name;
        }
}

TEST_F(ToolkitRender, SetKovraShaderSwapsOnlyTheShader) {
    Material m(KovraShaderUtilities::opaqueShader);
    // An arbitrary marker value: if it is still there after the swaps, no swap touched the queue.
    m.renderQueue = 1234;
    m.SetFloat(Toon::alpha, 0.3f);
    KovraExtensions::SetKovraShader(&m, KovraShaderType::Transparent);
    EXPECT_EQ(m.shader(), KovraShaderUtilities::transparentShader);
    EXPECT_EQ(m.renderQueue, 1234);
    EXPECT_FLOAT_EQ(m.GetFloat(Toon::alpha), 0.3f);
    // 7 is no member of the enum, and an unknown type must leave the current shader in place.
    KovraExtensions::SetKovraShader(&m, static_cast<KovraShaderType>(7));
    EXPECT_EQ(m.shader(), KovraShaderUtilities::transparentShader);
    KovraExtensions::SetKovraShader(&m, KovraShaderType::Opaque);
    EXPECT_EQ(m.shader(), KovraShaderUtilities::opaqueShader);
    EXPECT_EQ(m.renderQueue, 1234);
}

// ---------------------------------------------------------------- lists
TEST_F(ToolkitRender, ShuffleDrawsOncePerElementButTheLast) {
    for (int n : {0, 1, 2, 5}) {
        e.random().Seed(static_cast<uint64_t>(40 + n));
        // A copy of the freshly seeded generator produces the same numbers again, so the expected
        // order can be worked out without calling Shuffle.
        Random replay = e.random();
        std::vector<int> list;
        for (int i = 0; i < n; ++i) list.push_back(i);
        std::vector<int> expected = list;
        // Position i is swapped with a pick from i up to n - 1, as the upper bound of Range is
        // exclusive. The last position has no choice left, so five elements take four draws.
        for (int i = 0; i + 1 < n; ++i) std::swap(expected[static_cast<size_t>(i)], expected[static_cast<size_t>(replay.Range(i, n))]);
        KovraExtensions::Shuffle(list);
        EXPECT_EQ(list, expected) << n;
        // Exactly n - 1 draws (none for 0 or 1): both generators are in step.
        EXPECT_EQ(e.random().NextU32(), replay.NextU32()) << n;
    }
}

TEST_F(ToolkitRender, TwoElementShuffleSwapsExactlyWhenItDrawsOne) {
    bool sawSwap = false, sawStay = false;
    // Tries seeds until both outcomes have come up. The bound stops the loop if one never does,
    // and the final check then fails.
    for (uint64_t seed = 1; seed < 40 && !(sawSwap && sawStay); ++seed) {
        e.random().Seed(seed);
        Random replay = e.random();
        // The range 0 to 2 excludes 2, so the draw is 0 for staying or 1 for swapping.
        const int j = replay.Range(0, 2);
        std::vector<std::string> list = {"a", "b"};
        KovraExtensions::Shuffle(list);
        EXPECT_EQ(list[0], j == 1 ? "b" : "a");
        (j == 1 ? sawSwap : sawStay) = true;
    }
    EXPECT_TRUE(sawSwap && sawStay);
}

TEST_F(ToolkitRender, PopRandomRemovesTheFirstEqualElement) {
    // [7, 1, 7]: drawing index 2 still removes the 7 at index 0.
    uint64_t seed = 1;
    // Searches for a seed whose first draw from three is index 2, so the test does not rely on a
    // particular seed.
    for (;; ++seed) {
        Random probe(seed);
        if (probe.Range(0, 3) == 2) break;
    }
    e.random().Seed(seed);
    std::vector<int> list = {7, 1, 7};
    // The value is picked by index but removed by equality, so the 7 at the front goes and the
    // order becomes 1, 7. With distinct elements the difference would not show.
    EXPECT_EQ(KovraExtensions::PopRandom(list), 7);
    EXPECT_EQ(list, (std::vector<int>{1, 7}));

    std::vector<GameObject*> empty;
    // A copy taken before the calls: if both generators still give the same next number, the empty
    // list used up no randomness.
    Random before = e.random();
    EXPECT_EQ(KovraExtensions::GetRandom(empty), nullptr);
    EXPECT_EQ(KovraExtensions::PopRandom(empty), nullptr);
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(e.random().NextU32(), before.NextU32());  // nothing drawn
}

// A component with no fields, used only as something to look for.
struct Tagged : Component {
    template <class V> void Fields(V&) {}
};

TEST_F(ToolkitRender, RigidbodyComponentComesFromTheBodysObject) {
    GameObject* body = e.CreateObject("Body");
    GameObject* part = e.CreateObject("Part", body->transform());
    auto* partCollider = part->AddComponent<BoxCollider>();
    part->AddComponent<Tagged>();  // on the collider's object: not the one wanted
    Tagged* out = nullptr;
    // Without a Rigidbody above the collider there is no object to search, so the result is false
    // and out stays null.
    EXPECT_FALSE(KovraExtensions::TryGetRigidbodyComponent(partCollider, out));
    EXPECT_EQ(out, nullptr);

    body->AddComponent<Rigidbody>();
    // A body exists now but has no Tagged. The one on the collider's own object must not be
    // accepted in its place.
    EXPECT_FALSE(KovraExtensions::TryGetRigidbodyComponent(partCollider, out));
    EXPECT_EQ(out, nullptr);
    Tagged* onBody = body->AddComponent<Tagged>();
    EXPECT_TRUE(KovraExtensions::TryGetRigidbodyComponent(partCollider, out));
    EXPECT_EQ(out, onBody);
}

// ---------------------------------------------------------------- fades
struct FadeCase {
    const char* name;
    float from, to, duration;
    std::vector<float> alphas;  // at the call, then after each frame
    // Holds the address of the catalogue's pointer, so the shader is read when the test runs and
    // not while the table is being built. The order of static initialisation between source files
    // is not fixed.
    const Shader* const* endShader;
};

class Fade : public ToolkitRender, public ::testing::WithParamInterface<FadeCase> {};

// Frames of 0.25 s: a one-second fade writes from, three steps, then `to`.
TEST_P(Fade, WritesEachFrameThenSettlesTheShaderAndCallsBack) {
    const FadeCase& c = GetParam();
    e.CreateObject("Managers")->AddComponent<GameManager>();
    MeshRenderer* r = ToonRenderer();
    // The starting alpha is put on the shared material before the fade begins, so the renderer's
    // own copy starts from it.
    shared->SetFloat(Toon::alpha, c.from);
    Step(0.25f);
    int calls = 0;
    KovraExtensions::Fade(r, c.to, c.duration, [&](Renderer* got) {
        ++calls;
        EXPECT_EQ(got, r);
    });
    // The call itself gives the renderer its own material; no frame is needed for that.
    ASSERT_TRUE(r->hasOwnMaterial());
    Material* m = r->material();
    EXPECT_FLOAT_EQ(shared->GetFloat(Toon::alpha), c.from);  // the shared one is left alone
    for (size_t frame = 0; frame < c.alphas.size(); ++frame) {
        if (frame > 0) Step(0.25f);
        EXPECT_FLOAT_EQ(m->GetFloat(Toon::alpha), c.alphas[frame]) << "frame " << frame;
        // Until the last value is written the material stays on the transparent shader, even when
        // the fade will end opaque.
        if (frame + 1 < c.alphas.size()) {
            EXPECT_EQ(m->shader(), KovraShaderUtilities::transparentShader) << frame;
        }
        // The final value and the callback fall in different frames, so the finished alpha is
        // there for a frame before a callback can remove the object.
        EXPECT_EQ(calls, 0) << "frame " << frame;
    }
    EXPECT_EQ(m->shader(), *c.endShader);
    Step(0.25f);  // one frame after the final value
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(m->renderQueue, 2000);  // a fade never moves the queue
    Step(0.25f);
    EXPECT_EQ(calls, 1);
}

// A target of 1 or more ends on the opaque shader, a lower one on the transparent. PastOne moves
// 1.2 x 0.25 = 0.3 a frame. With a duration of zero or less the target is already written at the
// call, so those lists have one entry.
INSTANTIATE_TEST_SUITE_P(
    Toolkit, Fade,
    ::testing::Values(FadeCase{"ToOne", 0, 1, 1, {0, 0.25f, 0.5f, 0.75f, 1}, &KovraShaderUtilities::opaqueShader},
                      FadeCase{"ToHalf", 1, 0.5f, 1, {1, 0.875f, 0.75f, 0.625f, 0.5f}, &KovraShaderUtilities::transparentShader},
                      FadeCase{"PastOne", 0, 1.2f, 1, {0, 0.3f, 0.6f, 0.9f, 1.2f}, &KovraShaderUtilities::opaqueShader},
                      // No interpolation at all: `to` at the first step.
                      FadeCase{"ZeroDuration", 0.4f, 1, 0, {1}, &KovraShaderUtilities::opaqueShader},
                      FadeCase{"NegativeDuration", 0.4f, 0.2f, -1, {0.2f}, &KovraShaderUtilities::transparentShader}),
    [](const ::testing::TestParamInfo<FadeCase>& p) { return std::string(p.param.name); });

TEST_F(ToolkitRender, FadeOutAndDestroyRemovesTheObjectAFrameAfterZero) {
    e.CreateObject("Managers")->AddComponent<GameManager>();
    MeshRenderer* r = ToonRenderer("Puff");
    GameObject* go = r->gameObject();
    // The reference turns false once the object is destroyed, so the test can watch it go without
    // touching freed memory.
    Ref<GameObject> alive(go);
    Step(0.25f);
    KovraExtensions::FadeOutAndDestroy(r, 0.5f);
    // Taken after the fade has started, when the renderer has its own material, to see that this
    // copy is removed along with the object.
    Ref<Material> m(r->material());
    Step(0.25f);  // 0.5
    Step(0.25f);  // 0 written
    ASSERT_TRUE(alive);
    EXPECT_FLOAT_EQ(m->GetFloat(Toon::alpha), 0);
    Step(0.25f);  // callback: object and instance go
    EXPECT_FALSE(alive);
    EXPECT_FALSE(m);
    EXPECT_EQ(e.Find("Puff"), nullptr);
}

TEST_F(ToolkitRender, FadeOfARendererDestroyedMidwayEndsQuietly) {
    e.CreateObject("Managers")->AddComponent<GameManager>();
    MeshRenderer* r = ToonRenderer();
    Step(0.25f);
    int calls = 0;
    KovraExtensions::Fade(r, 0, 1, [&](Renderer*) { ++calls; });
    Step(0.25f);
    // Destroyed after a quarter of the fade. The eight frames that follow last 2 s, well past its
    // planned end, so a late callback would be noticed.
    e.Destroy(r->gameObject());
    for (int i = 0; i < 8; ++i) Step(0.25f);
    EXPECT_EQ(calls, 0);
    // The routine must end by itself when its renderer is gone and not go on waiting.
    EXPECT_EQ(e.routineCount(), 0u);
}

// ---------------------------------------------------------------- overrider
KovraMaterialOverrider* Overrider(Renderer* r) { return r->gameObject()->AddComponent<KovraMaterialOverrider>(); }

// One call of SetAlpha: the shader it starts from, the value set, and the shader and queue
// expected afterwards. The shaders are again given by address and read when the test runs.
struct AlphaCase {
    const char* name;
    const Shader* const* start;
    float value;
    const Shader* const* shader;
    int queue;  // 1234: left as it was
};

class AlphaRule : public ToolkitRender, public ::testing::WithParamInterface<AlphaCase> {};

TEST_P(AlphaRule, MovesShaderAndQueueOnlyOnACrossing) {
    const AlphaCase& c = GetParam();
    shared->SetShader(*c.start);
    // Set to a value that none of the rules writes, so finding it again proves that the queue was
    // left alone.
    shared->renderQueue = 1234;
    MeshRenderer* r = ToonRenderer();
    KovraMaterialOverrider* o = Overrider(r);
    o->SetAlpha(c.value);
    Material* m = r->material();
    EXPECT_EQ(m->shader(), *c.shader);
    EXPECT_EQ(m->renderQueue, c.queue);
    EXPECT_FLOAT_EQ(o->GetAlpha(), c.value);
    // Checks for the absence of an entry, not for a value: the shared material must not even have
    // gained an alpha of its own.
    EXPECT_EQ(shared->floats().count(Toon::alpha), 0u);  // only the instance changes
    EXPECT_EQ(shared->shader(), *c.start);
}

// A named object is needed because the cases hold the address of a shader pointer.
const Shader* const kLit = Shader::Find("Universal Render Pipeline/Lit");

// Dropping below 1 from opaque gives the transparent shader and queue 3000; reaching 1 or more
// from transparent gives opaque and 2450. If the shader already fits, the queue stays. The Lit
// shader is not the opaque toon one, so even alpha 1 counts as a change.
INSTANTIATE_TEST_SUITE_P(
    Toolkit, AlphaRule,
    ::testing::Values(
        AlphaCase{"OpaqueToHalf", &KovraShaderUtilities::opaqueShader, 0.5f, &KovraShaderUtilities::transparentShader, 3000},
        AlphaCase{"TransparentStaysBelowOne", &KovraShaderUtilities::transparentShader, 0.4f,
                  &KovraShaderUtilities::transparentShader, 1234},
        AlphaCase{"TransparentToOne", &KovraShaderUtilities::transparentShader, 1, &KovraShaderUtilities::opaqueShader, 2450},
        AlphaCase{"TransparentPastOne", &KovraShaderUtilities::transparentShader, 1.5f, &KovraShaderUtilities::opaqueShader, 2450},
        AlphaCase{"OpaqueStaysAtOne", &KovraShaderUtilities::opaqueShader, 1, &KovraShaderUtilities::opaqueShader, 1234},
        AlphaCase{"OtherShaderMovedToToon", &kLit, 1, &KovraShaderUtilities::opaqueShader, 2450}),
    [](const ::testing::TestParamInfo<AlphaCase>& p) { return std::string(p.param.name); });

TEST_F(ToolkitRender, SetAlphaUsesTheDesignersQueues) {
    MeshRenderer* r = ToonRenderer();
    KovraMaterialOverrider* o = Overrider(r);
    // Both queues differ from the 3000 and 2450 seen without an override, so a fixed number in
    // either direction would fail here.
    o->transparentQueue = 3100;
    o->opaqueQueue = 2100;
    o->SetAlpha(0.2f);
    EXPECT_EQ(r->material()->renderQueue, 3100);
    o->SetAlpha(1);
    EXPECT_EQ(r->material()->renderQueue, 2100);
}

TEST_F(ToolkitRender, AnimateAlphaTurnsTransparentOnItsFirstStepBelowOne) {
    MeshRenderer* r = ToonRenderer();
    KovraMaterialOverrider* o = Overrider(r);
    // One step of 1/32 s in a ten-second fade lowers alpha only slightly. The shader must change
    // on that first small step, not at the call and not at the end.
    TweenRef t = o->AnimateAlpha(0, 10);
    EXPECT_EQ(r->material()->shader(), KovraShaderUtilities::opaqueShader);
    Step();
    EXPECT_EQ(r->material()->shader(), KovraShaderUtilities::transparentShader);
    EXPECT_EQ(r->material()->renderQueue, 3000);
    EXPECT_LT(o->GetAlpha(), 1);
    EXPECT_GT(o->GetAlpha(), 0.9f);
    EXPECT_TRUE(t.IsActive());
}

TEST_F(ToolkitRender, TintTweenClampsAnOvershootingCurveFloatTweensDoNot) {
    MeshRenderer* r = ToonRenderer();
    KovraMaterialOverrider* o = Overrider(r);
    const Color from = o->GetTint();
    const Color to(1, 1, 1, 1);
    // OutBack runs past its target before it settles. A tint must stay between its two end colours
    // on every channel, while the exposure may go above 2.
    o->AnimateTint(to, 1).SetEase(Ease::OutBack, 3);
    o->AnimateExposure(2, 1).SetEase(Ease::OutBack, 3);
    float maxExposure = 0;
    // 40 steps last 1.25 s, so the one-second tweens finish inside the loop and the exact end
    // values can be checked after it.
    for (int i = 0; i < 40; ++i) {
        Step();
        const Color c = o->GetTint();
        for (int k = 0; k < 4; ++k) {
            EXPECT_GE(c[k], from[k] - 1e-6f);
            EXPECT_LE(c[k], to[k] + 1e-6f);
        }
        maxExposure = std::max(maxExposure, o->GetExposure());
    }
    EXPECT_GT(maxExposure, 2.05f);
    EXPECT_EQ(o->GetTint(), to);
    EXPECT_FLOAT_EQ(o->GetExposure(), 2);
}

TEST_F(ToolkitRender, OutlineValuesBuildUpInThePropertyBlockNotTheMaterial) {
    MeshRenderer* r = ToonRenderer();
    KovraMaterialOverrider* o = Overrider(r);
    EXPECT_FALSE(r->hasPropertyBlock());  // no defaults asked for: no block yet
    o->SetOutlineThickness(0.05f);
    ASSERT_TRUE(r->hasPropertyBlock());
    MaterialPropertyBlock b;
    r->GetPropertyBlock(b);
    EXPECT_FLOAT_EQ(b.GetFloat(Pass::outlineThickness), 0.05f);
    // Setting one value must not add the others, so the colour is still absent here.
    EXPECT_FALSE(b.HasColor(Pass::outlineColor));
    o->SetOutlineColor(Color(1, 0, 0, 1));
    o->SetOutlineAlpha(0.5f);
    // Setting the thickness again must replace its entry and keep the colour and alpha. Each
    // setter therefore has to build on the current block; starting from an empty one would lose
    // the earlier values.
    o->SetOutlineThickness(0.08f);
    r->GetPropertyBlock(b);
    EXPECT_FLOAT_EQ(b.GetFloat(Pass::outlineThickness), 0.08f);
    EXPECT_EQ(b.GetColor(Pass::outlineColor), Color(1, 0, 0, 1));
    EXPECT_FLOAT_EQ(b.GetFloat(Pass::outlineAlpha), 0.5f);
    // Two floats and one colour: the repeated thickness did not leave a second entry.
    EXPECT_EQ(b.floats().size() + b.colors().size(), 3u);
    EXPECT_FLOAT_EQ(r->DrawnFloat(Pass::outlineAlpha), 0.5f);
    const Material* m = r->material();
    // The material itself has no outline entries, so the values drawn come from the block.
    EXPECT_EQ(m->floats().count(Pass::outlineThickness), 0u);
    EXPECT_EQ(m->colors().count(Pass::outlineColor), 0u);
}

TEST_F(ToolkitRender, DefaultOutlineIsAppliedOnCreationAndAfterEdits) {
    GameObject* go = e.CreateObject("Outlined");
    go->SetActive(false);  // creation waits, so the designer values go in first
    go->AddComponent<MeshRenderer>()->materialName = "toon";
    auto* o = go->AddComponent<KovraMaterialOverrider>();
    o->overrideDefaultOutlineProperties = true;
    o->defaultOutlineThickness = 0.1f;
    o->defaultOutlineAlpha = 0.7f;
    o->defaultOutlineColor = Color(0, 0, 1, 1);
    // Activation is what runs the creation step; the defaults set above are in the property block
    // straight afterwards.
    go->SetActive(true);
    auto* r = go->GetComponent<MeshRenderer>();
    MaterialPropertyBlock b;
    r->GetPropertyBlock(b);
    EXPECT_FLOAT_EQ(b.GetFloat(Pass::outlineThickness), 0.1f);
    EXPECT_FLOAT_EQ(b.GetFloat(Pass::outlineAlpha), 0.7f);
    EXPECT_EQ(b.GetColor(Pass::outlineColor), Color(0, 0, 1, 1));

    o->defaultOutlineAlpha = 1.6f;  // an inspector edit out of range
    // The edit has two effects: the field is brought back from 1.6 to 1, and the corrected value
    // goes to the renderer without waiting for a frame.
    o->OnValidate();
    EXPECT_FLOAT_EQ(o->defaultOutlineAlpha, 1);
    r->GetPropertyBlock(b);
    EXPECT_FLOAT_EQ(b.GetFloat(Pass::outlineAlpha), 1);
}

TEST_F(ToolkitRender, ValuesGoToTheOwnInstanceWhichDiesWithTheOverrider) {
    MeshRenderer* r = ToonRenderer();
    MeshRenderer* other = ToonRenderer("Other");
    KovraMaterialOverrider* o = Overrider(r);
    o->SetTint(Color(1, 0, 0, 1));
    o->SetMaskColor(Color(0, 1, 0, 0.5f));
    o->SetExposure(2.5f);
    o->SetPulseColor(Color(0, 0, 1, 1));
    o->SetTexture("palette");
    EXPECT_EQ(o->GetTint(), Color(1, 0, 0, 1));
    EXPECT_EQ(o->GetMaskColor(), Color(0, 1, 0, 0.5f));
    EXPECT_FLOAT_EQ(o->GetExposure(), 2.5f);
    EXPECT_EQ(o->GetPulseColor(), Color(0, 0, 1, 1));
    EXPECT_EQ(o->GetTexture(), "palette");
    o->SetTexture("");
    EXPECT_EQ(o->GetTexture(), Texture::white);
    // A second renderer with the same material name must still use the shared material, and that
    // material must keep its tint.
    EXPECT_EQ(other->sharedMaterial(), shared);
    EXPECT_EQ(shared->GetColor(Toon::tint), Color(0.2f, 0.4f, 0.6f, 1));

    Ref<Material> instance(r->material());
    // Only the component is destroyed, not its object. The renderer lives on and must fall back to
    // the shared material once its own copy is gone.
    e.Destroy(o);
    Step();
    EXPECT_FALSE(instance);
    EXPECT_FALSE(r->hasOwnMaterial());
    EXPECT_EQ(r->sharedMaterial(), shared);
}

// Frames of 1/32 s and a delay of 1/8 s: four frames per phase.
TEST_F(ToolkitRender, PulseFlashesCountTimesAndRestartsAtOnce) {
    MeshRenderer* r = ToonRenderer();
    KovraMaterialOverrider* o = Overrider(r);
    Step();
    const double t0 = e.timeExact();
    o->TriggerPulse(3, 0.125f);
    // The first flash is on as soon as the call returns, so a sample at time 0 comes before any
    // step.
    std::vector<std::pair<double, float>> seen = {{0, o->GetPulse()}};
    // The limit of 2 s keeps the test from hanging if the pulse never reports its end.
    while (o->IsPulsing() && e.timeExact() - t0 < 2) {
        Step();
        seen.push_back({e.timeExact() - t0, o->GetPulse()});
    }
    EXPECT_DOUBLE_EQ(seen.back().first, 0.75);  // 2 x 3 x 0.125
    for (auto& [t, v] : seen) {
        // Phases last 0.125 s and the even ones are lit: 0.25 s is phase 2 and on, 0.375 s is
        // phase 3 and off. The small addend stops a quotient just below a whole number from
        // dropping to the phase before.
        const int phase = static_cast<int>(t / 0.125 + 1e-9);
        EXPECT_FLOAT_EQ(v, phase < 6 && phase % 2 == 0 ? 1.0f : 0.0f) << "at " << t;
    }

    o->TriggerPulse(2, 0.125f);
    Step();
    Step();
    Step();
    Step();  // off phase of the first pulse
    ASSERT_FLOAT_EQ(o->GetPulse(), 0);
    // Restarted during an off phase, so the jump to 1 can only come from the new pulse.
    o->TriggerPulse(1, 0.25f);
    EXPECT_FLOAT_EQ(o->GetPulse(), 1);
    // The new on phase lasts 0.25 s, which is eight steps. Seven of them must still be lit and the
    // eighth, after the loop, switches off.
    for (int i = 0; i < 7; ++i) {  // the old schedule would switch on again here
        Step();
        EXPECT_FLOAT_EQ(o->GetPulse(), 1) << i;
    }
    Step();
    EXPECT_FLOAT_EQ(o->GetPulse(), 0);
    EXPECT_TRUE(o->IsPulsing());
    // The last off phase is as long as the on phase, and the pulse counts as running until it has
    // passed.
    for (int i = 0; i < 8; ++i) Step();
    EXPECT_FALSE(o->IsPulsing());
}

TEST_F(ToolkitRender, PulseOfNoFlashesStopsTheRunningOneWhereItIs) {
    MeshRenderer* r = ToonRenderer();
    KovraMaterialOverrider* o = Overrider(r);
    Step();
    o->TriggerPulse(5, 0.125f);
    Step();
    // A count of 0 cancels the running pulse without resetting the value. The flash was lit at
    // that moment, so it stays at 1 through the following steps.
    o->TriggerPulse(0, 0.125f);
    EXPECT_FALSE(o->IsPulsing());
    for (int i = 0; i < 20; ++i) Step();
    EXPECT_FLOAT_EQ(o->GetPulse(), 1);
    EXPECT_EQ(e.routineCount(), 0u);
}

// ---------------------------------------------------------------- scene helpers
class Helpers : public ToolkitRender {
protected:
    SceneHelpers* h = nullptr;
    void SetUp() override {
        // The base set-up runs first, since it makes the engine current and prepares the shared
        // material.
        ToolkitRender::SetUp();
        meshes::RegisterGameMeshes();
        h = &e.Get<SceneHelpers>();
    }
};

// Compares by distance, because rotated points do not come out bit for bit equal.
bool Near(const Vec3& a, const Vec3& b) { return glm::length(a - b) < 1e-5f; }

TEST_F(Helpers, WireCircleOfFourIsASquareOnTheRotatedAxes) {
    const Quat rot = EulerDegrees(Vec3(30, 60, 0));
    const Vec3 c(1, 2, 3);
    KovraGizmos::DrawWireCircle(c, rot, 1, 4);
    ASSERT_EQ(h->lines.size(), 4u);
    const Vec3 corners[] = {rot * kForward, rot * kRight, rot * -kForward, rot * -kRight};
    // Closed and in order: each side starts where the last ended.
    for (size_t i = 0; i < 4; ++i) {
        // The remainder makes the last side lead back to the first, so an open outline would fail.
        EXPECT_TRUE(Near(h->lines[i].to, h->lines[(i + 1) % 4].from));
        bool corner = false;
        // Accepts any of the four corners, so the direction of travel around the circle is left
        // open; only the starting point is fixed, at forward.
        for (const Vec3& k : corners) corner |= Near(h->lines[i].from, c + k);
        EXPECT_TRUE(corner) << i;
    }
    EXPECT_TRUE(Near(h->lines[0].from, c + rot * kForward));
    h->Clear();
    // Zero segments and a missing transform must both draw nothing, not divide by zero or follow a
    // null pointer.
    KovraGizmos::DrawWireCircle(c, rot, 1, 0);
    KovraGizmos::DrawWireCircle(nullptr, 1, 18);
    EXPECT_TRUE(h->lines.empty());
}

TEST_F(Helpers, ParabolaStartsWithAZeroLineAndEndsOnEnd) {
    const Vec3 a(0, 0, 0), b(4, 0, 0);
    KovraGizmos::DrawParabola(a, b, 2, 1);
    // A resolution of n gives n + 1 lines, because the first one runs from the start to itself.
    // Here that makes 2, and 17 for the resolution of 16 below.
    ASSERT_EQ(h->lines.size(), 2u);
    EXPECT_EQ(h->lines[0].from, a);
    EXPECT_EQ(h->lines[0].to, a);
    EXPECT_EQ(h->lines[1].from, a);
    EXPECT_EQ(h->lines[1].to, b);
    h->Clear();
    KovraGizmos::DrawParabola(a, b, 2, 16);
    ASSERT_EQ(h->lines.size(), 17u);
    EXPECT_EQ(h->lines.back().to, b);
    float top = 0;
    for (auto& l : h->lines) top = std::max(top, l.to.y);
    EXPECT_NEAR(top, 1, 1e-4f);  // half the height, over the middle (t = 8/16)
}

TEST_F(Helpers, HandlesPointAlongTheThreeAxesAndRestoreTheColour) {
    GameObject* go = e.CreateObject("Handle");
    go->transform()->SetPosition(Vec3(1, 0, 0));
    go->transform()->SetRotation(EulerDegrees(Vec3(10, 40, 20)));
    // A colour that none of the handles uses, so finding it afterwards shows that it was put back.
    h->color = Color(0.5f, 0.5f, 0.5f, 1);
    KovraGizmos::DrawTransformHandles(go->transform());
    EXPECT_EQ(h->color, Color(0.5f, 0.5f, 0.5f, 1));
    ASSERT_EQ(h->meshes.size(), 3u);
    Transform* t = go->transform();
    const Vec3 axes[] = {t->forward(), t->up(), t->right()};
    // Blue is forward, green is up and red is right, in the order in which the arrows are drawn.
    const Color colours[] = {{0, 0, 1, 1}, {0, 1, 0, 1}, {1, 0, 0, 1}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(h->meshes[i].mesh, Resources::LoadMesh("GizmoMesh/Arrow"));
        // The arrow is turned so that its own forward lies along the axis; comparing directions
        // leaves its roll about that axis open.
        EXPECT_TRUE(Near(h->meshes[i].rotation * kForward, axes[i])) << i;
        EXPECT_EQ(h->meshes[i].color, colours[i]);
        EXPECT_EQ(h->meshes[i].position, t->position());
    }
}

TEST_F(Helpers, TesterDrawsHandlesAndCircleAndWithTwoChildrenTheArc) {
    GameObject* go = e.CreateObject("Tester");
    auto* tester = go->AddComponent<GizmoTester>();
    tester->resolution = 6;
    tester->radius = 2;
    tester->height = 1;
    tester->gizmoMesh = GizmoMesh::DottedCircle;
    GameObject* a = e.CreateObject("A", go->transform());
    h->Collect(e);
    // With a single child there is no second end point for an arc, so only the three arrows and
    // the six circle sides appear.
    EXPECT_EQ(h->meshes.size(), 3u);
    EXPECT_EQ(h->lines.size(), 6u);
    for (auto& l : h->lines) EXPECT_EQ(l.color, Color(1, 0, 0, 1));

    a->transform()->SetLocalPosition(Vec3(-2, 0, 0));
    e.CreateObject("B", go->transform())->transform()->SetLocalPosition(Vec3(2, 0, 0));
    h->Collect(e);  // a new pass replaces the last
    // Two children add two meshes and 16 lines to the three arrows and the circle. The last mesh
    // stands at the second child.
    ASSERT_EQ(h->meshes.size(), 5u);
    EXPECT_EQ(h->lines.size(), 6u + 16u);
    EXPECT_EQ(h->meshes[3].mesh, Resources::LoadMesh("GizmoMesh/DottedCircle"));
    EXPECT_NE(h->meshes[3].mesh, nullptr);
    EXPECT_EQ(h->meshes[4].position, Vec3(2, 0, 0));
    EXPECT_EQ(h->meshes[4].color, Color(1, 0, 0, 1));

    go->SetActive(false);
    // The pass still clears the earlier drawings, so an inactive object leaves both lists empty.
    h->Collect(e);
    EXPECT_TRUE(h->lines.empty() && h->meshes.empty());
}

TEST_F(Helpers, TransformGizmoIsASphereAndAForwardRay) {
    GameObject* go = e.CreateObject("Target");
    go->transform()->SetPosition(Vec3(0, 1, 0));
    go->transform()->SetRotation(EulerDegrees(Vec3(0, 90, 0)));
    KovraGizmos::DrawTransformGizmo(go->transform());
    ASSERT_EQ(h->spheres.size(), 1u);
    EXPECT_FLOAT_EQ(h->spheres[0].radius, 0.25f);
    ASSERT_EQ(h->lines.size(), 1u);
    // The ray is three units long and starts from the object's position at height 1.
    EXPECT_TRUE(Near(h->lines[0].to, Vec3(0, 1, 0) + go->transform()->forward() * 3.0f));
    // A null transform is ignored, so the sphere count stays at 1.
    KovraGizmos::DrawTransformGizmo(nullptr);
    EXPECT_EQ(h->spheres.size(), 1u);
}

// ---------------------------------------------------------------- animator
class Motion : public ToolkitRender {
protected:
    GameObject* go = nullptr;
    BlendedMovementAnimator* bma = nullptr;
    Animator* anim = nullptr;
    // Puts the Animator on an inactive child, not on the walker itself, so adding the component
    // also tests the search through its children.
    void Build(Transform* parent = nullptr) {
        go = e.CreateObject("Walker", parent);
        GameObject* rig = e.CreateObject("Rig", go->transform());
        rig->SetActive(false);  // found even while switched off
        anim = rig->AddComponent<Animator>();
        bma = go->AddComponent<BlendedMovementAnimator>();
    }
    // References to the component's live fields: a test can set a starting motion through them and
    // later read the result from the same place.
    float& target() { return FieldOf<float>(bma, "targetMotion"); }
    float& current() { return FieldOf<float>(bma, "currentMotion"); }
};

// One frame of movement. target is the measured speed divided by the maximum and may exceed 1;
// current is the smoothed motion, which stays between 0 and 1.
struct MotionCase {
    const char* name;
    float dt;
    Vec3 velocity;  // units per second, moved before the frame
    bool discardVertical;
    float startMotion;
    float target, current;
};

class MotionTable : public Motion, public ::testing::WithParamInterface<MotionCase> {};

TEST_P(MotionTable, TargetIsSpeedOverMaxAndMotionFollowsWithinZeroToOne) {
    const MotionCase& c = GetParam();
    Build();
    bma->maxSpeed = 2;
    bma->discardVerticalMovement = c.discardVertical;
    current() = c.startMotion;
    // A frame of length zero is measured as one millisecond, so the distance moved must use the
    // same floor for the speed to come out as the case states.
    const float moved = std::max(c.dt, 0.001f);
    go->transform()->SetPosition(c.velocity * moved);
    e.Frame(c.dt);
    EXPECT_NEAR(target(), c.target, 1e-4f);
    EXPECT_NEAR(current(), c.current, 1e-4f);
    EXPECT_FLOAT_EQ(anim->GetFloat(BlendedMovementAnimator::motionKey), current());
    // The precomputed key and the plain name must lead to the same animator parameter.
    EXPECT_EQ(anim->GetFloat("Motion"), current());
}

// Motion covers dt x 10 of its gap, at most all of it. At maximum speed 2 / 2 = 1 and half the gap
// in 0.05 s gives 0.5. TwiceMax would reach 0.5 + 0.5 x 1.5 = 1.25 and is held at 1. With 0.2 s
// the share is capped, so the motion lands on its target.
INSTANTIATE_TEST_SUITE_P(
    Toolkit, MotionTable,
    ::testing::Values(MotionCase{"AtRestFalls", 0.05f, {0, 0, 0}, false, 0.8f, 0, 0.4f},
                      MotionCase{"AtMaxSpeed", 0.05f, {2, 0, 0}, false, 0, 1, 0.5f},
                      MotionCase{"TwiceMaxNeverPastOne", 0.05f, {0, 0, -4}, false, 0.5f, 2, 1},
                      MotionCase{"LongFrameJumps", 0.2f, {1, 0, 0}, false, 0.9f, 0.5f, 0.5f},
                      MotionCase{"ZeroFrameIsAMillisecond", 0, {2, 0, 0}, false, 0, 1, 0.01f},
                      MotionCase{"VerticalDiscarded", 0.05f, {0, 3, 0}, true, 0, 0, 0},
                      MotionCase{"VerticalCounted", 0.05f, {0, 3, 0}, false, 0, 1.5f, 0.75f}),
    [](const ::testing::TestParamInfo<MotionCase>& p) { return std::string(p.param.name); });

TEST_F(Motion, LocalMeasureIgnoresAMovingParentAndAReparentingThatKeepsThePose) {
    GameObject* cart = e.CreateObject("Cart");
    Build(cart->transform());
    bma->useLocalPosition = true;
    go->transform()->SetLocalPosition(Vec3(1, 0, 0));
    // This frame takes in the initial placement, so that it is not counted as speed in the loop.
    e.Frame(0.05f);
    for (int i = 0; i < 5; ++i) {
        // The cart moves at 0.3 / 0.05 = 6 units per second, which a world measure would report.
        // The walker's local position does not change.
        cart->transform()->Translate(Vec3(0.3f, 0, 0));
        e.Frame(0.05f);
        EXPECT_NEAR(target(), 0, 1e-5f);
    }
    GameObject* shelf = e.CreateObject("Shelf");
    shelf->transform()->SetPosition(Vec3(5, 2, -1));
    shelf->transform()->SetRotation(EulerDegrees(Vec3(0, 70, 0)));
    shelf->transform()->SetLocalScale(Vec3(2));
    // Keeping the world pose gives the walker a new local position under the moved, turned and
    // scaled shelf. If the measure did not notice the new parent, that difference would look like
    // a sudden jump.
    go->transform()->SetParent(shelf->transform(), true);
    e.Frame(0.05f);
    EXPECT_NEAR(target(), 0, 1e-4f);
    EXPECT_EQ(FieldOf<Ref<Transform>>(bma, "previousParent").get(), shelf->transform());
    // Within the new parent, a step of 0.1 local units in 0.05 s on maxSpeed 1.
    go->transform()->SetLocalPosition(go->transform()->localPosition() + Vec3(0.1f, 0, 0));
    e.Frame(0.05f);
    // 0.1 / 0.05 = 2. The shelf's scale of 2 makes the same step 0.2 units in the world, which
    // would give 4, so this also proves that the measure is local.
    EXPECT_NEAR(target(), 2, 1e-3f);
}

TEST_F(Motion, WorldMeasureSeesTheParentsMovementAndEditsFloorMaxSpeed) {
    GameObject* cart = e.CreateObject("Cart");
    Build(cart->transform());
    e.Frame(0.05f);
    cart->transform()->Translate(Vec3(0.05f, 0, 0));
    e.Frame(0.05f);
    // The walker did not move within the cart; the cart carried it 0.05 units in 0.05 s, which is
    // a speed of 1.
    EXPECT_NEAR(target(), 1, 1e-4f);

    bma->maxSpeed = 0;
    // An edit to 0 is raised to 0.1, so the speed is never divided by zero after an edit.
    bma->OnValidate();
    EXPECT_FLOAT_EQ(bma->maxSpeed, 0.1f);
}

TEST_F(Motion, ZeroMaxSpeedFromASceneStaysFinite) {
    Build();
    bma->maxSpeed = 0;  // as a scene file may carry it, with no editor edit
    // Standing still with a maximum of 0 would be 0 / 0, which is not a number, and it would stay
    // in the smoothed motion from then on.
    e.Frame(0.05f);
    EXPECT_TRUE(std::isfinite(target()));
    EXPECT_FLOAT_EQ(current(), 0);
    go->transform()->SetPosition(Vec3(0.1f, 0, 0));
    e.Frame(0.05f);
    // Any real movement against a maximum of 0 gives a very large target, and the motion must
    // still stop at 1.
    EXPECT_FLOAT_EQ(current(), 1);
}

}  // namespace
