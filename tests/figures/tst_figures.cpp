/*
 * Tests BuildFigure, which fills a StructureState either with the spiral's display coordinates or
 * with a small square of particles, depending on FigureMode and FigureKind. The spiral is checked
 * by sample coordinates, by distances between vertices and by the range of its edge lengths. The
 * remaining tests check what a build overwrites and what it leaves alone, by running it on an
 * empty state and on one filled with recognisable values, then comparing with a copy taken before.
 * SameBits is used where a result must be exact, tolerances where the expected value is itself
 * rounded.
 */
#include <QtTest>

#include <cmath>
#include <cstring>

#include "figures/figures.h"

namespace {

// Same value bit for bit: the ten bytes of the extended image, not the padding.
bool SameBits(Real a, Real b) { return std::memcmp(&a, &b, RealImageSize) == 0; }

// A state with a distinct value in every field, as if a 60-particle structure
// were loaded and run for a while.
StructureState LoadedState() {
    StructureState s;
    for (int i = 1; i <= MaxSlots; ++i) {
        // Mixes empty and occupied slots: multiples of 3 are empty, the others get 1 to 5, so slot
        // 4 holds 5 and slot 5 holds 1.
        s.Present[i] = static_cast<std::uint8_t>(i % 3 == 0 ? 0 : i % 5 + 1);
        s.X[i] = i * 0.1L;
        s.Y[i] = -i * 0.2L;
        s.Z[i] = i * 0.3L + 1;
        s.Ux[i] = i * 0.01L;
        s.Uy[i] = -i * 0.02L;
        s.Uz[i] = i * 0.03L;
        s.NewX[i] = i * 1.1L;
        s.NewY[i] = i * 1.2L;
        s.NewZ[i] = i * 1.3L;
        s.NewUx[i] = i * 2.1L;
        s.NewUy[i] = i * 2.2L;
        s.NewUz[i] = i * 2.3L;
        // None of these is zero in any slot, so a display entry that a build fails to clear shows
        // up.
        s.DisplayX[i] = i + 0.5L;
        s.DisplayY[i] = i + 0.25L;
        s.DisplayZ[i] = -i - 0.75L;
    }
    s.Dt = 0.001L;
    s.A1 = 11, s.B1 = 12;
    s.A2 = 21, s.B2 = 22, s.C2 = 23, s.D2 = 24;
    s.A3 = 31, s.B3 = 32, s.C3 = 33, s.D3 = 34;
    // FigureMode is not set here; a test that wants the spiral sets it together with FigureKind.
    s.Switches = {true, true, false, true, false, false};
    s.Stopped = true;
    s.ShowTime = true;
    s.StepCount = 4711;
    s.StartFileContent = "/tmp/start.orbl";
    s.CurrentFileName = "/tmp/current.orbl";
    // The cast keeps the low byte, so the pattern wraps: b = 37 gives 259, stored as 3.
    for (std::size_t b = 0; b < s.StructureRecord.size(); ++b)
        s.StructureRecord[b] = static_cast<std::uint8_t>(b * 7);
    return s;
}

// Every field except the display arrays.
void CompareAllButDisplay(const StructureState& a, const StructureState& b) {
    // Fields are compared one by one, so a field added to StructureState is covered only once it
    // has a line here. A failing check returns from this helper alone: the failure is recorded,
    // but the calling test runs on.
    QCOMPARE(a.TaonCount, b.TaonCount);
    QVERIFY(a.Present == b.Present);
    QVERIFY(a.X == b.X && a.Y == b.Y && a.Z == b.Z);
    QVERIFY(a.Ux == b.Ux && a.Uy == b.Uy && a.Uz == b.Uz);
    QVERIFY(a.NewX == b.NewX && a.NewY == b.NewY && a.NewZ == b.NewZ);
    QVERIFY(a.NewUx == b.NewUx && a.NewUy == b.NewUy && a.NewUz == b.NewUz);
    QVERIFY(a.Dt == b.Dt);
    QVERIFY(a.A1 == b.A1 && a.B1 == b.B1);
    QVERIFY(a.A2 == b.A2 && a.B2 == b.B2 && a.C2 == b.C2 && a.D2 == b.D2);
    QVERIFY(a.A3 == b.A3 && a.B3 == b.B3 && a.C3 == b.C3 && a.D3 == b.D3);
    QCOMPARE(a.Switches.Zivuzudu, b.Switches.Zivuzudu);
    QCOMPARE(a.Switches.pe_off, b.Switches.pe_off);
    QCOMPARE(a.Switches.pes1_off, b.Switches.pes1_off);
    QCOMPARE(a.Switches.pes2_off, b.Switches.pes2_off);
    QCOMPARE(a.Switches.power_pe, b.Switches.power_pe);
    QCOMPARE(a.Switches.blockade, b.Switches.blockade);
    QCOMPARE(a.FigureMode, b.FigureMode);
    QCOMPARE(a.FigureKind, b.FigureKind);
    QCOMPARE(a.Stopped, b.Stopped);
    QCOMPARE(a.ShowTime, b.ShowTime);
    QCOMPARE(a.StepCount, b.StepCount);
    QCOMPARE(a.StartFileContent, b.StartFileContent);
    QCOMPARE(a.CurrentFileName, b.CurrentFileName);
    QVERIFY(a.StructureRecord == b.StructureRecord);
}

// Both figure fields have to be set before BuildFigure, which chooses by them what to build.
StructureState Spiral() {
    StructureState s;
    s.FigureMode = true;
    s.FigureKind = 1;
    BuildFigure(s);
    return s;
}

// Measures in display coordinates, the only ones the spiral is written to.
Real Distance(const StructureState& s, int a, int b) {
    const Real dx = s.DisplayX[a] - s.DisplayX[b];
    const Real dy = s.DisplayY[a] - s.DisplayY[b];
    const Real dz = s.DisplayZ[a] - s.DisplayZ[b];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

} // namespace

class TestFigures : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs the slot ending in _data first and then calls the slot of the same name once
    // per row; QFETCH reads the columns by name, so the names and types must agree.
    void spiralVertices_data();
    void spiralVertices();
    void spiralNearFlatVertex();
    void spiralDistances_data();
    void spiralDistances();
    void spiralEdgeRange();
    void spiralTouchesOnlyItsVertices();
    void otherFigureKindLeavesZeros_data();
    void otherFigureKindLeavesZeros();
    void buildIsRepeatable();
    void easySquareOnEmptyState_data();
    void easySquareOnEmptyState();
    void easySquareKeepsOtherSlots();
};

