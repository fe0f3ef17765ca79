// Every input a fuzzer ever broke something with, and the hand-made seeds
// (deep nesting, prefab cycles, dangling references, extreme numbers, NaN
// touches), fed through the same entry functions the fuzzers use.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/trace.h"
#include "engine/io/json_depth.h"
#include "fuzz/entries/entries.h"

namespace fs = std::filesystem;

namespace {

// One row of the parameter table. The text that entry returns is the verdict: the test compares it
// with the empty string and prints it, with the input's file name, on a mismatch.
struct Target {
    const char* name;
    std::string (*entry)(const uint8_t*, size_t);
};

// Each name does double duty: it is the folder looked up under fuzz/regressions and fuzz/seeds,
// and the suffix of the generated test, so it has to be unique and made of characters gtest
// accepts in a test name.
const Target kTargets[] = {
    {"scene", fuzz::SceneInput},
    {"trace", fuzz::TraceInput},
    {"touch", fuzz::TouchInput},
    {"store", fuzz::StoreInput},
    {"play", fuzz::PlayInput},
};

std::vector<fs::path> InputsOf(const std::string& target) {
    const fs::path root = fs::path(GRIDLIGHT_ASSETS).parent_path() / "fuzz";
    std::vector<fs::path> out;
    for (const char* kind : {"regressions", "seeds"}) {
        // With an error code, opening a folder that does not exist gives an empty range instead of
        // throwing, so a target may have seeds but no regressions yet.
        std::error_code ec;
        for (auto& f : fs::directory_iterator(root / kind / target, ec))
            if (f.is_regular_file()) out.push_back(f.path());
    }
    // The play target starts from the shipped scenes whose game components run.
    if (target == "play") {
        std::error_code ec;
        for (auto& f : fs::directory_iterator(fs::path(GRIDLIGHT_ASSETS) / "scenes", ec)) {
            const std::string name = f.path().filename().string();
            if (name == "boot.json" || name.starts_with("stage")) out.push_back(f.path());
        }
    }
    // Directory order is unspecified; sorting makes failures come out in the same order on each
    // run.
    std::sort(out.begin(), out.end());
    return out;
}

class FuzzInputs : public ::testing::TestWithParam<Target> {};

TEST_P(FuzzInputs, EveryKeptInputIsHandledSoundly) {
    const auto inputs = InputsOf(GetParam().name);
    // Without this stop, a wrong path would leave the loop with nothing to do and the test would
    // pass.
    ASSERT_FALSE(inputs.empty()) << "no seeds for " << GetParam().name;
    for (const fs::path& p : inputs) {
        std::ifstream in(p, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        EXPECT_EQ(GetParam().entry(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), "")
            << p.filename().string();
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzInputs, ::testing::ValuesIn(kTargets),
                         [](const ::testing::TestParamInfo<Target>& i) { return std::string(i.param.name); });

TEST(JsonDepth, CountsBracketsOutsideStringsOnly) {
    struct Case {
        const char* text;
        size_t want;
    };
    // Brackets inside a string do not count, and an escaped quote does not end the string, so the
    // sixth text has depth 2. In the last one the four closers must not push the count below zero,
    // or the final opener could not bring it to 1.
    for (const Case& c : {Case{"", 0}, Case{"7", 0}, Case{"[]", 1}, Case{"{\"a\": [[1], {\"b\": {}}]}", 4},
                          Case{"\"[[[[\"", 0}, Case{"[\"\\\"[[\", [2]]", 2}, Case{"]]]][", 1}}) {
        EXPECT_EQ(eng::io::JsonDepth(c.text), c.want) << c.text;
    }
}

TEST(JsonDepth, TooDeepATraceLineIsOneErrorAndTheRestStillParses) {
    const size_t n = eng::io::kMaxJsonDepth + 1;
    // The object's brace is one level and the n - 1 arrays add the rest, so the line is exactly
    // one level over the limit.
    const std::string deep = "{\"t\": 0, \"down\": " + std::string(n - 1, '[') + std::string(n - 1, ']') + "}";
    std::vector<app::TraceEntry> out;
    std::vector<std::string> errors;
    EXPECT_FALSE(app::ParseTrace(deep + "\n{\"t\": 1, \"up\": true}\n", "t.jsonl", out, errors));
    EXPECT_EQ(errors, std::vector<std::string>{"t.jsonl:1: nested more than 512 levels deep"});
    EXPECT_EQ(out.size(), 1u);
}

}  // namespace
