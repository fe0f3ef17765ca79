// Designer mistakes the play fuzzer found taking the game down: each is now
// refused when the file loads, with the file, the entry and what is wrong.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/io/scene.h"
#include "tests/support/files.h"

namespace {

struct Case {
    const char* name;
    const char* scene;
    std::vector<std::string> errors;
};

class DesignerChecks : public ::testing::TestWithParam<Case> {};

TEST_P(DesignerChecks, RefusedNamingTheEntry) {
    const auto dir = testsupport::Scratch("designer-checks");
    std::filesystem::create_directories(dir / "prefabs");
    testsupport::WriteBytes(dir / "s.json", GetParam().scene);
    eng::Engine e;
    std::vector<std::string> errors;
    EXPECT_FALSE(eng::io::PrepareScene(e, dir.string(), (dir / "s.json").string(), errors));
    EXPECT_EQ(errors, GetParam().errors);
    std::filesystem::remove_all(dir);
}

const Case kCases[] = {
    // The second copy would remove "Managers" with the cable manager on it,
    // while the cables still answered touches.
    {"second_singleton_on_a_shared_object",
     R"({"objects": [
        {"name": "Managers", "components": [{"type": "ConnectionManager"}, {"type": "HouseUpgradeManager"},
                                            {"type": "HouseUpgradeManager"}]}]})",
     {"s.json: /objects/0/components/2: a second HouseUpgradeManager (the first is Managers:HouseUpgradeManager): "
      "a scene holds one HouseUpgradeManager, and the game would remove this copy's whole object"}},
    {"second_singleton_elsewhere_in_the_tree",
     R"({"objects": [
        {"name": "A", "components": [{"type": "ConnectionManager"}]},
        {"name": "B", "children": [{"name": "C", "components": [{"type": "ConnectionManager"}]}]}]})",
     {"s.json: /objects/1/children/0/components/0: a second ConnectionManager (the first is A:ConnectionManager): "
      "a scene holds one ConnectionManager, and the game would remove this copy's whole object"}},
    // The first copy is the first in hierarchy order, depth first, inactive
    // objects included: here a switched-off grandchild of the first root.
    {"second_singleton_after_one_deep_in_an_inactive_object",
     R"({"objects": [
        {"name": "A", "components": [{"type": "HouseUpgradeManager"}],
         "children": [{"name": "Off", "active": false, "children": [{"name": "Deep", "components": [{"type": "ConnectionManager"}]}]}]},
        {"name": "B", "components": [{"type": "ConnectionManager"}]}]})",
     {"s.json: /objects/1/components/0: a second ConnectionManager (the first is A/Off/Deep:ConnectionManager): "
      "a scene holds one ConnectionManager, and the game would remove this copy's whole object"}},
};

INSTANTIATE_TEST_SUITE_P(Faults, DesignerChecks, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
