#include "engine/io/scene_json.h"

#include "engine/io/json_depth.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>
#include <utility>

namespace eng::io {

namespace {

using J = nlohmann::ordered_json;

// Objects with more keys than this look for repeats through a hashed set.
constexpr size_t kFewKeys = 16;
// Integers of more digits may not fit 64 bits, where the generic parser
// turns to floating point: those are its to read.
constexpr size_t kIntegerDigits = 18;
constexpr size_t kLongestNumber = 64;

// Decimals that a double holds exactly once read as digits and a power of
// ten: up to 2^53 and 10^22 both are exact, so one multiplication or
// division rounds once and gives strtod's own correctly rounded answer
// (Clinger). Scenes and settings are all such numbers, so the page's start
// never needs the C library's long-double reader behind strtod.
constexpr uint64_t kExactMantissa = uint64_t{1} << 53;
constexpr int kExactPower = 22;
constexpr double kPowersOfTen[kExactPower + 1] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                  1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The number in [p, end) (the JSON grammar already checked), or false when
// it is not one of those.
bool ExactDecimal(const char* p, const char* end, double& out) {
    const bool negative = *p == '-';
    if (negative) ++p;
    uint64_t mantissa = 0;
    int power = 0;
    bool point = false;
    for (; p != end && *p != 'e' && *p != 'E'; ++p) {
        if (*p == '.') {
            point = true;
            continue;
        }
        // Leading zeros cost nothing; any other digit past 2^53 is not exact.
        if (mantissa >= kExactMantissa / 10 + 1) return false;
        mantissa = mantissa * 10 + static_cast<uint64_t>(*p - '0');
        if (point) --power;
    }
    if (mantissa > kExactMantissa) return false;
    if (p != end) {
        ++p;
        const bool down = *p == '-';
        if (*p == '+' || *p == '-') ++p;
        int e = 0;
        for (; p != end; ++p) {
            if (e > 1000) return false;
            e = e * 10 + (*p - '0');
        }
        power += down ? -e : e;
    }
    if (power < -kExactPower || power > kExactPower) return false;
    const double m = static_cast<double>(mantissa);
    const double d = power < 0 ? m / kPowersOfTen[-power] : m * kPowersOfTen[power];
    out = negative ? -d : d;
    return true;
}

class Reader {
public:
    Reader(std::string_view text, size_t deepest)
        : p_(text.data()), end_(text.data() + text.size()), deepest_(deepest) {}

    bool Document(J& out) {
        if (!Value(out, 0)) return false;
        SkipSpace();
        return p_ == end_;
    }

private:
    void SkipSpace() {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
    }

    // `depth`: the lists and objects this value sits in.
    bool Value(J& out, size_t depth) {
        SkipSpace();
        if (p_ == end_) return false;
        switch (*p_) {
            case '{': return depth < deepest_ && Object(out, depth);
            case '[': return depth < deepest_ && Array(out, depth);
            case '"': {
                std::string s;
                if (!String(s)) return false;
                out = std::move(s);
                return true;
            }
            case 't': return Word("true", 4) && (out = true, true);
            case 'f': return Word("false", 5) && (out = false, true);
            case 'n': return Word("null", 4) && (out = nullptr, true);
            default: return Number(out);
        }
    }

    bool Word(const char* w, size_t n) {
        if (static_cast<size_t>(end_ - p_) < n || std::memcmp(p_, w, n) != 0) return false;
        p_ += n;
        return true;
    }

    // The short escapes only; \u and anything outside printable ASCII go to
    // the generic parser, which checks and decodes them.
    bool String(std::string& s) {
        ++p_;  // the opening quote
        const char* run = p_;
        for (;;) {
            if (p_ == end_) return false;
            const auto c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                s.append(run, p_);
                ++p_;
                return true;
            }
            if (c < 0x20 || c >= 0x80) return false;
            if (c != '\\') {
                ++p_;
                continue;
            }
            s.append(run, p_);
            if (++p_ == end_) return false;
            switch (*p_) {
                case '"': s += '"'; break;
                case '\\': s += '\\'; break;
                case '/': s += '/'; break;
                case 'b': s += '\b'; break;
                case 'f': s += '\f'; break;
                case 'n': s += '\n'; break;
                case 'r': s += '\r'; break;
                case 't': s += '\t'; break;
                default: return false;
            }
            run = ++p_;
        }
    }

    static bool Digit(char c) { return c >= '0' && c <= '9'; }

    // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?, read as the generic
    // parser reads it: a whole number as a signed (negative) or unsigned
    // integer, anything else through strtod.
    bool Number(J& out) {
        const char* start = p_;
        const bool negative = p_ != end_ && *p_ == '-';
        if (negative) ++p_;
        if (p_ == end_ || !Digit(*p_)) return false;
        if (*p_ == '0') {
            ++p_;
        } else {
            while (p_ != end_ && Digit(*p_)) ++p_;
        }
        const size_t digits = static_cast<size_t>(p_ - start) - (negative ? 1 : 0);
        bool whole = true;
        if (p_ != end_ && *p_ == '.') {
            whole = false;
            ++p_;
            if (p_ == end_ || !Digit(*p_)) return false;
            while (p_ != end_ && Digit(*p_)) ++p_;
        }
        if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
            whole = false;
            ++p_;
            if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
            if (p_ == end_ || !Digit(*p_)) return false;
            while (p_ != end_ && Digit(*p_)) ++p_;
        }
        const size_t length = static_cast<size_t>(p_ - start);
        if (whole) {
            if (digits > kIntegerDigits) return false;
            uint64_t v = 0;
            for (const char* d = start + (negative ? 1 : 0); d != p_; ++d) v = v * 10 + static_cast<uint64_t>(*d - '0');
            if (negative)
                out = static_cast<J::number_integer_t>(-static_cast<int64_t>(v));
            else
                out = static_cast<J::number_unsigned_t>(v);
            return true;
        }
        double exact;
        if (ExactDecimal(start, p_, exact)) {
            out = static_cast<J::number_float_t>(exact);
            return true;
        }
        if (length > kLongestNumber) return false;
        char buf[kLongestNumber + 1];
        std::memcpy(buf, start, length);
        buf[length] = '\0';
        char* stop = nullptr;
        const double d = std::strtod(buf, &stop);
        // Past the largest double strtod says infinity, which the parser
        // refuses as an overflow: its refusal, worded its way, not a stage
        // loaded with an infinite number.
        if (stop != buf + length || !std::isfinite(d)) return false;
        out = static_cast<J::number_float_t>(d);
        return true;
    }

    // What follows a list element or an object member.
    enum class After { More, Closed, Wrong };
    After Next(char close) {
        SkipSpace();
        if (p_ == end_) return After::Wrong;
        if (*p_ == ',' || *p_ == close) return *p_++ == ',' ? After::More : After::Closed;
        return After::Wrong;
    }

    bool Array(J& out, size_t depth) {
        ++p_;
        out = J::array();
        auto& list = out.get_ref<J::array_t&>();
        SkipSpace();
        if (p_ != end_ && *p_ == ']') {
            ++p_;
            return true;
        }
        for (;;) {
            list.emplace_back();
            if (!Value(list.back(), depth + 1)) return false;
            if (const After a = Next(']'); a != After::More) return a == After::Closed;
        }
    }

    bool Object(J& out, size_t depth) {
        ++p_;
        out = J::object();
        auto& members = out.get_ref<J::object_t&>();
        auto& plain = static_cast<J::object_t::Container&>(members);
        std::unordered_set<std::string> many;
        SkipSpace();
        if (p_ != end_ && *p_ == '}') {
            ++p_;
            return true;
        }
        for (;;) {
            SkipSpace();
            if (p_ == end_ || *p_ != '"') return false;
            std::string key;
            if (!String(key)) return false;
            // A repeated key is the generic parser's to report.
            if (many.empty()) {
                for (auto& m : plain)
                    if (m.first == key) return false;
                if (plain.size() >= kFewKeys) {
                    for (auto& m : plain) many.insert(m.first);
                    many.insert(key);
                }
            } else if (!many.insert(key).second) {
                return false;
            }
            SkipSpace();
            if (p_ == end_ || *p_ != ':') return false;
            ++p_;
            plain.emplace_back(std::move(key), J());
            if (!Value(plain.back().second, depth + 1)) return false;
            if (const After a = Next('}'); a != After::More) return a == After::Closed;
        }
    }

    const char* p_;
    const char* end_;
    size_t deepest_;
};

}  // namespace

bool ReadPlainJson(std::string_view text, J& out, size_t deepest) {
    Reader r(text, deepest);
    return r.Document(out);
}

bool ParseJson(const std::string& text, J& out) {
    if (ReadPlainJson(text, out, kMaxJsonDepth)) return true;
    out = J::parse(text, nullptr, false);
    return !out.is_discarded();
}

}  // namespace eng::io
