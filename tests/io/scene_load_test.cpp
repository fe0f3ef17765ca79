/*
 * Feeds scene, prefab and build-list text to the loader and checks either the objects it builds or
 * the exact errors it lists. Most tests run on a fixture that pairs a fresh engine with a scratch
 * assets folder and loads that folder's build list first, since layer names in the scenes resolve
 * against it. A test then writes its files, loads one and looks the objects up by path in the
 * engine. Refused loads are also checked for what they must leave alone: the running scene, the
 * shared layer names, the current engine and the count of creation steps.
 */
#include <gtest/gtest.h>

#include "engine/io/scene.h"
#include "tests/io/probes.h"

using namespace eng;
using namespace iotest;

namespace {

struct Loaded {
    bool ok;
    std::vector<std::string> errors;
};

Loaded LoadText(Engine& e, const Assets& a, const std::string& file, const std::string& text) {
    a.Write("scenes/" + file, text);
    Loaded r;
    // The loader gets a full path, yet the messages the tests expect begin with the bare file
    // name, as in "bad.json: /objects/0".
    r.ok = e.LoadSceneFileNow(a.Path("scenes/" + file), &r.errors);
    return r;
}

// The assets member is declared after the engine, so it is destroyed first: the folder is gone and
// the layer names are restored while the engine still exists.
class SceneFiles : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<std::string> errors;
        // The build list brings in the layers Default, UI, Ground and Energy that the scenes below
        // name. A failed assertion here makes the framework skip the test body, so no test runs on
        // a half-prepared engine.
        ASSERT_TRUE(io::LoadBuild(e, assets.dir(), errors)) << ::testing::PrintToString(errors);
    }
    Engine e;
    // The running test's name becomes the folder tag, so each test of the fixture works in a
    // folder of its own.
    Assets assets{::testing::UnitTest::GetInstance()->current_test_info()->name()};
};

}  // namespace