void TestFigures::spiralVertices_data() {
    QTest::addColumn<int>("k");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<double>("z");
    QTest::newRow("V4") << 4 << 0.5 << 0.707 << 0.289;
    QTest::newRow("V6") << 6 << 0.5 << -0.471 << -0.674;
    QTest::newRow("V8") << 8 << 1.333 << -0.052 << -0.941;
    QTest::newRow("V10") << 10 << 1.981 << -0.058 << -0.179;
    QTest::newRow("V14") << 14 << 2.483 << 0.000 << 0.683;
    QTest::newRow("V19") << 19 << 2.477 << 0.289 << -0.950;
}

void TestFigures::spiralVertices() {
    QFETCH(int, k);
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(double, z);
    const StructureState s = Spiral();
    // Three decimals: within half a unit of the third place.
    QVERIFY2(std::fabs(s.DisplayX[k] - x) <= 0.0005L, qPrintable(QString::number(double(s.DisplayX[k]))));
    QVERIFY2(std::fabs(s.DisplayY[k] - y) <= 0.0005L, qPrintable(QString::number(double(s.DisplayY[k]))));
    QVERIFY2(std::fabs(s.DisplayZ[k] - z) <= 0.0005L, qPrintable(QString::number(double(s.DisplayZ[k]))));
}

// V14 lies almost, but not quite, in the plane Y = 0: its Y is a tiny negative
// number, which shows the reflections are through centroids, not mirrors.
void TestFigures::spiralNearFlatVertex() {
    const StructureState s = Spiral();
    // The V14 row above expects 0.000 within 0.0005 and would accept an exact zero or a positive
    // value too; these bounds pin down the sign and the size.
    QVERIFY2(s.DisplayY[14] < -5e-5L && s.DisplayY[14] > -9e-5L,
             qPrintable(QString::number(double(s.DisplayY[14]))));
}

