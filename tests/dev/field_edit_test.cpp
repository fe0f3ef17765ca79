// Writing fields from the inspector: values land through the field list, are
// checked like a scene file's, and the component hears about each edit.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/core/engine.h"
#include "engine/core/reflect.h"
#include "engine/dev/field_edit.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"

namespace devtest {

// The values run 0, 1, 2, so an edit with the number 1 means Busy, while 7 matches no name and is
// refused.
enum class Mood : int32_t { Calm, Busy, Asleep };

// Has no fields of its own; it serves as the type that DevProbe's references point to.
struct DevPeer : eng::Component {
    template <class V> void Fields(V&) {}
};

// Holds one field of each kind the tests edit, with starting values that the refusal test later
// expects to find unchanged.
struct DevProbe : eng::Component {
    bool flag = false;
    int32_t count = 1;
    float speed = 0.5f;
    std::string label = "probe";
    eng::Vec3 target{0, 0, 0};
    eng::Color tint{1, 1, 1, 1};
    eng::Quat turn{1, 0, 0, 0};
    Mood mood = Mood::Calm;
    eng::LayerIndex layerIndex;
    eng::LayerMask mask;
    eng::Ref<eng::GameObject> thing;
    eng::Ref<DevPeer> peer;
    std::vector<int32_t> costs;
    std::vector<eng::Ref<DevPeer>> peers;
    eng::Binding onTap;

    // This and costsSeen are left out of Fields: they record what an edit caused and are not
    // themselves edited.
    int validated = 0;
    size_t costsSeen = 0;  // what the settings-edited step saw
    // The names given here are the ones the tests pass to EditField and ResizeList, and the ones
    // that appear in the error texts.
    template <class V> void Fields(V& v) {
        v("flag", flag);
        v("count", count);
        v("speed", speed);
        v("label", label);
        v("target", target);
        v("tint", tint);
        v("turn", turn);
        v("mood", mood);
        v("layerIndex", layerIndex);
        v("mask", mask);
        v("thing", thing);
        v("peer", peer);
        v("costs", costs);
        v("peers", peers);
        v("onTap", onTap);
    }
    // Records the list's size at the moment of the call, so a test can tell whether a resize
    // happened before this step or after it.
    void OnValidate() override {
        ++validated;
        costsSeen = costs.size();
    }
};

}  // namespace devtest

ENG_ENUM(devtest::Mood, Calm, Busy, Asleep)

namespace devtest {
ENG_COMPONENT(DevPeer)
ENG_COMPONENT(DevProbe)
namespace {

using namespace eng;
using eng::dev::EditField;
using eng::dev::FieldValue;

class FieldEdits : public ::testing::Test {
protected:
    void SetUp() override {
        // The layer names are shared state outside the engine object, so they are saved here and
        // put back in TearDown; otherwise later tests would see this list. A name's place is its
        // layer number: UI is 1, Ground 2, Energy 3.
        saved = Layers::Names();
        Layers::Names() = {"Default", "UI", "Ground", "Energy"};
        e.MakeCurrent();
        GameObject* station = e.CreateObject("Station");
        node = e.CreateObject("Node", station->transform());
        peerA = node->AddComponent<DevPeer>();
        // A second component of the same type on one object, so that picking the first one is a
        // real choice.
        peerB = node->AddComponent<DevPeer>();
        bare = e.CreateObject("Bare");
        probe = e.CreateObject("Probe")->AddComponent<DevProbe>();
        probe->costs = {1, 2, 3};
        // Reset last, so the tests count only the calls their own edits cause.
        probe->validated = 0;
    }
    void TearDown() override { Layers::Names() = saved; }