// Every case holds one mistake and must give exactly one message. Comparing the whole list, not
// just its first entry, also catches follow-on errors caused by the same mistake.
TEST_F(SceneFiles, BadInputsGetExactMessages) {
    // These two prefabs contain each other. A scene that uses "a" enters a, then b, whose child
    // asks for a again, so the cycle is reported in b.json and not in the scene.
    assets.Write("prefabs/a.json", R"({"name": "A", "children": [{"prefab": "b"}]})");
    assets.Write("prefabs/b.json", R"({"name": "B", "children": [{"prefab": "a"}]})");
    struct Case {
        const char* what;
        std::string objects;  // the "objects" list of bad.json
        std::string error;
    };
    // Splices the given fields into an IoProbe on object A. The child B carries an IoPeer, so
    // "A/B:IoPeer" is a real target and a binding case can fail only for the fault it is about.
    const auto probe = [](const std::string& fields) {
        return R"([{"name": "A", "children": [{"name": "B", "components": [{"type": "IoPeer"}]}],
                    "components": [{"type": "IoProbe", )" + fields + "}]}]";
    };
    // A is object 0 and its IoProbe is component 0, so a fault in the third entry of costs is
    // expected at /objects/0/components/0/costs/2.
    const std::string at = "bad.json: /objects/0/components/0/";
    // The numeric cases sit just past what the field type holds: 3000000000 is over the 32-bit
    // maximum of 2147483647, and 1e39 is over the largest float, about 3.4e38, though a double
    // still holds it.
    const Case cases[] = {
        {"unknown type", R"([{"name": "A", "components": [{"type": "Nope"}]}])",
         R"(bad.json: /objects/0/components/0/type: unknown component type "Nope")"},
        {"unknown field", probe(R"("cost": 1)"), at + R"(cost: IoProbe has no field "cost")"},
        {"int as text in a list", probe(R"("costs": [1, 2, "ten"])"), at + R"(costs/2: expected an integer, got "ten")"},
        {"int out of range", probe(R"("count": 3000000000)"), at + "count: expected a 32-bit integer, got 3000000000"},
        {"int with a fraction", probe(R"("count": 2.5)"), at + "count: expected an integer, got 2.5"},
        {"float beyond float", probe(R"("speed": 1e39)"), at + "speed: number out of range, got 1e+39"},
        {"vector of the wrong size", probe(R"("target": [1, 2])"), at + "target: expected [x, y, z], got [1,2]"},
        {"bool as number", probe(R"("flag": 1)"), at + "flag: expected a boolean, got 1"},
        {"dangling ref", probe(R"("spot": "A/Missing")"), at + R"(spot: no object at "A/Missing")"},
        {"ref to a missing component", probe(R"("peer": "A")"), at + R"(peer: "A" has no IoPeer)"},
        {"ref of the wrong type", probe(R"("peer": "A:IoProbe")"), at + R"(peer: "A:IoProbe" is not of type IoPeer)"},
        {"ref as a number", probe(R"("thing": 3)"), at + "thing: expected a path or null, got 3"},
        {"bad enum name", probe(R"("size": "Medium")"),
         at + R"(size: unknown Size "Medium" (one of Small, Large, Huge))"},
        {"bad enum in a list", probe(R"("sizes": ["Huge", "Tiny"])"),
         at + R"(sizes/1: unknown Size "Tiny" (one of Small, Large, Huge))"},
        {"unknown layer in a mask", probe(R"("mask": ["UI", "Lava"])"), at + R"(mask/1: unknown layer "Lava")"},
        {"events are not settable", probe(R"("changed": 1)"), at + "changed: events are not settable"},
        {"binding to a missing operation", probe(R"("onTap": "A/B:IoPeer.Pong")"),
         at + R"(onTap: IoPeer has no bindable operation "Pong")"},
        {"malformed binding", probe(R"("onTap": "A/B")"),
         at + R"(onTap: expected "Path:Type.Method", {"call": "Path:Type.Method", "arg": value} or null, got "A/B")"},
        {"binding without the constant it needs", probe(R"("onTap": "A/B:IoPeer.Add")"),
         at + R"(onTap: IoPeer.Add(int) takes one argument: write {"call": "A/B:IoPeer.Add", "arg": value})"},
        {"constant of the wrong kind", probe(R"("onTap": {"call": "A/B:IoPeer.Add", "arg": "ten"})"),
         at + R"(onTap/arg: expected an integer, got "ten")"},
        {"constant for an operation without argument", probe(R"("onDone": [{"call": "A/B:IoPeer.Ping", "arg": 1}])"),
         at + "onDone/0/arg: IoPeer.Ping() takes no argument"},
        {"constant naming no enumerator", probe(R"("onTap": {"call": "A/B:IoPeer.Resize", "arg": "Tiny"})"),
         at + R"(onTap/arg: unknown Size "Tiny" (one of Small, Large, Huge))"},
        {"unknown operation in a binding with a constant", probe(R"("onTap": {"call": "A/B:IoPeer.Pong", "arg": 1})"),
         at + R"(onTap/call: IoPeer has no bindable operation "Pong")"},
        {"unknown key in a binding", probe(R"("onTap": {"call": "A/B:IoPeer.Add", "args": 1})"),
         at + R"(onTap/args: unknown key "args" (a binding has "call" and "arg"))"},
        {"unknown object layer", R"([{"name": "A", "layer": "Lava"}])", R"(bad.json: /objects/0/layer: unknown layer "Lava")"},
        {"unknown object key", R"([{"name": "A", "posiiton": [0, 0, 0]}])",
         R"(bad.json: /objects/0/posiiton: unknown key "posiiton")"},
        {"missing name", R"([{"active": true}])", R"(bad.json: /objects/0: missing "name")"},
        {"prefab cycle", R"([{"prefab": "a"}])", "b.json: /children/0/prefab: prefab cycle: a -> b -> a"},
        {"missing prefab", R"([{"prefab": "nowhere"}])",
         R"(bad.json: /objects/0/prefab: no prefab "nowhere" (prefabs/nowhere.json))"},
        {"prefab name leaving the folder", R"([{"prefab": "../build"}])",
         R"(bad.json: /objects/0/prefab: bad prefab name "../build")"},
        {"duplicate key", R"([{"name": "A", "name": "B"}])", "bad.json: /objects/0/name: duplicate key"},
        {"duplicate key in an object of many keys", [] {
             // The object gets k0 to k19 after its name, then k7 once more. None of these is a
             // known object key, yet the duplicate is the sole error expected, so a repeat has to
             // stop the file before its keys are judged.
             std::string keys;
             for (int i = 0; i < 20; ++i) keys += ", \"k" + std::to_string(i) + "\": " + std::to_string(i);
             return R"([{"name": "A")" + keys + R"(, "k7": 0}])";
         }(),
         "bad.json: /objects/0/k7: duplicate key"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Loaded r = LoadText(e, assets, "bad.json", R"({"objects": )" + c.objects + "}");
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.errors, std::vector<std::string>{c.error});
    }
    // The text ends inside the list. Only the start of the message is compared, because what
    // follows is the parser's own wording; rfind with position 0 can match nowhere but at the
    // beginning.
    Loaded broken = LoadText(e, assets, "bad.json", R"({"objects": [)");
    ASSERT_EQ(broken.errors.size(), 1u);
    EXPECT_EQ(broken.errors[0].rfind("bad.json: /: invalid JSON: parse error at line 1", 0), 0u) << broken.errors[0];
}