void TestFigures::spiralDistances_data() {
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::addColumn<double>("expected");
    QTest::addColumn<double>("tolerance");
    // The expected lengths are doubles, with rounding errors around 1e-16, so 1e-15 leaves room
    // for those but for no real deviation.
    const double exact = 1e-15;
    // These lengths fit a vertex standing sqrt(1/2) above the centre of a triangle with unit
    // edges: the centre is sqrt(1/3) from each corner, and 1/3 + 1/2 = 5/6. V4 and V5 on opposite
    // sides are then 2 * sqrt(1/2) = sqrt(2) apart.
    const double slanted = std::sqrt(5.0 / 6.0);
    QTest::newRow("V1V2") << 1 << 2 << 1.0 << exact;
    QTest::newRow("V1V3") << 1 << 3 << 1.0 << exact;
    QTest::newRow("V2V3") << 2 << 3 << 1.0 << exact;
    QTest::newRow("V1V4") << 1 << 4 << slanted << exact;
    QTest::newRow("V2V4") << 2 << 4 << slanted << exact;
    QTest::newRow("V3V4") << 3 << 4 << slanted << exact;
    QTest::newRow("V1V5") << 1 << 5 << slanted << exact;
    QTest::newRow("V3V5") << 3 << 5 << slanted << exact;
    QTest::newRow("V4V5") << 4 << 5 << std::sqrt(2.0) << exact;
    // The axis the chain winds around: segments just short of 1.
    QTest::newRow("V2V10") << 2 << 10 << 0.999 << 0.0005;
    QTest::newRow("V10V16") << 10 << 16 << 1.000 << 0.0005;
}

void TestFigures::spiralDistances() {
    QFETCH(int, a);
    QFETCH(int, b);
    QFETCH(double, expected);
    QFETCH(double, tolerance);
    const StructureState s = Spiral();
    const Real d = Distance(s, a, b);
    // Printed with 17 digits, because the default of 6 would show a length that is off by 1e-14 as
    // exactly 1.
    QVERIFY2(std::fabs(d - expected) <= tolerance, qPrintable(QString::number(double(d), 'g', 17)));
}

// Over the six edges of each of the sixteen tetrahedra the lengths drift
// between about 0.867 and 1.
void TestFigures::spiralEdgeRange() {
    // Each row after the first shares three vertices with the row before it and brings in one new
    // vertex, 5 to 19 in turn, so the chain reaches all 19.
    const int tetrahedra[16][4] = {
        {1, 2, 3, 4},     {1, 2, 3, 5},     {1, 2, 5, 6},     {1, 2, 6, 7},
        {2, 6, 7, 8},     {2, 6, 8, 9},     {2, 8, 9, 10},    {2, 8, 10, 11},
        {2, 10, 11, 12},  {2, 10, 12, 13},  {10, 12, 13, 14}, {10, 12, 14, 15},
        {10, 14, 15, 16}, {10, 14, 16, 17}, {10, 16, 17, 18}, {10, 16, 18, 19},
    };
    const StructureState s = Spiral();
    // Both start values lie outside the expected range, so the first edge replaces them.
    Real shortest = 10, longest = 0;
    for (const auto& t : tetrahedra)
        for (int i = 0; i < 4; ++i)
            for (int j = i + 1; j < 4; ++j) {
                // Starting j at i + 1 gives the 6 pairs of 4 corners, 16 * 6 = 96 measurements.
                // Edges shared by neighbouring tetrahedra are measured again, which changes
                // neither extreme.
                const Real d = Distance(s, t[i], t[j]);
                shortest = std::min(shortest, d);
                longest = std::max(longest, d);
            }
    QVERIFY2(std::fabs(shortest - 0.867L) <= 0.0005L, qPrintable(QString::number(double(shortest))));
    QVERIFY2(std::fabs(longest - 1) <= 1e-15L, qPrintable(QString::number(double(longest), 'g', 17)));
}

