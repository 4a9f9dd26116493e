#pragma once
#include <string>

#include "model/real.h"

// The program's number text: general format, 15 significant digits, the given
// decimal separator ('.' or ','), plain notation for 1E-4 <= |v| < 1E15,
// otherwise d.dddE-x; "INF", "NAN", "-INF", "-NAN"; zero is "0" ("-0" never).
// Independent of the C library's locale.
std::string FormatReal(Real value, char decimalSeparator);

// Reads what FormatReal writes (and any decimal number with that separator,
// exponent form included); surrounding blanks are allowed. Throws
// ConversionError "'<text>' is not a valid floating point value".
Real ParseReal(const std::string& text, char decimalSeparator);

// Reads a whole number; throws ConversionError "'<text>' is not a valid integer value".
int ParseInteger(const std::string& text);
