// The window's timeline through its keys: a run is looked back at step by
// step exactly as it ran, the fields stay the present's, and a run continued
// from a step ends as the run that never went back.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QWindow>
#include <QtTest>

#include <csignal>
#include <functional>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QTimer>
#include <QStatusBar>

#include "file_size_limit.h"
#include "form_controls.h"
#include "fixtures/crowd.h"
#include "main_form_fixture.h"
#include "model/fast_step.h"
#include "run/run_file_reader.h"
#include "run/run_file_writer.h"
#include "run/run_loop.h"
#include "ui/locale_numbers.h"
#include "ui/timeline_strip.h"
#include "ui/timeline_window.h"
#include "ui/unsaved_questions.h"
#include "ui/window_place.h"

namespace {


// The window's own step, stopping the run with a Go press after `stopAt`
// steps of it.
struct Stepper {
    static inline TMainForm* form = nullptr;
    static inline int steps = 0;
    static inline int stopAt = 0;
    static inline std::function<void()> afterStop; // handled in the same events as the press
    static inline std::function<void()> eachStep;  // before each step
    static void Step(StructureState& s) {
        if (eachStep) eachStep();
        FastIntegrationStep(s);
        if (++steps != stopAt) return;
        QMetaObject::invokeMethod(Controls(*form).Go, "click", Qt::QueuedConnection);
        if (afterStop) QMetaObject::invokeMethod(form, afterStop, Qt::QueuedConnection);
    }
};

// Nine particles of the three groups at random places, moving.
void CrowdOfNine(StructureState& s) { s = Crowd({.occupied = {1, 2, 5, 21, 22, 30, 41, 43, 50}, .seed = 11}); }

StructureRecordBytes RecordOf(StructureState s) {
    FillStructureRecord(s);
    return s.StructureRecord;
}

struct Timeline : MainFormFixture {
    QString file;
    std::vector<StructureRecordBytes> literal; // the record after each step of a plain run

    explicit Timeline(int steps) {
        file = writeStructure(QStringLiteral("crowd.orbl"), CrowdOfNine);
        startWith(file);
        StructureState s;
        ReadStructureFile(s, file.toStdString());
        LoadStructureRecord(s);
        s.Switches.blockade = true;
        literal.push_back(RecordOf(s));
        for (int k = 1; k <= steps; ++k) {
            FastIntegrationStep(s);
            literal.push_back(RecordOf(s));
        }
        show();
        Stepper::form = form.get();
        form->setStepEngine(&Stepper::Step);
    }

    // Clicks Go's place in the window, as a user does, and runs to `step`.
    void runTo(int step) {
        Stepper::steps = state.StepCount;
        Stepper::stopAt = step;
        const QPoint go = Controls(*form).Go->mapTo(form.get(), Controls(*form).Go->rect().center());
        QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {}, go);
        QCOMPARE(state.StepCount, step);
    }
    void key(QWindow* window, Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(window, k, mods);
        settle();
    }
    TimelineWindow* openTimeline() {
        key(form->windowHandle(), Qt::Key_T, Qt::ControlModifier);
        TimelineWindow* t = Controls(*form).timeline();
        if (t && t->windowHandle() && !QTest::qWaitForWindowExposed(t->windowHandle())) qWarning("timeline not exposed");
        settle();
        return t;
    }
    // Types `text` into the timeline's step field, as a click there and keys do.
    void typeStep(TimelineWindow* timeline, const QString& text, Qt::Key end = Qt::Key_Return) {
        QTest::mouseClick(timeline->StepField, Qt::LeftButton);
        timeline->StepField->selectAll();
        QTest::keyClicks(timeline->StepField, text);
        QTest::keyClick(timeline->StepField, end);
        settle();
    }
    void shows(int step) {
        QCOMPARE(state.StepCount, step);
        QVERIFY2(RecordOf(state) == literal[static_cast<std::size_t>(step)],
                 qPrintable(QStringLiteral("state of step %1").arg(step)));
        // In the present LTime shows the count only while ShowTime is set.
        if (Controls(*form).showsPast()) QCOMPARE(Controls(*form).LTime->text(), QString::number(step));
        QCOMPARE(Controls(*form).timeline()->position(), static_cast<long long>(step));
    }
};

} // namespace

