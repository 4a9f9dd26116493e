/*
 * Checks the arithmetic functions on Real from three sides: which operands make them throw an
 * ArithmeticFault, which extreme results pass without one, and whether Ln, Exp and Power give the
 * very bits of the long double library. Most cases are table rows: a data function fills the
 * table, and the test it belongs to fetches one row at a time and judges the outcome. The tests
 * share only constants, so they can run in any order.
 */
#include <QtTest>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "model/checked.h"

using Operation = std::function<Real()>;
// Lets a std::function travel through the test table, where addColumn and QFETCH need a registered
// type.
Q_DECLARE_METATYPE(Operation)

namespace {
constexpr Real Max = std::numeric_limits<Real>::max();
// The smallest positive normal value, not the most negative one: a positive result below it is
// subnormal.
constexpr Real Min = std::numeric_limits<Real>::min();
constexpr Real Inf = std::numeric_limits<Real>::infinity();
const Real NaN = std::numeric_limits<Real>::quiet_NaN();

using namespace checked;
} // namespace

// Qt Test pairs a slot with the one of the same name plus _data and runs it once for each row, so
// the two must be renamed together.
class TestChecked : public QObject {
    Q_OBJECT
private slots:
    void faults_data();
    void faults();
    void noFault_data();
    void noFault();
    void firstFaultIsNamed();
    void powerIsExpOfLn_data();
    void powerIsExpOfLn();
};

void TestChecked::faults_data() {
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QString>("message");
    const QString div0 = "Floating point division by zero";
    const QString invalid = "Invalid floating point operation";
    const QString overflow = "Floating point overflow";

    // Each row holds a lambda, not a result: evaluated here, the operation would throw while the
    // table is being built, outside the try block of faults().
    QTest::newRow("1 / 0") << Operation([] { return Div(1, 0); }) << div0;
    QTest::newRow("-1 / 0") << Operation([] { return Div(-1, 0); }) << div0;
    QTest::newRow("0 / 0") << Operation([] { return Div(0, 0); }) << invalid;
    QTest::newRow("inf - inf") << Operation([] { return Sub(Inf, Inf); }) << invalid;
    QTest::newRow("0 * inf") << Operation([] { return Mul(0, Inf); }) << invalid;
    QTest::newRow("max + max") << Operation([] { return Add(Max, Max); }) << overflow;
    QTest::newRow("-max - max") << Operation([] { return Sub(-Max, Max); }) << overflow;
    QTest::newRow("max * 2") << Operation([] { return Mul(Max, 2); }) << overflow;
    QTest::newRow("max / 0.5") << Operation([] { return Div(Max, 0.5L); }) << overflow;
    QTest::newRow("ln 0") << Operation([] { return Ln(0); }) << div0;
    QTest::newRow("ln -1") << Operation([] { return Ln(-1); }) << invalid;
    QTest::newRow("sqrt -1") << Operation([] { return Sqrt(-1); }) << invalid;
    // The largest 80-bit value is about e^11356.5, so 12000 is beyond the range.
    QTest::newRow("exp 12000") << Operation([] { return Exp(12000); }) << overflow;
    // Mathematically 0, but Power takes the logarithm of the base first, and Ln(0) faults. In the
    // next row the base -2 likewise fails in the logarithm, although the square would be 4.
    QTest::newRow("0 ^ 2") << Operation([] { return Power(0, 2); }) << div0;
    QTest::newRow("-2 ^ 2") << Operation([] { return Power(-2, 2); }) << invalid;
    QTest::newRow("10 ^ 5000") << Operation([] { return Power(10, 5000); }) << overflow;
    QTest::newRow("CReal chain") << Operation([] { return (CReal(3) * 2 / 0).v; }) << div0;
}

// Compares the text of the exception, so the wording of the messages is fixed by the table too.
void TestChecked::faults() {
    QFETCH(Operation, operation);
    QFETCH(QString, message);
    try {
        const Real r = operation();
        QFAIL(qPrintable(QString::asprintf("no fault, result %Lg", r)));
    } catch (const ArithmeticFault& e) {
        QCOMPARE(QString::fromUtf8(e.what()), message);
    }
}

// Underflow gives zero (or a subnormal) quietly; NaN and infinite operands
// pass through as the hardware passes them.
void TestChecked::noFault_data() {
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QString>("expected"); // "zero", "tiny", "nan", "inf" or "-inf"

    QTest::newRow("min * min") << Operation([] { return Mul(Min, Min); }) << "zero";
    QTest::newRow("min / max") << Operation([] { return Div(Min, Max); }) << "zero";
    // Min is 2^-16382, so a quarter of it, 2^-16384, is still representable as a subnormal.
    QTest::newRow("min / 4") << Operation([] { return Div(Min, 4); }) << "tiny";
    QTest::newRow("exp -12000") << Operation([] { return Exp(-12000); }) << "zero";
    QTest::newRow("10 ^ -5000") << Operation([] { return Power(10, -5000); }) << "zero";
    // The logarithm times the exponent is about -6.9e29: finite, and far below where exp reaches
    // zero.
    QTest::newRow("0.5 ^ huge") << Operation([] { return Power(0.5L, 1e30L); }) << "zero";
    QTest::newRow("nan + 1") << Operation([] { return Add(NaN, 1); }) << "nan";
    QTest::newRow("nan * inf") << Operation([] { return Mul(NaN, Inf); }) << "nan";
    QTest::newRow("nan / 0") << Operation([] { return Div(NaN, 0); }) << "nan";
    QTest::newRow("ln nan") << Operation([] { return Ln(NaN); }) << "nan";
    QTest::newRow("nan ^ 2") << Operation([] { return Power(NaN, 2); }) << "nan";
    QTest::newRow("inf + 1") << Operation([] { return Add(Inf, 1); }) << "inf";
    // Division by zero is a fault for a finite dividend only; an infinite one gives an exact
    // infinity.
    QTest::newRow("inf / 0") << Operation([] { return Div(Inf, 0); }) << "inf";
    QTest::newRow("-inf * 2") << Operation([] { return Mul(-Inf, 2); }) << "-inf";
}

