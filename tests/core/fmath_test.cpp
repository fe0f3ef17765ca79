/*
 * Tests the engine's float math against several independent yardsticks: the C library's double
 * results for accuracy, fixed expectations at the edges of each domain, recorded bit patterns for
 * reproducibility, and glm for rotations and projections. The accuracy test measures error in
 * units of the last place and tolerates a little slack, while the recorded tables and the digest
 * tolerate no difference at all. A change in the math can therefore pass the first and still fail
 * the second. The tests share no mutable state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "engine/core/fmath.h"
#include "engine/core/math.h"

using namespace eng;

namespace {

// Copies the representation instead of converting the value, so comparisons tell -0 from +0, which
// == would call equal. memcpy is the well-defined way to do this; a pointer cast would break the
// aliasing rules.
uint32_t Bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

// The argument's type picks the overload, so a double keeps all 64 bits. Narrowing a result to
// float before calling this would hide differences in the low bits that the recorded double tables
// are there to catch.
uint64_t Bits(double d) {
    uint64_t b;
    std::memcpy(&b, &d, sizeof b);
    return b;
}

// Distance from the double-precision reference in units of the float's last
// place there (the gap on the side of the reference the result lies on).
double UlpError(float got, double ref) {
    // The correctly rounded answer. When the reference is too large for a float this becomes
    // infinity, where a distance has no meaning, so the next line accepts only the same infinity
    // and gives anything else an error far past the limit.
    const float near = static_cast<float>(ref);
    if (std::isinf(near)) return got == near ? 0 : 1e9;
    // The side matters at powers of two, where the spacing changes. Around a reference of 1.0 the
    // next float up is 2^-23 away and the next one down 2^-24, so a result one float off on either
    // side counts as exactly 1.
    const float other = got >= ref ? std::nextafter(near, std::numeric_limits<float>::infinity())
                                   : std::nextafter(near, -std::numeric_limits<float>::infinity());
    double gap = std::fabs(static_cast<double>(other) - static_cast<double>(near));
    // Beside the largest float the neighbour is infinity, and dividing by an infinite gap would
    // turn a finite error into 0. The smallest positive float, 2^-149, is used as the unit
    // instead.
    if (!(gap > 0) || std::isinf(gap)) gap = std::ldexp(1.0, -149);
    return std::fabs(static_cast<double>(got) - ref) / gap;
}

// One row of the accuracy test: a float function, its double reference and the closed range to
// walk. Both are plain function pointers, so the references must be lambdas without captures.
struct Sweep {
    const char* name;
    float (*f)(float);
    double (*ref)(double);
    float lo, hi;
};

// FNV-1a over the bits of every result, double and float, at 20 000
// arguments per function: one number that any changed bit anywhere changes.
uint64_t DigestOfResults() {
    // The value carries through all the steps, so the digest depends on the order of the mix calls
    // as well as on their results. Adding, removing or reordering a call, or changing an argument
    // formula, means recording a new digest.
    uint64_t h = 1469598103934665603ull;
    auto mix = [&](uint64_t bits) { h = (h ^ bits) * 1099511628211ull; };
    for (int i = 0; i < 20000; ++i) {
        // The two arguments cover different scales: x runs from -100 to about 99.99 in steps of
        // 0.01, and wide from 0 to about 2.5e8.
        const float x = -100.0f + 0.01f * static_cast<float>(i);
        const float wide = static_cast<float>(i) * 12345.678f;
        for (float v : {x, wide}) {
            double s, c;
            fmath_detail::SinCosD(v, s, c);
            mix(Bits(s));
            mix(Bits(c));
            mix(Bits(fmath_detail::AtanD(v)));
            mix(Bits(Sin(v)));
            mix(Bits(Tan(v)));
            mix(Bits(Atan2(v, 3.5f)));
            // A negative v has no real power 2.4, so those calls give NaN, and the NaN's own bit
            // pattern goes into the digest.
            mix(Bits(Pow(v, 2.4f)));
            mix(Bits(Exp2(v)));
        }
        // These take arguments scaled to their domains: x * 7 stays within about -700 to 700,
        // where a double exponential is still finite, and the added 1e-3 keeps LogD's argument
        // above zero when i is 0. The float Log below does get that zero.
        mix(Bits(fmath_detail::ExpD(x * 7)));
        mix(Bits(fmath_detail::LogD(wide + 1e-3)));
        mix(Bits(Exp(x)));
        mix(Bits(Log(wide)));
        // Scaling by 0.01 brings x into about -1 to 1, the domain of the inverse sine and cosine.
        mix(Bits(Asin(x * 0.01f)));
        mix(Bits(Acos(x * 0.01f)));
    }
    return h;
}

// Pow takes two arguments and a sweep row only one, so these two fix the exponent or the base.
// Their references widen the same float constant: 2.4f is about 2.4000001, and comparing against a
// double 2.4 would count that difference as an error of Pow.
float Pow24(float x) { return Pow(x, 2.4f); }
float PowBase(float y) { return Pow(1.7f, y); }

}  // namespace

// Each function, evenly over the ranges the game uses and well past them,
// against the C library's double result. Rounding once from double keeps
// every result within half an ulp (plus the reference's own 2^-53).
TEST(FloatMath, WithinHalfAnUlpOfDoubleReference) {
    // Steps are even, so a huge range says little about small arguments: over 0 to 3e38 one step
    // is 1.5e33. That is why several functions have a narrow row as well. The Exp row spans both
    // ends of the float range, since e^-104 rounds to 0 and e^89 overflows to infinity.
    const Sweep sweeps[] = {
        {"Sin", Sin, [](double x) { return std::sin(x); }, -100, 100},
        {"Sin", Sin, [](double x) { return std::sin(x); }, -1e7f, 1e7f},
        {"Sin", Sin, [](double x) { return std::sin(x); }, 1e30f, 3e38f},
        {"Cos", Cos, [](double x) { return std::cos(x); }, -100, 100},
        {"Cos", Cos, [](double x) { return std::cos(x); }, -1e7f, 1e7f},
        {"Tan", Tan, [](double x) { return std::tan(x); }, -100, 100},
        {"Atan", Atan, [](double x) { return std::atan(x); }, -100, 100},
        {"Atan", Atan, [](double x) { return std::atan(x); }, -1e30f, 1e30f},
        {"Asin", Asin, [](double x) { return std::asin(x); }, -1, 1},
        {"Acos", Acos, [](double x) { return std::acos(x); }, -1, 1},
        {"Exp", Exp, [](double x) { return std::exp(x); }, -104, 89},
        {"Exp2", Exp2, [](double x) { return std::exp2(x); }, -150, 128},
        {"Log", Log, [](double x) { return std::log(x); }, 0, 1000},
        {"Log", Log, [](double x) { return std::log(x); }, 0, 3e38f},
        {"Pow(x, 2.4)", Pow24, [](double x) { return std::pow(x, static_cast<double>(2.4f)); }, 0, 1.2f},
        {"Pow(1.7, y)", PowBase, [](double y) { return std::pow(static_cast<double>(1.7f), y); }, -150, 150},
    };
    // The loop includes both ends, giving 200001 points per row. The fraction is divided in double
    // and rounded to float once, and both functions then receive that same rounded x.
    constexpr int kSteps = 200000;
    for (const Sweep& s : sweeps) {
        double worst = 0;
        float worstAt = 0;
        for (int i = 0; i <= kSteps; ++i) {
            const float x = s.lo + (s.hi - s.lo) * static_cast<float>(static_cast<double>(i) / kSteps);
            const double e = UlpError(s.f(x), s.ref(x));
            // Keeping just the worst point gives one failure per row, naming the argument to look
            // at, instead of thousands.
            if (e > worst) worst = e, worstAt = x;
        }
        // Correct rounding gives at most 0.5. If the reference lies a quarter of a gap above a
        // float, that float scores 0.25 and the next one up 0.75, so the extra 0.0001 admits only
        // near ties that went the other way.
        EXPECT_LE(worst, 0.5001) << s.name << " on [" << s.lo << ", " << s.hi << "] at " << worstAt;
    }
    // Atan2 over a grid of all four quadrants, and SinCos against Sin and Cos.
    double worst = 0;
    // Coordinates go from -50 to 50 in steps of 0.25, which floats hold exactly. Index 200 gives
    // exactly 0, so the grid includes both axes and the origin.
    for (int i = 0; i <= 400; ++i)
        for (int j = 0; j <= 400; ++j) {
            const float y = -50 + 100.0f * static_cast<float>(i) / 400, x = -50 + 100.0f * static_cast<float>(j) / 400;
            worst = std::max(worst, UlpError(Atan2(y, x), std::atan2(static_cast<double>(y), static_cast<double>(x))));
            float s, c;
            // The combined call must match the separate ones bit for bit, so callers can swap one
            // for the other without changing a result. The product x * y reaches 2500 in size and
            // can be -0.
            SinCos(x * y, s, c);
            EXPECT_EQ(Bits(s), Bits(Sin(x * y)));
            EXPECT_EQ(Bits(c), Bits(Cos(x * y)));
        }
    EXPECT_LE(worst, 0.5001) << "Atan2";
}

// The C library's answers at the edges: the game relies on these never being
// a NaN where a number is due (and the other way round).
TEST(FloatMath, EdgeValues) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    // Halving a float is exact, so halfPi has the same significand as pi and can serve as an
    // expected bit pattern.
    const float pi = 3.14159265358979f, halfPi = pi / 2;
    struct Case {
        const char* what;
        float got, want;
    };
    // The results are computed while the table is built; the loop below only compares them. The
    // last two rows leave the float range at either end: 1e39 is above the largest float, about
    // 3.4e38, and 1e-46 is below half of the smallest, 2^-149.
    const Case cases[] = {
        {"Sin(-0)", Sin(-0.0f), -0.0f},
        {"Sin(inf)", Sin(inf), nan},
        {"Cos(nan)", Cos(nan), nan},
        {"Tan(-inf)", Tan(-inf), nan},
        {"Atan(inf)", Atan(inf), halfPi},
        {"Atan(-inf)", Atan(-inf), -halfPi},
        {"Atan(-0)", Atan(-0.0f), -0.0f},
        {"Atan2(0, 0)", Atan2(0.0f, 0.0f), 0.0f},
        {"Atan2(-0, 0)", Atan2(-0.0f, 0.0f), -0.0f},
        {"Atan2(0, -0)", Atan2(0.0f, -0.0f), pi},
        {"Atan2(-0, -1)", Atan2(-0.0f, -1.0f), -pi},
        {"Atan2(1, 0)", Atan2(1.0f, 0.0f), halfPi},
        {"Atan2(-1, -0)", Atan2(-1.0f, -0.0f), -halfPi},
        {"Atan2(inf, inf)", Atan2(inf, inf), pi / 4},
        {"Atan2(-inf, -inf)", Atan2(-inf, -inf), -3 * pi / 4},
        {"Atan2(1, -inf)", Atan2(1.0f, -inf), pi},
        {"Atan2(nan, 1)", Atan2(nan, 1.0f), nan},
        {"Asin(1)", Asin(1.0f), halfPi},
        {"Asin(-1)", Asin(-1.0f), -halfPi},
        {"Asin(1.5)", Asin(1.5f), nan},
        {"Acos(1)", Acos(1.0f), 0.0f},
        {"Acos(-1)", Acos(-1.0f), pi},
        {"Acos(-1.01)", Acos(-1.01f), nan},
        {"Exp(0)", Exp(0.0f), 1.0f},
        {"Exp(89)", Exp(89.0f), inf},
        {"Exp(-inf)", Exp(-inf), 0.0f},
        {"Exp(-103)", Exp(-103.0f), static_cast<float>(std::exp(-103.0))},  // a subnormal
        {"Exp2(10)", Exp2(10.0f), 1024.0f},
        {"Exp2(-149)", Exp2(-149.0f), std::numeric_limits<float>::denorm_min()},
        {"Exp2(128)", Exp2(128.0f), inf},
        {"Log(1)", Log(1.0f), 0.0f},
        {"Log(0)", Log(0.0f), -inf},
        {"Log(-1)", Log(-1.0f), nan},
        {"Log(inf)", Log(inf), inf},
        {"Log(denorm_min)", Log(std::numeric_limits<float>::denorm_min()), static_cast<float>(std::log(0x1p-149))},
        {"Pow(nan, 0)", Pow(nan, 0.0f), 1.0f},
        {"Pow(1, nan)", Pow(1.0f, nan), 1.0f},
        {"Pow(2, 10)", Pow(2.0f, 10.0f), 1024.0f},
        {"Pow(-2, 3)", Pow(-2.0f, 3.0f), -8.0f},
        {"Pow(-2, 2)", Pow(-2.0f, 2.0f), 4.0f},
        {"Pow(-1, 3)", Pow(-1.0f, 3.0f), -1.0f},
        {"Pow(-1, inf)", Pow(-1.0f, inf), 1.0f},
        {"Pow(-2, 0.5)", Pow(-2.0f, 0.5f), nan},
        {"Pow(0, 2)", Pow(0.0f, 2.0f), 0.0f},
        {"Pow(-0, 3)", Pow(-0.0f, 3.0f), -0.0f},
        {"Pow(0, -1)", Pow(0.0f, -1.0f), inf},
        {"Pow(-0, -1)", Pow(-0.0f, -1.0f), -inf},
        {"Pow(0.5, inf)", Pow(0.5f, inf), 0.0f},
        {"Pow(2, -inf)", Pow(2.0f, -inf), 0.0f},
        {"Pow(inf, -2)", Pow(inf, -2.0f), 0.0f},
        {"Pow(-inf, 3)", Pow(-inf, 3.0f), -inf},
        {"Pow(-inf, 0.5)", Pow(-inf, 0.5f), inf},
        {"Pow(10, 39)", Pow(10.0f, 39.0f), inf},
        {"Pow(10, -46)", Pow(10.0f, -46.0f), 0.0f},
    };
    for (const Case& c : cases) {
        // NaN has many bit patterns and equals nothing, itself included, so only its being NaN is
        // checked. The other rows compare bits, which is what makes the signed-zero rows
        // meaningful.
        if (std::isnan(c.want))
            EXPECT_TRUE(std::isnan(c.got)) << c.what << " = " << c.got;
        else
            EXPECT_EQ(Bits(c.got), Bits(c.want)) << c.what << " = " << c.got << ", want " << c.want;
    }
}

// The exact bits, recorded once (the same from g++ and clang on x86-64 and
// from Emscripten). A build that changes any of them plays a different game
// from the replays and from the browser: most likely a flag that lets the
// compiler contract a*b+c into an fma (-ffp-contract, -march with FMA,
// -ffast-math). The double results show it; the float ones rarely would.
TEST(FloatMath, SameBitsAsRecorded) {
    struct Trig {
        float x;
        uint64_t sin, cos;
    };
    // Nine significant digits are enough to name a float exactly, so these literals give the same
    // arguments on each compiler. 1.57079637f lies just above half of pi, hence its cosine is a
    // tiny negative number, about -4.4e-8, rather than zero.
    const Trig trig[] = {
        {0.00100000005f, 0x3F50624DB22FDFF9ull, 0x3FEFFFFEF39085C0ull},
        {0.5f, 0x3FDEAEE8744B05F0ull, 0x3FEC1528065B7D50ull},
        {0.785398185f, 0x3FE6A09E6ECB41FEull, 0x3FE6A09E5E333598ull},
        {1.0f, 0x3FEAED548F090CEEull, 0x3FE14A280FB5068Cull},
        {1.57079637f, 0x3FEFFFFFFFFFFFF7ull, 0xBE6777A5CF72A1D1ull},
        {2.5f, 0x3FE326AF0DCFCAB0ull, 0xBFE9A2F7EF858B7Dull},
        {-3.0f, 0xBFC210386DB6D55Cull, 0xBFEFAE04BE85E5D2ull},
        {10.0f, 0xBFE1689EF5F34F53ull, 0xBFEAD9AC890C6B1Full},
        {-57.2999992f, 0xBFE5D7F5EA815483ull, 0x3FE7628E133DA50Bull},
        {100.0f, 0xBFE03425B78C4DB8ull, 0x3FEB981DBF665FDFull},
        {1234.5f, 0x3FC29C531DFD031Bull, 0xBFEFA8F2CEB78372ull},
        {1000000.0f, 0xBFD6664B2568D867ull, 0x3FEDF9DF9906D32Cull},
        {-34000000.0f, 0xBFD976A03B9D5604ull, 0x3FED5BB32441A35Aull},
        {1.00000002e+30f, 0xBFE95135FCC7C53Cull, 0xBFE3924432EE4D87ull},
    };
    for (const Trig& t : trig) {
        double s, c;
        fmath_detail::SinCosD(t.x, s, c);
        EXPECT_EQ(Bits(s), t.sin) << "sin " << t.x;
        EXPECT_EQ(Bits(c), t.cos) << "cos " << t.x;
    }
    struct AtanExp {
        double t;
        uint64_t atan, exp;
    };
    // These are recorded outputs of these functions, not the best possible doubles: atan 1 ends in
    // 19, while the double nearest to a quarter of pi ends in 18. Refilling the table from a C
    // library would break the test.
    const AtanExp atanExp[] = {
        {-20, 0xBFF8555A2787981Full, 0x3E21B48655F37267ull},
        {-1, 0xBFE921FB54442D19ull, 0x3FD78B56362CEF38ull},
        {-0.3, 0xBFD2A73A661EAF06ull, 0x3FE7B4C869C37C05ull},
        {0.001, 0x3F50624D77516E15ull, 0x3FF0041919B7EE34ull},
        {0.25, 0x3FCF5B75F92C80DDull, 0x3FF48B5E3C3E8186ull},
        {0.5, 0x3FDDAC670561BB4Eull, 0x3FFA61298E1E069Cull},
        {1, 0x3FE921FB54442D19ull, 0x4005BF0A8B14576Aull},
        {3, 0x3FF3FC176B7A8560ull, 0x403415E5BF6FB106ull},
        {50, 0x3FF8D0129ACD6D1Cull, 0x44719103E4080B45ull},
        {700, 0x3FF91C215D4DE84Cull, 0x7F0D945DF4F8EC8Eull},
    };
    for (const AtanExp& a : atanExp) {
        EXPECT_EQ(Bits(fmath_detail::AtanD(a.t)), a.atan) << "atan " << a.t;
        EXPECT_EQ(Bits(fmath_detail::ExpD(a.t)), a.exp) << "exp " << a.t;
    }
    struct LogCase {
        double t;
        uint64_t log;
    };
    const LogCase logs[] = {
        {1e-30, 0xC05144F69FF9FFC4ull}, {0.1, 0xC0026BB1BBB55515ull},  {0.75, 0xBFD269621134DB92ull},
        {1.5, 0x3FD9F323ECBF984Cull},   {2, 0x3FE62E42FEFA39EFull},    {10, 0x40026BB1BBB55516ull},
        {1000, 0x401BA18A998FFFA0ull},  {1e30, 0x405144F69FF9FFC4ull},
    };
    for (const LogCase& l : logs) EXPECT_EQ(Bits(fmath_detail::LogD(l.t)), l.log) << "log " << l.t;

    // And what the game sees: sin, cos, tan, atan, exp and log as floats.
    struct Floats {
        float x;
        uint32_t want[6];
    };
    // An exponential of 0x7F800000 is positive infinity, which is the expected overflow for 1234.5
    // and 1000000.
    const Floats floats[] = {
        {0.00100000005f, {0x3A83126E, 0x3F7FFFF8, 0x3A831272, 0x3A83126C, 0x3F8020C9, 0xC0DD0C55}},
        {0.5f, {0x3EF57744, 0x3F60A940, 0x3F0BDA7B, 0x3EED6338, 0x3FD3094C, 0xBF317218}},
        {0.785398185f, {0x3F3504F3, 0x3F3504F3, 0x3F800000, 0x3F2A7026, 0x400C5EB3, 0xBE775CAC}},
        {1.0f, {0x3F576AA4, 0x3F0A5140, 0x3FC75923, 0x3F490FDB, 0x402DF854, 0x00000000}},
        {1.57079637f, {0x3F800000, 0xB33BBD2E, 0xCBAE8A4A, 0x3F807F4C, 0x4099EF6F, 0x3EE735DA}},
        {2.5f, {0x3F193578, 0xBF4D17BF, 0xBF3F3CDA, 0x3F985B6C, 0x4142EB7F, 0x3F6A9208}},
        {10.0f, {0xBF0B44F8, 0xBF56CD64, 0x3F25FAFA, 0x3FBC4DE9, 0x46AC14EE, 0x40135D8E}},
        {1234.5f, {0x3E14E299, 0xBF7D4796, 0xBE167BF8, 0x3FC8F54F, 0x7F800000, 0x40E3CA1B}},
        {1000000.0f, {0xBEB33259, 0x3F6FCEFD, 0xBEBF4BB4, 0x3FC90FD2, 0x7F800000, 0x415D0C55}},
    };
    for (const Floats& f : floats) {
        const float got[6] = {Sin(f.x), Cos(f.x), Tan(f.x), Atan(f.x), Exp(f.x), Log(f.x)};
        for (int i = 0; i < 6; ++i) EXPECT_EQ(Bits(got[i]), f.want[i]) << "function " << i << " at " << f.x;
    }

    // The tables above say where; this says whether, over many more arguments.
    EXPECT_EQ(DigestOfResults(), 0x1AA455F6122D27DEull);
}

// The glm stand-ins: the same rotations and projections as glm's, to float
// rounding, so swapping them in changed no behaviour.
TEST(FloatMath, GlmStandInsMatchGlm) {
    const Vec3 axes[] = {kRight, kUp, kForward, glm::normalize(Vec3(1, -2, 0.5f))};
    for (const Vec3& axis : axes)
        for (float angle : {-3.0f, -1.5707964f, 0.0f, 0.3f, 2.0f, 6.0f}) {
            // The dot product of two unit quaternions is 1 only when they agree in sign too; the
            // negated quaternion is the same rotation but gives -1. At 6 radians w is cos 3, about
            // -0.99, so a flipped sign would show there. The length check is needed because a dot
            // of 1 alone does not prove unit length.
            const Quat ours = AngleAxis(angle, axis), theirs = glm::angleAxis(angle, axis);
            EXPECT_NEAR(glm::dot(ours, theirs), 1.0f, 1e-6f) << angle;
            EXPECT_NEAR(glm::length(ours), 1.0f, 1e-6f);
        }
    const Quat a = glm::angleAxis(0.4f, kUp), b = glm::angleAxis(-2.5f, glm::normalize(Vec3(1, 1, 0)));
    // Only 0.0001 radians from a, so their dot product rounds to 1 in float. The spherical formula
    // divides by the sine of the angle between them, which is then close to zero.
    const Quat nearA = glm::angleAxis(0.4001f, kUp);
    struct SlerpCase {
        Quat from, to;
    };
    // Across the long way round (dot < 0 picks -b) and nearly equal (the linear blend).
    for (const SlerpCase& c : {SlerpCase{a, b}, SlerpCase{b, a}, SlerpCase{a, -b}, SlerpCase{a, nearA}})
        for (float t : {0.0f, 0.25f, 0.5f, 0.9f, 1.0f}) {
            const Quat ours = Slerp(c.from, c.to, t), theirs = glm::slerp(c.from, c.to, t);
            // Components are compared one by one, so returning the negated quaternion fails even
            // though it would rotate the same way.
            for (int i = 0; i < 4; ++i) EXPECT_NEAR(ours[i], theirs[i], 2e-6f) << "t " << t;
        }
    const Mat4 ours = Perspective(1.0f, 0.5625f, 0.3f, 200.0f), theirs = glm::perspective(1.0f, 0.5625f, 0.3f, 200.0f);
    // Indexed by column, then row, as glm stores matrices. The tolerance is 1e-5 for entries up to
    // 1 in size and grows with larger ones: the horizontal scale here is about 3.25, which allows
    // about 3.25e-5.
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) EXPECT_NEAR(ours[c][r], theirs[c][r], 1e-5f * std::max(1.0f, std::fabs(theirs[c][r])));
}