// The spiral overwrites all 60 display entries and nothing else.
void TestFigures::spiralTouchesOnlyItsVertices() {
    StructureState s = LoadedState();
    s.FigureMode = true;
    s.FigureKind = 1;
    // Copied after the figure fields are set, so the comparison covers them as well and shows that
    // the build leaves them as they were.
    const StructureState before = s;
    BuildFigure(s);
    CompareAllButDisplay(s, before);
    // The spiral ends at vertex 19; the slots after it held nonzero values from LoadedState and
    // must now be zero.
    for (int k = 20; k <= MaxSlots; ++k) {
        QCOMPARE(double(s.DisplayX[k]), 0.0);
        QCOMPARE(double(s.DisplayY[k]), 0.0);
        QCOMPARE(double(s.DisplayZ[k]), 0.0);
    }
    // The leftovers of the loaded state in 1..19 are gone too.
    QVERIFY(SameBits(s.DisplayX[2], 1));
    // Slot 19 held -19.75 before the build, so agreement with a spiral built on an empty state
    // shows that the result does not depend on old contents.
    QVERIFY(SameBits(s.DisplayZ[19], Spiral().DisplayZ[19]));
}

void TestFigures::otherFigureKindLeavesZeros_data() {
    QTest::addColumn<int>("kind");
    // Kinds on both sides of 1, a negative one included: in figure mode each must give an empty
    // display rather than keep the old one.
    QTest::newRow("0") << 0;
    QTest::newRow("2") << 2;
    QTest::newRow("-1") << -1;
}

void TestFigures::otherFigureKindLeavesZeros() {
    QFETCH(int, kind);
    StructureState s = LoadedState();
    s.FigureMode = true;
    s.FigureKind = kind;
    const StructureState before = s;
    BuildFigure(s);
    CompareAllButDisplay(s, before);
    for (int k = 1; k <= MaxSlots; ++k)
        QVERIFY(s.DisplayX[k] == 0 && s.DisplayY[k] == 0 && s.DisplayZ[k] == 0);
}

// A rebuild puts the figure back exactly, whatever the view did to it since.
void TestFigures::buildIsRepeatable() {
    StructureState s = Spiral();
    const StructureState first = s;
    // Spoils all three display arrays, roughly as a turned figure would. A build that started from
    // the current coordinates instead of from scratch would fail the bit comparison below.
    for (int k = 1; k <= MaxSlots; ++k) {
        s.DisplayX[k] = s.DisplayY[k] * 3;
        s.DisplayZ[k] = -s.DisplayZ[k];
    }
    BuildFigure(s);
    for (int k = 1; k <= MaxSlots; ++k) {
        QVERIFY(SameBits(s.DisplayX[k], first.DisplayX[k]));
        QVERIFY(SameBits(s.DisplayY[k], first.DisplayY[k]));
        QVERIFY(SameBits(s.DisplayZ[k], first.DisplayZ[k]));
    }
}

// FigureMode is left at its default in this test, and the square must come out the same for each
// kind.
void TestFigures::easySquareOnEmptyState_data() {
    QTest::addColumn<int>("kind");
    QTest::newRow("FigureKind 1") << 1;
    QTest::newRow("FigureKind 0") << 0;
    QTest::newRow("FigureKind 7") << 7;
}

void TestFigures::easySquareOnEmptyState() {
    QFETCH(int, kind);
    StructureState s;
    s.FigureKind = kind;
    BuildFigure(s);

    const Real c = 0.212L;
    // Consecutive corners differ in one coordinate, so they run round a square of side 2 * 0.212 =
    // 0.424 in the plane Y = 0.212.
    const Real corners[4][3] = {{c, c, -c}, {c, c, c}, {-c, c, c}, {-c, c, -c}};
    for (int i = 1; i <= MaxSlots; ++i) {
        if (i <= 4) {
            // Converted to int because QCOMPARE wants both sides of one type and Present holds
            // bytes.
            QCOMPARE(int(s.Present[i]), 1);
            QVERIFY(SameBits(s.X[i], corners[i - 1][0]));
            QVERIFY(SameBits(s.Y[i], corners[i - 1][1]));
            QVERIFY(SameBits(s.Z[i], corners[i - 1][2]));
        } else {
            QCOMPARE(int(s.Present[i]), 0);
            QVERIFY(s.X[i] == 0 && s.Y[i] == 0 && s.Z[i] == 0);
        }
        QVERIFY(s.Ux[i] == 0 && s.Uy[i] == 0 && s.Uz[i] == 0);
    }
    // Working and display copies agree with the positions.
    QVERIFY(s.NewX == s.X && s.NewY == s.Y && s.NewZ == s.Z);
    // Velocity-like arrays were found zero in the loop above, so this equality means their working
    // copies are zero too.
    QVERIFY(s.NewUx == s.Ux && s.NewUy == s.Uy && s.NewUz == s.Uz);
    QVERIFY(s.DisplayX == s.X && s.DisplayY == s.Y && s.DisplayZ == s.Z);

    const Real constants[] = {s.A1, s.B1, s.A2, s.B2, s.C2, s.D2, s.A3, s.B3, s.C3, s.D3};
    // The L suffixes matter: 0.3 written as a double and then widened has other low bits than
    // 0.3L, and SameBits would reject it.
    const Real expected[] = {1, 2.718L, 1, 0.3L, 0.671L, 1.2L, 1, 0.3L, 0.671L, 1.2L};
    for (int n = 0; n < 10; ++n) QVERIFY2(SameBits(constants[n], expected[n]), qPrintable(QString::number(n)));
    QVERIFY(s.Dt == 0);
    // The build must not reset the kind, although it has no effect on the square.
    QCOMPARE(s.FigureKind, kind);
}