void TestChecked::noFault() {
    QFETCH(Operation, operation);
    QFETCH(QString, expected);
    Real r = 1;
    try {
        r = operation();
    } catch (const ArithmeticFault& e) {
        QFAIL(e.what());
    }
    // Text that matches no branch is checked as -inf, so a new kind of result needs a branch of
    // its own.
    if (expected == "zero")
        QCOMPARE(r == 0, true);
    else if (expected == "tiny")
        QVERIFY(r > 0 && r < Min);
    else if (expected == "nan")
        QVERIFY(std::isnan(r));
    else if (expected == "inf")
        QVERIFY(std::isinf(r) && r > 0);
    else
        QVERIFY(std::isinf(r) && r < 0);
}

// A formula stops at its first failing operation: an overflow on the way to a
// division by zero is reported as the overflow.
void TestChecked::firstFaultIsNamed() {
    try {
        (void)(CReal(Max) * 2 / 0);
        QFAIL("no fault");
    } catch (const ArithmeticFault& e) {
        QCOMPARE(e.fault, Fault::Overflow);
    }
    // Were Ln(0) to return -inf quietly, -inf * inf would stay -inf and exp would turn it into 0,
    // with no fault at all.
    try {
        (void)Power(0, Inf); // the base fails before the exponent is used
        QFAIL("no fault");
    } catch (const ArithmeticFault& e) {
        QCOMPARE(e.fault, Fault::DivisionByZero);
    }
}

// Both engines compute every range term through Power, so a last-bit change
// in Ln, Exp or Power moves every trajectory. They must stay bit for bit the
// 80-bit library's expl(exponent * logl(base)), on the values the force terms
// meet: bases near 1, huge and tiny bases, results near overflow and in the
// subnormal range.
void TestChecked::powerIsExpOfLn_data() {
    QTest::addColumn<Real>("base");
    QTest::addColumn<Real>("exponent");
    const Real ulp = std::numeric_limits<Real>::epsilon();
    QTest::newRow("1 ^ 7") << Real(1) << Real(7);
    QTest::newRow("(1 + ulp) ^ 3") << 1 + ulp << Real(3);
    // Values just below 1 lie half as far apart as those just above, so this is the nearest
    // neighbour of 1 from below.
    QTest::newRow("(1 - ulp/2) ^ 1e6") << 1 - ulp / 2 << Real(1e6L);
    QTest::newRow("1.0001 ^ -2.5") << Real(1.0001L) << Real(-2.5L);
    QTest::newRow("0.671 ^ 1.2") << Real(0.671L) << Real(1.2L);
    // The base is the quotient: (0.3 / 1.7) ^ 6.
    QTest::newRow("0.3 / 1.7 ^ 6") << Real(0.3L) / Real(1.7L) << Real(6);
    QTest::newRow("2 ^ 0.5") << Real(2) << Real(0.5L);
    QTest::newRow("10 ^ 4931") << Real(10) << Real(4931);
    QTest::newRow("1e4000 ^ 1.2") << Real(1e4000L) << Real(1.2L);
    QTest::newRow("max ^ 0.9999") << Max << Real(0.9999L);
    QTest::newRow("1e-4000 ^ 0.5") << Real(1e-4000L) << Real(0.5L);
    QTest::newRow("min ^ 1.001 (subnormal)") << Min << Real(1.001L);
    QTest::newRow("10 ^ -4940 (subnormal)") << Real(10) << Real(-4940);
    // The smallest subnormal is 2^-16445, so only six significant bits are left here.
    QTest::newRow("2 ^ -16440 (subnormal)") << Real(2) << Real(-16440);
    QTest::newRow("0.5 ^ -0.25") << Real(0.5L) << Real(-0.25L);
}

void TestChecked::powerIsExpOfLn() {
    QFETCH(Real, base);
    QFETCH(Real, exponent);
    // Hex of the stored bytes tells +0 from -0, which == does not. Only RealImageSize bytes are
    // copied, since padding after them may differ between equal values.
    const auto image = [](Real x) {
        unsigned char bytes[RealImageSize];
        std::memcpy(bytes, &x, RealImageSize);
        return QByteArray(reinterpret_cast<const char*>(bytes), RealImageSize).toHex();
    };
    // Exp is given the library's logarithm, not Ln's, so a mismatch shows which of the two
    // functions moved.
    const Real ln = logl(base);
    QCOMPARE(image(Ln(base)), image(ln));
    QCOMPARE(image(Exp(exponent * ln)), image(expl(exponent * ln)));
    QCOMPARE(image(Power(base, exponent)), image(expl(exponent * ln)));
}

// Runs without an application object, as no test here uses an event loop. The moc include below is
// needed because the Q_OBJECT class is defined in a .cpp.
QTEST_APPLESS_MAIN(TestChecked)
#include "tst_checked.moc"