// A prefab used again is copied from its first expansion while the file is
// clean. The limits must still stop it where walking the file would: the
// same file with a fault ahead of its objects (so nothing is copied) lists
// the same errors after that fault.
TEST_F(SceneFiles, PrefabsUsedAgainStopAtTheLimitsAsTheFileWouldSay) {
    // Starts with one floor and wraps it 40 times, which makes a prefab 41 objects deep.
    std::string tower = R"({"name": "Floor"})";
    for (int i = 0; i < 40; ++i) tower = R"({"name": "Floor", "children": [)" + tower + "]}";
    assets.Write("prefabs/tower.json", tower);
    assets.Write("prefabs/annex.json", R"({"name": "Annex", "children": [{"prefab": "tower"}]})");
    std::string block = R"({"name": "Block", "children": [)";
    // The separator is left out before the first brick. With its root a block comes to 1001
    // objects, so the 200 instances below ask for 200200.
    for (int i = 0; i < 1000; ++i) block += std::string(i ? ", " : "") + R"({"name": "Brick"})";
    assets.Write("prefabs/block.json", block + "]}");
    // Buries an object under 30 nested shafts. A tower then reaches 30 + 41 = 71 levels, and an
    // annex, one level taller, 72. The depth cases rely on the limit lying above the 42 levels of
    // an unsunk annex and below these.
    const auto sunk = [](std::string what) {
        for (int i = 0; i < 30; ++i) what = R"({"name": "Shaft", "children": [)" + what + "]}";
        return what;
    };
    std::string blocks;
    for (int i = 0; i < 200; ++i) blocks += std::string(i ? ", " : "") + R"({"prefab": "block"})";
    struct Case {
        const char* what;
        std::string objects;
        const char* error;
    };
    // The depth cases place the prefab at the top level first, where it fits, and only then sink
    // it. The second use is thus the one that could be copied, and the copy must count its own
    // height on top of the depth it lands at.
    const Case cases[] = {
        {"deeper than the first copy", R"({"prefab": "tower"}, )" + sunk(R"({"prefab": "tower"})"),
         "objects nested too deeply"},
        // The annex's first expansion copies the tower: its height counts the tower's.
        {"deeper through a prefab holding a copy", R"({"prefab": "tower"}, {"prefab": "annex"}, )" + sunk(R"({"prefab": "annex"})"),
         "objects nested too deeply"},
        {"more objects than the first copies", blocks, "too many objects"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Loaded clean = LoadText(e, assets, "big.json", R"({"objects": [)" + c.objects + "]}");
        // The unknown key "colour" is the fault that turns copying off, so the same objects are
        // expanded by walking the prefab files.
        const Loaded walked = LoadText(e, assets, "big.json", R"({"colour": 1, "objects": [)" + c.objects + "]}");
        ASSERT_FALSE(clean.errors.empty());
        EXPECT_NE(clean.errors[0].find(c.error), std::string::npos) << clean.errors[0];
        // The walked load must list the colour fault followed by precisely what the clean load
        // listed, so both ways have to stop at the same place with the same words.
        std::vector<std::string> expected = {R"(big.json: /colour: unknown key "colour")"};
        expected.insert(expected.end(), clean.errors.begin(), clean.errors.end());
        EXPECT_EQ(walked.errors, expected);
    }
}

TEST_F(SceneFiles, EveryErrorIsListedAtOnceAndTheRunningSceneIsKept) {
    // A good scene runs first, so that the refused load after it has something it could damage.
    ASSERT_TRUE(LoadText(e, assets, "good.json", R"({"objects": [
        {"name": "Keep", "components": [{"type": "IoLife"}, {"type": "IoProbe", "count": 4}]}]})").ok);
    GameObject* keep = e.Find("Keep");
    ASSERT_NE(keep, nullptr);
    // The counter is static and keeps growing from test to test, so only the difference from this
    // snapshot means anything.
    const int awakes = IoLife::awakes;
    const size_t objects = e.objectCount();

    Loaded r = LoadText(e, assets, "stage2.json", R"({"objects": [
        {"name": "A", "components": [{"type": "IoLife"}]},
        {"name": "B", "components": [{"type": "IoProbe", "costs": [1, "ten"], "peer": "Nobody"}]},
        {"name": "C", "layer": 3, "children": [{"name": "D", "components": [{"type": "Nope"}]}]}]})");
    EXPECT_FALSE(r.ok);
    // The order is part of the check. Object C's bad layer and D's unknown type come before B's
    // bad fields, although B stands earlier in the file: objects and components are set up first,
    // and fields are read in a second pass. That is what lets a reference name an object written
    // further down.
    EXPECT_EQ(r.errors, (std::vector<std::string>{
                            R"(stage2.json: /objects/2/layer: expected a layer name, got 3)",
                            R"(stage2.json: /objects/2/children/0/components/0/type: unknown component type "Nope")",
                            R"(stage2.json: /objects/1/components/0/costs/1: expected an integer, got "ten")",
                            R"(stage2.json: /objects/1/components/0/peer: no object at "Nobody")",
                        }));
    // Checking built and threw away a copy: no creation step ran, nothing of
    // the running scene changed.
    EXPECT_EQ(IoLife::awakes, awakes);
    // Comparing pointers shows that the object itself was kept, not rebuilt under the same name.
    EXPECT_EQ(e.Find("Keep"), keep);
    EXPECT_EQ(keep->GetComponent<IoProbe>()->count, 4);
    EXPECT_EQ(e.objectCount(), objects);
    EXPECT_EQ(e.activeSceneName(), "good");
    EXPECT_EQ(&Engine::Current(), &e);
}

