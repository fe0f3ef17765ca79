#pragma once
// The game's own float transcendentals. glibc's libm and Emscripten's libc
// round sinf, tanf, atanf and friends differently in the last bit, and one
// bit in a camera projection is enough for the native and browser builds to
// play a different game from the same inputs. These are written with + - * /
// and sqrt only (all IEEE-exact, so every compiler and CPU gets the same
// bits), evaluated in double and rounded to float once: within about half an
// ulp of the true value over the whole float range (tests/core/fmath_test.cpp
// measures it). The project builds with -ffp-contract=off so that no compiler
// fuses a*b+c into an fma behind our back.
//
// Every float sin, cos, tan, atan, asin, acos, exp, log and pow in engine/,
// game/ and app/ goes through here, and so do the glm helpers that call
// std trigonometry inside (see engine/core/math.h: AngleAxis, Slerp,
// Perspective).

namespace eng {

float Sin(float x);
float Cos(float x);
void SinCos(float x, float& s, float& c);
float Tan(float x);
float Atan(float x);
float Atan2(float y, float x);
float Asin(float x);
float Acos(float x);
float Exp(float x);
float Exp2(float x);
float Log(float x);
float Pow(float x, float y);

// The double results before the one rounding to float, open for the tests:
// a compiler that fused a multiply and an add into an fma would change these
// bits long before it changed a float.
namespace fmath_detail {
void SinCosD(float x, double& s, double& c);
double AtanD(double t);  // any double, infinities included
double ExpD(double t);   // t in about -745..709
double LogD(double t);   // t finite, positive and normal
}  // namespace fmath_detail

}  // namespace eng
