#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QtTest>

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>

#include "form_controls.h"
#include "main_form_fixture.h"
#include "model/integration.h"
#include "model/state_images.h"
#include "ui/locale_numbers.h"
#include "ui/shape_circle.h"
#include "ui/string_grid.h"

// Runs through the Go button: steps, stop, the step count and its label,
// the listing during a run, faults and closing the window mid-run.
class TestRunControl : public QObject {
    Q_OBJECT
private slots:
    void secondGoPressStopsAfterThatStep_data();
    void secondGoPressStopsAfterThatStep();
    void runningLookAndCountContinues();
    void showTimeAndListing();
    void windowsOwnEngineIsTheLiteralStep();
    void enterStartsEscStops();
    void escStopsFromTheFocusedControl_data();
    void escStopsFromTheFocusedControl();
    void faultEndsRunIdleBeforeReport();
    void closingDuringRunStopsThenCloses();
    void runFromNaNIsRefusedUnlessItFaults();
};

namespace {

// A step engine that records what the window looks like during the run and
// lets each test act at a chosen step.
struct Probe {
    static inline TMainForm* form = nullptr;
    static inline int steps = 0;
    static inline std::function<void(int)> atStep;
    static void Step(StructureState& s) {
        ++steps;
        s.X[1] = s.X[1] + 1; // a visible change per step
        s.NewX[1] = s.X[1];
        if (atStep) atStep(steps);
    }
    static void Reset(TMainForm* f) {
        form = f;
        steps = 0;
        atStep = nullptr;
        f->setStepEngine(&Step);
    }
};

struct EasySquare : MainFormFixture {
    EasySquare() {
        startWith(path(QStringLiteral("missing.orbl")));
        show();
        Probe::Reset(form.get());
    }
};

void QueueGoPress(TMainForm* form) { QMetaObject::invokeMethod(Controls(*form).Go, "click", Qt::QueuedConnection); }

} // namespace

void TestRunControl::secondGoPressStopsAfterThatStep_data() {
    QTest::addColumn<int>("stopAt");
    QTest::newRow("first step") << 1;
    QTest::newRow("fifth step") << 5;
}

void TestRunControl::secondGoPressStopsAfterThatStep() {
    QFETCH(int, stopAt);
    EasySquare f;
    Probe::atStep = [&](int step) {
        if (step == stopAt) QueueGoPress(Probe::form);
    };
    QTest::mouseClick(Controls(*f.form).Go, Qt::LeftButton);
    QCOMPARE(Probe::steps, stopAt);
    QCOMPARE(f.state.StepCount, stopAt);
    QVERIFY(f.state.Stopped);
}

void TestRunControl::runningLookAndCountContinues() {
    EasySquare f;
    TMainForm& form = *f.form;
    bool sawRunningLook = false;
    Probe::atStep = [&](int step) {
        if (step != 2) return;
        sawRunningLook = !f.state.Stopped && Controls(form).Go->text() == QStringLiteral("Stop") &&
                         Controls(form).ShapeRed->brushColor() == QColor(255, 0, 0) &&
                         Controls(form).ShapeLime->brushColor() == QColor(0, 128, 0) && !Controls(form).Images->isEnabled() &&
                         !Controls(form).Daons1->isEnabled();
        QueueGoPress(&form);
    };
    QTest::mouseClick(Controls(form).Go, Qt::LeftButton);
    QVERIFY(sawRunningLook);
    QCOMPARE(Controls(form).Go->text(), QStringLiteral("Go"));
    QCOMPARE(Controls(form).ShapeRed->brushColor(), QColor(128, 0, 0));
    QCOMPARE(Controls(form).ShapeLime->brushColor(), QColor(0, 255, 0));
    QVERIFY(Controls(form).Images->isEnabled());
    QVERIFY(Controls(form).DaonsTable->updatesEnabled()); // the listing paints freely again
    QCOMPARE(f.state.StepCount, 2);
    // The next run continues the count.
    Probe::atStep = [&](int step) {
        if (step == 5) QueueGoPress(&form);
    };
    QTest::mouseClick(Controls(form).Go, Qt::LeftButton);
    QCOMPARE(f.state.StepCount, 5);
}

void TestRunControl::showTimeAndListing() {
    EasySquare f;
    TMainForm& form = *f.form;
    // The label and the listing as each step finds them, that is, as the
    // previous step's event processing left them.
    QStringList labels, listed;
    Probe::atStep = [&](int step) {
        labels << Controls(form).LTime->text();
        listed << Controls(form).DaonsTable->cell(1, 1);
        if (step == 2) QTest::mouseDClick(Controls(form).LTime, Qt::LeftButton); // ShowTime on
        if (step == 3) Controls(form).ShowList->setChecked(false);
        if (step == 4) QueueGoPress(&form);
    };
    QTest::mouseClick(Controls(form).Go, Qt::LeftButton);
    labels << Controls(form).LTime->text();
    listed << Controls(form).DaonsTable->cell(1, 1);
    QVERIFY(f.state.ShowTime);
    QCOMPARE(labels, (QStringList{"0", "0", "2", "3", "4"}));
    const Real x0 = 0.212L;
    QCOMPARE(listed, (QStringList{RealText(x0), RealText(x0 + 1), RealText(x0 + 2), RealText(x0 + 2),
                                  RealText(x0 + 2)}));
}