TEST_F(SceneFiles, PrefabInstancesTakeOverridesAndKeepTheirOwnReferences) {
    // Paths inside a prefab are relative to its root: "Node" is the root's child and "." is the
    // root itself.
    assets.Write("prefabs/house.json", R"({
        "name": "House", "layer": "Ground",
        "components": [{"type": "IoProbe", "label": "house", "count": 1, "peer": "Node", "spot": ".",
                        "peers": ["Node", "Roof/Chimney"]}],
        "children": [
            {"name": "Node", "position": [0, 1, 0], "components": [{"type": "IoPeer", "value": 1}]},
            {"name": "Roof", "children": [{"name": "Chimney", "components": [{"type": "IoPeer"}]}]}]})");
    // Street holds two houses, and the second is renamed and overridden from inside this prefab,
    // so the scene below gets an override it never wrote itself.
    assets.Write("prefabs/street.json", R"({
        "name": "Street",
        "children": [{"prefab": "house"}, {"prefab": "house", "name": "Corner", "set": {"Node:IoPeer": {"value": 7}}}]})");
    // Big exercises each kind of override at once. Its IoProbe entry merges into the one House
    // already has, while IoPeer, which House's root lacks, is added. The "set" paths start at the
    // instance, and may name the Garden child that the instance itself adds. "Power" is looked up
    // in the scene, unlike the references written in the prefab.
    Loaded r = LoadText(e, assets, "main.json", R"({"objects": [
        {"name": "Power", "components": [{"type": "IoPeer"}]},
        {"prefab": "house"},
        {"prefab": "house", "name": "Big", "active": false, "layer": "Energy", "position": [5, 0, 0],
         "rotation": [0, 90, 0], "scale": [2, 2, 2],
         "components": [{"type": "IoProbe", "count": 5, "thing": "Power"}, {"type": "IoPeer", "value": 3}],
         "children": [{"name": "Garden"}],
         "set": {"Node:IoPeer": {"value": 9}, "Roof": {"active": false}, "Garden": {"layer": "UI"}}},
        {"prefab": "street"}]})");
    ASSERT_TRUE(r.ok) << ::testing::PrintToString(r.errors);

    GameObject* plain = e.Find("House");
    GameObject* big = e.Find("Big");
    ASSERT_TRUE(plain && big);
    auto* p = plain->GetComponent<IoProbe>();
    auto* b = big->GetComponent<IoProbe>();
    EXPECT_EQ(p->count, 1);
    EXPECT_EQ(p->label, "house");
    EXPECT_EQ(b->count, 5);
    EXPECT_EQ(b->label, "house");  // untouched fields keep the prefab's values
    EXPECT_EQ(b->thing.get(), e.Find("Power"));
    // References written in the prefab point inside their own instance.
    EXPECT_EQ(p->peer.get(), e.Find("House/Node")->GetComponent<IoPeer>());
    EXPECT_EQ(b->peer.get(), e.Find("Big/Node")->GetComponent<IoPeer>());
    // The prefab wrote "." here, which has to mean the root of this instance, whatever it was
    // renamed to.
    EXPECT_EQ(b->spot.get(), big->transform());
    ASSERT_EQ(b->peers.size(), 2u);
    EXPECT_EQ(b->peers[1].get(), e.Find("Big/Roof/Chimney")->GetComponent<IoPeer>());
    // House and Big come from the same prefab, so 1 here and 9 below show that an override on one
    // instance does not leak into another.
    EXPECT_EQ(e.Find("House/Node")->GetComponent<IoPeer>()->value, 1);
    EXPECT_EQ(e.Find("Big/Node")->GetComponent<IoPeer>()->value, 9);
    EXPECT_EQ(big->GetComponent<IoPeer>()->value, 3);  // added to the root
    EXPECT_FALSE(big->activeSelf());
    EXPECT_FALSE(e.Find("Big/Roof")->activeSelf());
    EXPECT_EQ(big->layer, Layers::NameToLayer("Energy"));
    EXPECT_EQ(plain->layer, Layers::NameToLayer("Ground"));
    EXPECT_EQ(e.Find("Big/Garden")->layer, Layers::NameToLayer("UI"));
    EXPECT_EQ(big->transform()->localPosition(), Vec3(5, 0, 0));
    // The angle is compared with a tolerance because 90 degrees need not survive the way through a
    // rotation and back exactly.
    EXPECT_NEAR(big->transform()->localEulerAngles().y, 90.0f, 1e-3f);
    EXPECT_EQ(big->transform()->localScale(), Vec3(2, 2, 2));
    EXPECT_EQ(e.Find("Big/Node")->transform()->localPosition(), Vec3(0, 1, 0));
    // Nested prefabs, and an override inside one.
    EXPECT_EQ(e.Find("Street/House/Node")->GetComponent<IoPeer>()->value, 1);
    EXPECT_EQ(e.Find("Street/Corner/Node")->GetComponent<IoPeer>()->value, 7);
    EXPECT_EQ(e.Find("Street/Corner")->GetComponent<IoProbe>()->peer.get(),
              e.Find("Street/Corner/Node")->GetComponent<IoPeer>());
}

