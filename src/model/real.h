#pragma once
#include <limits>

// Every real quantity of the program (state, constants, view, file fields) is
// the x87 80-bit extended type, moved to and from files as raw 10-byte images.
using Real = long double;

static_assert(std::numeric_limits<Real>::digits == 64 &&
                  std::numeric_limits<Real>::max_exponent == 16384 &&
                  std::numeric_limits<Real>::is_iec559,
              "Real must be the x87 80-bit extended type");

// Bytes of one Real's image in a structure file.
constexpr int RealImageSize = 10;