// Over a loaded structure the square replaces slots 1..4 only; the rest keep
// their particles but vanish from the display until the next load.
void TestFigures::easySquareKeepsOtherSlots() {
    StructureState s = LoadedState();
    const StructureState before = s;
    BuildFigure(s);

    for (int i = 1; i <= 4; ++i) {
        // In the loaded state slot 3 is empty and slots 1, 2 and 4 hold 2, 3 and 5, so both
        // filling an empty slot and replacing another value are covered.
        QCOMPARE(int(s.Present[i]), 1);
        QVERIFY(s.NewX[i] == s.X[i] && s.NewY[i] == s.Y[i] && s.NewZ[i] == s.Z[i]);
        QVERIFY(s.DisplayX[i] == s.X[i] && s.DisplayY[i] == s.Y[i] && s.DisplayZ[i] == s.Z[i]);
        QVERIFY(s.Ux[i] == 0 && s.NewUx[i] == 0 && s.Uy[i] == 0 && s.NewUy[i] == 0 &&
                s.Uz[i] == 0 && s.NewUz[i] == 0);
        // Checks the size only; the signs of the corners are covered by easySquareOnEmptyState.
        QVERIFY(SameBits(std::fabs(s.X[i]), 0.212L));
    }
    for (int i = 5; i <= MaxSlots; ++i) {
        QCOMPARE(s.Present[i], before.Present[i]);
        QVERIFY(SameBits(s.X[i], before.X[i]) && SameBits(s.Y[i], before.Y[i]) &&
                SameBits(s.Z[i], before.Z[i]));
        QVERIFY(SameBits(s.Ux[i], before.Ux[i]) && SameBits(s.Uy[i], before.Uy[i]) &&
                SameBits(s.Uz[i], before.Uz[i]));
        QVERIFY(SameBits(s.NewX[i], before.NewX[i]) && SameBits(s.NewY[i], before.NewY[i]) &&
                SameBits(s.NewZ[i], before.NewZ[i]));
        QVERIFY(SameBits(s.NewUx[i], before.NewUx[i]) && SameBits(s.NewUy[i], before.NewUy[i]) &&
                SameBits(s.NewUz[i], before.NewUz[i]));
        // X, Y and Z above kept their values while the display copy is zero, so the two differ
        // from slot 5 on.
        QVERIFY(s.DisplayX[i] == 0 && s.DisplayY[i] == 0 && s.DisplayZ[i] == 0);
    }
    QVERIFY(SameBits(s.Dt, before.Dt));
    QCOMPARE(s.StepCount, before.StepCount);
    QCOMPARE(s.TaonCount, before.TaonCount);
    QCOMPARE(s.CurrentFileName, before.CurrentFileName);
    QCOMPARE(s.StartFileContent, before.StartFileContent);
    QVERIFY(s.StructureRecord == before.StructureRecord);
}

// Runs the tests under a QCoreApplication, so no display is needed. The moc include below has to
// stay, as the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestFigures)
#include "tst_figures.moc"