// The prefab is sound and the mistakes are in the scene's "set" block, so each message has to
// point there and not into house.json. The three entries cover a missing object, an object without
// the component, and an unknown key, and one does not hide the next.
TEST_F(SceneFiles, OverrideMistakesNameTheInstance) {
    assets.Write("prefabs/house.json", R"({"name": "House", "children": [{"name": "Node"}]})");
    Loaded r = LoadText(e, assets, "main.json", R"({"objects": [{"prefab": "house",
        "set": {"Door:IoPeer": {"value": 1}, "Node:IoPeer": {"value": 1}, "Node": {"colour": 1}}}]})");
    EXPECT_EQ(r.errors, (std::vector<std::string>{
                            R"(main.json: /objects/0/set/Door:IoPeer: no object at "Door" in the prefab)",
                            R"(main.json: /objects/0/set/Node:IoPeer: "Node" has no IoPeer)",
                            R"(main.json: /objects/0/set/Node/colour: unknown key "colour")",
                        }));
}

TEST_F(SceneFiles, ReferencesAndBindingsResolve) {
    // Two siblings share the name Node. A bare path finds the first and "[1]", counted from zero,
    // the second, which is why their values differ. A typed reference field can leave out the
    // ":IoPeer" part.
    Loaded r = LoadText(e, assets, "main.json", R"({"objects": [
        {"name": "Station", "children": [
            {"name": "Node", "components": [{"type": "IoPeer", "value": 1}]},
            {"name": "Node", "components": [{"type": "IoPeer", "value": 2}]}]},
        {"name": "Hud", "components": [{"type": "IoProbe",
            "spot": "Station/Node[1]", "thing": "Station", "peer": "Station/Node[1]",
            "peers": ["Station/Node:IoPeer", null, "Station/Node[1]"],
            "onTap": "Station/Node[1]:IoPeer.Ping",
            "onDone": [{"call": "Station/Node[1]:IoPeer.Add", "arg": 40},
                       {"call": "Station/Node[1]:IoPeer.Rename", "arg": "north"},
                       {"call": "Station/Node[1]:IoPeer.Resize", "arg": "Huge"},
                       {"call": "Station/Node[1]:IoPeer.Gain", "arg": 0.25},
                       {"call": "Station/Node[1]:IoPeer.Light", "arg": true}],
            "turn": [0, 90, 0], "tint": [1, 0, 0], "size": "Huge", "layerIndex": "Energy",
            "mask": ["UI", "Energy"], "offset": [1.5, -2]}]}]})");
    ASSERT_TRUE(r.ok) << ::testing::PrintToString(r.errors);
    auto* p = e.Find("Hud")->GetComponent<IoProbe>();
    GameObject* second = e.Find("Station/Node[1]");
    auto* peer2 = second->GetComponent<IoPeer>();
    EXPECT_EQ(peer2->value, 2);
    EXPECT_EQ(p->spot.get(), second->transform());
    EXPECT_EQ(p->thing.get(), e.Find("Station"));
    EXPECT_EQ(p->peer.get(), peer2);
    // The null entry still takes up a slot, so the list keeps its length and the third reference
    // stays at index 2.
    ASSERT_EQ(p->peers.size(), 3u);
    EXPECT_EQ(p->peers[0]->value, 1);
    EXPECT_EQ(p->peers[1].get(), nullptr);
    EXPECT_EQ(p->peers[2].get(), peer2);
    p->onTap.Invoke();
    EXPECT_EQ(peer2->pings, 1);
    ASSERT_EQ(p->onDone.size(), 5u);
    // The five bindings carry an integer, a string, an enumerator, a float and a bool, so every
    // kind of constant that IoPeer's operations take is passed once.
    for (const Binding& b : p->onDone) b.Invoke();
    EXPECT_EQ(peer2->value, 2 + 40);
    EXPECT_EQ(peer2->name, "north");
    EXPECT_EQ(peer2->size, Size::Huge);
    // 0.25 has an exact binary form, so plain equality is enough here, as it is for the offset of
    // 1.5 and -2 below.
    EXPECT_EQ(peer2->gain, 0.25f);
    EXPECT_TRUE(peer2->lit);
    EXPECT_EQ(p->onDone[2].Describe(), "Station/Node[1]:IoPeer.Resize(Huge)");
    // A clone keeps the constants (its peer lies outside the cloned subtree).
    auto* copied = e.Instantiate(e.Find("Hud"))->GetComponent<IoProbe>();
    // Running the clone's bindings adds another 40 to the same peer: 2 + 40 + 40 = 82.
    for (const Binding& b : copied->onDone) b.Invoke();
    EXPECT_EQ(peer2->value, 2 + 80);  // outside the cloned subtree: the same peer
    EXPECT_EQ(copied->onDone[1].arg.s, "north");
    // The file gives three numbers for the tint; the missing alpha comes out as 1.
    EXPECT_EQ(p->tint, Color(1, 0, 0, 1));
    EXPECT_EQ(p->size, Size::Huge);
    EXPECT_EQ(p->layerIndex.value, Layers::NameToLayer("Energy"));
    // A mask holds one bit per layer index. With UI at 1 and Energy at 3, for example, it would be
    // 2 | 8 = 10.
    EXPECT_EQ(p->mask.value, (1u << Layers::NameToLayer("UI")) | (1u << Layers::NameToLayer("Energy")));
    EXPECT_NEAR(ToEulerDegrees(p->turn).y, 90.0f, 1e-3f);
    EXPECT_EQ(p->offset, Vec2(1.5f, -2.0f));
    EXPECT_EQ(p->count, 1);  // omitted fields keep their defaults
}

