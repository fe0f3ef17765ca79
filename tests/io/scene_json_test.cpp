// The quick reader must give the generic parser's document, value for value
// and kind for kind, or decline: a scene must load the same whichever read it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/io/read_file.h"
#include "engine/io/scene_json.h"

namespace {

using J = nlohmann::ordered_json;
constexpr size_t kDeep = 512;

// Same kinds (unsigned, signed, float told apart), same values, same key order.
bool Same(const J& a, const J& b) {
    if (a.type() != b.type()) return false;
    if (a.is_object()) {
        if (a.size() != b.size()) return false;
        auto x = a.begin();
        for (auto y = b.begin(); y != b.end(); ++x, ++y)
            if (x.key() != y.key() || !Same(x.value(), y.value())) return false;
        return true;
    }
    if (a.is_array()) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (!Same(a[i], b[i])) return false;
        return true;
    }
    if (a.is_number_float()) return a.get<double>() == b.get<double>() || (a != a && b != b);
    return a == b;
}

// What the generic parser makes of the text, or nothing when it refuses it.
bool Generic(const std::string& text, J& out) {
    try {
        out = J::parse(text);
        return true;
    } catch (const J::exception&) {
        return false;
    }
}

// Accepted only what the generic parser accepts, read the same.
::testing::AssertionResult Agrees(const std::string& text) {
    J quick;
    if (!eng::io::ReadPlainJson(text, quick, kDeep)) return ::testing::AssertionSuccess();
    J generic;
    if (!Generic(text, generic)) return ::testing::AssertionFailure() << "accepted what the parser refuses: " << text;
    if (!Same(quick, generic))
        return ::testing::AssertionFailure() << "read differently: " << text << "\n  quick:   " << quick.dump()
                                             << "\n  generic: " << generic.dump();
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST(PlainJson, ReadsWhatItTakesAsTheParserDoesAndDeclinesTheRest) {
    struct Case {
        const char* text;
        bool taken;
    };
    const Case cases[] = {
        {R"({"a": [1, -2, 0, -0, 2.5, 1e3, -1.25E-2, 18446744073, true, false, null, "x\"y\\z\/\n\t"]})", true},
        {R"( { } )", true},
        {"[[], {}, [[[1]]]]", true},
        {R"({"k": "", "é": 1})", false},           // bytes outside ASCII: checked by the parser
        {R"({"k": "\u0041"})", false},               // \u escapes: decoded by the parser
        {R"({"a": 1, "a": 2})", false},              // repeated keys are reported by the parser
        {"[123456789012345678901]", false},          // beyond 64 bits
        {"[9223372036854775807]", false},            // at the limit
        {"[1e400]", false}, {"[-2.5e309]", false},   // overflow: the parser refuses it
        {"[01]", false}, {"[1.]", false}, {"[.5]", false}, {"[+1]", false}, {"[1e]", false},
        {"[1,]", false}, {R"({"a" 1})", false}, {R"({"a": 1,})", false}, {"", false}, {"  ", false},
        {"[1] 2", false}, {"[tru]", false}, {"[\"a\tb\"]", false}, {"/* c */ []", false}, {"[nul", false},
    };
    for (const Case& c : cases) {
        J out;
        EXPECT_EQ(eng::io::ReadPlainJson(c.text, out, kDeep), c.taken) << c.text;
        EXPECT_TRUE(Agrees(c.text));
    }
    // Many keys: repeats are still found past the short list.
    std::string wide = "{";
    for (int i = 0; i < 40; ++i) wide += "\"k" + std::to_string(i) + "\": " + std::to_string(i) + ", ";
    J out;
    EXPECT_TRUE(eng::io::ReadPlainJson(wide + "\"end\": 0}", out, kDeep));
    EXPECT_EQ(out.size(), 41u);
    EXPECT_FALSE(eng::io::ReadPlainJson(wide + "\"k7\": 0}", out, kDeep));
    // Nesting: up to the limit is read, one level more is left to the
    // caller's check, which words the refusal.
    const auto nested = [](size_t n) { return std::string(n, '[') + "1" + std::string(n, ']'); };
    EXPECT_TRUE(eng::io::ReadPlainJson(nested(kDeep), out, kDeep));
    EXPECT_FALSE(eng::io::ReadPlainJson(nested(kDeep + 1), out, kDeep));
    EXPECT_TRUE(eng::io::ReadPlainJson("[{\"a\": [2]}]", out, 3));
    EXPECT_FALSE(eng::io::ReadPlainJson("[{\"a\": [2]}]", out, 2));
}

