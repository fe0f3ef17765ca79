#include "engine/core/fmath.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

// Only + - * /, sqrt, floor and sign/bit handling below: the results must not
// depend on which libm the program links. Float arguments are widened to
// double, worked on there (a float has 24 bits, a double 53, so the rounding
// of the steps stays far below the float's last bit) and rounded once.

namespace eng {
namespace {

// std::bit_cast is missing from Emscripten 3.1.6's libc++.
template <class To, class From>
To BitCast(From from) {
    static_assert(sizeof(To) == sizeof(From));
    To to;
    std::memcpy(&to, &from, sizeof to);
    return to;
}

constexpr double kPi = 3.141592653589793;
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kQuarterPi = 0.7853981633974483;
constexpr double kLn2 = 0.6931471805599453;
constexpr double kInvLn2 = 1.4426950408889634;
// ln 2 split so that k * kLn2Hi is exact for every |k| below 2^20.
constexpr double kLn2Hi = 0x1.62e42fee00000p-1;
constexpr double kLn2Lo = 1.9082149292705877e-10;
constexpr double kSqrt2 = 1.4142135623730951;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// 2/pi in binary, after a word of zeros that lets the window below start
// before the binary point for arguments under 2^23.
constexpr uint32_t kTwoOverPi[] = {0x00000000, 0xA2F9836E, 0x4E441529, 0xFC2757D1, 0xF534DDC0,
                                   0xDB629599, 0x3C439041, 0xFE5163AB, 0xDEBBC561};

// |x| = r + q * pi/2 with |r| <= pi/4 (a hair more at the rounding edge).
// Payne-Hanek on integers: x is m * 2^e with a 24-bit m, and only the bits of
// 2/pi from position e-1 on can reach x * 2/pi mod 4, so a 96-bit window of
// them times m gives the quadrant and a 64-bit fraction, exactly, for every
// float up to FLT_MAX. Absolute error about 1e-19.
double Reduce(float ax, uint32_t& q) {
    if (ax <= kQuarterPi) {
        q = 0;
        return ax;
    }
    const uint32_t bits = BitCast<uint32_t>(ax);
    const int e = static_cast<int>(bits >> 23) - 127 - 23;  // ax >= pi/4 is normal
    const uint64_t m = (bits & 0x7FFFFFu) | 0x800000u;
    const int start = e - 2 + 32;  // bit index of 2^-(e-1) in kTwoOverPi
    const int w = start / 32, s = start % 32;
    auto word = [&](int k) {
        const uint64_t pair = (static_cast<uint64_t>(kTwoOverPi[w + k]) << 32) | kTwoOverPi[w + k + 1];
        return static_cast<uint32_t>((pair << s) >> 32);
    };
    // Low 96 bits of m * window; the bits above are whole turns.
    const uint64_t p2 = m * word(2);
    const uint64_t p1 = m * word(1) + (p2 >> 32);
    const uint64_t p0 = m * word(0) + (p1 >> 32);
    const uint64_t top = (p0 << 32) | (p1 & 0xFFFFFFFFu);  // 2 quadrant bits, 62 of fraction
    const uint64_t frac = (top << 2) | ((p2 & 0xFFFFFFFFu) >> 30);
    // A fraction past one half belongs to the next quadrant, as a negative r.
    const auto sfrac = static_cast<int64_t>(frac);
    q = static_cast<uint32_t>(top >> 62) + (sfrac < 0 ? 1u : 0u);
    return static_cast<double>(sfrac) * 8.515303950216386e-20;  // pi/2 / 2^64
}

// c[0] + z c[1] + z^2 c[2] + ..., in this order and no other.
template <size_t N>
double Poly(double z, const double (&c)[N]) {
    double p = c[N - 1];
    for (size_t i = N - 1; i-- > 0;) p = c[i] + z * p;
    return p;
}

// Taylor series, |r| <= pi/4: the first left-out term is below 2^-54 of the result.
double SinKernel(double r) {
    constexpr double c[] = {-1.0 / 6,         1.0 / 120,          -1.0 / 5040,           1.0 / 362880,
                            -1.0 / 39916800,  1.0 / 6227020800,   -1.0 / 1307674368000};
    const double z = r * r;
    return r + r * z * Poly(z, c);
}

double CosKernel(double r) {
    constexpr double c[] = {1.0 / 24,          -1.0 / 720,          1.0 / 40320,           -1.0 / 3628800,
                            1.0 / 479001600,   -1.0 / 87178291200,  1.0 / 20922789888000};
    const double z = r * r;
    return 1.0 - 0.5 * z + z * z * Poly(z, c);
}

// e^r for |r| <= ln2 / 2 (a hair more for double arguments).
double ExpKernel(double r) {
    constexpr double c[] = {1.0,           1.0,            1.0 / 2,         1.0 / 6,          1.0 / 24,
                            1.0 / 120,     1.0 / 720,      1.0 / 5040,      1.0 / 40320,      1.0 / 362880,
                            1.0 / 3628800, 1.0 / 39916800, 1.0 / 479001600, 1.0 / 6227020800};
    return Poly(r, c);
}

double Pow2(int k) { return BitCast<double>(static_cast<uint64_t>(k + 1023) << 52); }

}  // namespace

namespace fmath_detail {

void SinCosD(float x, double& s, double& c) {
    uint32_t q;
    const double r = Reduce(std::fabs(x), q);
    const double sr = SinKernel(r), cr = CosKernel(r);
    switch (q & 3u) {
        case 0: s = sr; c = cr; break;
        case 1: s = cr; c = -sr; break;
        case 2: s = -sr; c = -cr; break;
        default: s = -cr; c = sr; break;
    }
    if (std::signbit(x)) s = -s;
}

// atan of any double, infinities included. Two half-angle steps,
// atan(t) = 2 atan(t / (1 + sqrt(1 + t^2))), bring |t| <= 1 under tan(pi/16),
// where eleven terms of the series leave an error below 2^-56.
double AtanD(double t) {
    double a = std::fabs(t);
    const bool inverted = a > 1;
    if (inverted) a = 1 / a;
    a = a / (1 + std::sqrt(1 + a * a));
    a = a / (1 + std::sqrt(1 + a * a));
    constexpr double c[] = {-1.0 / 3,  1.0 / 5,   -1.0 / 7,  1.0 / 9,   -1.0 / 11,
                            1.0 / 13,  -1.0 / 15, 1.0 / 17,  -1.0 / 19, 1.0 / 21};
    const double z = a * a;
    const double p = Poly(z, c);
    double r = 4 * (a + a * z * p);
    if (inverted) r = kHalfPi - r;
    return std::signbit(t) ? -r : r;
}

// e^t for t in about -745..709 (callers clamp), through t = k ln2 + r.
double ExpD(double t) {
    const double k = std::floor(t * kInvLn2 + 0.5);
    const double r = (t - k * kLn2Hi) - k * kLn2Lo;
    // Split the scale so that neither factor leaves the double range.
    const int ki = static_cast<int>(k);
    const int k1 = ki / 2;
    return ExpKernel(r) * Pow2(k1) * Pow2(ki - k1);
}

// ln t for a finite, positive, normal double: t = 2^e m, sqrt(1/2) <= m < sqrt(2),
// ln m = 2 atanh(s) with s = (m-1)/(m+1), |s| < 0.172.
double LogD(double t) {
    const uint64_t bits = BitCast<uint64_t>(t);
    int e = static_cast<int>(bits >> 52) - 1023;
    double m = BitCast<double>((bits & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
    if (m > kSqrt2) {
        m *= 0.5;
        ++e;
    }
    const double s = (m - 1) / (m + 1);
    const double z = s * s;
    constexpr double c[] = {1.0 / 3,  1.0 / 5,  1.0 / 7,  1.0 / 9,  1.0 / 11, 1.0 / 13,
                            1.0 / 15, 1.0 / 17, 1.0 / 19, 1.0 / 21, 1.0 / 23};
    const double p = Poly(z, c);
    const double ed = e;
    return ed * kLn2Hi + (ed * kLn2Lo + (2 * s + 2 * s * z * p));
}

}  // namespace fmath_detail

using namespace fmath_detail;

float Sin(float x) {
    if (!std::isfinite(x)) return kNaN;
    double s, c;
    SinCosD(x, s, c);
    return static_cast<float>(s);
}

float Cos(float x) {
    if (!std::isfinite(x)) return kNaN;
    double s, c;
    SinCosD(x, s, c);
    return static_cast<float>(c);
}

void SinCos(float x, float& s, float& c) {
    if (!std::isfinite(x)) {
        s = c = kNaN;
        return;
    }
    double sd, cd;
    SinCosD(x, sd, cd);
    s = static_cast<float>(sd);
    c = static_cast<float>(cd);
}

float Tan(float x) {
    if (!std::isfinite(x)) return kNaN;
    double s, c;
    SinCosD(x, s, c);
    return static_cast<float>(s / c);
}

float Atan(float x) { return static_cast<float>(AtanD(x)); }

float Atan2(float y, float x) {
    if (std::isnan(x) || std::isnan(y)) return x + y;
    const double ax = std::fabs(x), ay = std::fabs(y);
    double a;
    if (ax == 0 && ay == 0)
        a = 0;
    else if (std::isinf(ax) && std::isinf(ay))
        a = kQuarterPi;
    else
        a = ay <= ax ? AtanD(ay / ax) : kHalfPi - AtanD(ax / ay);
    if (std::signbit(x)) a = kPi - a;
    return static_cast<float>(std::signbit(y) ? -a : a);
}

float Asin(float x) {
    const double d = x;
    // (1-x)(1+x) rather than 1-x^2: exact near |x| = 1, where it matters.
    // |x| = 1 gives an infinite tangent, whose atan is exactly pi/2.
    return static_cast<float>(AtanD(d / std::sqrt((1 - d) * (1 + d))));
}

float Acos(float x) {
    const double d = x;
    return static_cast<float>(2 * AtanD(std::sqrt((1 - d) / (1 + d))));
}

float Exp(float x) {
    if (std::isnan(x)) return x;
    if (x > 89) return kInf;  // e^88.73 is past FLT_MAX
    if (x < -104) return 0;   // under half the smallest subnormal
    return static_cast<float>(ExpD(x));
}

float Exp2(float x) {
    if (std::isnan(x)) return x;
    if (x >= 128) return kInf;
    if (x < -150) return 0;
    const double k = std::floor(static_cast<double>(x) + 0.5);
    const double f = x - k;  // exact
    return static_cast<float>(ExpKernel(f * kLn2) * Pow2(static_cast<int>(k)));
}

float Log(float x) {
    if (std::isnan(x)) return x;
    if (x < 0) return kNaN;
    if (x == 0) return -kInf;
    if (std::isinf(x)) return x;
    return static_cast<float>(LogD(x));  // float subnormals are normal doubles
}

float Pow(float x, float y) {
    if (y == 0 || x == 1) return 1;
    if (std::isnan(x) || std::isnan(y)) return x + y;
    const double dy = y;
    const bool yInteger = std::floor(dy) == dy;
    // Only whole powers of negative numbers are real; odd ones keep the sign.
    const bool negate = std::signbit(x) && yInteger && std::floor(dy * 0.5) != dy * 0.5;
    const double ax = std::fabs(x);
    if (std::signbit(x) && !yInteger && x != 0 && !std::isinf(x)) return kNaN;
    if (ax == 1) return negate ? -1.0f : 1.0f;  // also (-1)^(+-inf), which is 1
    double r;
    if (ax == 0)
        r = y > 0 ? 0.0 : std::numeric_limits<double>::infinity();
    else if (std::isinf(ax) || std::isinf(y)) {
        const bool grows = (ax > 1) == (y > 0);
        r = grows ? std::numeric_limits<double>::infinity() : 0.0;
    } else {
        const double t = dy * LogD(ax);
        r = t > 89 ? std::numeric_limits<double>::infinity() : t < -104 ? 0.0 : ExpD(t);
    }
    return static_cast<float>(negate ? -r : r);
}

}  // namespace eng
