#include "engine/render/property_values.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using Values = eng::PropertyValues<std::string, 2>;

std::vector<std::pair<int, std::string>> Listed(const Values& v) { return {v.begin(), v.end()}; }
std::vector<std::pair<int, std::string>> Listed(const std::map<int, std::string>& m) { return {m.begin(), m.end()}; }

// Writes in a random order against a map: the values must list the same
// whether they still sit inside the owner or have moved out, and a copy or a
// cleared list must carry nothing of the other storage with it.
TEST(PropertyValues, ListLikeAMapAcrossInlineAndHeap) {
    std::mt19937 rng(7);
    for (int round = 0; round < 200; ++round) {
        Values v;
        std::map<int, std::string> m;
        const int writes = static_cast<int>(rng() % 7);
        for (int i = 0; i < writes; ++i) {
            const int id = static_cast<int>(rng() % 6);
            const std::string s = "value " + std::to_string(round) + "/" + std::to_string(i);
            v[id] = s;
            m[id] = s;
            ASSERT_EQ(Listed(v), Listed(m)) << "round " << round << " write " << i;
        }
        Values copy(v);
        Values assigned;
        assigned[99] = "old";
        assigned = v;
        EXPECT_EQ(Listed(copy), Listed(m));
        EXPECT_EQ(Listed(assigned), Listed(m));
        for (auto& [id, s] : m) {
            ASSERT_NE(v.find(id), v.end());
            EXPECT_EQ(v.find(id)->second, s);
            EXPECT_EQ(v.count(id), 1u);
        }
        EXPECT_EQ(v.count(6), 0u);
        copy[0] = "changed in the copy";
        EXPECT_EQ(Listed(v), Listed(m)) << "a copy shares nothing";
        v.clear();
        EXPECT_TRUE(v.empty());
        v[3] = "after clear";
        EXPECT_EQ(Listed(v), (std::vector<std::pair<int, std::string>>{{3, "after clear"}}));
    }
}

}  // namespace
