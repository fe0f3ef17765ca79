/*
 * Loads a small scene, writes the engine's state out as JSON and compares the text, then checks
 * how floats are printed and what the scene schema offers. The JSON type keeps insertion order, so
 * comparing dumped text also checks the order of the fields. The fixture writes the scene file
 * before each of its tests, and a test calls Load on its own engine before it steps, changes or
 * dumps anything. The scene text, the expected dump and the schema's key list describe the same
 * components and have to change together.
 */
#include <gtest/gtest.h>

#include "engine/io/dump.h"
#include "engine/io/scene.h"
#include "engine/platform/store.h"
#include "tests/io/probes.h"

using namespace eng;
using namespace iotest;
using J = nlohmann::ordered_json;

namespace {

// Two siblings share the name Node, so the second can only be reached as Station/Node[1]. Hud
// refers to both, and its last component is switched off and sets no value, which shows how
// defaults are dumped.
const char* kScene = R"({"objects": [
    {"name": "Station", "children": [
        {"name": "Node", "components": [{"type": "IoPeer", "value": 1}]},
        {"name": "Node", "active": false, "components": [{"type": "IoPeer", "value": 2}]}]},
    {"name": "Hud", "components": [
        {"type": "IoProbe", "flag": true, "count": -3, "speed": 0.1, "label": "hi", "offset": [1, 2],
         "target": [0.25, 0, -1], "tint": [1, 0.5, 0, 1], "turn": [0, 90, 0], "size": "Large",
         "layerIndex": "Energy", "mask": ["Default", "Ground"], "spot": "Station/Node[1]", "thing": "Station",
         "peer": "Station/Node", "costs": [5, 10], "sizes": ["Huge", "Small"],
         "peers": ["Station/Node[1]", null], "onTap": "Station/Node:IoPeer.Ping",
         "onDone": [{"call": "Station/Node:IoPeer.Resize", "arg": "Huge"}, {"call": "Station/Node:IoPeer.Gain", "arg": 0.1}]},
        {"type": "IoPeer", "enabled": false}]}]})";

class StateDump : public ::testing::Test {
protected:
    // The assertions need a void function, and a failed one leaves only Load: the calling test
    // carries on with whatever was loaded.
    void Load(Engine& e) {
        std::vector<std::string> errors;
        ASSERT_TRUE(io::LoadBuild(e, assets.dir(), errors));
        ASSERT_TRUE(e.LoadSceneFileNow(assets.Path("scenes/main.json"), &errors)) << ::testing::PrintToString(errors);
    }
    void SetUp() override { assets.Write("scenes/main.json", kScene); }
    // gtest sets the current test before it builds the fixture, so the name can already be read in
    // this initializer.
    Assets assets{::testing::UnitTest::GetInstance()->current_test_info()->name()};
};

}  // namespace

TEST_F(StateDump, FieldsInDeclaredOrderReferencesAsPaths) {
    Engine e;
    Load(e);
    // A listener added from code has no path to print, so the dump shows only how many there are:
    // "changed":1.
    e.Find("Hud")->GetComponent<IoProbe>()->changed.Add([](int) {});
    e.Set<SettingsStore>(std::make_unique<MemoryStore>());
    // Stored with money first, yet the expected dump has level first: the store's keys come out
    // sorted, not in the order of writing.
    Prefs::SetInt("money", 120);
    Prefs::SetInt("level", 2);
    e.Frame(0.1f);
    e.Frame(0.1f);
    e.Frame(0.1f);

    const J d = io::DumpState(e);
    EXPECT_EQ(d["frame"], 3);
    EXPECT_EQ(d["time"].dump(), "0.3");
    EXPECT_EQ(d["scene"].dump(), R"({"index":-1,"name":"main"})");
    EXPECT_EQ(d["store"].dump(), R"({"level":2,"money":120})");
    std::vector<std::string> paths;
    for (auto& o : d["objects"]) paths.push_back(o["path"]);
    // A parent comes before its children, and only the second of two equal names gets an index.
    EXPECT_EQ(paths, (std::vector<std::string>{"Station", "Station/Node", "Station/Node[1]", "Hud"}));
    EXPECT_EQ(d["objects"][2]["active"], false);
    // Values come out in one fixed form whatever the scene wrote: offset [1, 2] becomes [1.0,2.0],
    // and the peer "Station/Node" gains its component type. The enabled key appears only on the
    // component that is switched off.
    EXPECT_EQ(d["objects"][3]["components"].dump(),
              R"({"IoProbe":{"flag":true,"count":-3,"speed":0.1,"label":"hi","offset":[1.0,2.0],)"
              R"("target":[0.25,0.0,-1.0],"tint":[1.0,0.5,0.0,1.0],"turn":[0.0,90.0,0.0],"size":"Large",)"
              R"("layerIndex":"Energy","mask":["Default","Ground"],"spot":"Station/Node[1]","thing":"Station",)"
              R"("peer":"Station/Node:IoPeer","costs":[5,10],"sizes":["Huge","Small"],)"
              R"("peers":["Station/Node[1]:IoPeer",null],"onTap":"Station/Node:IoPeer.Ping",)"
              R"("onDone":[{"call":"Station/Node:IoPeer.Resize","arg":"Huge"},{"call":"Station/Node:IoPeer.Gain","arg":0.1}],)"
              R"("changed":1},)"
              R"("IoPeer":{"enabled":false,"value":0}})");
}