// The engine the window runs by itself, through Go, lands on the same bits
// as the literal step run on a copy for as many steps; the listing shows the
// model's values.
void TestRunControl::windowsOwnEngineIsTheLiteralStep() {
    MainFormFixture f;
    f.startWith(f.path(QStringLiteral("missing.orbl"))); // the easy square
    TMainForm& form = f.show();
    f.state.Dt = 0.01L;
    f.state.Ux[1] = 0.25L; // and one particle thrown across
    f.state.Uz[1] = -0.125L;
    const StructureState start = f.state;
    // Go again once the run has taken this many steps: a queued call that
    // looks once in every step's event processing.
    constexpr int Steps = 150;
    std::function<void()> pressWhenDone = [&] {
        if (f.state.StepCount >= Steps)
            Controls(form).Go->click();
        else
            QMetaObject::invokeMethod(&form, pressWhenDone, Qt::QueuedConnection);
    };
    QMetaObject::invokeMethod(&form, pressWhenDone, Qt::QueuedConnection);
    QTest::mouseClick(Controls(form).Go, Qt::LeftButton);
    QVERIFY(f.state.Stopped);
    QCOMPARE(f.state.StepCount, Steps);

    StructureState literal = start;
    for (int n = 0; n < Steps; ++n)
        IntegrationStep(literal);
    const std::string difference = FirstImageDifference(f.state, literal);
    QVERIFY2(difference.empty(), difference.c_str());
    QVERIFY(f.state.X[1] != start.X[1] && f.state.X[2] != start.X[2]); // the square moved
    QCOMPARE(Controls(form).DaonsTable->cell(1, 1), RealText(f.state.X[1]));
}

void TestRunControl::enterStartsEscStops() {
    EasySquare f;
    TMainForm& form = *f.form;
    form.activateWindow();
    Controls(form).EditDT->setFocus();
    QTest::keyClicks(Controls(form).EditDT, QStringLiteral("5"));
    Probe::atStep = [&](int step) {
        if (step == 2) QTest::keyClick(&form, Qt::Key_Escape);
    };
    // Enter in EditDT presses Go without leaving the field; the run takes
    // the typed dt all the same.
    QTest::keyClick(Controls(form).EditDT, Qt::Key_Return);
    QCOMPARE(Probe::steps, 2);
    QVERIFY(f.state.Stopped);
    QCOMPARE(f.state.Dt, Real(5));
    QCOMPARE(Controls(form).EditDT->text(), QStringLiteral("05"));
    // Esc while idle does nothing.
    QTest::keyClick(&form, Qt::Key_Escape);
    QCOMPARE(Probe::steps, 2);
}

// Esc reaches the cancel button from whichever control holds the focus.
void TestRunControl::escStopsFromTheFocusedControl_data() {
    QTest::addColumn<QString>("control");
    QTest::newRow("time step field") << "EditDT";
    QTest::newRow("constant field") << "EditA1";
    QTest::newRow("commentary box") << "Comment";
    QTest::newRow("check box") << "ShowList";
    QTest::newRow("listing") << "DaonsTable";
    QTest::newRow("trackbar") << "TrackBar";
    QTest::newRow("Go itself") << "Go";
}

void TestRunControl::escStopsFromTheFocusedControl() {
    QFETCH(QString, control);
    EasySquare f;
    TMainForm& form = *f.form;
    form.activateWindow();
    auto* focused = form.findChild<QWidget*>(control);
    QVERIFY(focused);
    Probe::atStep = [&](int step) {
        if (step == 1) {
            focused->setFocus();
            QTest::keyClick(focused, Qt::Key_Escape);
        }
        if (step == 3) QueueGoPress(&form); // only reached when Esc was lost
    };
    Controls(form).Go->click();
    QCOMPARE(Probe::steps, 1);
    QVERIFY(f.state.Stopped);
    QVERIFY(f.dialogs.errors.isEmpty());
}

