/*
 * Pins down how shaders, materials and renderers fit together, from a property name to the value
 * that is drawn. Shaders and property ids are static and usable without an Engine, while named
 * materials and global shader values belong to one. A material lays its own values over its
 * shader's defaults. A renderer looks its material up by name in the Materials registry, and can
 * move on to a private copy or lay a property block over the shared one. The last tests feed the
 * registry from JSON and check that a rejected file leaves it as it was.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/engine.h"
#include "engine/render/material.h"
#include "engine/render/renderer.h"

using namespace eng;

namespace {

// These ids are requested during static initialisation, before a test has built an Engine, so
// PropertyToID has to work without one. The tests below mix them with plain names to show that
// both reach the same slot.
const int kTint = Shader::PropertyToID("_tint");
const int kAlpha = Shader::PropertyToID("_alpha");
const int kOutline = Shader::PropertyToID("_outlineThickness");

TEST(Shaders, FoundByNameWithTheirQueues) {
    struct Case {
        const char* name;
        int queue;
    };
    const Case cases[] = {{"Shader Graphs/Toon-v5", 2000},
                          {"Shader Graphs/Toon-v5-Transparent", 3000},
                          {"Universal Render Pipeline/Lit", 2000},
                          {"Lines/Default", 3000},
                          {"Particles/Default", 3000},
                          {"UI/Default", 3000}};
    for (const Case& c : cases) {
        const Shader* s = Shader::Find(c.name);
        // ASSERT rather than EXPECT, because the next lines dereference the pointer.
        ASSERT_NE(s, nullptr) << c.name;
        EXPECT_EQ(s->name, c.name);
        EXPECT_EQ(s->renderQueue, c.queue) << c.name;
        // Later tests compare shaders by address, which holds only while Find keeps returning one
        // object for a name.
        EXPECT_EQ(Shader::Find(c.name), s) << "the same shader every time";
    }
    EXPECT_EQ(Shader::Find("Shader Graphs/Toon-v4"), nullptr);
    EXPECT_EQ(Shader::Find(""), nullptr);

    // Registering a taken name keeps the first definition that materials point at.
    Shader again;
    again.name = "Shader Graphs/Toon-v5";
    again.renderQueue = 1;
    // Register hands back the shader already stored under the name, not the rejected one, so a
    // caller can use the result either way.
    EXPECT_EQ(Shader::Register(again), Shader::Find("Shader Graphs/Toon-v5"));
    // The pointer check alone would also pass if Register had overwritten the stored shader in
    // place. The queue still being 2000 and not 1 rules that out.
    EXPECT_EQ(Shader::Find("Shader Graphs/Toon-v5")->renderQueue, 2000);
}

TEST(Shaders, PropertyIdsAreInternedOnce) {
    const int a = Shader::PropertyToID("_pulseColor");
    EXPECT_EQ(Shader::PropertyToID("_pulseColor"), a);
    // This string is built at run time and has its own storage, so the match shows that names are
    // compared by their characters and not by address.
    EXPECT_EQ(Shader::PropertyToID(std::string("_pulse") + "Color"), a);
    EXPECT_NE(Shader::PropertyToID("_pulse"), a);
    EXPECT_NE(Shader::PropertyToID("_PulseColor"), a) << "names are case-sensitive";
    EXPECT_GT(a, 0);
    EXPECT_EQ(Shader::IDToProperty(a), "_pulseColor");
    // An id that was never handed out reads as an empty name instead of failing.
    EXPECT_EQ(Shader::IDToProperty(-5), "");
}

TEST(Materials, ShaderDefaultsAndSetValuesAndShaderSwap) {
    // The pointers are kept so that the swap further down can be checked by address.
    const Shader* opaque = Shader::Find(ShaderNames::Toon);
    const Shader* transparent = Shader::Find(ShaderNames::ToonTransparent);
    Material m(opaque);
    // Never set: the shader's default; not declared: zero.
    EXPECT_FLOAT_EQ(m.GetFloat(kAlpha), 1.0f);
    EXPECT_EQ(m.GetColor(kTint), Color(1, 1, 1, 1));
    EXPECT_EQ(m.GetTexture("_tex"), Texture::white);
    // HasProperty asks what the shader declares, not what has been set: nothing has been written
    // to this material yet, and the answer is still true.
    EXPECT_TRUE(m.HasProperty("_alphaOverride"));
    EXPECT_FALSE(m.HasProperty("_BaseColor"));
    // Reading an undeclared name gives zero and is not an error, so a misspelt name in code goes
    // unnoticed here. The file loader is stricter and rejects it.
    EXPECT_FLOAT_EQ(m.GetFloat("_nothing"), 0.0f);
    EXPECT_FALSE(m.HasColor(kAlpha)) << "declared as a float, not a colour";

    // By name and by id are the same slot.
    m.SetFloat("_alpha", 0.25f);
    EXPECT_FLOAT_EQ(m.GetFloat(kAlpha), 0.25f);
    m.SetColor(kTint, {1, 0, 0, 1});
    EXPECT_EQ(m.GetColor("_tint"), Color(1, 0, 0, 1));

    // A new shader changes neither the queue nor any value.
    m.renderQueue = 2450;
    m.SetShader(transparent);
    EXPECT_EQ(m.shader(), transparent);
    EXPECT_EQ(m.renderQueue, 2450);
    EXPECT_FLOAT_EQ(m.GetFloat(kAlpha), 0.25f);
    EXPECT_EQ(m.GetColor(kTint), Color(1, 0, 0, 1));
}

TEST(Materials, CopyIsIndependent) {
    Material a(Shader::Find(ShaderNames::Toon));
    // The value is set before the copy, so b must take over values that were written and not just
    // the shader and its defaults.
    a.SetFloat(kAlpha, 0.5f);
    Material b(a);
    EXPECT_FLOAT_EQ(b.GetFloat(kAlpha), 0.5f);
    b.SetFloat(kAlpha, 0.1f);
    b.SetShader(Shader::Find(ShaderNames::ToonTransparent));
    b.renderQueue = 3000;
    // Written to the source after the copy. Checking b's tint below covers the other direction: b
    // still reads the default white, so neither side sees the other's later writes.
    a.SetColor(kTint, {0, 1, 0, 1});
    EXPECT_FLOAT_EQ(a.GetFloat(kAlpha), 0.5f);
    EXPECT_EQ(a.shader(), Shader::Find(ShaderNames::Toon));
    // The queue was never set on a, so this is the one it took from its shader at construction;
    // b's 3000 has not reached it.
    EXPECT_EQ(a.renderQueue, 2000);
    EXPECT_EQ(b.GetColor(kTint), Color(1, 1, 1, 1));
}

// The values a material lists (the dump reads them) come in id order
// whatever order they were set in, each id once however often it is set.
TEST(Materials, ValuesAreListedOnceEachInIdOrder) {
    Material m(Shader::Find(ShaderNames::Toon));
    // kAlpha appears twice on purpose, so five writes must leave four listed ids.
    const int ids[] = {Shader::PropertyToID("_pulse"), kAlpha, Shader::PropertyToID("_exposure"), kAlpha,
                       Shader::PropertyToID("_zz_listing_last")};
    float v = 0;
    // The value goes up before each write: _pulse gets 1, kAlpha 2, _exposure 3, kAlpha again 4
    // and the last id 5. That is why kAlpha must read 4 below and ids[0] must still read 1.
    for (int id : ids) m.SetFloat(id, v += 1);
    std::vector<int> listed;
    for (const auto& [id, value] : m.floats()) listed.push_back(id);
    std::vector<int> expected(std::begin(ids), std::end(ids));
    // std::unique drops only neighbouring duplicates, so the sort has to come first for the two
    // kAlpha entries to collapse into one.
    std::sort(expected.begin(), expected.end());
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    EXPECT_EQ(listed, expected);
    EXPECT_FLOAT_EQ(m.GetFloat(kAlpha), 4) << "the last write wins";
    EXPECT_FLOAT_EQ(m.GetFloat(ids[0]), 1);
    // Asking for the id interns the name, but that must not make a value appear in the material.
    EXPECT_EQ(m.floats().count(Shader::PropertyToID("_never_set_here")), 0u);
}

// Two renderers that name the same material, as two houses of a scene do.
struct TwoHouses : ::testing::Test {
    // GoogleTest builds a new fixture for each TEST_F, so each test gets its own engine and
    // registry. The pointers below come from this engine and must not be used beyond it.
    Engine e;
    Material* shared = nullptr;
    MeshRenderer* r1 = nullptr;
    MeshRenderer* r2 = nullptr;
    void SetUp() override {
        shared = e.Get<Materials>().Define("toon-house", Shader::Find(ShaderNames::Toon));
        // Written out although the shader's default is also 1, so that alpha is a stored value
        // which the renderers' copies have to carry over.
        shared->SetFloat(kAlpha, 1.0f);
        r1 = e.CreateObject("House1")->AddComponent<MeshRenderer>();
        r2 = e.CreateObject("House2")->AddComponent<MeshRenderer>();
        // The renderers hold a name, not a pointer. sharedMaterial() turns it into a material
        // through the registry, which is what lets a name be set before its material exists.
        r1->materialName = r2->materialName = "toon-house";
    }
};

TEST_F(TwoHouses, OwnMaterialIsACopyNoOtherRendererShares) {
    EXPECT_EQ(r1->sharedMaterial(), shared);
    EXPECT_EQ(r2->sharedMaterial(), shared);

    // The first call to material() makes the copy; merely reading sharedMaterial() above did not.
    // Code that only wants to look at a material should therefore use sharedMaterial(), or it
    // splits the renderer off from later shared edits.
    Material* own1 = r1->material();
    ASSERT_NE(own1, nullptr);
    EXPECT_NE(own1, shared);
    EXPECT_EQ(r1->material(), own1) << "later requests return the same instance";
    EXPECT_EQ(r1->sharedMaterial(), own1) << "the renderer now draws its instance";
    EXPECT_EQ(own1->owner(), r1);

    // r1's instance now differs from the shared material, 0.3 against 1.0. The copy made for r2
    // below must read 1.0, which shows where it was taken from.
    own1->SetFloat(kAlpha, 0.3f);
    EXPECT_FLOAT_EQ(shared->GetFloat(kAlpha), 1.0f);
    EXPECT_FLOAT_EQ(r2->sharedMaterial()->GetFloat(kAlpha), 1.0f);

    Material* own2 = r2->material();
    EXPECT_NE(own2, own1);
    EXPECT_FLOAT_EQ(own2->GetFloat(kAlpha), 1.0f) << "copied from the shared material, not from r1's";

    // Editing the shared material after the copy reaches only renderers without one.
    shared->SetColor(kTint, {0, 0, 1, 1});
    // own1 was copied while the tint was still unset, so it keeps reading the default white and
    // not the new blue.
    EXPECT_EQ(own1->GetColor(kTint), Color(1, 1, 1, 1));
}

TEST_F(TwoHouses, InstancesDieWithTheirRendererOrOnRequest) {
    // Ref reads none once its target is destroyed, so these can be tested after the material is
    // gone, which a raw pointer could not.
    Ref<Material> own1 = r1->material();
    Ref<Material> own2 = r2->material();
    ASSERT_TRUE(own1 && own2);

    DestroyMaterial(own1.get());
    EXPECT_FALSE(own1) << "references read none at once";
    EXPECT_EQ(r1->sharedMaterial(), shared) << "back to the shared material";
    // This call already creates the new instance; the request after it gets that same one, which
    // SetSharedMaterial then has to destroy.
    EXPECT_NE(r1->material(), nullptr) << "a new request makes a new instance";

    // Setting a shared material drops the renderer's instance.
    Ref<Material> again = r1->material();
    r1->SetSharedMaterial(shared);
    EXPECT_FALSE(again);
    // SetSharedMaterial takes a pointer, yet the name must still match the material, since the
    // name is what the renderer resolves and what a clone takes over.
    EXPECT_EQ(r1->materialName, "toon-house");

    // Destroying the object takes the instance with it; the shared one stays.
    e.Destroy(r2->gameObject());
    // The checks come after a frame, by which time the destruction must be complete. They go
    // through the Ref, the registry and the renderer list and no longer touch r2.
    e.Frame(0.02f);
    EXPECT_FALSE(own2);
    EXPECT_EQ(e.Get<Materials>().Find("toon-house"), shared);
    // Two renderers were created and r2 went with its object, so r1 is the one left.
    EXPECT_EQ(e.Get<RenderWorld>().renderers.size(), 1u);
}

TEST_F(TwoHouses, NamedMaterialResolvesLateAndFollowsTheName) {
    auto* r3 = e.CreateObject("Later")->AddComponent<MeshRenderer>();
    r3->materialName = "glass";
    EXPECT_EQ(r3->sharedMaterial(), nullptr) << "not defined yet";
    // Without a material to copy, material() returns null and creates no empty one, so callers
    // have to check the result while a name may be undefined.
    EXPECT_EQ(r3->material(), nullptr) << "nothing to copy";
    Material* glass = e.Get<Materials>().Define("glass", Shader::Find(ShaderNames::ToonTransparent));
    // The earlier failed lookup must not stick: once the name is defined, the same renderer finds
    // it with no further call.
    EXPECT_EQ(r3->sharedMaterial(), glass);
    // materialName is a plain field and nothing is told of the change. sharedMaterial() has to
    // notice by itself that the name differs from the one it resolved last.
    r3->materialName = "toon-house";
    EXPECT_EQ(r3->sharedMaterial(), shared);

    // A clone names the same shared material.
    GameObject* clone = e.Instantiate(r1->gameObject());
    EXPECT_EQ(clone->GetComponent<MeshRenderer>()->sharedMaterial(), shared);

    // A removed named material reads none in every renderer that used it.
    e.Get<Materials>().Remove("toon-house");
    EXPECT_EQ(r2->sharedMaterial(), nullptr);
}

TEST_F(TwoHouses, PropertyBlockOverridesWithoutACopy) {
    EXPECT_FALSE(r1->hasPropertyBlock());
    MaterialPropertyBlock block;
    // The shared material never has an outline thickness set and draws 0, so any other value drawn
    // below must come from a block.
    block.SetFloat(kOutline, 0.04f);
    block.SetColor("_outlineColor", {1, 1, 0, 1});
    r1->SetPropertyBlock(block);
    block.SetFloat(kOutline, 9.0f);  // the renderer holds its own copy

    EXPECT_TRUE(r1->hasPropertyBlock());
    // Unlike material(), a block leaves the renderer on the shared material, so later edits to
    // that material still reach it.
    EXPECT_FALSE(r1->hasOwnMaterial());
    // DrawnFloat looks in the block first and then in the material: 0.04 comes from the block,
    // while alpha below falls through to the material's 1.0.
    EXPECT_FLOAT_EQ(r1->DrawnFloat(kOutline), 0.04f);
    EXPECT_EQ(r1->DrawnColor(Shader::PropertyToID("_outlineColor")), Color(1, 1, 0, 1));
    EXPECT_FLOAT_EQ(r1->DrawnFloat(kAlpha), 1.0f) << "not in the block: the material's";
    EXPECT_FLOAT_EQ(r2->DrawnFloat(kOutline), 0.0f) << "other renderers are untouched";

    // Read, add one value, give it back: the block builds up.
    MaterialPropertyBlock got;
    r1->GetPropertyBlock(got);
    EXPECT_FLOAT_EQ(got.GetFloat(kOutline), 0.04f);
    // got already holds the thickness of 0.04 read from the renderer. Handing it back with one
    // more value keeps both; starting from an empty block would not have carried the old value
    // along.
    got.SetFloat("_outlineAlpha", 0.5f);
    r1->SetPropertyBlock(got);
    EXPECT_FLOAT_EQ(r1->DrawnFloat(kOutline), 0.04f);
    EXPECT_FLOAT_EQ(r1->DrawnFloat(Shader::PropertyToID("_outlineAlpha")), 0.5f);

    r1->ClearPropertyBlock();
    EXPECT_FALSE(r1->hasPropertyBlock());
    // With the block gone the material's own 0 shows again, so the override never wrote into the
    // material.
    EXPECT_FLOAT_EQ(r1->DrawnFloat(kOutline), 0.0f);
}

TEST(ShaderGlobalValues, ByIdAndNameLastWriterWinsPerEngine) {
    // The static Shader calls below name no engine and work on the current one. Constructing a
    // makes it current.
    Engine a;
    Shader::SetGlobalFloat("_kovraAmbiance_linearFogStart", 100);
    Shader::SetGlobalColor("_kovraAmbiance_fogColor", {0.2f, 0.3f, 0.4f, 1});
    const int fogStart = Shader::PropertyToID("_kovraAmbiance_linearFogStart");
    EXPECT_FLOAT_EQ(Shader::GetGlobalFloat(fogStart), 100);
    Shader::SetGlobalFloat(fogStart, 40);
    EXPECT_FLOAT_EQ(Shader::GetGlobalFloat("_kovraAmbiance_linearFogStart"), 40);
    EXPECT_EQ(Shader::GetGlobalColor("_kovraAmbiance_fogColor"), Color(0.2f, 0.3f, 0.4f, 1));
    EXPECT_EQ(Shader::GetGlobalColor("_never"), Color(0, 0, 0, 0));
    // The name holds a colour, and reading it as a float gives 0 and no conversion, so a value
    // must be read with the type it was written with.
    EXPECT_FLOAT_EQ(Shader::GetGlobalFloat("_kovraAmbiance_fogColor"), 0) << "floats and colours are apart";

    {
        Engine b;  // now current: a fresh table
        EXPECT_FLOAT_EQ(Shader::GetGlobalFloat(fogStart), 0);
        Shader::SetGlobalFloat(fogStart, 7);
    }
    // Leaving the block destroyed b, which had been the current engine, so a is made current again
    // before its globals are read. The 40 then shows that b's 7 went to a separate table.
    a.MakeCurrent();
    EXPECT_FLOAT_EQ(Shader::GetGlobalFloat(fogStart), 40);
}

// ---------------------------------------------------------------- files
TEST(MaterialFiles, LoadsNamedMaterialsAndUpdatesInPlace) {
    Engine e;
    auto& reg = e.Get<Materials>();
    std::vector<std::string> errors;
    // ordered_json keeps the keys in file order, unlike plain nlohmann::json, which sorts them.
    const auto doc = nlohmann::ordered_json::parse(R"({"materials": {
        "toon-house": {"shader": "Shader Graphs/Toon-v5", "renderQueue": 2450,
                       "properties": {"_tint": [1, 0.5, 0.25], "_exposure": 1.5, "_tex": "bricks"}},
        "windows": {"shader": "Universal Render Pipeline/Lit",
                    "properties": {"_EmissionColor": [0, 0, 0, 1]}}}})");
    ASSERT_TRUE(reg.Load(doc, "materials.json", errors)) << (errors.empty() ? "" : errors[0]);
    Material* house = reg.Find("toon-house");
    ASSERT_NE(house, nullptr);
    EXPECT_EQ(house->shader(), Shader::Find(ShaderNames::Toon));
    EXPECT_EQ(house->renderQueue, 2450);
    EXPECT_EQ(house->GetColor("_tint"), Color(1, 0.5f, 0.25f, 1)) << "three channels: opaque";
    EXPECT_FLOAT_EQ(house->GetFloat("_exposure"), 1.5f);
    EXPECT_EQ(house->GetTexture("_tex"), "bricks");
    EXPECT_EQ(reg.Find("windows")->renderQueue, 2000) << "queue defaults to the shader's";

    auto* r = e.CreateObject("House")->AddComponent<MeshRenderer>();
    r->materialName = "toon-house";
    ASSERT_EQ(r->sharedMaterial(), house);
    // This second file leaves out the queue, the tint, the texture and the whole "windows" entry.
    const auto again = nlohmann::ordered_json::parse(
        R"({"materials": {"toon-house": {"shader": "Shader Graphs/Toon-v5", "properties": {"_exposure": 2}}}})");
    ASSERT_TRUE(reg.Load(again, "materials.json", errors));
    // The renderer had already resolved the name to this object, so loading again must fill it in
    // place; replacing it would leave pointers held elsewhere out of date.
    EXPECT_EQ(r->sharedMaterial(), house) << "same object, new values";
    EXPECT_FLOAT_EQ(house->GetFloat("_exposure"), 2);
    // A queue missing from the file goes back to the shader's 2000 and does not keep the 2450 of
    // the first load.
    EXPECT_EQ(house->renderQueue, 2000);
}

TEST(MaterialFiles, BadFilesNameThePlaceAndChangeNothing) {
    struct Case {
        const char* json;
        const char* error;
    };
    // Each message gives the file, a JSON Pointer to the offending place and what was expected
    // there. A slash inside a name is escaped as JSON Pointer requires, so the material "a/b"
    // shows up as a~1b.
    const Case cases[] = {
        {R"({"mats": {}})", "m.json: /materials: expected an object of named materials"},
        {R"({"materials": {"a": {"properties": {}}}})", "m.json: /materials/a/shader: expected a shader name"},
        {R"({"materials": {"a": {"shader": "Toon"}}})", "m.json: /materials/a/shader: unknown shader \"Toon\""},
        {R"({"materials": {"a/b": {"shader": "Shader Graphs/Toon-v5", "queue": 1}}})",
         "m.json: /materials/a~1b/queue: unknown field"},
        {R"({"materials": {"a": {"shader": "Shader Graphs/Toon-v5", "renderQueue": "late"}}})",
         "m.json: /materials/a/renderQueue: expected an integer"},
        {R"({"materials": {"a": {"shader": "Shader Graphs/Toon-v5", "properties": {"_tnit": [1, 1, 1]}}}})",
         "m.json: /materials/a/properties/_tnit: the shader \"Shader Graphs/Toon-v5\" has no such property"},
        {R"({"materials": {"a": {"shader": "Shader Graphs/Toon-v5", "properties": {"_tint": 1}}}})",
         "m.json: /materials/a/properties/_tint: expected a colour [r, g, b] or [r, g, b, a], got 1"},
        {R"({"materials": {"a": {"shader": "Shader Graphs/Toon-v5", "properties": {"_alpha": "half"}}}})",
         "m.json: /materials/a/properties/_alpha: expected a number, got \"half\""},
    };
    for (const Case& c : cases) {
        // A new engine for each case, so nothing an earlier case left behind can hide a partial
        // load.
        Engine e;
        auto& reg = e.Get<Materials>();
        Material* keep = reg.Define("keep", Shader::Find(ShaderNames::Toon));
        std::vector<std::string> errors;
        // A good entry next to the bad one must not load either.
        auto doc = nlohmann::ordered_json::parse(c.json);
        // The guard matters for the case without "materials": operator[] on a missing key would
        // create it and so remove the very error under test.
        if (doc.contains("materials"))
            doc["materials"]["keep"] = {{"shader", "Shader Graphs/Toon-v5"}, {"renderQueue", 1}};
        EXPECT_FALSE(reg.Load(doc, "m.json", errors)) << c.json;
        ASSERT_EQ(errors.size(), 1u) << c.json;
        EXPECT_EQ(errors[0], c.error);
        EXPECT_EQ(reg.Names(), std::vector<std::string>{"keep"}) << c.json;
        // The injected entry is valid and asks for queue 1. Seeing 2000 means that the whole file
        // is checked before any of it is applied.
        EXPECT_EQ(keep->renderQueue, 2000) << c.json;
    }
}

// Errors come in material and property name order, not the file's: the
// order a designer has always seen them in.
TEST(MaterialFiles, ErrorsInNameOrderWhateverTheFileOrder) {
    Engine e;
    std::vector<std::string> errors;
    // The file has b before a and _zz before _aa, so reporting in reading order would fail the
    // comparison below.
    const auto doc = nlohmann::ordered_json::parse(R"({"materials": {
        "b": {"shader": "Shader Graphs/Toon-v5", "properties": {"_zz": 1, "_aa": 1}},
        "a": {"shader": "Toon"}}})");
    EXPECT_FALSE(e.Get<Materials>().Load(doc, "m.json", errors));
    // Three errors from one load: checking goes on after the first fault, across materials and
    // within one.
    EXPECT_EQ(errors, (std::vector<std::string>{
                          "m.json: /materials/a/shader: unknown shader \"Toon\"",
                          "m.json: /materials/b/properties/_aa: the shader \"Shader Graphs/Toon-v5\" has no such property",
                          "m.json: /materials/b/properties/_zz: the shader \"Shader Graphs/Toon-v5\" has no such property"}));
}

TEST(MaterialFiles, UnreadableOrBrokenFile) {
    Engine e;
    std::vector<std::string> errors;
    // A file that cannot be opened is reported through the same return value and error list as bad
    // content.
    EXPECT_FALSE(e.Get<Materials>().LoadFile("/nonexistent/materials.json", errors));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("cannot be read"), std::string::npos);
}

}  // namespace
