/*
 * Checks how real and integer values are turned into text and back, including which texts must be
 * refused. QtTest runs each check once per row of its companion `_data` table, and the column
 * names and types there must match the QFETCH lines that read them. The formatting check also
 * feeds its output to ParseReal, so a failure there can come from either direction. Refused input
 * has to raise ConversionError with a message that quotes the text exactly as typed.
 */
#include <QtTest>

#include <cmath>
#include <limits>

#include "model/errors.h"
#include "storage/number_format.h"

// A table column can hold only a type known to Qt's metatype system, so Real is registered before
// addColumn and QFETCH use it.
Q_DECLARE_METATYPE(Real)

namespace {
// Works on its own copy, so the caller's point version stays usable beside the result. Text
// without a point, such as "1E15" or "INF", comes back unchanged.
std::string WithComma(std::string text) {
    for (char& c : text)
        if (c == '.') c = ',';
    return text;
}
}  // namespace

class NumberFormatTest : public QObject {
    Q_OBJECT
private slots:
    void format_data();
    void format();
    void parseReal_data();
    void parseReal();
    void parseRealRejects_data();
    void parseRealRejects();
    void parseInteger_data();
    void parseInteger();
};

void NumberFormatTest::format_data() {
    QTest::addColumn<Real>("value");
    QTest::addColumn<QString>("text"); // with '.' as the separator

    const Real inf = std::numeric_limits<Real>::infinity();
    const Real nan = std::numeric_limits<Real>::quiet_NaN();
    // The cast matters: a row value must have exactly the column's type, and a bare 0 would be
    // stored as int.
    QTest::newRow("zero") << Real(0) << "0";
    QTest::newRow("negative zero") << -Real(0) << "0";
    QTest::newRow("1.2") << 1.2L << "1.2";
    QTest::newRow("-3") << Real(-3) << "-3";
    QTest::newRow("1E-4 plain") << 1e-4L << "0.0001";
    QTest::newRow("5E-4 plain") << 5e-4L << "0.0005";
    QTest::newRow("5E-5 exponent") << 5e-5L << "5E-5";
    // The digit after the fifteen nines is a 4, so rounding goes down and the result stays below
    // 1E-4, in exponent form.
    QTest::newRow("just below 1E-4") << 0.00009999999999999994L << "9.99999999999999E-5";
    // The choice of notation follows the rounded value: unrounded this is below 1E-4, yet it is
    // written plain as 0.0001, not as 1E-4.
    QTest::newRow("rounds up to 1E-4") << 0.0000999999999999999951L << "0.0001";
    QTest::newRow("15 integer digits") << 999999999999999.4L << "999999999999999";
    // The same rule at the upper end: .4 leaves fifteen integer digits and plain notation, while
    // .6 carries into a sixteenth digit and switches to the exponent.
    QTest::newRow("rounds up to 1E15") << 999999999999999.6L << "1E15";
    QTest::newRow("1E15") << 1e15L << "1E15";
    QTest::newRow("1.5E20") << 1.5e20L << "1.5E20";
    QTest::newRow("-2.5E-7") << -2.5e-7L << "-2.5E-7";
    QTest::newRow("long integer") << 123456789012345678.0L << "1.23456789012346E17";
    // Rounded to 15 digits from the exact binary value, ties to even.
    QTest::newRow("1/3") << 1.0L / 3 << "0.333333333333333";
    QTest::newRow("2/3") << 2.0L / 3 << "0.666666666666667";
    QTest::newRow("0.1+0.2") << 0.1L + 0.2L << "0.3";
    // The decimal text looks like a tie, but the nearest binary value is slightly under .95, so
    // the last digit stays 9 instead of carrying to 100000000000000.
    QTest::newRow("binary just below a half") << 99999999999999.95L << "99999999999999.9";
    QTest::newRow("binary just above a half") << 0.1000000000000005L << "0.100000000000001";
    // With fourteen integer digits one decimal is left. Binary holds .25 and .75 exactly, so these
    // are true ties: .25 goes to the even 2, .75 to the even 8.
    QTest::newRow("exact tie to even down") << 10000000000000.25L << "10000000000000.2";
    QTest::newRow("exact tie to even up") << 10000000000000.75L << "10000000000000.8";
    QTest::newRow("large hard value") << 9.876543210987655e300L << "9.87654321098766E300";
    // The fifteen digits are cut below the true maximum, so reading this text back does not
    // overflow.
    QTest::newRow("largest") << std::numeric_limits<Real>::max() << "1.18973149535723E4932";
    QTest::newRow("smallest subnormal") << std::numeric_limits<Real>::denorm_min()
                                        << "3.64519953188247E-4951";
    QTest::newRow("INF") << inf << "INF";
    QTest::newRow("-INF") << -inf << "-INF";
    QTest::newRow("NAN") << nan << "NAN";
    QTest::newRow("-NAN") << std::copysign(nan, Real(-1)) << "-NAN";
}