void TestRunControl::faultEndsRunIdleBeforeReport() {
    EasySquare f;
    TMainForm& form = *f.form;
    form.setStepEngine(&IntegrationStep);
    f.state.Dt = 0.01L;
    // Particle 5 on top of particle 1: every force on them divides by zero.
    f.state.Present[5] = 1;
    f.state.X[5] = f.state.NewX[5] = f.state.X[1];
    f.state.Y[5] = f.state.NewY[5] = f.state.Y[1];
    f.state.Z[5] = f.state.NewZ[5] = f.state.Z[1];
    bool idleAtReport = false;
    f.dialogs.onError = [&](const QString&) {
        idleAtReport = f.state.Stopped && Controls(form).Go->text() == QStringLiteral("Go") && Controls(form).Images->isEnabled() &&
                       Controls(form).ShapeLime->brushColor() == QColor(0, 255, 0);
    };
    const Real x1 = f.state.X[1];
    QTest::mouseClick(Controls(form).Go, Qt::LeftButton);
    QCOMPARE(f.dialogs.errors, QStringList{QStringLiteral("Floating point division by zero")});
    QVERIFY(idleAtReport);
    QVERIFY(Controls(form).DaonsTable->updatesEnabled());
    QCOMPARE(f.state.StepCount, 0);
    QCOMPARE(f.state.X[1], x1);
    // The window goes on: a new run starts and fails the same way.
    QTest::mouseClick(Controls(form).Go, Qt::LeftButton);
    QCOMPARE(f.dialogs.errors.size(), 2);
    QVERIFY(f.state.Stopped);
}

void TestRunControl::closingDuringRunStopsThenCloses() {
    EasySquare f;
    TMainForm& form = *f.form;
    Probe::atStep = [&](int step) {
        if (step == 3) QMetaObject::invokeMethod(&form, "close", Qt::QueuedConnection);
    };
    QTest::mouseClick(Controls(form).Go, Qt::LeftButton);
    // The close asked the loop to stop; the window stays until the loop has ended.
    QCOMPARE(Probe::steps, 3);
    QVERIFY(f.state.Stopped);
    QVERIFY(form.isVisible());
    // The run moved the square: closing asks; No closes.
    f.dialogs.askAnswers.enqueue(DialogProvider::Answer::No);
    f.settle();
    QVERIFY(!form.isVisible());
    QCOMPARE(f.dialogs.questions, QStringList{QStringLiteral("The structure was changed. Save it?")});
}

// A run from NaN or an infinity would go on with numbers that mean nothing:
// Go refuses it with the reason and stays idle. Where the first step meets an
// arithmetic fault, as on a signalling NaN, that fault is the report.
void TestRunControl::runFromNaNIsRefusedUnlessItFaults() {
    const Real nan = std::numeric_limits<Real>::quiet_NaN();
    const Real signalling = [] {
        const std::uint64_t significand = 0x8000000000000001u;
        const std::uint16_t signExponent = 0x7fff;
        Real r = 0;
        std::memcpy(&r, &significand, 8);
        std::memcpy(reinterpret_cast<unsigned char*>(&r) + 8, &signExponent, 2);
        return r;
    }();
    const struct {
        const char* name;
        QString dtTyped; // "" leaves the field alone
        std::function<void(StructureState&)> spoil;
        QString report;
    } cases[] = {
        {"NaN typed as dt", "NAN", nullptr, "Cannot run from this state: dt is NaN"},
        {"NaN in a particle", "", [&](StructureState& s) { s.Uy[2] = nan; },
         "Cannot run from this state: slot 2: u(y) is NaN"},
        {"NaN constant", "", [&](StructureState& s) { s.C2 = nan; },
         "Cannot run from this state: constant C2 is NaN"},
        {"signalling NaN", "", [&](StructureState& s) { s.X[1] = signalling; },
         "Invalid floating point operation"},
        // 0 x infinity in the resting particles' moves
        {"infinite dt", "-INF", nullptr, "Invalid floating point operation"},
    };
    for (const auto& c : cases) {
        EasySquare f;
        TMainForm& form = *f.form;
        form.setStepEngine(&IntegrationStep);
        f.state.Dt = 0.01L;
        if (c.spoil) c.spoil(f.state);
        if (!c.dtTyped.isEmpty()) Controls(form).EditDT->setText(c.dtTyped);
        // A run that goes on anyway ends at its first events.
        QMetaObject::invokeMethod(
            &form, [&] { if (!f.state.Stopped) Controls(form).Go->click(); }, Qt::QueuedConnection);
        QTest::mouseClick(Controls(form).Go, Qt::LeftButton);
        QVERIFY2(f.dialogs.errors == QStringList{c.report},
                 qPrintable(QString(c.name) + ": " + f.dialogs.errors.join(" | ")));
        QCOMPARE(f.state.StepCount, 0);
        QVERIFY(f.state.Stopped);
        QCOMPARE(Controls(form).Go->text(), QStringLiteral("Go"));
        QVERIFY(Controls(form).Images->isEnabled());
    }
}

QTEST_MAIN(TestRunControl)
#include "tst_run_control.moc"