namespace {
// One price per button; a short table is the designer's mistake to hear about.
const bool kShopCheck = [] {
    // Registered while the program's statics are initialised, so the check is in place before any
    // test runs.
    io::AddValidator<IoShop>([](IoShop& s, io::ValidationContext& ctx) {
        // The number of prices is also the index of the first button without one. With prices [10]
        // and two buttons, 1 < 2 holds and buttons[1] is the one named. Spare prices pass, and the
        // comparison also keeps that index within the list.
        if (s.prices.size() < s.buttons.size())
            ctx.FieldError("prices", "prices has " + std::to_string(s.prices.size()) + " entries for " +
                                         std::to_string(s.buttons.size()) + " buttons; none for " +
                                         ctx.PathOf(s.buttons[s.prices.size()].get()));
    });
    return true;
}();
}  // namespace

TEST_F(SceneFiles, DesignerTableChecksRefuseTheFile) {
    // PRICES is a placeholder and not valid JSON; the lambda below swaps its six characters for a
    // real list before the text is loaded.
    const std::string scene = R"({"objects": [
        {"name": "Hud", "children": [{"name": "A", "components": [{"type": "IoPeer"}]},
                                     {"name": "B", "components": [{"type": "IoPeer"}]}]},
        {"name": "Shop", "components": [{"type": "IoShop", "buttons": ["Hud/A", "Hud/B"], "prices": PRICES}]}]})";
    auto with = [&](const std::string& prices) {
        std::string s = scene;
        s.replace(s.find("PRICES"), 6, prices);
        return s;
    };
    ASSERT_TRUE(kShopCheck);
    Loaded bad = LoadText(e, assets, "shop.json", with("[10]"));
    EXPECT_EQ(bad.errors, std::vector<std::string>{
                              "shop.json: /objects/1/components/0/prices: prices has 1 entries for 2 buttons; none for "
                              "Hud/B:IoPeer"});
    // The JSON and the references were all in order, so the validator's complaint alone has to
    // keep the scene from being built.
    EXPECT_EQ(e.Find("Shop"), nullptr);
    EXPECT_TRUE(LoadText(e, assets, "shop.json", with("[10, 20]")).ok);
    EXPECT_NE(e.Find("Shop"), nullptr);
}

