#pragma once
#include <cmath>

#include "errors.h"
#include "real.h"

// Extended arithmetic with the program's fault rule: division by zero, an
// invalid operation and overflow throw ArithmeticFault at the operation that
// caused them; underflow quietly gives zero (or a subnormal). Faults are told
// from the operands and the result, so they do not depend on the floating-point
// status flags and always name the first failing operation. A NaN operand
// propagates without a fault, as a quiet NaN does in the hardware.
namespace checked {

[[noreturn]] inline void Raise(Fault f) { throw ArithmeticFault(f); }

// A non-finite sum, difference or product: a fault unless an operand was
// already infinite or NaN.
inline Real CheckAddMul(Real r, Real a, Real b) {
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

inline Real CheckDiv(Real r, Real a, Real b) {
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
inline Real Ln(Real x) {
    if (x == 0) Raise(Fault::DivisionByZero);
    if (x < 0) Raise(Fault::InvalidOperation);
    return std::log(x);
}

inline Real Exp(Real x) {
    const Real r = std::exp(x);
    if (std::isinf(r) && std::isfinite(x)) Raise(Fault::Overflow);
    return r;
}

inline Real Sqrt(Real x) {
    if (x < 0) Raise(Fault::InvalidOperation);
    return std::sqrt(x);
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
