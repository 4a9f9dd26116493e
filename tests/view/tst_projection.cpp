/*
 * Tests the view arithmetic in four parts: rounding to int, the centre of the picture, the
 * rotation matrix, and the step from a rotated point to a pixel. The data-driven tests feed
 * literal rows to one function at a time, while the matrix test builds its own expected product.
 * The projection tests share a view centred at (352, 92) with no rotation, so a pixel can be
 * worked out by hand as centre plus half of scale times coordinate plus pan. Several limits are
 * finer than double precision, so the results depend on Real being wider than a double.
 */
#include <QtTest>
#include <cmath>
#include <limits>
#include <numbers>

#include "view/projection.h"

namespace {

constexpr Real Inf = std::numeric_limits<Real>::infinity();
constexpr Real NaN = std::numeric_limits<Real>::quiet_NaN();
// This is pi/2 rounded to Real, so its cosine is tiny but not exactly zero. The quarter-turn rows
// therefore need a tolerance instead of an exact comparison.
constexpr Real HalfPi = std::numbers::pi_v<Real> / 2;

// QString::number takes a double, so the extra digits of a Real are lost here. Two values that
// differ by about 1e-17 can print alike in a failure message.
QString Show(Real v) { return QString::number(static_cast<double>(v), 'g', 17); }

using Rows = std::array<std::array<Real, 3>, 3>;

// Plain row-by-column product. The order matters: with column vectors, a * b applies b first and
// then a.
Rows Multiply(const Rows& a, const Rows& b) {
    // The braces zero every cell, which the += below relies on.
    Rows r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) r[i][j] += a[i][k] * b[k][j];
    return r;
}

// Rows that give coordinates in pixels depend on this exact size. Both halves are ties, 351.5 and
// 92.5, and go to the even neighbours 352 and 92. Scale and pan keep the defaults of ViewState.
ViewState CentredView() {
    ViewState view;
    ComputeCenter(view, 703, 185); // (352, 92)
    BuildRotationMatrix(view, 0, 0, 0);
    return view;
}

} // namespace

// QtTest pairs each slot with the one of the same name plus _data, and runs it once per row.
// Renaming one of a pair without the other breaks that link.
class TestProjection : public QObject {
    Q_OBJECT
private slots:
    void roundHalfEven_data();
    void roundHalfEven();
    void computeCenter_data();
    void computeCenter();
    void matrixIsTheProductOfAxisTurns();
    void turnsActZFirstThenYThenX_data();
    void turnsActZFirstThenYThenX();
    void projectsToPixels_data();
    void projectsToPixels();
    void unprojectablePointIsMarked_data();
    void unprojectablePointIsMarked();
};

// The values of a row must match the columns in order and type, which is why the literals are
// wrapped in Real.
void TestProjection::roundHalfEven_data() {
    QTest::addColumn<Real>("value");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("expected");
    QTest::newRow("0.5 to 0") << Real(0.5) << true << 0;
    QTest::newRow("1.5 to 2") << Real(1.5) << true << 2;
    QTest::newRow("2.5 to 2") << Real(2.5) << true << 2;
    QTest::newRow("-0.5 to 0") << Real(-0.5) << true << 0;
    QTest::newRow("-1.5 to -2") << Real(-1.5) << true << -2;
    QTest::newRow("-2.5 to -2") << Real(-2.5) << true << -2;
    // A double cannot hold 2.5 - 1e-18 and would turn it into the tie 2.5. This row and the next
    // show that the value is not narrowed before rounding; the next one would then give 2 instead
    // of 3.
    QTest::newRow("just below half") << Real(2.5L - 1e-18L) << true << 2;
    QTest::newRow("just above half") << Real(2.5L + 1e-18L) << true << 3;
    QTest::newRow("negative fraction") << Real(-3.7) << true << -4;
    QTest::newRow("largest int") << Real(2147483647.4L) << true << 2147483647;
    // The tie lies between 2147483647 and 2147483648. The even one is 2^31, one more than an int
    // can hold, so no result is expected.
    QTest::newRow("half above largest is 2^31") << Real(2147483647.5L) << false << 0;
    // Here the even neighbour is -2147483648, which still fits, so the range has to be judged
    // after rounding and not before.
    QTest::newRow("smallest int, half to even") << Real(-2147483648.5L) << true
                                                << std::numeric_limits<int>::min();
    QTest::newRow("below smallest") << Real(-2147483649.0L) << false << 0;
    QTest::newRow("huge") << Real(1e300L) << false << 0;
    QTest::newRow("infinite") << Inf << false << 0;
    QTest::newRow("minus infinite") << -Inf << false << 0;
    QTest::newRow("NaN") << NaN << false << 0;
}

void TestProjection::roundHalfEven() {
    QFETCH(Real, value);
    QFETCH(bool, valid);
    QFETCH(int, expected);
    const auto rounded = RoundHalfEven(value);
    // QCOMPARE leaves the function on a mismatch, so the dereference below is reached only when a
    // value is there. For invalid rows the expected number is just a filler.
    QCOMPARE(rounded.has_value(), valid);
    if (valid) QCOMPARE(*rounded, expected);
}

