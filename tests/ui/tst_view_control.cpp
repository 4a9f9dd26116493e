#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QtTest>

#include "form_controls.h"
#include "main_form_fixture.h"

// The picture through the window: markers and colours read back from the
// canvas, and the view commands through buttons, mouse, menu and shortcuts.
class TestViewControl : public QObject {
    Q_OBJECT
private slots:
    void easySquareMarkers_data();
    void easySquareMarkers();
    void projectionThroughWindow();
    void rotationButtonsAccumulate();
    void zoomButtonsAndTrackBar();
    void dragTurnsAndZooms();
    void spinningFigure();
    void panShortcutsWorkFromAnEditField();
    void moveToCenterKeepsOrientation();
    void numbersAddTextBoxes();
    void spiralAndTaonsSwitchPictures();
    void freshPaintTakesStartFileName();
};

namespace {
constexpr QRgb Yellow = qRgb(255, 255, 0);
constexpr QRgb Red = qRgb(255, 0, 0);
constexpr QRgb Lime = qRgb(0, 255, 0);
constexpr QRgb Black = qRgb(0, 0, 0);
constexpr QRgb White = qRgb(255, 255, 255);

// A window showing the easy square (the start file names a missing file).
struct EasySquare : MainFormFixture {
    EasySquare() {
        startWith(path(QStringLiteral("missing.orbl")));
        show();
    }
    const QImage& image() const { return Controls(*form).Drawing->picture(); }
    // Pixel of corner (sx, sz) = (+-1, +-1) of the square at the start zoom.
    QPoint corner(int sx, int sz) const {
        return {view.CenterX + sx * EasySquareOffset, view.CenterY + sz * EasySquareOffset};
    }
};
} // namespace

void TestViewControl::easySquareMarkers_data() {
    QTest::addColumn<bool>("taons");
    QTest::addColumn<QList<QRgb>>("colours"); // particles 1..4
    QTest::newRow("gravons: group colour") << false << QList<QRgb>{Yellow, Yellow, Yellow, Yellow};
    QTest::newRow("taons: odd red, even lime") << true << QList<QRgb>{Red, Lime, Red, Lime};
}

void TestViewControl::easySquareMarkers() {
    QFETCH(bool, taons);
    QFETCH(QList<QRgb>, colours);
    EasySquare f;
    if (taons) {
        Controls(*f.form).Zivuzudu->setChecked(true);
        // Switching the particle kind does not redraw by itself.
        QCOMPARE(f.image().pixel(f.corner(1, -1)), Yellow);
        QTest::mouseClick(Controls(*f.form).DaoStop, Qt::LeftButton);
    }
    // Particles 1..4 at (s, -s), (s, s), (-s, s), (-s, -s) in the x-z picture.
    const QPoint corners[] = {f.corner(1, -1), f.corner(1, 1), f.corner(-1, 1), f.corner(-1, -1)};
    for (int i = 0; i < 4; ++i) QVERIFY2(MarkerAt(f.image(), corners[i].x(), corners[i].y(), colours[i]),
                                         qPrintable(QStringLiteral("particle %1").arg(i + 1)));
    QCOMPARE(CountColour(f.image(), colours[0]) + (taons ? CountColour(f.image(), colours[1]) : 0), 16);
    // Everything else of the drawing area is black.
    QCOMPARE(CountColour(f.image(), Black), f.image().width() * f.image().height() - 16);
}

void TestViewControl::projectionThroughWindow() {
    MainFormFixture f;
    const QString file = f.writeStructure(QStringLiteral("axes.orbl"), [](StructureState& s) {
        s.Present[1] = s.Present[2] = s.Present[3] = 1;
        s.X[1] = 1;  // 60 pixels right of the centre
        s.Z[2] = 1;  // 60 pixels below it
        s.Y[3] = 1;  // on the centre: the viewing direction
    });
    f.startWith(file);
    TMainForm& form = f.show();
    const QImage& image = Controls(form).Drawing->picture();
    const int cx = f.view.CenterX, cy = f.view.CenterY;
    QCOMPARE(cy, 92);
    QVERIFY(MarkerAt(image, cx + 60, cy, Yellow));
    QVERIFY(MarkerAt(image, cx, cy + 60, Yellow));
    QVERIFY(MarkerAt(image, cx, cy, Yellow));
    QCOMPARE(CountColour(image, Yellow), 12);
}

