#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/io/json_depth.h"
#include "fuzz/target.h"

GRIDLIGHT_FUZZ_TARGET(PlayInput)

// Byte mutations mostly break a stage file's JSON, and a refused file never
// reaches the game. Most of the time this changes one value of a file that
// parses instead (a number to one designers get wrong, a reference to
// another path of the file, a list one entry shorter or longer, a field
// dropped), so that what is played is a plausible, broken stage.
extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace {

using J = nlohmann::ordered_json;

void Leaves(J& v, std::vector<J*>& values, std::vector<std::string>& strings) {
    values.push_back(&v);
    if (v.is_string()) strings.push_back(v.get<std::string>());
    if (v.is_structured())
        for (J& c : v) Leaves(c, values, strings);
}

bool MutateValue(J& doc, std::mt19937& rng) {
    std::vector<J*> values;
    std::vector<std::string> strings;
    Leaves(doc, values, strings);
    if (values.size() < 2) return false;
    J& v = *values[1 + rng() % (values.size() - 1)];
    auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
    if (v.is_number()) {
        const double x = v.get<double>();
        const double choices[] = {0, -1, 1, 2, -x, x * 10, x / 10, x + 1, x - 1, 1e-30, 3.4e38, -3.4e38,
                                  2147483647.0, -2147483648.0, 100000, static_cast<double>(pick(64))};
        const double c = choices[pick(std::size(choices))];
        if (v.is_number_integer() && c == static_cast<double>(static_cast<int64_t>(c)))
            v = static_cast<int64_t>(c);
        else
            v = c;
    } else if (v.is_string()) {
        if (!strings.empty() && pick(4)) v = strings[pick(strings.size())];
        else v = "";
    } else if (v.is_boolean()) {
        v = !v.get<bool>();
    } else if (v.is_array()) {
        if (!v.empty() && pick(2)) v.erase(v.size() - 1);
        else if (!v.empty()) v.push_back(v[pick(v.size())]);
        else v.push_back(0);
    } else if (v.is_object()) {
        if (v.empty()) return false;
        auto it = v.begin();
        std::advance(it, static_cast<long>(pick(v.size())));
        if (it.key() == "type") return false;
        v.erase(it);
    } else {
        v = 0;
    }
    return true;
}

}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned seed) {
    std::mt19937 rng(seed);
    const std::string text(reinterpret_cast<const char*>(data), size);
    const size_t sep = text.find("\n%%\n");
    const std::string scene = text.substr(0, sep);
    const std::string script = sep == std::string::npos ? std::string() : text.substr(sep);
    if (rng() % 5 == 0) return LLVMFuzzerMutate(data, size, maxSize);
    if (eng::io::JsonDepth(scene) > eng::io::kMaxJsonDepth) return LLVMFuzzerMutate(data, size, maxSize);
    J doc = J::parse(scene, nullptr, false);
    if (doc.is_discarded()) return LLVMFuzzerMutate(data, size, maxSize);
    std::string out;
    if (rng() % 4 == 0) {
        // The touches instead: bytes after the separator.
        std::string s = script.empty() ? std::string("\n%%\n") : script;
        const size_t head = 4;
        std::string body = s.substr(head);
        body.resize(body.size() + 32);
        const size_t n = LLVMFuzzerMutate(reinterpret_cast<uint8_t*>(body.data()), body.size() - 32, body.size());
        body.resize(n);
        out = scene + s.substr(0, head) + body;
    } else {
        const int edits = 1 + static_cast<int>(rng() % 3);
        for (int i = 0; i < edits; ++i) MutateValue(doc, rng);
        out = doc.dump(1) + script;
    }
    if (out.size() > maxSize) return LLVMFuzzerMutate(data, size, maxSize);
    std::memcpy(data, out.data(), out.size());
    return out.size();
}