// Written with both separators, and every written text reads back to a value
// that is written the same way again.
void NumberFormatTest::format() {
    QFETCH(Real, value);
    QFETCH(QString, text);
    const std::string point = text.toStdString();
    const std::string comma = WithComma(point);
    QCOMPARE(FormatReal(value, '.'), point);
    QCOMPARE(FormatReal(value, ','), comma);
    for (const auto& [written, separator] : {std::pair{point, '.'}, std::pair{comma, ','}}) {
        const Real back = ParseReal(written, separator);
        // Texts are compared, not values: fifteen digits do not restore 1/3 exactly, and a NaN is
        // unequal even to itself.
        QCOMPARE(FormatReal(back, separator), written);
        // Zero is exempt because -0 is written "0" and its sign is lost. A NaN passes `value !=
        // 0`, so "-NAN" must read back with its sign bit set.
        QCOMPARE(std::signbit(back), std::signbit(value) && value != 0);
    }
}

void NumberFormatTest::parseReal_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<char>("separator");
    QTest::addColumn<Real>("expected");

    QTest::newRow("point") << "1.5" << '.' << 1.5L;
    QTest::newRow("comma, blanks") << "  -2,25 " << ',' << -2.25L;
    QTest::newRow("plus sign") << "+3" << '.' << Real(3);
    QTest::newRow("no integer digits") << "-.5" << '.' << -0.5L;
    QTest::newRow("no fraction digits") << "5," << ',' << Real(5);
    QTest::newRow("exponent") << "1,5E20" << ',' << 1.5e20L;
    QTest::newRow("small e, signed exponent") << "25e-1" << '.' << 2.5L;
    QTest::newRow("exponent plus") << "1E+3" << '.' << 1000.0L;
    // The expected value is the compiler's own rounding at full Real precision, so a parser going
    // through double would fail here.
    QTest::newRow("nearest to 0.1") << "0.1" << '.' << 0.1L;
    // 1 + 2^-64 lies exactly halfway between 1 and the next value: ties to
    // even give 1; a hair more gives 1 + 2^-63.
    QTest::newRow("halfway, to even")
        << "1.0000000000000000000542101086242752217003726400434970855712890625" << '.' << 1.0L;
    QTest::newRow("just past halfway")
        << "1.00000000000000000005421010862427522170037264004349708557128906251" << '.'
        << 1.0L + 0x1p-63L;
    // Fifteen digits are enough, since the nearest representable value is the smallest subnormal
    // itself.
    QTest::newRow("subnormal") << "3.64519953188247E-4951" << '.'
                               << std::numeric_limits<Real>::denorm_min();
    // Too small a number quietly becomes zero, whereas too large a one, 1E5000, is among the
    // rejected texts.
    QTest::newRow("underflow to zero") << "1E-5000" << '.' << Real(0);
    QTest::newRow("largest") << "1.18973149535723176502E4932" << '.' << std::numeric_limits<Real>::max();
    QTest::newRow("INF") << "INF" << ',' << std::numeric_limits<Real>::infinity();
}

