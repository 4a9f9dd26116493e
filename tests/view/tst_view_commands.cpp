/*
 * Checks the view commands by running them on a small prepared scene and looking at the angles,
 * scale, pan, coordinates and pixels they leave behind. A structure keeps its turns as view
 * angles, so its picture can be compared with one drawn afresh from the same state. A figure takes
 * each turn into its coordinates when it is drawn, so there the tests compare points with
 * separately turned ones, and the number of drawings matters. The test functions build their own
 * scenes and share no state, while the data functions supply the rows for the tests of the same
 * name.
 */
#include <QtTest>
#include <cmath>
#include <limits>

#include "view/projection.h"
#include "view/rendering.h"
#include "view/view_commands.h"

// QTest columns carry their values as QVariant, so the enum types used in addColumn and QFETCH are
// declared as metatypes, outside the unnamed namespace.
Q_DECLARE_METATYPE(TurnAxis)
Q_DECLARE_METATYPE(DragButton)

namespace {

constexpr QRgb White = qRgb(255, 255, 255);
constexpr int IntMin = std::numeric_limits<int>::min();
constexpr int IntMax = std::numeric_limits<int>::max();

QString Show(Real v) { return QString::number(static_cast<double>(v), 'g', 17); }

// The tolerance is absolute up to an expected size of 1 and relative above it: 1e-15 for 0.01, but
// 1.2e-13 for 120. A NaN on either side makes the comparison false.
bool Near(Real a, Real b) { return std::fabs(a - b) <= 1e-15L * std::max<Real>(1, std::fabs(b)); }

// Both arguments appear more than once in the expansion, so they must have no side effects. On
// failure QVERIFY2 returns from the enclosing function, so the macro belongs directly in a test
// body.
#define VERIFY_NEAR(actual, expected)                                                            \
    QVERIFY2(Near(actual, expected),                                                             \
             qPrintable(QString("%1 = %2, expected %3").arg(#actual, Show(actual), Show(expected))))

struct Scene {
    StructureState state;
    ViewState view;
    Canvas canvas;
};

// Apart from the centre and canvas, the view keeps its defaults, and the tests count on them:
// AngleStep 0.01, ZoomStep 3, Scale 120 and no turn or pan.
Scene MakeScene(bool figureMode) {
    Scene s;
    ComputeCenter(s.view, 176, 150); // (88, 75)
    PrepareCanvas(s.canvas, 160, 150, 176);
    s.state.FigureMode = figureMode;
    s.state.FigureKind = 1;
    if (figureMode) {
        for (int k = 1; k <= 19; ++k) {
            s.state.DisplayX[k] = std::cos(Real(k)) * 0.8L;
            s.state.DisplayY[k] = std::sin(Real(k)) * 0.6L;
            // Depth runs evenly from -0.6 at k = 1 to 0.6 at k = 19, so the points do not lie in
            // one plane.
            s.state.DisplayZ[k] = (k - 10) / 15.0L;
        }
    } else {
        // Spread-out indices leave gaps between the present entries; tests that read ScreenX or
        // ScreenY must use one of these three.
        const int used[] = {1, 21, 45};
        const Real points[][3] = {{1, 0, 0.5L}, {0, 1, -0.3L}, {-0.7L, 0.2L, 0.9L}};
        for (int n = 0; n < 3; ++n) {
            const int i = used[n];
            s.state.Present[i] = 1;
            s.state.DisplayX[i] = points[n][0];
            s.state.DisplayY[i] = points[n][1];
            s.state.DisplayZ[i] = points[n][2];
        }
    }
    return s;
}

// The picture a fresh drawing gives for the scene's orientation, zoom and pan.
QImage FreshPicture(const Scene& scene) {
    Scene fresh = scene;
    // A new QImage has undefined pixels, so a match with this picture also needs the drawing to
    // paint the whole canvas. Use this helper for structure scenes only: drawing a figure with a
    // pending turn would turn the copy once more.
    fresh.canvas.image = QImage(fresh.canvas.image.size(), QImage::Format_RGB32);
    DrawStructure(fresh.state, fresh.view, fresh.canvas);
    return fresh.canvas.image;
}

// The figure's first 19 points turned by the given angles.
StructureState Turned(const StructureState& state, Real teta, Real psi, Real phi) {
    // The angles go into a throwaway view, so the scene's own pending turns play no part. The
    // rotation comes from the projection functions themselves; comparisons with the result
    // therefore test which turns were applied and how often, not the matrix formula.
    StructureState turned = state;
    ViewState view;
    BuildRotationMatrix(view, teta, psi, phi);
    for (int k = 1; k <= 19; ++k) {
        const Vec3 r = RotatePoint(view, {state.DisplayX[k], state.DisplayY[k], state.DisplayZ[k]});
        turned.DisplayX[k] = r.x;
        turned.DisplayY[k] = r.y;
        turned.DisplayZ[k] = r.z;
    }
    return turned;
}

// The comparison needs a tolerance because a figure turned twice by -0.5 is checked against one
// turned once by -1.0, and the two round differently.
bool SameFigure(const StructureState& a, const StructureState& b) {
    for (int k = 1; k <= 19; ++k)
        if (!Near(a.DisplayX[k], b.DisplayX[k]) || !Near(a.DisplayY[k], b.DisplayY[k]) ||
            !Near(a.DisplayZ[k], b.DisplayZ[k]))
            return false;
    return true;
}

bool NoPendingTurn(const ViewState& v) { return v.TurnTeta == 0 && v.TurnPsi == 0 && v.TurnPhi == 0; }

} // namespace

class TestViewCommands : public QObject {
    Q_OBJECT
private slots:
    void rotationButtonsTurnTheStructure_data();
    void rotationButtonsTurnTheStructure();
    void rotationButtonTurnsFigureOnceAndClearsOnlyItsAngle();
    void structureTurnsCommuteFigureTurnsDoNot();
    void daoStopClearsPendingTurnsOnly();
    void zoomForwardRedraws();
    void zoomBack_data();
    void zoomBack();
    void trackBar_data();
    void trackBar();
    void mouseDrag_data();
    void mouseDrag();
    void spinningFigure();
    void moveToCenterKeepsOrientation();
    void pan_data();
    void pan();
    void showNumbersRedraws();
};

void TestViewCommands::rotationButtonsTurnTheStructure_data() {
    QTest::addColumn<TurnAxis>("axis");
    QTest::addColumn<QList<int>>("presses");
    QTest::addColumn<int>("steps");
    // The steps column is the sum of the presses: 1 + 1 + 1 - 1 = 2, which at the default step
    // means an angle of 0.02.
    QTest::newRow("DaoTeta1 x3, DaoTeta x1") << TurnAxis::Teta << QList<int>{1, 1, 1, -1} << 2;
    QTest::newRow("DaoPsi x2") << TurnAxis::Psi << QList<int>{-1, -1} << -2;
    QTest::newRow("DaoPhi, DaoPhi1, DaoPhi") << TurnAxis::Phi << QList<int>{1, -1, 1} << 1;
}

void TestViewCommands::rotationButtonsTurnTheStructure() {
    QFETCH(TurnAxis, axis);
    QFETCH(QList<int>, presses);
    QFETCH(int, steps);
    Scene scene = MakeScene(false);
    for (int sign : presses) RotationCommand(scene.state, scene.view, scene.canvas, axis, sign);

    const Real expected = steps * scene.view.AngleStep;
    // The two axes that were not pressed must stay at 0, so a turn that lands on the wrong angle
    // fails as well.
    VERIFY_NEAR(scene.view.ViewTeta, axis == TurnAxis::Teta ? expected : 0);
    VERIFY_NEAR(scene.view.ViewPsi, axis == TurnAxis::Psi ? expected : 0);
    VERIFY_NEAR(scene.view.ViewPhi, axis == TurnAxis::Phi ? expected : 0);
    QVERIFY(NoPendingTurn(scene.view));
    QCOMPARE(scene.canvas.image, FreshPicture(scene));
}

void TestViewCommands::rotationButtonTurnsFigureOnceAndClearsOnlyItsAngle() {
    Scene scene = MakeScene(true);
    scene.view.TurnPsi = 0.2L; // left spinning by a drag
    // One drawing applies all pending angles together, so the expected figure has the 0.2 left
    // from the drag as well as the 0.01 of this press.
    const StructureState expected = Turned(scene.state, 0, 0.2L, 0.01L);
    RotationCommand(scene.state, scene.view, scene.canvas, TurnAxis::Phi, +1);
    QVERIFY(SameFigure(scene.state, expected));
    QVERIFY(scene.view.TurnPhi == 0);
    QVERIFY(scene.view.TurnPsi == 0.2L);
    // A figure's turn is already in its coordinates; adding it to the view angles too would count
    // it twice.
    QVERIFY(scene.view.ViewTeta == 0 && scene.view.ViewPsi == 0 && scene.view.ViewPhi == 0);
}

// In structure mode only the sums of the turns count; the figure keeps each
// turn in its coordinates, so there the order shows.
void TestViewCommands::structureTurnsCommuteFigureTurnsDoNot() {
    for (bool figureMode : {false, true}) {
        Scene xFirst = MakeScene(figureMode), zFirst = MakeScene(figureMode);
        // A big step makes the order visible. With 0.01 the two orders would differ by only about
        // 0.01 x 0.01 = 0.0001, too little to count on a changed pixel.
        xFirst.view.AngleStep = zFirst.view.AngleStep = 0.5L;
        RotationCommand(xFirst.state, xFirst.view, xFirst.canvas, TurnAxis::Teta, +1);
        RotationCommand(xFirst.state, xFirst.view, xFirst.canvas, TurnAxis::Phi, +1);
        RotationCommand(zFirst.state, zFirst.view, zFirst.canvas, TurnAxis::Phi, +1);
        RotationCommand(zFirst.state, zFirst.view, zFirst.canvas, TurnAxis::Teta, +1);
        if (figureMode) {
            QVERIFY(!SameFigure(xFirst.state, zFirst.state));
            QVERIFY(xFirst.canvas.image != zFirst.canvas.image);
        } else {
            for (int i : {1, 21, 45}) {
                QCOMPARE(xFirst.view.ScreenX[i], zFirst.view.ScreenX[i]);
                QCOMPARE(xFirst.view.ScreenY[i], zFirst.view.ScreenY[i]);
            }
            QCOMPARE(xFirst.canvas.image, zFirst.canvas.image);
        }
    }
}

void TestViewCommands::daoStopClearsPendingTurnsOnly() {
    Scene structure = MakeScene(false);
    structure.view.ViewTeta = 0.7L;
    DrawStructure(structure.state, structure.view, structure.canvas);
    // copy() makes a deep copy, so nothing drawn on the canvas afterwards can reach the picture
    // kept for comparison.
    const QImage before = structure.canvas.image.copy();
    DaoStopCommand(structure.state, structure.view, structure.canvas);
    QCOMPARE(structure.canvas.image, before);
    QVERIFY(structure.view.ViewTeta == 0.7L);

    Scene figure = MakeScene(true);
    figure.view.TurnTeta = 0.1L;
    figure.view.TurnPhi = 0.3L;
    // Taken before the stop: if the command drew the figure before clearing the angles, the
    // pending 0.1 and 0.3 would move the points and the last check would fail.
    const StructureState unturned = figure.state;
    DaoStopCommand(figure.state, figure.view, figure.canvas);
    QVERIFY(NoPendingTurn(figure.view));
    QVERIFY(SameFigure(figure.state, unturned));
}

void TestViewCommands::zoomForwardRedraws() {
    Scene scene = MakeScene(false);
    ZoomForwardCommand(scene.state, scene.view, scene.canvas);
    // One step forward adds three times ZoomStep: 120 + 3 x 3 = 129.
    QVERIFY(scene.view.Scale == 129);
    // The exact position is 152.5, and rounding halves upwards would give 153, so this pins the
    // rounding rule as well as the zoom.
    QCOMPARE(scene.view.ScreenX[1], 152); // 88 + 64.5 goes to the even 152
    QCOMPARE(scene.canvas.image, FreshPicture(scene));
}

// The rows fix two branches. From 9 x ZoomStep upwards the scale drops by 3 x ZoomStep, so at step
// 3 the scale 27 becomes 18; below that it is divided by ZoomStep, so 21 becomes 7.
void TestViewCommands::zoomBack_data() {
    QTest::addColumn<Real>("zoomStep");
    QTest::addColumn<Real>("scale");
    QTest::addColumn<Real>("expected");
    QTest::newRow("30 to 21") << Real(3) << Real(30) << Real(21);
    QTest::newRow("27 is still a step") << Real(3) << Real(27) << Real(18);
    QTest::newRow("21 to 7") << Real(3) << Real(21) << Real(7);
    QTest::newRow("7 to 7/3") << Real(3) << Real(7) << Real(7.0L / 3.0L);
    // Two divisions by 3 repeat what successive zooms do; a single division by 9 could round
    // differently, and the test compares exactly.
    QTest::newRow("7/3 to 7/9") << Real(3) << Real(7.0L / 3.0L) << Real(7.0L / 3.0L / 3.0L);
    QTest::newRow("position 1 keeps small scales") << Real(1) << Real(8.5) << Real(8.5);
    // Below the limit of 9 x 0.5 = 4.5 the scale is divided by 0.5, so zooming back enlarges it: 4
    // / 0.5 = 8. The next row sits on the limit and still subtracts: 4.5 - 1.5 = 3.
    QTest::newRow("position 0 doubles small scales") << Real(0.5) << Real(4) << Real(8);
    QTest::newRow("position 0 at 4.5 steps down") << Real(0.5) << Real(4.5) << Real(3);
}

void TestViewCommands::zoomBack() {
    QFETCH(Real, zoomStep);
    QFETCH(Real, scale);
    QFETCH(Real, expected);
    Scene scene = MakeScene(false);
    scene.view.ZoomStep = zoomStep;
    scene.view.Scale = scale;
    ZoomBackCommand(scene.state, scene.view, scene.canvas);
    QVERIFY2(scene.view.Scale == expected, qPrintable(Show(scene.view.Scale)));
    QCOMPARE(scene.canvas.image, FreshPicture(scene));
}

void TestViewCommands::trackBar_data() {
    QTest::addColumn<int>("position");
    QTest::addColumn<Real>("angleStep");
    QTest::addColumn<Real>("zoomStep");
    // The row index is the slider position; the first column is the angle step and the second the
    // zoom step.
    const Real table[][2] = {{0.0005L, 0.5L}, {0.001L, 1}, {0.002L, 2}, {0.003L, 3},
                             {0.005L, 5},     {0.01L, 7},  {0.05L, 10}, {0.1L, 15},
                             {0.5L, 20},      {1, 30},     {2, 50}};
    for (int p = 0; p <= 10; ++p)
        QTest::addRow("position %d", p) << p << table[p][0] << table[p][1];
    // 0.01 with 3 is the untouched default pair and matches no row of the table, so clamping to an
    // end, which would give 2 with 50 here, is caught.
    QTest::newRow("beyond the end keeps the steps") << 11 << Real(0.01L) << Real(3);
    QTest::newRow("before the start keeps the steps") << -1 << Real(0.01L) << Real(3);
}

void TestViewCommands::trackBar() {
    QFETCH(int, position);
    QFETCH(Real, angleStep);
    QFETCH(Real, zoomStep);
    Scene scene = MakeScene(false);
    // White serves as a marker: a drawing paints over the corner pixel, as mouseDrag checks, so a
    // corner still white means nothing was drawn.
    scene.canvas.image.fill(White);
    TrackBarCommand(scene.view, position);
    QVERIFY(scene.view.AngleStep == angleStep);
    QVERIFY(scene.view.ZoomStep == zoomStep);
    QCOMPARE(scene.canvas.image.pixel(0, 0), White); // no redraw
}

void TestViewCommands::mouseDrag_data() {
    QTest::addColumn<bool>("figureMode");
    QTest::addColumn<DragButton>("pressButton");
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<DragButton>("releaseButton");
    QTest::addColumn<QPoint>("release");
    QTest::addColumn<bool>("spin");
    // ViewTeta, ViewPsi, ViewPhi, TurnTeta, TurnPsi, TurnPhi, Scale afterwards
    QTest::addColumn<QList<Real>>("expected");
    const auto L = DragButton::LeftOrMiddle, R = DragButton::Right;
    const Real step = 0.01L;
    // The drag is 5 right and 4 up. Vertical movement goes to teta with its sign, -4 x 0.01 =
    // -0.04, and horizontal movement to phi with the sign reversed, -0.05.
    QTest::newRow("structure, left")
        << false << L << QPoint(10, 10) << L << QPoint(15, 6) << false
        << QList<Real>{0 + (0 + -4 * step), 0, 0 - 5 * step, 0, 0, 0, 120};
    // With the right button 20 px across turn psi by -0.2, and 10 px up raise the scale by 10 x
    // ZoomStep to 150. The checked spin leaves no pending turn in structure mode.
    QTest::newRow("structure, right with spin checked")
        << false << R << QPoint(10, 10) << R << QPoint(30, 0) << true
        << QList<Real>{0, 0 - 20 * step, 0, 0, 0, 0, 120 - (-10 * Real(3))};
    // The release button decides the action, and it measures from its own press point. The left
    // press at (50, 50) does not set that point, so it is still (0, 0), and the drag counts as 7
    // across and 3 down: psi -0.07, scale 111.
    QTest::newRow("structure, right release after a left press")
        << false << L << QPoint(50, 50) << R << QPoint(7, 3) << false
        << QList<Real>{0, 0 - 7 * step, 0, 0, 0, 0, 120 - 3 * Real(3)};
    QTest::newRow("structure, release on the press")
        << false << L << QPoint(5, 5) << L << QPoint(5, 5) << false
        << QList<Real>{0, 0, 0, 0, 0, 0, 120};
    // The distance is 4294967295, which does not fit in an int, so the coordinates must be widened
    // before they are subtracted.
    QTest::newRow("structure, difference beyond 32 bits")
        << false << L << QPoint(IntMin, 0) << L << QPoint(IntMax, 0) << false
        << QList<Real>{0, 0, 0 - Real(4294967295.0L) * step, 0, 0, 0, 120};
    // In figure mode the angle stays in TurnPhi, not ViewPhi, and remains there only because spin
    // is checked; the next row makes the same drag without it and ends at 0.
    QTest::newRow("figure, left with spin checked")
        << true << L << QPoint(100, 40) << L << QPoint(150, 40) << true
        << QList<Real>{0, 0, 0, 0, 0, -0.5L, 120};
    QTest::newRow("figure, left without spin")
        << true << L << QPoint(100, 40) << L << QPoint(150, 40) << false
        << QList<Real>{0, 0, 0, 0, 0, 0, 120};
    QTest::newRow("figure, right with spin checked")
        << true << R << QPoint(0, 0) << R << QPoint(-20, 4) << true
        << QList<Real>{0, 0, 0, 0, 0 + 20 * step, 0, 120 - 4 * Real(3)};
}

void TestViewCommands::mouseDrag() {
    QFETCH(bool, figureMode);
    QFETCH(DragButton, pressButton);
    QFETCH(QPoint, press);
    QFETCH(DragButton, releaseButton);
    QFETCH(QPoint, release);
    QFETCH(bool, spin);
    QFETCH(QList<Real>, expected);
    Scene scene = MakeScene(figureMode);
    scene.canvas.image.fill(White);
    MousePressCommand(scene.view, pressButton, press.x(), press.y());
    MouseReleaseCommand(scene.state, scene.view, scene.canvas, releaseButton, release.x(),
                        release.y(), spin);
    const ViewState& v = scene.view;
    VERIFY_NEAR(v.ViewTeta, expected[0]);
    VERIFY_NEAR(v.ViewPsi, expected[1]);
    VERIFY_NEAR(v.ViewPhi, expected[2]);
    VERIFY_NEAR(v.TurnTeta, expected[3]);
    VERIFY_NEAR(v.TurnPsi, expected[4]);
    VERIFY_NEAR(v.TurnPhi, expected[5]);
    VERIFY_NEAR(v.Scale, expected[6]);
    QVERIFY(scene.canvas.image.pixel(0, 0) != White); // redrawn
}

// A left drag of 50 px with ShowSpin checked leaves TurnPhi at -0.5, and every
// later figure drawing turns the figure by it again.
void TestViewCommands::spinningFigure() {
    Scene scene = MakeScene(true);
    const StructureState start = scene.state;
    MousePressCommand(scene.view, DragButton::LeftOrMiddle, 100, 40);
    MouseReleaseCommand(scene.state, scene.view, scene.canvas, DragButton::LeftOrMiddle, 150, 40, true);
    QVERIFY(scene.view.TurnPhi == -0.5L);
    // The release draws once by itself, so the figure has already made its first turn before any
    // timer tick.
    QVERIFY(SameFigure(scene.state, Turned(start, 0, 0, -0.5L)));

    TimerCommand(scene.state, scene.view, scene.canvas); // ShowSpin's timer is off
    QVERIFY(SameFigure(scene.state, Turned(start, 0, 0, -0.5L)));

    scene.view.SpinActive = true;
    TimerCommand(scene.state, scene.view, scene.canvas);
    // Turns about one axis add up, so two drawings at -0.5 equal a single turn of -1.0.
    QVERIFY(SameFigure(scene.state, Turned(start, 0, 0, -1.0L)));
    PanCommand(scene.state, scene.view, scene.canvas, 1, 0); // any redraw turns it too
    QVERIFY(SameFigure(scene.state, Turned(start, 0, 0, -1.5L)));

    // A click with ShowSpin unchecked stops the spin.
    MousePressCommand(scene.view, DragButton::LeftOrMiddle, 7, 7);
    // Pressing and releasing on the same point gives a zero angle. The test does not reset
    // SpinActive, so the timer call below checks that nothing is left to turn by.
    MouseReleaseCommand(scene.state, scene.view, scene.canvas, DragButton::LeftOrMiddle, 7, 7, false);
    QVERIFY(NoPendingTurn(scene.view));
    const StructureState stopped = scene.state;
    TimerCommand(scene.state, scene.view, scene.canvas);
    QVERIFY(SameFigure(scene.state, stopped));
}

void TestViewCommands::moveToCenterKeepsOrientation() {
    Scene scene = MakeScene(false);
    // Angles, scale and pan are all moved off their defaults first, so the checks below can tell
    // what the command resets from what it keeps.
    RotationCommand(scene.state, scene.view, scene.canvas, TurnAxis::Psi, +1);
    RotationCommand(scene.state, scene.view, scene.canvas, TurnAxis::Teta, -1);
    ZoomForwardCommand(scene.state, scene.view, scene.canvas);
    PanCommand(scene.state, scene.view, scene.canvas, -1, 1);
    const ViewState turned = scene.view;
    MoveToCenterCommand(scene.state, scene.view, scene.canvas);
    QVERIFY(scene.view.Scale == 120 && scene.view.PanX == 0 && scene.view.PanY == 0);
    QVERIFY(scene.view.ViewTeta == turned.ViewTeta && scene.view.ViewPsi == turned.ViewPsi &&
            scene.view.ViewPhi == turned.ViewPhi);
    // Without this the comparison of angles would also pass if the rotation commands had done
    // nothing.
    QVERIFY(scene.view.ViewPsi != 0);
    QCOMPARE(scene.canvas.image, FreshPicture(scene));
}

void TestViewCommands::pan_data() {
    QTest::addColumn<int>("dx");
    QTest::addColumn<int>("dy");
    QTest::newRow("Ctrl+Left") << -1 << 0;
    QTest::newRow("Ctrl+Right") << 1 << 0;
    QTest::newRow("Ctrl+Up") << 0 << -1;
    QTest::newRow("Ctrl+Down") << 0 << 1;
}

void TestViewCommands::pan() {
    QFETCH(int, dx);
    QFETCH(int, dy);
    Scene scene = MakeScene(false);
    // Drawing fills ScreenX and ScreenY, so the starting position can be read only after it.
    DrawStructure(scene.state, scene.view, scene.canvas);
    const int x = scene.view.ScreenX[1], y = scene.view.ScreenY[1];
    PanCommand(scene.state, scene.view, scene.canvas, dx, dy);
    PanCommand(scene.state, scene.view, scene.canvas, dx, dy);
    // Two presses make 10, so each moves the picture 5 pixels; pressing twice also shows that pans
    // add up.
    QVERIFY(scene.view.PanX == 10 * dx && scene.view.PanY == 10 * dy);
    QCOMPARE(scene.view.ScreenX[1], x + 10 * dx);
    QCOMPARE(scene.view.ScreenY[1], y + 10 * dy);
    QCOMPARE(scene.canvas.image, FreshPicture(scene));
}

void TestViewCommands::showNumbersRedraws() {
    Scene scene = MakeScene(false);
    DrawStructure(scene.state, scene.view, scene.canvas);
    const QImage plain = scene.canvas.image.copy();
    ShowNumbersCommand(scene.state, scene.view, scene.canvas, true);
    QVERIFY(scene.view.ShowNumbers);
    QVERIFY(scene.canvas.image != plain);
    ShowNumbersCommand(scene.state, scene.view, scene.canvas, false);
    // Switching the numbers off must bring back the earlier picture exactly, so the redraw has to
    // remove every label.
    QCOMPARE(scene.canvas.image, plain);
}

// Supplies main() and runs the private slots in the order they are declared. The .moc include is
// needed because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestViewCommands)
#include "tst_view_commands.moc"
