#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>

#include "errors.h"
#include "real.h"

// Extended arithmetic with the program's fault rule: division by zero, an
// invalid operation and overflow throw ArithmeticFault at the operation that
// caused them; underflow quietly gives zero (or a subnormal). Faults are told
// from the operands and the result, so they do not depend on the floating-point
// status flags and always name the first failing operation. A quiet NaN
// operand propagates without a fault, as in the hardware; an operand the x87
// unit refuses (see Refused) is an invalid operation.
namespace checked {

[[noreturn]] inline void Raise(Fault f) { throw ArithmeticFault(f); }

// The integer bit (bit 63 of the significand) and the sign-and-exponent word
// of a Real's image.
inline void Bits(Real x, std::uint64_t& significand, std::uint16_t& signExponent) {
    unsigned char image[RealImageSize];
    std::memcpy(image, &x, RealImageSize);
    std::memcpy(&significand, image, 8);
    std::memcpy(&signExponent, image + 8, 2);
}

// An image the x87 unit refuses as an arithmetic operand with an invalid
// operation: a signalling NaN, or an encoding it does not support
// (pseudo-NaN, pseudo-infinity, unnormal: integer bit clear under a non-zero
// exponent). A pseudo-denormal (integer bit set under a zero exponent) is
// accepted as the denormal it stands for. Structure files can hold any image.
inline bool Refused(Real x) {
    std::uint64_t significand;
    std::uint16_t signExponent;
    Bits(x, significand, signExponent);
    const unsigned exponent = signExponent & 0x7fffu;
    const bool integerBit = (significand >> 63) != 0;
    if (exponent == 0) return false;
    if (!integerBit) return true;
    if (exponent != 0x7fffu) return false;
    const bool quiet = ((significand >> 62) & 1) != 0;
    const bool infinity = (significand << 1) == 0;
    return !quiet && !infinity;
}

// Finite and accepted by the unit: an operand that makes no NaN by itself.
inline bool FiniteOperand(Real x) {
    std::uint64_t significand;
    std::uint16_t signExponent;
    Bits(x, significand, signExponent);
    const unsigned exponent = signExponent & 0x7fffu;
    return exponent == 0 || (exponent != 0x7fffu && (significand >> 63) != 0);
}

// The checks below run only on the rare results that need them; kept out of
// line so that the common path of every operation stays a few instructions.
[[gnu::cold, gnu::noinline]] inline void CheckOperand(Real x) {
    if (Refused(x)) Raise(Fault::InvalidOperation);
}

// A non-finite sum, difference or product: a fault unless an operand was
// already infinite or NaN.
// A refused operand makes the unit's default NaN, so it is looked for only here.
[[gnu::cold, gnu::noinline]] inline Real CheckAddMul(Real r, Real a, Real b) {
    if (Refused(a) || Refused(b)) Raise(Fault::InvalidOperation);
    if (std::isnan(a) || std::isnan(b)) return r;
    if (std::isnan(r)) Raise(Fault::InvalidOperation); // inf - inf, 0 * inf
    if (std::isinf(a) || std::isinf(b)) return r;
    Raise(Fault::Overflow);
}

inline Real Add(Real a, Real b) {
    const Real r = a + b;
    return std::isfinite(r) ? r : CheckAddMul(r, a, b);
}
inline Real Sub(Real a, Real b) {
    const Real r = a - b;
    return std::isfinite(r) ? r : CheckAddMul(r, a, b);
}
inline Real Mul(Real a, Real b) {
    const Real r = a * b;
    return std::isfinite(r) ? r : CheckAddMul(r, a, b);
}

[[gnu::cold, gnu::noinline]] inline Real CheckDiv(Real r, Real a, Real b) {
    if (Refused(a) || Refused(b)) Raise(Fault::InvalidOperation);
    if (std::isnan(a) || std::isnan(b)) return r;
    if (std::isnan(r)) Raise(Fault::InvalidOperation); // 0/0, inf/inf
    if (std::isinf(a)) return r;
    if (b == 0) Raise(Fault::DivisionByZero);
    Raise(Fault::Overflow);
}
inline Real Div(Real a, Real b) {
    const Real r = a / b;
    return std::isfinite(r) ? r : CheckDiv(r, a, b);
}

// Natural logarithm: ln 0 is a division by zero, ln of a negative number invalid.
// A refused operand compares unordered and makes a NaN, so, as for the
// operators, it is looked for only when the result is a NaN.
inline Real Ln(Real x) {
    if (x == 0) Raise(Fault::DivisionByZero);
    if (x < 0) Raise(Fault::InvalidOperation);
    const Real r = std::log(x);
    if (std::isnan(r)) CheckOperand(x);
    return r;
}

// The library's exp gives 0 for a negative pseudo-infinity, so its operand
// is looked at first.
inline Real Exp(Real x) {
    if (Refused(x)) Raise(Fault::InvalidOperation);
    const Real r = std::exp(x);
    if (std::isinf(r) && std::isfinite(x)) Raise(Fault::Overflow);
    return r;
}

inline Real Sqrt(Real x) {
    if (x < 0) Raise(Fault::InvalidOperation);
    const Real r = std::sqrt(x);
    if (std::isnan(r)) CheckOperand(x);
    return r;
}

// base^exponent as exp(exponent * ln(base)), for every exponent; a base of zero
// or below is a fault (through Ln).
inline Real Power(Real base, Real exponent) { return Exp(Mul(exponent, Ln(base))); }

// A Real whose operators apply the fault rule, so formulas can be written as
// they read. A Real converts in implicitly; reading one out takes .v, so no unchecked arithmetic slips in.
struct CReal {
    Real v;
    CReal(Real value = 0) : v(value) {}
    explicit operator Real() const { return v; }
    friend CReal operator+(CReal a, CReal b) { return Add(a.v, b.v); }
    friend CReal operator-(CReal a, CReal b) { return Sub(a.v, b.v); }
    friend CReal operator*(CReal a, CReal b) { return Mul(a.v, b.v); }
    friend CReal operator/(CReal a, CReal b) { return Div(a.v, b.v); }
    friend CReal operator-(CReal a) { return -a.v; }
};

} // namespace checked