// Every shipped scene and prefab, then thousands of damaged copies of one:
// whatever the quick reader takes, the parser takes and reads the same.
TEST(PlainJson, ShippedFilesAndDamagedCopiesReadAsTheParserReadsThem) {
    std::vector<std::string> texts;
    for (auto& entry : std::filesystem::recursive_directory_iterator(GRIDLIGHT_ASSETS)) {
        if (entry.path().extension() != ".json") continue;
        std::string text;
        ASSERT_TRUE(eng::io::ReadFile(entry.path().string(), text)) << entry.path();
        J quick, generic;
        ASSERT_TRUE(Generic(text, generic)) << entry.path();
        ASSERT_TRUE(eng::io::ReadPlainJson(text, quick, kDeep)) << entry.path() << " is plain JSON";
        EXPECT_TRUE(Same(quick, generic)) << entry.path();
        texts.push_back(std::move(text));
    }
    ASSERT_FALSE(texts.empty());
    std::mt19937 rng(7);
    const std::string bytes = "{}[],:\"\\ 0123456789.eE+-tfnulx\n/";
    // The smallest whole file, so that many damaged copies are still JSON.
    const std::string& base =
        *std::min_element(texts.begin(), texts.end(), [](auto& a, auto& b) { return a.size() < b.size(); });
    int taken = 0;
    for (int i = 0; i < 3000; ++i) {
        std::string t = base;
        const int edits = 1 + static_cast<int>(rng() % 3);
        for (int k = 0; k < edits && !t.empty(); ++k) {
            const size_t at = rng() % t.size();
            switch (rng() % 3) {
                case 0: t[at] = bytes[rng() % bytes.size()]; break;
                case 1: t.insert(at, 1, bytes[rng() % bytes.size()]); break;
                default: t.erase(at, 1 + rng() % 3); break;
            }
        }
        ASSERT_TRUE(Agrees(t));
        J out;
        taken += eng::io::ReadPlainJson(t, out, kDeep);
    }
    EXPECT_GT(taken, 300) << "the damaged copies should still be read often enough to compare";
}

// Decimals are read without strtod where a double holds them exactly, and
// must still come out bit for bit as strtod (and so the parser) reads them:
// the edges of the exact range, the sign of zero, and many random shapes
// either side of it.
TEST(PlainJson, DecimalsReadBitForBitAsTheParserReadsThem) {
    const auto bits = [](double d) {
        uint64_t u;
        std::memcpy(&u, &d, sizeof u);
        return u;
    };
    const auto check = [&](const std::string& number) {
        J quick, generic;
        ASSERT_TRUE(eng::io::ReadPlainJson("[" + number + "]", quick, kDeep)) << number;
        ASSERT_TRUE(Generic("[" + number + "]", generic)) << number;
        ASSERT_TRUE(quick[0].is_number_float() && generic[0].is_number_float()) << number;
        EXPECT_EQ(bits(quick[0].get<double>()), bits(generic[0].get<double>())) << number;
    };
    for (const char* n : {"0.0", "-0.0", "-0e5", "0.1", "0.3", "2.5", "-1.25E-2", "1e22", "1e23", "1e-22", "1e-23",
                          "9007199254740992.0", "9007199254740993.0", "-9007199254740993e-3", "900719925474099.3",
                          "4.9406564584124654e-324", "1.7976931348623157e308", "-1e-400", "123456.789e-25",
                          "0.000000000000000000000000001", "1.00000000000000000000001", "12345678901234567890.5",
                          "1e000000000000000000000000000000022", "3.14159265358979323846", "0.1e-0", "5e+3"})
        check(n);
    std::mt19937_64 rng(11);
    for (int i = 0; i < 20000; ++i) {
        std::string n = rng() % 4 == 0 ? "-" : "";
        const int whole = static_cast<int>(rng() % 12);
        const bool zero = rng() % 10 == 0;
        n += zero ? '0' : static_cast<char>('1' + rng() % 9);
        for (int k = 1; k < whole && !zero; ++k) n += static_cast<char>('0' + rng() % 10);
        const int frac = static_cast<int>(rng() % 19);
        if (frac > 0 || rng() % 2 == 0) {
            n += '.';
            for (int k = 0; k < std::max(frac, 1); ++k) n += static_cast<char>('0' + rng() % 10);
        }
        if (rng() % 3 == 0) n += "e" + std::to_string(static_cast<int>(rng() % 61) - 30);
        if (n.find_first_of(".e") == std::string::npos) n += ".0";
        check(n);
    }
}

// The whole-document read gives the parser's document or its refusal,
// whichever of the two readers takes the text.
TEST(PlainJson, ParseJsonIsTheParsersDocument) {
    for (const std::string text : {R"({"a": [1, 2.5, "x"], "b": {"c": null}})", R"({"k": "\u0041é", "n": 1e400})",
                                   R"({"a": 1, "a": 2})", "[1,]", "", "{\"a\": 0.1}"}) {
        J ours, generic;
        const bool read = eng::io::ParseJson(text, ours);
        ASSERT_EQ(read, Generic(text, generic)) << text;
        if (read) EXPECT_TRUE(Same(ours, generic)) << text;
        else EXPECT_TRUE(ours.is_discarded()) << text;
    }
}