void TestViewControl::rotationButtonsAccumulate() {
    EasySquare f;
    const QImage before = f.image();
    for (int i = 0; i < 3; ++i) QTest::mouseClick(Controls(*f.form).DaoTeta1, Qt::LeftButton);
    QTest::mouseClick(Controls(*f.form).DaoTeta, Qt::LeftButton);
    QCOMPARE(f.view.ViewTeta, 2 * f.view.AngleStep);
    QCOMPARE(f.view.TurnTeta, Real(0));
    QVERIFY(f.image() != before);
    // Turning about z by the same amount each way leaves the picture as it was
    // after the teta turns; the display coordinates are never touched.
    const QImage turned = f.image();
    QTest::mouseClick(Controls(*f.form).DaoPhi, Qt::LeftButton);
    QTest::mouseClick(Controls(*f.form).DaoPhi1, Qt::LeftButton);
    QCOMPARE(f.view.ViewPhi, Real(0));
    QCOMPARE(f.image(), turned);
    QCOMPARE(f.state.DisplayX[1], 0.212L);
    // A half turn about y mirrors the square through the centre: the marker
    // of particle 1 moves to the corner of particle 3.
    MainFormFixture g;
    g.startWith(g.path(QStringLiteral("missing.orbl")));
    g.show();
    g.view.AngleStep = 3.14159265358979323846264338327950288L;
    QTest::mouseClick(Controls(*g.form).DaoPsi1, Qt::LeftButton);
    QCOMPARE(g.view.ViewPsi, g.view.AngleStep);
    QCOMPARE(CountColour(Controls(*g.form).Drawing->picture(), Yellow), 16);
    QVERIFY(MarkerAt(Controls(*g.form).Drawing->picture(), g.view.CenterX - EasySquareOffset, g.view.CenterY + EasySquareOffset,
                     Yellow));
}

void TestViewControl::zoomButtonsAndTrackBar() {
    EasySquare f;
    QTest::mouseClick(Controls(*f.form).DaoForvard, Qt::LeftButton);
    QCOMPARE(f.view.Scale, Real(129)); // 120 + 3 * ZoomStep 3
    // The trackbar sets both steps; position 1 gives ZoomStep 1, AngleStep 0.001.
    Controls(*f.form).TrackBar->setValue(1);
    QCOMPARE(f.view.ZoomStep, Real(1));
    QCOMPARE(f.view.AngleStep, 0.001L);
    f.view.Scale = 8;
    QTest::mouseClick(Controls(*f.form).DaoBack, Qt::LeftButton);
    QCOMPARE(f.view.Scale, Real(8)); // below 9 * ZoomStep: divided by 1
    Controls(*f.form).TrackBar->setValue(5);
    QCOMPARE(f.view.ZoomStep, Real(7));
    f.view.Scale = 120;
    QTest::mouseClick(Controls(*f.form).DaoBack, Qt::LeftButton);
    QCOMPARE(f.view.Scale, Real(99));
    // At a larger zoom the square's corners are further out.
    const int offset = static_cast<int>(0.212L * 99 / 2 + 0.5L);
    QVERIFY(MarkerAt(f.image(), f.view.CenterX + offset, f.view.CenterY + offset, Yellow));
}