class TestTimeline : public QObject {
    Q_OBJECT
private slots:
    // The timeline opens beside the main window, whole on the screen.
    void timelineOpensBesideTheWindowOnTheScreen() {
        Timeline f(10);
        f.runTo(10);
        TimelineWindow* timeline = f.openTimeline();
        const QRect screen = f.form->screen()->availableGeometry();
        QVERIFY2(screen.contains(timeline->frameGeometry()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4")
                                .arg(timeline->x())
                                .arg(timeline->y())
                                .arg(timeline->width())
                                .arg(timeline->height())));
        QVERIFY(!timeline->frameGeometry().intersects(f.form->frameGeometry()));
    }
    void placeBeside_data() {
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QRect>("owner");
        QTest::addColumn<QPoint>("placed");
        // A timeline frame of 788 x 110 each time.
        QTest::newRow("right") << QRect(0, 0, 1600, 900) << QRect(100, 100, 695, 420) << QPoint(803, 100);
        QTest::newRow("left") << QRect(0, 0, 1600, 900) << QRect(800, 100, 695, 420) << QPoint(4, 100);
        QTest::newRow("below") << QRect(0, 0, 1600, 800) << QRect(454, 242, 695, 420) << QPoint(454, 670);
        QTest::newRow("below, slid left") << QRect(0, 0, 1024, 768) << QRect(329, 0, 695, 420) << QPoint(236, 428);
        QTest::newRow("above") << QRect(0, 0, 1024, 768) << QRect(100, 300, 695, 420) << QPoint(100, 182);
        QTest::newRow("right, slid up") << QRect(0, 24, 1600, 876) << QRect(0, 850, 695, 40) << QPoint(703, 790);
        QTest::newRow("a screen with a panel on the left")
            << QRect(48, 0, 1552, 900) << QRect(800, 100, 695, 420) << QPoint(800, 528);
        QTest::newRow("no room anywhere") << QRect(0, 0, 800, 600) << QRect(0, 0, 800, 600) << QPoint(12, 0);
    }
    void placeBeside() {
        QFETCH(QRect, screen);
        QFETCH(QRect, owner);
        QFETCH(QPoint, placed);
        QCOMPARE(PlaceBeside(owner, QSize(788, 110), screen), placed);
    }

    void keysShowTheStepsOfTheRun_data() {
        QTest::addColumn<QList<int>>("keys"); // key, modifiers, step shown after it
        const int none = 0, ctrl = Qt::ControlModifier;
        QTest::newRow("first, next, previous")
            << QList<int>{Qt::Key_Home, none, 0, Qt::Key_Right, none, 1, Qt::Key_Right, none, 2,
                          Qt::Key_Left, none, 1, Qt::Key_Left, none, 0, Qt::Key_Left, none, 0};
        // A page is a fiftieth of the run: 5 of its 250 steps.
        QTest::newRow("pages")
            << QList<int>{Qt::Key_Home, none, 0, Qt::Key_PageUp, none, 5, Qt::Key_Right, ctrl, 10,
                          Qt::Key_End, none, 250, Qt::Key_Right, ctrl, 250, Qt::Key_PageDown, none, 245,
                          Qt::Key_Left, ctrl, 240, Qt::Key_Home, none, 0, Qt::Key_PageDown, none, 0};
        QTest::newRow("back from the end") << QList<int>{Qt::Key_Left, none, 249, Qt::Key_Left, none, 248};
    }
    void keysShowTheStepsOfTheRun() {
        QFETCH(QList<int>, keys);
        Timeline f(250);
        f.runTo(250);
        TimelineWindow* timeline = f.openTimeline();
        QVERIFY(timeline && timeline->isVisible());
        QCOMPARE(QApplication::focusWidget(), timeline);
        QCOMPARE(timeline->last(), 250LL);
        for (int k = 0; k + 2 < keys.size(); k += 3) {
            f.key(timeline->windowHandle(), Qt::Key(keys[k]), Qt::KeyboardModifiers(keys[k + 1]));
            f.shows(keys[k + 2]);
            // The past is looked at, not edited; step 250 is the present.
            const bool past = keys[k + 2] != 250;
            QCOMPARE(Controls(*f.form).showsPast(), past);
            QCOMPARE(Controls(*f.form).EditDT->isReadOnly(), past);
            QCOMPARE(Controls(*f.form).EditA2->isReadOnly(), past);
            QCOMPARE(Controls(*f.form).Go->isVisible(), !past);
            QCOMPARE(Controls(*f.form).ContinueHere->isVisible(), past);
            QCOMPARE(Controls(*f.form).Open1->isEnabled(), !past);
        }
        // End is the present again, editable.
        f.key(timeline->windowHandle(), Qt::Key_End);
        f.shows(250);
        QVERIFY(!Controls(*f.form).showsPast());
        QVERIFY(!Controls(*f.form).EditDT->isReadOnly());
        QVERIFY(Controls(*f.form).Go->isVisible() && !Controls(*f.form).ContinueHere->isVisible());
        QVERIFY(f.dialogs.errors.isEmpty());
    }