TEST_F(SceneFiles, BuildListLoadsScenesByIndex) {
    // This is the file the default build.json points to. The fixture has already loaded that list
    // while the scene was still unwritten, so a build list does not need its scene files to exist;
    // they are read when the scene is loaded.
    assets.Write("scenes/main.json", R"({"objects": [{"name": "Main", "components": [{"type": "IoLife"}]}]})");
    const int awakes = IoLife::awakes;
    ASSERT_EQ(e.sceneCountInBuildSettings(), 1);
    std::vector<std::string> errors;
    ASSERT_TRUE(e.LoadSceneNow(0, &errors)) << ::testing::PrintToString(errors);
    EXPECT_EQ(e.activeSceneName(), "main");
    EXPECT_EQ(IoLife::awakes, awakes + 1);  // built once for real, creation step once
    EXPECT_EQ(Layers::Names(), (std::vector<std::string>{"Default", "UI", "Ground", "Energy"}));
}

// The objects a load checked are the ones the running scene keeps: they
// belong to the running engine from then on, after its survivors, and the
// engine that checked them leaves nothing current behind.
TEST_F(SceneFiles, LoadedObjectsBelongToTheRunningEngine) {
    GameObject* keeper = e.CreateObject("Keeper");
    // Marks the object to outlive the scene change, so the load below has a survivor to place its
    // own roots behind.
    e.DontDestroyOnLoad(keeper);
    const std::string scene = R"({"objects": [
        {"name": "Hud", "components": [{"type": "IoLife"}, {"type": "IoProbe", "peer": "Hud/Peer"}],
         "children": [{"name": "Peer", "components": [{"type": "IoPeer", "value": 7}]}]},
        {"name": "Off", "active": false, "components": [{"type": "IoLife"}]}]})";
    assets.Write("scenes/two.json", scene);
    ASSERT_TRUE(e.LoadSceneFileNow(assets.Path("scenes/two.json")));
    EXPECT_EQ(Engine::CurrentOrNull(), &e);
    // Three roots are expected, Keeper, Hud and Off in that order. Peer is a child, so it counts
    // among the four objects but not among the roots.
    ASSERT_EQ(e.roots().size(), 3u);
    EXPECT_EQ(e.roots()[0]->gameObject(), keeper);
    EXPECT_EQ(e.Find("Off")->transform()->GetSiblingIndex(), 2);
    EXPECT_EQ(e.objectCount(), 4u);
    for (const char* path : {"Hud", "Hud/Peer", "Off"}) {
        GameObject* go = e.Find(path);
        ASSERT_NE(go, nullptr) << path;
        EXPECT_EQ(&go->engine(), &e) << path;
        for (auto& c : go->components()) EXPECT_EQ(&c->engine(), &e) << path;
    }
    EXPECT_EQ(e.Find("Hud")->GetComponent<IoProbe>()->peer->value, 7);
    EXPECT_TRUE(e.Find("Hud")->GetComponent<IoLife>()->awoken());
    // Off is inactive in the file, so its creation step must not have run, while the active Hud's
    // has.
    EXPECT_FALSE(e.Find("Off")->GetComponent<IoLife>()->awoken());
    // Destroying and changing scene go through the running engine's lists.
    e.Destroy(e.Find("Hud/Peer"));
    // The frame carries out the destruction asked for just before. After it the reference held by
    // Hud reads as null and three objects are left.
    e.Frame(0.1f);
    EXPECT_EQ(e.Find("Hud")->GetComponent<IoProbe>()->peer.get(), nullptr);
    EXPECT_EQ(e.objectCount(), 3u);

    // A builder run a second time builds the file again rather than
    // handing over the same objects twice.
    std::vector<std::string> errors;
    // Preparing reads and checks the file and hands back a function that does the building; the
    // function is empty when the file was refused.
    SceneBuilder build = io::PrepareScene(e, assets.dir(), assets.Path("scenes/two.json"), errors);
    ASSERT_TRUE(build) << ::testing::PrintToString(errors);
    e.BeginBuild();
    build();
    build();
    e.EndBuild();
    EXPECT_EQ(Engine::CurrentOrNull(), &e);
    // Two runs of a three-object file on top of the three objects still alive make 3 + 2 * 3 = 9.
    EXPECT_EQ(e.objectCount(), 3u + 2 * 3u);
    // The earlier Hud is number 0 and the first run's is 1, so "Hud[2]" is the second run's. Its
    // reference must lead to its own Peer, not to one built before.
    EXPECT_EQ(e.Find("Hud[2]")->GetComponent<IoProbe>()->peer->value, 7);
    EXPECT_EQ(e.Find("Hud[2]")->GetComponent<IoProbe>()->peer->gameObject(), e.Find("Hud[2]/Peer"));
    EXPECT_EQ(&e.Find("Hud[2]/Peer")->engine(), &e);
}