void TestViewControl::dragTurnsAndZooms() {
    EasySquare f;
    QWidget* area = Controls(*f.form).Drawing;
    QTest::mousePress(area, Qt::LeftButton, {}, QPoint(300, 100));
    QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(350, 90));
    QCOMPARE(f.view.ViewPhi, -50 * 0.01L);
    QCOMPARE(f.view.ViewTeta, -10 * 0.01L);
    QCOMPARE(f.view.TurnPhi, Real(0));
    QCOMPARE(f.view.TurnTeta, Real(0));
    // Right drag: down makes the picture smaller, across turns about y.
    QTest::mousePress(area, Qt::RightButton, {}, QPoint(200, 50));
    QTest::mouseRelease(area, Qt::RightButton, {}, QPoint(210, 60));
    QCOMPARE(f.view.Scale, Real(120 - 10 * 3));
    QCOMPARE(f.view.ViewPsi, -10 * 0.01L);
    // A press on a control of the window is no drag.
    QTest::mousePress(Controls(*f.form).Blockade, Qt::RightButton, {}, QPoint(5, 5));
    QTest::mouseRelease(Controls(*f.form).Blockade, Qt::RightButton, {}, QPoint(5, 5));
    QCOMPARE(f.view.Scale, Real(90));
}

void TestViewControl::spinningFigure() {
    MainFormFixture f;
    TMainForm& form = f.show(); // no start file: the spiral
    QVERIFY(f.state.FigureMode);
    Controls(form).ShowSpin->trigger();
    QVERIFY(f.view.SpinActive);
    QCOMPARE(f.state.DisplayX[2], Real(1)); // vertex 2 starts at (1, 0, 0)
    QTest::mousePress(Controls(form).Drawing, Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseRelease(Controls(form).Drawing, Qt::LeftButton, {}, QPoint(150, 100));
    QCOMPARE(f.view.TurnPhi, -0.5L);
    // The release drew the figure turned once; each timer tick turns it again.
    QVERIFY(std::abs(f.state.DisplayX[2] - std::cos(0.5L)) < 1e-15L);
    const QImage before = Controls(form).Drawing->picture();
    QVERIFY(QSignalSpy(Controls(form).Timer, &QTimer::timeout).wait());
    QVERIFY(std::abs(f.state.DisplayX[2] - std::cos(1.0L)) < 1e-15L);
    QVERIFY(std::abs(f.state.DisplayY[2] + std::sin(1.0L)) < 1e-15L);
    QVERIFY(Controls(form).Drawing->picture() != before);
    // Switching the spin off stops the timer's redraws but keeps the angles.
    Controls(form).ShowSpin->trigger();
    QVERIFY(!f.view.SpinActive);
    const Real x2turned = f.state.DisplayX[2];
    QVERIFY(QSignalSpy(Controls(form).Timer, &QTimer::timeout).wait());
    QCOMPARE(f.state.DisplayX[2], x2turned);
    QCOMPARE(f.view.TurnPhi, -0.5L);
    QTest::mouseClick(Controls(form).DaoStop, Qt::LeftButton);
    QCOMPARE(f.view.TurnPhi, Real(0));
}

void TestViewControl::panShortcutsWorkFromAnEditField() {
    EasySquare f;
    f.form->activateWindow();
    Controls(*f.form).EditDT->setFocus();
    QTest::keyClick(Controls(*f.form).EditDT, Qt::Key_Left, Qt::ControlModifier);
    QCOMPARE(f.view.PanX, Real(-5));
    QTest::keyClick(Controls(*f.form).EditDT, Qt::Key_Down, Qt::ControlModifier);
    QTest::keyClick(Controls(*f.form).EditDT, Qt::Key_Down, Qt::ControlModifier);
    QCOMPARE(f.view.PanY, Real(10));
    QVERIFY(MarkerAt(f.image(), f.view.CenterX - 5 + EasySquareOffset, f.view.CenterY + 10 + EasySquareOffset,
                     Yellow));
    Controls(*f.form).Right1->trigger();
    Controls(*f.form).Up1->trigger();
    QCOMPARE(f.view.PanX, Real(0));
    QCOMPARE(f.view.PanY, Real(5));
}

void TestViewControl::moveToCenterKeepsOrientation() {
    EasySquare f;
    QTest::mouseClick(Controls(*f.form).DaoPsi, Qt::LeftButton);
    QTest::mouseClick(Controls(*f.form).DaoForvard, Qt::LeftButton);
    Controls(*f.form).Left1->trigger();
    Controls(*f.form).MoveToCenter->trigger();
    QCOMPARE(f.view.Scale, Real(120));
    QCOMPARE(f.view.PanX, Real(0));
    QCOMPARE(f.view.PanY, Real(0));
    QCOMPARE(f.view.ViewPsi, -0.01L);
}

void TestViewControl::numbersAddTextBoxes() {
    EasySquare f;
    QCOMPARE(CountColour(f.image(), Yellow), 16);
    Controls(*f.form).ShowNumbersOfPoints->trigger();
    QVERIFY(f.view.ShowNumbers);
    // Each number is written in its particle's colour below and right of the marker.
    QVERIFY(CountColour(f.image(), Yellow) > 16);
    const QPoint p = f.corner(1, -1);
    QVERIFY(MarkerAt(f.image(), p.x(), p.y(), Yellow));
    Controls(*f.form).ShowNumbersOfPoints->trigger();
    QCOMPARE(CountColour(f.image(), Yellow), 16);
}

void TestViewControl::spiralAndTaonsSwitchPictures() {
    EasySquare f;
    Controls(*f.form).Spiral1->trigger();
    QVERIFY(f.state.FigureMode);
    QVERIFY(!Controls(*f.form).Go->isEnabled());
    QVERIFY(CountColour(f.image(), White) > 0);
    QVERIFY(CountColour(f.image(), Red) > CountColour(f.image(), White));
    QCOMPARE(CountColour(f.image(), Yellow), 0);
    // The structure and the file name stay as they were.
    QCOMPARE(Controls(*f.form).FName->text(), QStringLiteral("The easy square"));
    QVERIFY(f.state.IsPresent(1));
    // Taons: the start file names a missing file, so the easy square comes
    // back, but the command itself does not redraw.
    Controls(*f.form).Daons1->trigger();
    QVERIFY(!f.state.FigureMode);
    QVERIFY(Controls(*f.form).Go->isEnabled());
    QCOMPARE(Controls(*f.form).FName->text(), f.path(QStringLiteral("missing.orbl")));
    QCOMPARE(CountColour(f.image(), Yellow), 0);
    Expose(*f.form);
    QCOMPARE(CountColour(f.image(), Yellow), 16);
    // An empty start file: the easy square under its own name, drawn at once.
    f.startWith(QString());
    Controls(*f.form).Daons1->trigger();
    QCOMPARE(Controls(*f.form).FName->text(), QStringLiteral("This is a stabil structur of taons"));
    QCOMPARE(CountColour(f.image(), Yellow), 16);
    // No start file at all: a notice, and nothing else but structure mode.
    QFile::remove(f.startFilePath());
    Controls(*f.form).Spiral1->trigger();
    Controls(*f.form).Daons1->trigger();
    QCOMPARE(f.dialogs.informations, QStringList{QStringLiteral("The start File not found.")});
    QVERIFY(!f.state.FigureMode);
    QVERIFY(Controls(*f.form).Go->isEnabled());
    QVERIFY(f.dialogs.errors.isEmpty());
}

void TestViewControl::freshPaintTakesStartFileName() {
    EasySquare f;
    f.state.CurrentFileName = "elsewhere.orbl";
    Expose(*f.form);
    QCOMPARE(QString::fromStdString(f.state.CurrentFileName), f.path(QStringLiteral("missing.orbl")));
    // An internal repaint of the picture changes nothing.
    f.state.CurrentFileName = "elsewhere.orbl";
    Controls(*f.form).Drawing->repaint();
    f.settle();
    QCOMPARE(QString::fromStdString(f.state.CurrentFileName), QStringLiteral("elsewhere.orbl"));
}

QTEST_MAIN(TestViewControl)
#include "tst_view_control.moc"