    // A step typed into the field and Enter show that step, or the nearest
    // one the run keeps; the window's keys work again after it.
    void theStepFieldShowsTheStepTyped_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("key"); // that ends the typing
        QTest::addColumn<int>("shown");
        QTest::newRow("a step between frames") << QStringLiteral("137") << int(Qt::Key_Return) << 137;
        QTest::newRow("the first") << QStringLiteral("0") << int(Qt::Key_Enter) << 0;
        QTest::newRow("past the present: the present") << QStringLiteral("9999") << int(Qt::Key_Return) << 250;
        QTest::newRow("nothing typed: stays") << QString() << int(Qt::Key_Return) << 60;
        QTest::newRow("Esc: stays") << QStringLiteral("137") << int(Qt::Key_Escape) << 60;
    }
    void theStepFieldShowsTheStepTyped() {
        QFETCH(QString, typed);
        QFETCH(int, key);
        QFETCH(int, shown);
        Timeline f(250);
        f.runTo(250);
        TimelineWindow* timeline = f.openTimeline();
        f.typeStep(timeline, QStringLiteral("60"));
        f.shows(60);
        f.typeStep(timeline, typed, Qt::Key(key));
        f.shows(shown);
        QCOMPARE(timeline->StepField->text(), QString::number(shown));
        // Enter in the field went to the step only, not Go.
        QVERIFY(f.state.Stopped);
        QCOMPARE(Controls(*f.form).showsPast(), shown != 250);
        QCOMPARE(QApplication::focusWidget(), timeline);
        f.key(timeline->windowHandle(), Qt::Key_Left);
        f.shows(std::max(shown - 1, 0));
        QCOMPARE(timeline->StepField->text(), QString::number(std::max(shown - 1, 0)));
        QVERIFY(f.dialogs.errors.isEmpty());
    }

    // Until the user sets a rate, playback takes about 20 s for the whole
    // run, however long it is; a rate the user set stays.
    void playbackTakesTheRunInTwentySeconds() {
        Timeline f(900);
        f.runTo(250);
        TimelineWindow* timeline = f.openTimeline();
        QCOMPARE(timeline->Rate->value(), 13); // 250 steps / 20 s
        // It follows the run as it grows.
        f.runTo(900);
        QCOMPARE(timeline->Rate->value(), 45);
        QCOMPARE(timeline->pageStride(), 18LL);
        timeline->activateWindow();
        f.settle();
        QTest::mouseClick(timeline->Rate, Qt::LeftButton);
        timeline->Rate->selectAll();
        QTest::keyClicks(timeline->Rate, QStringLiteral("7"));
        QTest::keyClick(timeline->Rate, Qt::Key_Return);
        QCOMPARE(timeline->Rate->value(), 7);
        // Enter there set the rate, and gave the keys back to the window.
        QVERIFY(f.state.Stopped);
        QCOMPARE(QApplication::focusWidget(), timeline);
        f.key(timeline->windowHandle(), Qt::Key_Home);
        f.key(timeline->windowHandle(), Qt::Key_C, Qt::AltModifier);
        QVERIFY(!Controls(*f.form).showsPast());
        f.runTo(400);
        QCOMPARE(timeline->Rate->value(), 7);
    }

    // Enter in the timeline is Enter in the main window: Go, which is
    // "Continue from here" while a past step is shown.
    void enterInTheTimelineIsGo() {
        Timeline f(300);
        f.runTo(250);
        TimelineWindow* timeline = f.openTimeline();
        f.key(timeline->windowHandle(), Qt::Key_Home);
        f.key(timeline->windowHandle(), Qt::Key_Right);
        f.key(timeline->windowHandle(), Qt::Key_Return);
        QVERIFY(!Controls(*f.form).showsPast());
        QCOMPARE(timeline->last(), 1LL);
        Stepper::steps = 1;
        Stepper::stopAt = 300;
        QTest::keyClick(timeline->windowHandle(), Qt::Key_Enter);
        QCOMPARE(f.state.StepCount, 300);
        QVERIFY(RecordOf(f.state) == f.literal[300]);
        QVERIFY(f.dialogs.errors.isEmpty());
    }

    // Alt with the timeline's keys moves through the run from the main
    // window, with the timeline open or closed; the keyboard stays there.
    void theMainWindowsAltKeysMoveTheTimeline() {
        Timeline f(250);
        f.runTo(250);
        QWindow* main = f.form->windowHandle();
        f.key(main, Qt::Key_Home, Qt::AltModifier);
        TimelineWindow* timeline = Controls(*f.form).timeline();
        QVERIFY(timeline && timeline->isVisible());
        f.shows(0);
        f.form->activateWindow();
        Controls(*f.form).EditA1->setFocus();
        f.settle();
        const QList<int> keys{Qt::Key_Right, 1,  Qt::Key_PageUp, 6,   Qt::Key_Left,     5,
                              Qt::Key_End,   250, Qt::Key_Left,  249, Qt::Key_PageDown, 244};
        for (int k = 0; k < keys.size(); k += 2) {
            f.key(main, Qt::Key(keys[k]), Qt::AltModifier);
            f.shows(keys[k + 1]);
        }
        QCOMPARE(QApplication::focusWidget(), Controls(*f.form).EditA1);
        QCOMPARE(Controls(*f.form).EditA1->text(), QStringLiteral("1"));
        // The view's Ctrl+Left is the view's still.
        f.key(main, Qt::Key_Left, Qt::ControlModifier);
        f.shows(244);
        QVERIFY(f.dialogs.errors.isEmpty());
    }

    // The strip shows every kept step; a click on it shows the step under
    // the pointer, and each curve can be hidden.
    void theStripShowsTheRunAndAClickThereShowsAStep() {
        Timeline f(250);
        f.runTo(250);
        TimelineWindow* timeline = f.openTimeline();
        TimelineStrip* strip = timeline->Strip;
        QVERIFY(strip->isVisible());
        QVERIFY2(strip->pointCount() >= 3, qPrintable(QString::number(strip->pointCount())));
        const int x = strip->xOf(137);
        const long long under = strip->stepAt(x);
        QVERIFY(std::abs(under - 137) <= 1);
        QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(x, strip->height() / 2));
        f.settle();
        f.shows(static_cast<int>(under));
        QCOMPARE(strip->xOf(timeline->position()), x);
        // A drag follows the pointer.
        QTest::mousePress(strip, Qt::LeftButton, {}, QPoint(strip->xOf(20), 5));
        QMouseEvent move(QEvent::MouseMove, QPointF(strip->xOf(200), 5), strip->mapToGlobal(QPointF(strip->xOf(200), 5)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(strip, &move);
        QTest::mouseRelease(strip, Qt::LeftButton, {}, QPoint(strip->xOf(200), 5));
        f.settle();
        QVERIFY(std::abs(timeline->position() - 200) <= 1);
        f.shows(static_cast<int>(timeline->position()));
        for (QCheckBox* box : {timeline->ShowSpread, timeline->ShowClosest, timeline->ShowEnergy}) {
            QTest::mouseClick(box, Qt::LeftButton);
            QVERIFY(!box->isChecked());
        }
        QVERIFY(!strip->shown(TimelineStrip::Spread) && !strip->shown(TimelineStrip::Closest) &&
                !strip->shown(TimelineStrip::Energy));
        // The keys are the window's still.
        f.key(timeline->windowHandle(), Qt::Key_Home);
        f.shows(0);
    }

    // While a run goes, the timeline's time is the time of the step it shows.
    void theTimeShownIsTheTimeOfTheStep() {
        Timeline f(120);
        f.runTo(10);
        TimelineWindow* timeline = f.openTimeline();
        QStringList seen;
        Stepper::eachStep = [&] {
            if (f.state.StepCount % 30 == 0)
                seen << timeline->StepField->text() + QLatin1Char(' ') + timeline->TimeLabel->text();
        };
        f.runTo(120);
        Stepper::eachStep = nullptr;
        QStringList want;
        for (int step = 30; step < 120; step += 30)
            want << QStringLiteral("%1 Time %2").arg(step).arg(RealText(static_cast<Real>(step) * f.state.Dt));
        QCOMPARE(seen, want);
    }

    // While a past step is shown, Save says why it waits; Save As saves the
    // step shown as a new file, and the present stays as it was.
    void savingWhileAPastStepIsShown() {
        Timeline f(250);
        const QByteArray original = f.readFile(f.file);
        f.runTo(250);
        TimelineWindow* timeline = f.openTimeline();
        f.typeStep(timeline, QStringLiteral("137"));
        f.shows(137);
        f.form->activateWindow();
        f.settle();
        f.key(f.form->windowHandle(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(f.readFile(f.file), original);
        QVERIFY(f.dialogs.questions.isEmpty() && f.dialogs.saveRequests == 0);
        QStatusBar* bar = f.form->findChild<QStatusBar*>();
        QVERIFY(bar && bar->isVisible());
        QVERIFY2(bar->currentMessage().startsWith(QStringLiteral("Save waits while step 137")),
                 qPrintable(bar->currentMessage()));

        const QString copy = f.path(QStringLiteral("step137.orbl"));
        f.dialogs.saveNames.enqueue(copy);
        Controls(*f.form).Saveas1->trigger();
        f.settle();
        QVERIFY(f.readFile(copy) ==
                QByteArray(reinterpret_cast<const char*>(f.literal[137].data()), StructureRecordSize));
        QVERIFY(Controls(*f.form).showsPast());
        f.shows(137);
        QCOMPARE(Controls(*f.form).FName->text(), f.file);
        QCOMPARE(f.readFile(f.file), original);
        f.key(timeline->windowHandle(), Qt::Key_End);
        f.shows(250);
        QCOMPARE(f.state.CurrentFileName, f.file.toStdString());
        QVERIFY(f.form->StructureUnsaved());
        QVERIFY(f.dialogs.errors.isEmpty());
    }

    // Opened again with Ctrl+T after the main window moved, the timeline is
    // placed beside it by the rule of its first opening.
    void theTimelineReopensBesideTheWindow() {
        Timeline f(10);
        f.runTo(10);
        TimelineWindow* timeline = f.openTimeline();
        const QPoint before = timeline->pos();
        timeline->close();
        f.settle();
        f.form->move(f.form->pos() + QPoint(40, 30));
        f.settle();
        // The user comes back to the main window for Ctrl+T.
        f.form->activateWindow();
        timeline = f.openTimeline();
        const QRect screen = f.form->screen()->availableGeometry();
        QCOMPARE(timeline->pos(), PlaceBeside(f.form->frameGeometry(), timeline->frameGeometry().size(), screen));
        QVERIFY(timeline->pos() != before);
    }

    // "Continue from here" in Go's place is in the window's font, whole, and
    // covers no other control.
    void continueFromHereIsReadable() {
        Timeline f(10);
        f.runTo(10);
        TimelineWindow* timeline = f.openTimeline();
        f.key(timeline->windowHandle(), Qt::Key_Home);
        QPushButton* b = Controls(*f.form).ContinueHere;
        QVERIFY(b->isVisible());
        QCOMPARE(b->font(), Controls(*f.form).Go->font());
        // The text's lines fit inside the button's frame.
        const QSize text = b->fontMetrics().size(0, b->text());
        QVERIFY2(text.width() + 8 <= b->width() && text.height() + 8 <= b->height(),
                 qPrintable(QStringLiteral("%1x%2 for %3x%4").arg(b->width()).arg(b->height()).arg(text.width()).arg(text.height())));
        QVERIFY(b->geometry().contains(Controls(*f.form).Go->geometry()));
        for (QWidget* other : b->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (other != b && other != Controls(*f.form).Go && other->isVisible())
                QVERIFY2(!other->geometry().intersects(b->geometry()), qPrintable(other->objectName()));
    }

    void continuedRunEndsAsTheRunThatNeverWentBack_data() {
        QTest::addColumn<int>("from");
        QTest::newRow("start") << 0;
        QTest::newRow("between frames") << 137;
        QTest::newRow("on a frame") << 100;
    }
    void continuedRunEndsAsTheRunThatNeverWentBack() {
        QFETCH(int, from);
        Timeline f(250);
        f.runTo(250);
        TimelineWindow* timeline = f.openTimeline();
        f.key(timeline->windowHandle(), Qt::Key_Home);
        for (int k = 0; k < from; ++k) QTest::keyClick(timeline->windowHandle(), Qt::Key_Right);
        f.settle();
        f.shows(from);
        f.key(timeline->windowHandle(), Qt::Key_C, Qt::AltModifier);
        QVERIFY(!Controls(*f.form).showsPast());
        QCOMPARE(timeline->last(), static_cast<long long>(from));
        QVERIFY(!Controls(*f.form).EditDT->isReadOnly() && Controls(*f.form).Go->isVisible());
        QCOMPARE(f.form->StructureUnsaved(), from != 0);
        f.runTo(250);
        QVERIFY(RecordOf(f.state) == f.literal[250]);
        QVERIFY(f.dialogs.errors.isEmpty());
    }

    // Alt+C acts when it is pressed: a click on Go's place or Ctrl+S that
    // follows at once finds the present, not the step still shown.
    void whatFollowsAltCFindsThePresent() {
        Timeline f(250);
        f.runTo(250);
        TimelineWindow* timeline = f.openTimeline();
        f.typeStep(timeline, QStringLiteral("100"));
        f.shows(100);
        f.key(timeline->windowHandle(), Qt::Key_C, Qt::AltModifier);
        QVERIFY(!Controls(*f.form).showsPast());
        QVERIFY(Controls(*f.form).Save1->isEnabled());
        f.runTo(200);
        QVERIFY(RecordOf(f.state) == f.literal[200]);
        QVERIFY(f.dialogs.errors.isEmpty());
    }

    // Keys pressed right after Stop, while the run winds down, are the
    // timeline's: a user who stops and goes back at once loses none.
    void keysRightAfterStopReachTheTimeline() {
        Timeline f(200);
        f.runTo(100);
        TimelineWindow* timeline = f.openTimeline();
        Stepper::steps = f.state.StepCount;
        Stepper::stopAt = 200;
        Stepper::afterStop = [timeline] { QTest::keyClick(timeline->windowHandle(), Qt::Key_Home); };
        QTest::mouseClick(Controls(*f.form).Go, Qt::LeftButton);
        Stepper::afterStop = nullptr;
        f.settle();
        f.shows(0);
    }

    void theFirstStepSavesAsTheFileTheRunStartedFrom() {
        Timeline f(40);
        const QByteArray original = f.readFile(f.file);
        f.runTo(40);
        TimelineWindow* timeline = f.openTimeline();
        f.key(timeline->windowHandle(), Qt::Key_Home);
        f.key(timeline->windowHandle(), Qt::Key_C, Qt::AltModifier);
        QVERIFY(!Controls(*f.form).showsPast());
        f.key(f.form->windowHandle(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(f.readFile(f.file), original);
        QVERIFY(f.dialogs.errors.isEmpty() && f.dialogs.questions.isEmpty());
    }

    void closingAsksAboutThePresentNotTheStepShown() {
        // Step 0 is the file; the present, 30 steps on, is not saved.
        Timeline f(30);
        f.runTo(30);
        TimelineWindow* timeline = f.openTimeline();
        f.key(timeline->windowHandle(), Qt::Key_Home);
        f.dialogs.askAnswers.enqueue(DialogProvider::Answer::Cancel);
        f.form->close();
        QCOMPARE(f.dialogs.questions, QStringList{StructureChangedQuestion});
        QVERIFY(f.form->isVisible());
        f.shows(30);
    }

    void playbackRunsToTheEndOrLoops() {
        Timeline f(60);
        f.runTo(60);
        TimelineWindow* timeline = f.openTimeline();
        f.key(timeline->windowHandle(), Qt::Key_Home);
        timeline->Rate->setValue(TimelineWindow::FastestRate);
        f.key(timeline->windowHandle(), Qt::Key_Space);
        QVERIFY(timeline->playing());
        QTRY_VERIFY(!timeline->playing());
        f.shows(60);
        // With loop, playback goes round until paused.
        timeline->Loop->setChecked(true);
        timeline->Rate->setValue(100);
        f.key(timeline->windowHandle(), Qt::Key_Space);
        QTRY_VERIFY(timeline->position() < 30);
        QTRY_VERIFY(timeline->position() > 30);
        f.key(timeline->windowHandle(), Qt::Key_Space);
        QVERIFY(!timeline->playing());
        f.shows(static_cast<int>(timeline->position()));
    }

    void anOpenedRunIsAStructureWithoutAFile() {
        Timeline f(35);
        // A run recorded without a window, as orbelin-replay --record does.
        const QString run = f.path(QStringLiteral("run.orbr"));
        {
            StructureState s;
            ReadStructureFile(s, f.file.toStdString());
            LoadStructureRecord(s);
            auto writer = RunFileWriter::Create(run.toStdString(), 10);
            RunPlan plan;
            plan.steps = 35;
            plan.step = FastIntegrationStep;
            plan.observers = {writer.get()};
            QCOMPARE(RunSteps(s, plan).done, 35LL);
        }
        f.dialogs.runNames.enqueue(run);
        Controls(*f.form).OpenRun1->trigger();
        f.settle();
        // The run-file dialog, not the structure one.
        QCOMPARE(f.dialogs.runRequests, 1);
        QCOMPARE(f.dialogs.openRequests, 0);
        TimelineWindow* timeline = Controls(*f.form).timeline();
        QVERIFY(timeline && timeline->isVisible());
        QCOMPARE(timeline->first(), 0LL);
        QCOMPARE(timeline->last(), 35LL);
        f.shows(35);
        // The name line says where the structure came from, also after the
        // window is drawn afresh (where a file's name follows the start file).
        QCOMPARE(Controls(*f.form).FName->text(), QStringLiteral("run.orbr, step 35"));
        Expose(*f.form);
        QCOMPARE(Controls(*f.form).FName->text(), QStringLiteral("run.orbr, step 35"));

        f.key(timeline->windowHandle(), Qt::Key_Home);
        f.shows(0);
        // Taken up from step 20 and run on: it came from step 20 of the run.
        f.typeStep(timeline, QStringLiteral("20"));
        f.key(timeline->windowHandle(), Qt::Key_C, Qt::AltModifier);
        QCOMPARE(Controls(*f.form).FName->text(), QStringLiteral("run.orbr, step 20"));
        f.runTo(35);
        Expose(*f.form);
        QCOMPARE(Controls(*f.form).FName->text(), QStringLiteral("run.orbr, step 20"));
        f.key(timeline->windowHandle(), Qt::Key_End);
        f.key(timeline->windowHandle(), Qt::Key_C, Qt::AltModifier);
        // No file holds it: Save asks for a name.
        const QString out = f.path(QStringLiteral("out.orbl"));
        f.dialogs.saveNames.enqueue(out);
        f.key(f.form->windowHandle(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(f.dialogs.saveRequests, 1);
        const QByteArray saved = f.readFile(out);
        QVERIFY(saved == QByteArray(reinterpret_cast<const char*>(f.literal[35].data()), StructureRecordSize));
        QCOMPARE(Controls(*f.form).FName->text(), out);
        QVERIFY(f.dialogs.errors.isEmpty());
    }

    // A long run file shows how far its opening is, with Cancel; a
    // cancelled opening leaves the window's own run as it was.
    void aLongOpeningShowsProgressAndCancels_data() {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("run to its end") << false;
        QTest::newRow("cancelled") << true;
    }
    void aLongOpeningShowsProgressAndCancels() {
        QFETCH(bool, cancel);
        Timeline f(35);
        f.runTo(30);
        const QString run = f.path(QStringLiteral("long.orbr"));
        constexpr long long frames = 21000;
        {
            StructureState s;
            ReadStructureFile(s, f.file.toStdString());
            LoadStructureRecord(s);
            QFile out(run);
            QVERIFY(out.open(QIODevice::WriteOnly));
            const RunHeaderBytes header = EncodeRunHeader(1);
            out.write(reinterpret_cast<const char*>(header.data()), static_cast<qint64>(header.size()));
            RunFrame frame = FrameOf(s, 0, FrameReason::Start);
            for (long long k = 0; k < frames; ++k) {
                frame.step = k;
                frame.reason = k == 0 ? FrameReason::Start : FrameReason::Every;
                const RunFrameBytes bytes = EncodeRunFrame(frame);
                out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
            }
        }
        int shown = 0;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            auto* progress = f.form->findChild<QProgressDialog*>(QStringLiteral("OpeningRun"));
            if (!progress || !progress->isVisible()) return;
            ++shown;
            if (cancel && shown == 2) QTest::mouseClick(progress->findChild<QPushButton*>(), Qt::LeftButton);
        });
        look.start(0);
        // The run is not saved: the opening asks, and is told to go on.
        f.dialogs.askAnswers.enqueue(DialogProvider::Answer::No);
        f.dialogs.runNames.enqueue(run);
        Controls(*f.form).OpenRun1->trigger();
        f.settle();
        look.stop();
        QVERIFY2(shown >= 2, "no progress was shown");
        QVERIFY(!f.form->findChild<QProgressDialog*>(QStringLiteral("OpeningRun")));
        QVERIFY(f.dialogs.errors.isEmpty());
        TimelineWindow* timeline = Controls(*f.form).timeline();
        if (cancel) {
            // Nothing opened: the structure, its file and its run are as before.
            QCOMPARE(Controls(*f.form).FName->text(), f.file);
            // The keys are the window's again.
            TimelineWindow* t = f.openTimeline();
            QVERIFY(t && t->isVisible());
            QCOMPARE(t->first(), 0LL);
            QCOMPARE(t->last(), 30LL);
            f.shows(30);
            f.key(t->windowHandle(), Qt::Key_Home);
            f.shows(0);
        } else {
            QVERIFY(timeline && timeline->isVisible());
            QCOMPARE(timeline->first(), 0LL);
            QCOMPARE(timeline->last(), frames - 1);
            QCOMPARE(Controls(*f.form).FName->text(), QStringLiteral("long.orbr, step %1").arg(frames - 1));
        }
    }

    // Home, Alt+C and Ctrl+Z: the run is back as it was, in the timeline
    // and the window; once the continued run steps, the continue stays.
    void aContinueIsTakenBackWithCtrlZ_data() {
        QTest::addColumn<bool>("inMainWindow"); // where Ctrl+Z is pressed
        QTest::newRow("in the timeline") << false;
        QTest::newRow("in the main window") << true;
    }
    void aContinueIsTakenBackWithCtrlZ() {
        QFETCH(bool, inMainWindow);
        Timeline f(140);
        f.runTo(120);
        TimelineWindow* timeline = f.openTimeline();
        f.key(timeline->windowHandle(), Qt::Key_Home);
        QVERIFY2(timeline->Notice->text().contains(QStringLiteral("replaces the 120 later steps")),
                 qPrintable(timeline->Notice->text()));
        QVERIFY(!Controls(*f.form).Undo1->isEnabled());
        f.key(timeline->windowHandle(), Qt::Key_C, Qt::AltModifier);
        QCOMPARE(timeline->last(), 0LL);
        QVERIFY(Controls(*f.form).Undo1->isEnabled());
        f.key(inMainWindow ? f.form->windowHandle() : timeline->windowHandle(), Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(!Controls(*f.form).showsPast());
        QCOMPARE(timeline->first(), 0LL);
        QCOMPARE(timeline->last(), 120LL);
        f.shows(120);
        f.key(timeline->windowHandle(), Qt::Key_Home);
        f.shows(0);
        f.key(timeline->windowHandle(), Qt::Key_Right);
        f.shows(1);
        f.key(timeline->windowHandle(), Qt::Key_End);
        f.shows(120);
        f.runTo(130);
        QVERIFY(RecordOf(f.state) == f.literal[130]);

        // Continued, then a step: no undo any more.
        f.key(timeline->windowHandle(), Qt::Key_Home);
        f.key(timeline->windowHandle(), Qt::Key_C, Qt::AltModifier);
        f.runTo(5);
        QVERIFY(!Controls(*f.form).Undo1->isEnabled());
        f.key(f.form->windowHandle(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(timeline->last(), 5LL);
        QVERIFY(RecordOf(f.state) == f.literal[5]);
        QVERIFY(f.dialogs.errors.isEmpty());
    }

    // A window that ended without closing left its run: the next start
    // offers it; Restore brings back the last step, the whole timeline, the
    // commentary as typed and the file name, with the structure unsaved.
    void aRunLeftBehindIsOffered_data() {
        QTest::addColumn<int>("answer"); // Restore, Discard, Later
        QTest::newRow("restore") << 0;
        QTest::newRow("discard") << 1;
        QTest::newRow("later") << 2;
    }
    void aRunLeftBehindIsOffered() {
        QFETCH(int, answer);
        Timeline f(300);
        f.runTo(250);
        Controls(*f.form).Comment->setPlainText(QStringLiteral("typed, not saved"));
        const QString folder = f.path(QStringLiteral("cache/orbelin"));
        // What a kill leaves: the history and its note, locked by no one.
        QDir cache(folder);
        const QStringList files = cache.entryList({QStringLiteral("history-*")}, QDir::Files);
        QCOMPARE(files.size(), 2);
        for (const QString& name : files) {
            const QString left = QString(name).replace(QRegularExpression(QStringLiteral("^history-[0-9]+-")),
                                                         QStringLiteral("history-1-"));
            QVERIFY(::link(QFile::encodeName(cache.filePath(name)).constData(),
                           QFile::encodeName(cache.filePath(left)).constData()) == 0);
        }
        f.dialogs.askAnswers.enqueue(DialogProvider::Answer::No);
        f.form->close();
        f.form.reset();
        f.settle();
        QCOMPARE(cache.entryList({QStringLiteral("history-*")}, QDir::Files).size(), 2);

        StructureState fresh;
        MainFormFixture g;
        g.startWith(f.file);
        qputenv("XDG_CACHE_HOME", QFile::encodeName(f.path(QStringLiteral("cache"))));
        g.dialogs.choices.enqueue(answer);
        g.show();
        Stepper::form = g.form.get();
        g.form->setStepEngine(&Stepper::Step);
        g.settle();
        QCOMPARE(g.dialogs.choiceQuestions,
                 QStringList{QStringLiteral("Orbelin ended while a run was in progress. Restore it?")});
        QCOMPARE(g.dialogs.choiceButtons.first(),
                 (QStringList{QStringLiteral("Restore"), QStringLiteral("Discard"), QStringLiteral("Later")}));
        const int left = static_cast<int>(cache.entryList({QStringLiteral("history-1-*")}, QDir::Files).size());
        if (answer != 0) {
            QCOMPARE(left, answer == 1 ? 0 : 2);
            QCOMPARE(g.state.StepCount, 0);
            return;
        }
        QCOMPARE(g.state.StepCount, 250);
        QVERIFY(RecordOf(g.state) == f.literal[250]);
        QCOMPARE(Controls(*g.form).Comment->toPlainText(), QStringLiteral("typed, not saved"));
        QCOMPARE(Controls(*g.form).FName->text(), f.file);
        QVERIFY(g.form->StructureUnsaved());
        QVERIFY(g.form->CommentaryUnsaved());
        TimelineWindow* timeline = Controls(*g.form).timeline();
        QVERIFY(timeline && timeline->isVisible());
        QCOMPARE(timeline->first(), 0LL);
        QCOMPARE(timeline->last(), 250LL);
        // Save writes the file the run came from.
        QTest::keyClick(g.form->windowHandle(), Qt::Key_S, Qt::ControlModifier);
        g.settle();
        QCOMPARE(g.dialogs.saveRequests, 0);
        QVERIFY(g.readFile(f.file) ==
                QByteArray(reinterpret_cast<const char*>(f.literal[250].data()), StructureRecordSize));
        timeline->Choose(123);
        QCOMPARE(g.state.StepCount, 123);
        QVERIFY(RecordOf(g.state) == f.literal[123]);
        QVERIFY(g.dialogs.errors.isEmpty());
    }

    // With the disk full the run goes on, the main window says once why its
    // earlier steps are no longer kept, and what is on disk stays readable.
    void aFullDiskIsSaidOnce() {
        Timeline f(400);
        f.runTo(10);
        const QString folder = f.path(QStringLiteral("cache/orbelin"));
        const QStringList files = QDir(folder).entryList({QStringLiteral("history-*.orbr")}, QDir::Files);
        QCOMPARE(files.size(), 1);
        const QString history = QDir(folder).filePath(files.first());
        {
            const FileSizeLimit full(static_cast<rlim_t>(QFileInfo(history).size() + 100));
            QVERIFY(full.active);
            f.runTo(300);
        }
        QVERIFY(RecordOf(f.state) == f.literal[300]);
        const QString said = f.form->statusBar()->currentMessage();
        QVERIFY2(said.startsWith(QStringLiteral("Earlier steps are no longer being kept: ")), qPrintable(said));
        QVERIFY(QFileInfo(history).size() >= static_cast<qint64>(RunHeaderSize + RunFrameSize));
        QCOMPARE((QFileInfo(history).size() - static_cast<qint64>(RunHeaderSize)) % static_cast<qint64>(RunFrameSize), 0);
        QVERIFY(RunFileReader(history.toStdString()).frameCount() > 0);
        QVERIFY(f.dialogs.errors.isEmpty());
        // Space again: kept again.
        f.runTo(400);
        QCOMPARE(f.form->statusBar()->currentMessage(), QStringLiteral("Steps of the run are kept again."));
        TimelineWindow* timeline = f.openTimeline();
        QCOMPARE(timeline->first(), 0LL);
        for (int step : {5, 380}) {
            timeline->Choose(step);
            QCOMPARE(f.state.StepCount, step);
            QVERIFY(RecordOf(f.state) == f.literal[static_cast<std::size_t>(step)]);
        }
    }

    void closingTheTimelineBringsThePresentBack() {
        Timeline f(30);
        f.runTo(30);
        TimelineWindow* timeline = f.openTimeline();
        f.key(timeline->windowHandle(), Qt::Key_Home);
        QVERIFY(Controls(*f.form).showsPast());
        timeline->close();
        f.settle();
        QVERIFY(!Controls(*f.form).showsPast());
        QVERIFY(RecordOf(f.state) == f.literal[30]);
        QVERIFY(Controls(*f.form).Go->isVisible() && !Controls(*f.form).EditDT->isReadOnly());
    }

    void aRunGoesOnWhereItsPastCannotBeKept() {
        Timeline f(20);
        // The cache folder cannot be made: a file is in its way.
        f.writeFile(f.path(QStringLiteral("cache")), "in the way");
        f.runTo(20);
        QVERIFY(RecordOf(f.state) == f.literal[20]);
        QVERIFY(f.dialogs.errors.isEmpty());
        TimelineWindow* timeline = f.openTimeline();
        QVERIFY(timeline->Notice->isVisible());
        QVERIFY2(timeline->Notice->text().startsWith(QStringLiteral("Earlier steps are not kept: ")),
                 qPrintable(timeline->Notice->text()));
        QCOMPARE(timeline->first(), 20LL);
        QCOMPARE(timeline->last(), 20LL);
    }

    void aNewStructureHasNoPast() {
        Timeline f(20);
        f.runTo(20);
        const QString other = f.writeStructure(QStringLiteral("other.orbl"), CrowdOfNine);
        f.dialogs.askAnswers.enqueue(DialogProvider::Answer::No);
        f.dialogs.openNames.enqueue(other);
        Controls(*f.form).Open1->trigger();
        TimelineWindow* timeline = f.openTimeline();
        QCOMPARE(timeline->first(), 0LL);
        QCOMPARE(timeline->last(), 0LL);
    }
};

QTEST_MAIN(TestTimeline)
#include "tst_timeline.moc"