TEST_F(SceneFiles, TooDeeplyNestedFilesAreRefusedBeforeTheyAreRead) {
    // The 600 nested lists would also be wrong as a value for costs. Getting the nesting message
    // alone shows that the file was turned away before any field was looked at.
    const std::string deep = R"({"objects": [{"name": "A", "components": [{"type": "IoProbe", "costs": )" +
                             std::string(600, '[') + std::string(600, ']') + "}]}]}";
    Loaded r = LoadText(e, assets, "deep.json", deep);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.errors, std::vector<std::string>{"deep.json: /: invalid JSON: nested more than 512 levels deep"});
}

TEST_F(SceneFiles, BadBuildListChangesNothing) {
    assets.Write("build.json", R"({"scenes": [{"name": "a", "file": "../x.json"}, {"name": "a", "file": "s.json"}],
                                   "layers": ["Default", "Default"]})");
    // A fresh engine starts without a build list, so finding it empty afterwards means something;
    // the fixture's engine already has one. The layer names are shared by both, hence the check
    // that they are still the fixture's four.
    Engine other;
    std::vector<std::string> errors;
    EXPECT_FALSE(io::LoadBuild(other, assets.dir(), errors));
    EXPECT_EQ(errors, (std::vector<std::string>{
                          R"(build.json: /scenes/0/file: expected a path inside the assets folder, got "../x.json")",
                          R"(build.json: /scenes/1/name: scene "a" is listed twice)",
                          R"(build.json: /layers/1: layer "Default" is listed twice)",
                      }));
    EXPECT_TRUE(other.build.empty());
    EXPECT_FALSE(other.preparer);
    EXPECT_EQ(Layers::Names(), (std::vector<std::string>{"Default", "UI", "Ground", "Energy"}));
}

TEST_F(SceneFiles, InstantiatePrefabAtRunTime) {
    assets.Write("prefabs/packet.json", R"({"name": "Packet", "components": [{"type": "IoLife"}, {"type": "IoProbe", "spot": "Tail"}],
                                           "children": [{"name": "Tail"}]})");
    GameObject* parent = e.CreateObject("Cable");
    const int awakes = IoLife::awakes;
    std::vector<std::string> errors;
    // The prefab goes under Cable, yet its "Tail" reference must still resolve from the prefab's
    // own root and find Cable/Packet/Tail.
    GameObject* go = io::InstantiatePrefab(e, "packet", parent->transform(), errors);
    ASSERT_NE(go, nullptr) << ::testing::PrintToString(errors);
    EXPECT_EQ(IoLife::awakes, awakes + 1);
    EXPECT_EQ(e.Find("Cable/Packet"), go);
    EXPECT_EQ(go->GetComponent<IoProbe>()->spot.get(), e.Find("Cable/Packet/Tail")->transform());

    const size_t objects = e.objectCount();
    // A prefab that cannot be read gives null and one error, and leaves no partly built object
    // behind. The error list is reused, so the exact comparison also relies on the first call
    // having added nothing to it.
    EXPECT_EQ(io::InstantiatePrefab(e, "parcel", nullptr, errors), nullptr);
    EXPECT_EQ(errors, std::vector<std::string>{"parcel.json: /: cannot read file"});
    EXPECT_EQ(e.objectCount(), objects);
}

TEST(SceneCheck, ShippedAssetsPass) {
    std::vector<std::string> errors;
    EXPECT_TRUE(io::CheckAll(GRIDLIGHT_ASSETS, errors)) << ::testing::PrintToString(errors);
}

// The wrong scene lies in a subfolder and is not in the build list, and no scene uses the wrong
// prefab, so neither would show up by following the build list alone. The main scene is valid and
// must add no error.
TEST(SceneCheck, ListsErrorsOfScenesOutsideTheBuildAndOfPrefabs) {
    Assets a("check");
    a.Write("scenes/main.json", R"({"objects": [{"name": "Main"}]})");
    a.Write("scenes/draft/extra.json", R"({"objects": [{"name": "X", "layer": "Lava"}]})");
    a.Write("prefabs/lamp.json", R"({"name": "Lamp", "components": [{"type": "IoPeer", "value": "high"}]})");
    Engine* before = Engine::CurrentOrNull();
    std::vector<std::string> errors;
    EXPECT_FALSE(io::CheckAll(a.dir(), errors));
    // A prefab file is itself a single object, so its paths start at /components, without the
    // /objects/0 a scene has.
    EXPECT_EQ(errors, (std::vector<std::string>{
                          R"(extra.json: /objects/0/layer: unknown layer "Lava")",
                          R"(lamp.json: /components/0/value: expected an integer, got "high")",
                      }));
    // Whatever engine was current before the check, or none at all, has to be current again after
    // it.
    EXPECT_EQ(Engine::CurrentOrNull(), before);
}