    Engine e;
    std::vector<std::string> saved;
    GameObject* node = nullptr;
    GameObject* bare = nullptr;
    DevPeer* peerA = nullptr;
    DevPeer* peerB = nullptr;
    DevProbe* probe = nullptr;
};

TEST_F(FieldEdits, AcceptedValuesLandAndRunTheSettingsEditedStepOnce) {
    struct Case {
        const char* field;
        int index;
        FieldValue value;
        std::function<bool(const DevProbe&)> landed;
    };
    // An index of -1 addresses the field as a whole, and 0 or more an element of a list. The rows
    // share one probe and run in order, so a later row overwrites an earlier one. The names "UI |
    // Energy" set bits 1 and 3, which is 0b1010, and the spaces around the bar are accepted.
    const Case cases[] = {
        {"flag", -1, true, [](auto& p) { return p.flag; }},
        {"count", -1, int32_t{-7}, [](auto& p) { return p.count == -7; }},
        {"speed", -1, 2.25f, [](auto& p) { return p.speed == 2.25f; }},
        {"label", -1, std::string("renamed"), [](auto& p) { return p.label == "renamed"; }},
        {"target", -1, Vec3(1, 2, 3), [](auto& p) { return p.target == Vec3(1, 2, 3); }},
        {"tint", -1, Color(0.1f, 0.2f, 0.3f, 0.4f), [](auto& p) { return p.tint == Color(0.1f, 0.2f, 0.3f, 0.4f); }},
        // The inspector edits rotations as Euler angles.
        {"turn", -1, Vec3(0, 90, 0),
         [](auto& p) { return glm::length(p.turn * kForward - kRight) < 1e-4f; }},
        {"mood", -1, std::string("Asleep"), [](auto& p) { return p.mood == Mood::Asleep; }},
        {"mood", -1, int32_t{1}, [](auto& p) { return p.mood == Mood::Busy; }},
        {"layerIndex", -1, std::string("Ground"), [](auto& p) { return p.layerIndex.value == 2; }},
        {"layerIndex", -1, int32_t{31}, [](auto& p) { return p.layerIndex.value == 31; }},
        {"mask", -1, std::string("UI | Energy"), [](auto& p) { return p.mask.value == 0b1010u; }},
        {"mask", -1, int32_t{5}, [](auto& p) { return p.mask.value == 5u; }},
        {"costs", 2, int32_t{30}, [](auto& p) { return p.costs == std::vector<int32_t>{1, 2, 30}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        const int before = probe->validated;
        std::string err;
        EXPECT_TRUE(EditField(e, probe, c.field, c.index, c.value, &err)) << err;
        EXPECT_TRUE(c.landed(*probe));
        // Exactly one more call for each accepted edit, compared with the count taken just before
        // it.
        EXPECT_EQ(probe->validated, before + 1);
    }
}

TEST_F(FieldEdits, RefusedValuesChangeNothingAndSayWhy) {
    struct Case {
        const char* field;
        int index;
        FieldValue value;
        const char* error;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // The limits are tried at the first value outside: layer 32 where 31 is the last, and element
    // 3 of a list of three. A list needs an index and a plain field must not have one, so both
    // mistakes have a row.
    const Case cases[] = {
        {"count", -1, 1.5f, "expected an int"},
        {"speed", -1, std::nanf(""), "a float must be finite"},
        {"target", -1, Vec3(0, inf, 0), "a vector must be finite"},
        {"mood", -1, std::string("Angry"), "no Mood \"Angry\""},
        {"mood", -1, int32_t{7}, "7 is not a Mood"},
        {"layerIndex", -1, int32_t{32}, "a layer is 0..31"},
        {"layerIndex", -1, std::string("Sky"), "no layer \"Sky\""},
        {"mask", -1, std::string("UI|Sky"), "no layer \"Sky\""},
        {"thing", -1, std::string("Station/Missing"), "no object at \"Station/Missing\""},
        {"peer", -1, std::string("Bare"), "no DevPeer on \"Bare\""},
        {"peer", -1, std::string("Probe:DevProbe"), "DevProbe is not a DevPeer"},
        {"peer", -1, std::string("Station/Node:Nope"), "no component type \"Nope\""},
        {"costs", 3, int32_t{1}, "costs[3] is outside the list (3)"},
        {"costs", -1, int32_t{1}, "costs is a list"},
        {"count", 0, int32_t{1}, "count is not a list"},
        {"onTap", -1, std::string("Probe:DevProbe.Go"), "a binding is not edited here"},
        {"nothing", -1, true, "no field \"nothing\" on DevProbe"},
    };
    // The reference and the mask get values other than their defaults first, so a refused edit
    // that cleared them would show below.
    probe->peer = peerA;
    probe->mask.value = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        std::string err;
        EXPECT_FALSE(EditField(e, probe, c.field, c.index, c.value, &err));
        EXPECT_EQ(err, c.error);
    }
    // A refused edit must not run the settings-edited step either.
    EXPECT_EQ(probe->validated, 0);
    EXPECT_EQ(probe->count, 1);
    EXPECT_EQ(probe->speed, 0.5f);
    EXPECT_EQ(probe->mood, Mood::Calm);
    EXPECT_EQ(probe->mask.value, 1u);
    EXPECT_EQ(probe->peer.get(), peerA);
    EXPECT_EQ(probe->costs, (std::vector<int32_t>{1, 2, 3}));
}

TEST_F(FieldEdits, ReferencesAreTypedAsTheirPathsAndReadBackTheSame) {
    ASSERT_TRUE(EditField(e, probe, "thing", -1, std::string("Station/Node")));
    EXPECT_EQ(probe->thing.get(), node);
    // A bare path picks the object's first component of the field's type.
    ASSERT_TRUE(EditField(e, probe, "peer", -1, std::string("Station/Node")));
    // peerB would fit the field too; peerA is expected because it was added first.
    EXPECT_EQ(probe->peer.get(), peerA);
    // The list starts empty, so it needs an element before index 0 can be written.
    ASSERT_TRUE(dev::ResizeList(probe, "peers", 1));
    ASSERT_TRUE(EditField(e, probe, "peers", 0, std::string("Station/Node:DevPeer")));
    EXPECT_EQ(probe->peers[0].get(), peerA);

    // What the inspector shows is what it accepts back.
    FieldInfo peerField{};
    // Visits the probe's fields to pick out the description of "peer", whose refInfo RefPath needs
    // in order to write the reference as text.
    VisitFields(probe, [&](const FieldInfo& f) {
        if (std::string(f.name) == "peer") peerField = f;
    });
    const std::string shown = dev::RefPath(e, *peerField.refInfo, probe->peer);
    EXPECT_EQ(shown, "Station/Node:DevPeer");
    // Cleared first, so that finding peerA again proves the shown text was read back.
    probe->peer = nullptr;
    ASSERT_TRUE(EditField(e, probe, "peer", -1, shown));
    EXPECT_EQ(probe->peer.get(), peerA);

    for (const char* none : {"", "none", "  "}) {
        // Set again in each round, so every spelling has a reference to clear.
        probe->thing = node;
        EXPECT_TRUE(EditField(e, probe, "thing", -1, std::string(none)));
        EXPECT_EQ(probe->thing.get(), nullptr) << '"' << none << '"';
    }
    // The assignment inside the call empties the reference before it is passed on.
    EXPECT_EQ(dev::RefPath(e, *peerField.refInfo, probe->peer = nullptr), "none");
}

TEST_F(FieldEdits, ResizingAListRunsTheStepAfterTheNewSize) {
    ASSERT_TRUE(dev::ResizeList(probe, "costs", 5));
    // Growing keeps the old elements and fills the new ones with 0.
    EXPECT_EQ(probe->costs, (std::vector<int32_t>{1, 2, 3, 0, 0}));
    // Had the step run before the resize, it would have seen 3 here.
    EXPECT_EQ(probe->costsSeen, 5u);
    ASSERT_TRUE(dev::ResizeList(probe, "costs", 1));
    EXPECT_EQ(probe->costsSeen, 1u);
    EXPECT_EQ(probe->validated, 2);

    std::string err;
    // A size of 2 to the power 40 is refused with an error, and the list keeps its single element.
    EXPECT_FALSE(dev::ResizeList(probe, "costs", size_t{1} << 40, &err));
    EXPECT_EQ(probe->costs.size(), 1u);
    EXPECT_FALSE(dev::ResizeList(probe, "count", 2, &err));
    EXPECT_EQ(err, "no list \"count\" on DevProbe");
    // Still 2, from the two accepted resizes; the refused ones did not run the step.
    EXPECT_EQ(probe->validated, 2);
}

TEST_F(FieldEdits, MasksShowAsTheLayerNamesTheyAreTypedWith) {
    // The masks are no layer at all, two named layers, and layer 0 together with layer 9. Only
    // four names are set up, so layer 9 has none, and its bit must still survive the way to text
    // and back.
    for (uint32_t bits : {0u, 0b0110u, (1u << 9) | 1u}) {
        SCOPED_TRACE(bits);
        const std::string text = dev::MaskText(LayerMask{bits});
        ASSERT_TRUE(EditField(e, probe, "mask", -1, text));
        EXPECT_EQ(probe->mask.value, bits) << text;
    }
    EXPECT_EQ(dev::MaskText(LayerMask{0b0110u}), "UI|Ground");
}

// The reason edits run the settings-edited step: a collider keeps its world
// box until told its shape changed, so without it the queries would go on
// hitting the old box.
TEST_F(FieldEdits, AColliderResizedInTheInspectorIsWhatRaysHit) {
    auto* box = e.CreateObject("Crate")->AddComponent<BoxCollider>();
    auto& physics = e.Get<Physics>();
    const Ray ray{{0, 10, 3}, {0, -1, 0}};
    RaycastHit hit;
    EXPECT_FALSE(physics.Raycast(ray, hit));  // the unit box is nowhere near x=0, z=3
    // The box now reaches from -4 to 4 in z, so it covers z = 3. Its top is at y = 1, and the ray
    // starting at y = 10 hits it after 9.
    ASSERT_TRUE(EditField(e, box, "size", -1, Vec3(1, 2, 8)));
    ASSERT_TRUE(physics.Raycast(ray, hit));
    EXPECT_NEAR(hit.distance, 9.0f, 1e-4f);
    // Moving the centre down by 1 puts the top at y = 0, so the distance grows to 10.
    ASSERT_TRUE(EditField(e, box, "center", -1, Vec3(0, -1, 0)));
    ASSERT_TRUE(physics.Raycast(ray, hit));
    EXPECT_NEAR(hit.distance, 10.0f, 1e-4f);
}

}  // namespace
}  // namespace devtest