TEST_F(StateDump, SameStateSameBytesAndChangesShow) {
    // The caller owns the engine, so it can still change and dump it after the run. The scopes
    // below end the first engine before the second starts.
    auto run = [&](Engine& e, int frames) {
        Load(e);
        for (int i = 0; i < frames; ++i) e.Frame(1.0f / 60.0f);
        return io::DumpState(e).dump();
    };
    std::string a, b, c;
    {
        Engine e1;
        a = run(e1, 10);
    }
    {
        Engine e2;
        b = run(e2, 10);
        // No frame runs after this change, so the second dump must read the live field and not a
        // copy from the last frame.
        e2.Find("Station/Node")->GetComponent<IoPeer>()->value = 42;
        c = io::DumpState(e2).dump();
    }
    EXPECT_EQ(a, b);
    EXPECT_NE(b, c);
    EXPECT_NE(c.find(R"("value":42)"), std::string::npos);
}

TEST(FloatText, ShortestDecimalThatReadsBack) {
    // Negative zero loses its sign, which the read-back check accepts because the two zeros
    // compare equal. 16777216.0 keeps its ".0" so that it still reads as a float.
    const struct {
        float f;
        const char* text;
    } cases[] = {{0.1f, "0.1"}, {-0.0f, "0.0"}, {1e-7f, "1e-07"}, {16777216.0f, "16777216.0"},
                 {1.0f / 3.0f, "0.33333334"}};
    for (auto& c : cases) {
        // A float simply widened to double would print 0.1f as 0.10000000149011612; the shortest
        // text that still gives the same float is wanted.
        const std::string t = io::FloatToJson(c.f).dump();
        EXPECT_EQ(t, c.text);
        EXPECT_EQ(static_cast<float>(std::stod(t)), c.f);
    }
}

TEST_F(StateDump, SchemaListsTypesAndSettableFields) {
    Engine e;
    Load(e);
    const J s = io::SceneSchema();
    EXPECT_EQ(s["$schema"], "https://json-schema.org/draft/2020-12/schema");
    const J& types = s["$defs"]["component"]["properties"]["type"]["enum"];
    EXPECT_NE(std::find(types.begin(), types.end(), "IoProbe"), types.end());
    const J& props = s["$defs"]["component.IoProbe"]["properties"];
    std::vector<std::string> keys;
    for (auto& [k, v] : props.items()) keys.push_back(k);
    // The changed event is missing here although the dump shows it: the schema lists only what a
    // scene file may set. The type and enabled keys come before the component's own fields.
    EXPECT_EQ(keys, (std::vector<std::string>{"type", "enabled", "flag", "count", "speed", "label", "offset", "target",
                                              "tint", "turn", "size", "layerIndex", "mask", "spot", "thing", "peer",
                                              "costs", "sizes", "peers", "onTap", "onDone"}));
    EXPECT_EQ(props["count"]["type"], "integer");
    EXPECT_EQ(props["count"]["maximum"], 2147483647);
    // The loaded scene sets count to -3, so this default cannot have been taken from the live Hud.
    EXPECT_EQ(props["count"]["default"], 1);
    EXPECT_EQ(props["size"]["enum"].dump(), R"(["Small","Large","Huge"])");
    EXPECT_EQ(props["sizes"]["items"]["enum"].dump(), R"(["Small","Large","Huge"])");
    EXPECT_EQ(s["$defs"]["layer"]["enum"].dump(), R"(["Default","UI","Ground","Energy"])");
    // With this set to false, a validator rejects a misspelled field name instead of passing over
    // it.
    EXPECT_EQ(s["$defs"]["component.IoProbe"]["additionalProperties"], false);
    // What a binding may call, and the constant each call takes.
    const J& ops = s["$defs"]["component.IoPeer"]["x-bindable"];
    EXPECT_EQ(ops["Ping"]["signature"], "Ping()");
    // Null marks a call that takes no constant; the others describe theirs as a field would be,
    // with a type or a list of names.
    EXPECT_TRUE(ops["Ping"]["arg"].is_null());
    EXPECT_EQ(ops["Add"]["arg"]["type"], "integer");
    EXPECT_EQ(ops["Resize"]["signature"], "Resize(iotest::Size)");
    EXPECT_EQ(ops["Resize"]["arg"]["enum"].dump(), R"(["Small","Large","Huge"])");
    // Building the schema must leave the caller's engine as the current one.
    EXPECT_EQ(&Engine::Current(), &e);
}
