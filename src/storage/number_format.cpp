/*
 * Converts numbers to text and back with a decimal separator chosen by the caller, independent of
 * the user's locale. FormatReal takes rounded decimal digits and an exponent from to_chars and
 * lays them out itself. ParseReal checks the syntax, rebuilds the number with '.' as separator and
 * leaves the conversion to the C library. Both parsers ignore surrounding blanks and throw
 * ConversionError with the original text when anything is left over.
 */
#include "storage/number_format.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <string_view>

#include "model/errors.h"

namespace {

constexpr int SignificantDigits = 15;

std::string_view Trimmed(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n\v\f";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Clearing bit 0x20 turns a small ASCII letter into its capital, so `upper` must consist of
// capitals.
bool SameLetters(std::string_view text, std::string_view upper) {
    if (text.size() != upper.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((text[i] & ~0x20) != upper[i]) return false;
    return true;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The "C" locale, so that the number text never depends on the user's
// setlocale (the window toolkit sets it at start).
locale_t PlainLocale() {
    static const locale_t plain = ::newlocale(LC_ALL_MASK, "C", locale_t{});
    return plain;
}

}  // namespace

std::string FormatReal(Real value, char decimalSeparator) {
    if (std::isnan(value)) return std::signbit(value) ? "-NAN" : "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    // Negative zero also ends here. Further down, stripping the trailing zeros would leave no
    // digits at all.
    if (value == 0) return "0";

    // d.dddddddddddddde±x, correctly rounded from the exact binary value.
    char buffer[64];
    // The precision counts digits after the point, hence one less than the total. 1234.5 gives
    // "1.23450000000000e+03", from which the code below takes the digits "12345" and the exponent
    // 3.
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                       std::chars_format::scientific, SignificantDigits - 1);
    const std::string_view text(buffer, static_cast<std::size_t>(written.ptr - buffer));
    const auto e = text.find('e');
    std::string digits(1, text[0]);
    digits.append(text.substr(2, e - 2));
    digits.erase(digits.find_last_not_of('0') + 1);
    std::string_view exponentText = text.substr(e + 1);
    // from_chars would reject the plus sign.
    if (exponentText.front() == '+') exponentText.remove_prefix(1);
    int exponent = 0;
    std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);

    std::string out = value < 0 ? "-" : "";
    const auto size = static_cast<int>(digits.size());
    // Plain notation covers exponents from -4 to 14. 0.00012 has digits "12" and exponent -4, so
    // three zeros follow the separator; 1e15 is already written "1E15".
    if (exponent >= -4 && exponent < SignificantDigits) {
        if (exponent < 0) {
            out += '0';
            out += decimalSeparator;
            out.append(static_cast<std::size_t>(-exponent - 1), '0');
            out += digits;
        } else if (size <= exponent + 1) {
            out += digits;
            // Puts back the zeros stripped before the decimal point: 1200 has digits "12" and
            // exponent 3, so two are added.
            out.append(static_cast<std::size_t>(exponent + 1 - size), '0');
        } else {
            // The first exponent + 1 digits form the whole part: "12345" with exponent 3 splits
            // into "1234" and "5".
            out.append(digits, 0, static_cast<std::size_t>(exponent + 1));
            out += decimalSeparator;
            out.append(digits, static_cast<std::size_t>(exponent + 1));
        }
    } else {
        out += digits[0];
        if (size > 1) {
            out += decimalSeparator;
            out.append(digits, 1);
        }
        out += 'E';
        out += std::to_string(exponent);
    }
    return out;
}

Real ParseReal(const std::string& text, char decimalSeparator) {
    const auto invalid = [&text] {
        return ConversionError("'" + text + "' is not a valid floating point value");
    };
    const std::string_view t = Trimmed(text);
    std::size_t pos = 0;
    const bool negative = !t.empty() && t[0] == '-';
    if (!t.empty() && (t[0] == '-' || t[0] == '+')) ++pos;

    const std::string_view word = t.substr(pos);
    if (SameLetters(word, "INF") || SameLetters(word, "NAN")) {
        const Real special = word[0] == 'I' || word[0] == 'i' ? std::numeric_limits<Real>::infinity()
                                                              : std::numeric_limits<Real>::quiet_NaN();
        // copysign also gives NaN its sign, so "-NAN" from FormatReal keeps it when read back.
        return std::copysign(special, negative ? Real(-1) : Real(1));
    }

    // Checked here, then handed over with '.' to the C library's reader.
    std::string plain = negative ? "-" : "";
    // Counts digits on both sides of the separator, so with '.' both "5." and ".5" are accepted
    // but "." alone is not.
    int mantissaDigits = 0;
    for (; pos < t.size() && IsDigit(t[pos]); ++pos, ++mantissaDigits) plain += t[pos];
    if (pos < t.size() && t[pos] == decimalSeparator) {
        plain += '.';
        for (++pos; pos < t.size() && IsDigit(t[pos]); ++pos, ++mantissaDigits) plain += t[pos];
    }
    if (mantissaDigits == 0) throw invalid();
    if (pos < t.size() && (t[pos] == 'E' || t[pos] == 'e')) {
        plain += 'e';
        ++pos;
        if (pos < t.size() && (t[pos] == '-' || t[pos] == '+')) plain += t[pos++];
        int exponentDigits = 0;
        for (; pos < t.size() && IsDigit(t[pos]); ++pos, ++exponentDigits) plain += t[pos];
        if (exponentDigits == 0) throw invalid();
    }
    if (pos != t.size()) throw invalid();

    // strtold_l rounds correctly and, unlike from_chars, keeps values that
    // underflow into the subnormal range (or to zero).
    char* end = nullptr;
    // strtold_l sets errno on a range error but doesn't clear it on success, so an old value would
    // mislead the check below.
    errno = 0;
    const Real value = ::strtold_l(plain.c_str(), &end, PlainLocale());
    if (end != plain.c_str() + plain.size()) throw invalid();
    // Underflow may report ERANGE too, but its result is finite and is kept; only overflow to
    // infinity is refused.
    if (errno == ERANGE && std::isinf(value)) throw invalid();
    return value;
}

int ParseInteger(const std::string& text) {
    const std::string_view t = Trimmed(text);
    // from_chars takes a minus sign but no plus sign.
    std::string_view digits = t;
    if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
    int value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Without this "+-5" would pass as -5, since the plus is already removed and from_chars
    // accepts the minus.
    const bool twoSigns = digits.size() < t.size() && !digits.empty() && digits[0] == '-';
    // A number too large for int sets `error`, and trailing characters leave `end` short of the
    // end; an empty text fails as well.
    if (twoSigns || error != std::errc{} || end != digits.data() + digits.size())
        throw ConversionError("'" + text + "' is not a valid integer value");
    return value;
}