void TestProjection::computeCenter_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("panTop");
    QTest::addColumn<int>("centerX");
    QTest::addColumn<int>("centerY");
    // 703 / 2 = 351.5 goes up to 352, while 185 / 2 = 92.5 goes down to 92, so neither truncation
    // nor rounding halves up would pass.
    QTest::newRow("halves go to even") << 703 << 185 << 352 << 92;
    QTest::newRow("halves go up to even") << 701 << 187 << 350 << 94;
    QTest::newRow("even sizes") << 640 << 480 << 320 << 240;
}

void TestProjection::computeCenter() {
    QFETCH(int, width);
    QFETCH(int, panTop);
    ViewState view;
    ComputeCenter(view, width, panTop);
    QFETCH(int, centerX);
    QFETCH(int, centerY);
    QCOMPARE(view.CenterX, centerX);
    QCOMPARE(view.CenterY, centerY);
}

void TestProjection::matrixIsTheProductOfAxisTurns() {
    // Three different nonzero angles, so that a swapped axis, a flipped sign or another order of
    // factors changes the product.
    const Real teta = 0.3L, psi = -1.1L, phi = 2.5L;
    const Rows rx{{{1, 0, 0}, {0, std::cos(teta), -std::sin(teta)}, {0, std::sin(teta), std::cos(teta)}}};
    const Rows ry{{{std::cos(psi), 0, std::sin(psi)}, {0, 1, 0}, {-std::sin(psi), 0, std::cos(psi)}}};
    const Rows rz{{{std::cos(phi), -std::sin(phi), 0}, {std::sin(phi), std::cos(phi), 0}, {0, 0, 1}}};
    // Rx * Ry * Rz acts on a column vector from the right: first z, then y, then x.
    const Rows expected = Multiply(Multiply(rx, ry), rz);
    ViewState view;
    BuildRotationMatrix(view, teta, psi, phi);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            QVERIFY2(std::fabs(view.RotationMatrix[i][j] - expected[i][j]) < 1e-17L,
                     qPrintable(QString("m%1%2 = %3, expected %4")
                                    .arg(i + 1).arg(j + 1)
                                    .arg(Show(view.RotationMatrix[i][j]), Show(expected[i][j]))));
}

void TestProjection::turnsActZFirstThenYThenX_data() {
    QTest::addColumn<Real>("teta");
    QTest::addColumn<Real>("psi");
    QTest::addColumn<Real>("phi");
    QTest::addColumn<Real>("x");
    QTest::addColumn<Real>("y");
    QTest::addColumn<Real>("z");
    QTest::addColumn<Real>("rx");
    QTest::addColumn<Real>("ry");
    QTest::addColumn<Real>("rz");
    // Right-handed quarter turns; a wrong order sends the point elsewhere.
    QTest::newRow("z turns x to y") << Real(0) << Real(0) << HalfPi << Real(1) << Real(0) << Real(0)
                                    << Real(0) << Real(1) << Real(0);
    QTest::newRow("x turns y to z") << HalfPi << Real(0) << Real(0) << Real(0) << Real(1) << Real(0)
                                    << Real(0) << Real(0) << Real(1);
    QTest::newRow("y turns z to x") << Real(0) << HalfPi << Real(0) << Real(0) << Real(0) << Real(1)
                                    << Real(1) << Real(0) << Real(0);
    // (1,0,0) goes to (0,1,0) by the z turn and on to (0,0,1) by the x turn. With x first, the
    // point would stay put and then end at (0,1,0).
    QTest::newRow("z then x") << HalfPi << Real(0) << HalfPi << Real(1) << Real(0) << Real(0)
                              << Real(0) << Real(0) << Real(1);
    // (0,1,0) goes to (-1,0,0) and then to (0,0,1). With y first it would end at (-1,0,0).
    QTest::newRow("z then y") << Real(0) << HalfPi << HalfPi << Real(0) << Real(1) << Real(0)
                              << Real(0) << Real(0) << Real(1);
    // (1,0,0) goes to (0,0,-1) and then to (0,1,0). With x first it would end at (0,0,-1).
    QTest::newRow("y then x") << HalfPi << HalfPi << Real(0) << Real(1) << Real(0) << Real(0)
                              << Real(0) << Real(1) << Real(0);
}

void TestProjection::turnsActZFirstThenYThenX() {
    QFETCH(Real, teta);
    QFETCH(Real, psi);
    QFETCH(Real, phi);
    QFETCH(Real, x);
    QFETCH(Real, y);
    QFETCH(Real, z);
    QFETCH(Real, rx);
    QFETCH(Real, ry);
    QFETCH(Real, rz);
    ViewState view;
    BuildRotationMatrix(view, teta, psi, phi);
    const Vec3 r = RotatePoint(view, {x, y, z});
    QVERIFY2(std::fabs(r.x - rx) < 1e-17L && std::fabs(r.y - ry) < 1e-17L &&
                 std::fabs(r.z - rz) < 1e-17L,
             qPrintable(QString("(%1, %2, %3)").arg(Show(r.x), Show(r.y), Show(r.z))));
}