void NumberFormatTest::parseReal() {
    QFETCH(QString, text);
    QFETCH(char, separator);
    QFETCH(Real, expected);
    QCOMPARE(ParseReal(text.toStdString(), separator), expected);
}

void NumberFormatTest::parseRealRejects_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<char>("separator");

    QTest::newRow("empty") << "" << '.';
    QTest::newRow("blanks") << "   " << '.';
    QTest::newRow("two separators") << "1.2.3" << '.';
    QTest::newRow("other separator") << "1.5" << ',';
    QTest::newRow("other separator, point expected") << "1,5" << '.';
    QTest::newRow("minus after digits") << "12-" << '.';
    QTest::newRow("minus inside") << "1-2" << '.';
    QTest::newRow("two signs") << "--1" << '.';
    // Digits may be absent on one side of the separator, as in "-.5" or "5,", but not on both.
    QTest::newRow("separator only") << "." << '.';
    QTest::newRow("exponent without digits") << "1E" << '.';
    QTest::newRow("exponent sign only") << "1e-" << '.';
    QTest::newRow("exponent without mantissa") << "E5" << '.';
    QTest::newRow("trailing junk") << " 1.5x " << '.';
    QTest::newRow("inner blank") << "1 000" << '.';
    // The C library's strtold accepts this text and "infinity" too, so handing the input straight
    // to it would break both rows.
    QTest::newRow("hexadecimal") << "0x10" << '.';
    QTest::newRow("too large") << "1E5000" << '.';
    QTest::newRow("word") << "infinity" << '.';
}

void NumberFormatTest::parseRealRejects() {
    QFETCH(QString, text);
    QFETCH(char, separator);
    // Kept untrimmed for the message check: for " 1.5x " the quoted text must include both blanks.
    const std::string typed = text.toStdString();
    try {
        ParseReal(typed, separator);
        // Reached when no exception came. QFAIL records the failure and returns from the function,
        // so the handler below does not run.
        QFAIL("accepted");
    } catch (const ConversionError& e) {
        QCOMPARE(std::string(e.what()), "'" + typed + "' is not a valid floating point value");
    }
}

void NumberFormatTest::parseInteger_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("expected");

    QTest::newRow("plain") << "42" << true << 42;
    QTest::newRow("blanks and minus") << " -7 " << true << -7;
    QTest::newRow("plus") << "+5" << true << 5;
    QTest::newRow("largest") << "2147483647" << true << 2147483647;
    // Written as a subtraction because 2147483648 does not fit an int; the direct literal would
    // have a wider type than the column.
    QTest::newRow("smallest") << "-2147483648" << true << -2147483647 - 1;
    // One past the largest int must be refused, not wrapped to a negative number. In rows marked
    // false the 0 merely fills the column and is never compared.
    QTest::newRow("too large") << "2147483648" << false << 0;
    QTest::newRow("empty") << "" << false << 0;
    QTest::newRow("sign only") << "-" << false << 0;
    QTest::newRow("two signs") << "+-5" << false << 0;
    QTest::newRow("fraction") << "1.0" << false << 0;
    QTest::newRow("trailing junk") << "12a" << false << 0;
}

void NumberFormatTest::parseInteger() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(int, expected);
    const std::string typed = text.toStdString();
    if (valid) {
        QCOMPARE(ParseInteger(typed), expected);
        // Ends a valid row here, since the code below counts a normal return from ParseInteger as
        // a failure.
        return;
    }
    try {
        ParseInteger(typed);
        QFAIL("accepted");
    } catch (const ConversionError& e) {
        QCOMPARE(std::string(e.what()), "'" + typed + "' is not a valid integer value");
    }
}

QTEST_GUILESS_MAIN(NumberFormatTest)
#include "tst_number_format.moc"