void TestProjection::projectsToPixels_data() {
    QTest::addColumn<Real>("scale");
    QTest::addColumn<Real>("panX");
    QTest::addColumn<Real>("panY");
    QTest::addColumn<Real>("x");
    QTest::addColumn<Real>("y");
    QTest::addColumn<Real>("z");
    QTest::addColumn<int>("screenX");
    QTest::addColumn<int>("screenY");
    // Centre (352, 92).
    QTest::newRow("x is 60 px right") << Real(120) << Real(0) << Real(0) << Real(1) << Real(0) << Real(0) << 412 << 92;
    // Screen rows grow downwards and z is added, so a positive z lands lower: 92 + 120 * 1 / 2 =
    // 152.
    QTest::newRow("z is 60 px below") << Real(120) << Real(0) << Real(0) << Real(0) << Real(0) << Real(1) << 352 << 152;
    QTest::newRow("y is the viewing axis") << Real(120) << Real(0) << Real(0) << Real(0) << Real(1) << Real(0) << 352 << 92;
    // Pan is in pixels and is not scaled: 352 + 60 - 5 = 407 and 92 + 10 = 102.
    QTest::newRow("pan moves the picture") << Real(120) << Real(-5) << Real(10) << Real(1) << Real(0) << Real(0) << 407 << 102;
    QTest::newRow("half pixel rounds to even, down") << Real(1) << Real(0) << Real(0) << Real(1) << Real(0) << Real(1) << 352 << 92;
    // 353.5 and 93.5 go up to 354 and 94, whereas the 352.5 and 92.5 of the row above go down.
    QTest::newRow("half pixel rounds to even, up") << Real(1) << Real(0) << Real(0) << Real(3) << Real(0) << Real(3) << 354 << 94;
    // The ties 352.5 and 91.5 both end on the even centre, one from above and one from below.
    QTest::newRow("half from the pan") << Real(120) << Real(0.5) << Real(-0.5) << Real(0) << Real(0) << Real(0) << 352 << 92;
    QTest::newRow("scale 0 puts all on the centre") << Real(0) << Real(0) << Real(0) << Real(7) << Real(3) << Real(-2) << 352 << 92;
    QTest::newRow("negative scale mirrors") << Real(-120) << Real(0) << Real(0) << Real(1) << Real(0) << Real(1) << 292 << 32;
}

void TestProjection::projectsToPixels() {
    QFETCH(Real, scale);
    QFETCH(Real, panX);
    QFETCH(Real, panY);
    QFETCH(Real, x);
    QFETCH(Real, y);
    QFETCH(Real, z);
    QFETCH(int, screenX);
    QFETCH(int, screenY);
    ViewState view = CentredView();
    view.Scale = scale;
    view.PanX = panX;
    view.PanY = panY;
    // The angles are zero, so the rotation leaves the point as it is, but the call still runs the
    // two steps in sequence.
    ProjectPoint(view, RotatePoint(view, {x, y, z}), 7);
    QVERIFY(view.Projected[7]);
    QCOMPARE(view.ScreenX[7], screenX);
    QCOMPARE(view.ScreenY[7], screenY);
}

void TestProjection::unprojectablePointIsMarked_data() {
    QTest::addColumn<Real>("x");
    QTest::addColumn<Real>("z");
    QTest::addColumn<bool>("projected");
    // At 60 pixels per unit, 1e7 gives 6e8, which fits in an int, while the 1e8 of the next rows
    // gives 6e9, which does not.
    QTest::newRow("far but inside the 32-bit range") << Real(1e7) << Real(-1e7) << true;
    // One coordinate out of range is enough to reject the point, even though the other would land
    // on the centre.
    QTest::newRow("x beyond the 32-bit range") << Real(1e8) << Real(0) << false;
    QTest::newRow("z beyond the 32-bit range") << Real(0) << Real(-1e8) << false;
    QTest::newRow("beyond the range of a double") << Real(1e4000L) << Real(0) << false;
    QTest::newRow("infinite") << Inf << Real(0) << false;
    QTest::newRow("NaN") << Real(0) << NaN << false;
}

void TestProjection::unprojectablePointIsMarked() {
    QFETCH(Real, x);
    QFETCH(Real, z);
    QFETCH(bool, projected);
    ViewState view = CentredView();
    // The slot was drawn before at (5, 6); a failed projection must not leave
    // it looking drawable.
    view.ScreenX[3] = 5;
    view.ScreenY[3] = 6;
    view.Projected[3] = true;
    ProjectPoint(view, {x, 0, z}, 3);
    QCOMPARE(view.Projected[3], projected);
    // For a rejected point only the flag is checked, not what the screen slots hold. The guard
    // also keeps infinite and NaN values away from the casts to int, which would be undefined.
    if (projected) {
        // The factor 60 is half of the default Scale, 120; changing that default breaks this
        // check.
        QCOMPARE(view.ScreenX[3], 352 + 60 * static_cast<int>(x));
        QCOMPARE(view.ScreenY[3], 92 + 60 * static_cast<int>(z));
    }
}

// Only arithmetic is tested, so no application object is created.
QTEST_APPLESS_MAIN(TestProjection)
#include "tst_projection.moc"
