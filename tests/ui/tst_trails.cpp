// View > Trails through the window: remembered for the user, drawn along each
// particle's path and nowhere else, the same for a step looked back at as
// while it ran, and no trace of them once they are off.
#include <QAction>
#include <QLineEdit>
#include <QtTest>

#include <functional>
#include <map>
#include <vector>

#include "fixtures/crowd.h"
#include "form_controls.h"
#include "main_form_fixture.h"
#include "model/fast_step.h"
#include "ui/timeline_window.h"

namespace {

constexpr QRgb Black = qRgb(0, 0, 0);
constexpr QRgb Yellow = qRgb(255, 255, 0);

// The window's own step; a Go press stops the run after `stopAt` steps of it.
// `before(k)` looks at the window after k steps, before the next.
struct Stepper {
    static inline TMainForm* form = nullptr;
    static inline int steps = 0;
    static inline int stopAt = 0;
    static inline std::function<void(int)> before;
    static void Step(StructureState& s) {
        if (before) before(steps);
        FastIntegrationStep(s);
        if (++steps == stopAt) QMetaObject::invokeMethod(Controls(*form).Go, "click", Qt::QueuedConnection);
    }
};

// One particle of group 1 flying along x alone (no force on it): its path is
// one row of the picture, about 0.6 pixels a step.
void Mover(StructureState& s) {
    s.Dt = 0.01L;
    Place(s, 1, -0.8L);
    Launch(s, 1, 1);
}
constexpr double PixelsPerStep = 0.01 * 120 / 2;

QAction* Action(QWidget& form, const char* name) { return FindControl<QAction>(form, name); }

// Six particles of the three groups flying about under the usual forces.
void FlyingCrowd(StructureState& s) {
    const std::vector<int> flying{1, 5, 22, 30, 41, 57};
    s = Crowd({.occupied = flying, .seed = 5, .movingZ = true});
    for (int k : flying) Launch(s, k, s.Ux[k] * 10, 0, s.Uz[k] * 10);
}

struct Window : MainFormFixture {
    explicit Window(void (*fill)(StructureState&) = Mover) {
        startWith(writeStructure(QStringLiteral("start.orbl"), fill));
        show();
        Stepper::form = form.get();
        Stepper::before = nullptr;
        form->setStepEngine(&Stepper::Step);
    }
    ~Window() { Stepper::before = nullptr; }
    // Go, as a click, for `count` steps.
    void run(int count) {
        Stepper::steps = 0;
        Stepper::stopAt = count;
        const int before = state.StepCount;
        QTest::mouseClick(Controls(*form).Go, Qt::LeftButton);
        settle();
        QCOMPARE(state.StepCount, before + count);
    }
    QImage picture() const { return Controls(*form).Drawing->picture().copy(); }
    // Types a step into the timeline's step field and Enter, as a user does.
    void typeStep(TimelineWindow* timeline, const QString& text) {
        QTest::mouseClick(timeline->StepField, Qt::LeftButton);
        timeline->StepField->selectAll();
        QTest::keyClicks(timeline->StepField, text);
        QTest::keyClick(timeline->StepField, Qt::Key_Return);
        settle();
    }
    // The top left pixel of the particle's 2x2 marker.
    QPoint marker(const QImage& image) const {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (MarkerAt(image, x, y, Yellow)) return {x, y};
        return {-1, -1};
    }
};

} // namespace

class TestTrails : public QObject {
    Q_OBJECT
private slots:
    // The check mark and the length chosen come back in a new window, and
    // off stays off.
    void trailsAreRememberedForTheUser() {
        Window f;
        QVERIFY(!Action(*f.form, "Trails1")->isChecked()); // off at first
        QVERIFY(Action(*f.form, "TrailLength50")->isChecked());
        Action(*f.form, "TrailLength20")->trigger(); // a length chosen shows the trails
        QVERIFY(Action(*f.form, "Trails1")->isChecked());
        // Among the user's settings, where the program's others would go.
        QVERIFY(QFileInfo::exists(f.path(QStringLiteral("config/orbelin/orbelin.conf"))));
        f.form.reset();
        f.show();
        QVERIFY(Action(*f.form, "Trails1")->isChecked());
        QVERIFY(Action(*f.form, "TrailLength20")->isChecked());
        QVERIFY(!Action(*f.form, "TrailLength50")->isChecked());
        Action(*f.form, "Trails1")->trigger();
        f.form.reset();
        f.show();
        QVERIFY(!Action(*f.form, "Trails1")->isChecked());
        QVERIFY(Action(*f.form, "TrailLength20")->isChecked());
    }

    // With trails on, the picture after a run differs from the one without
    // them only along the particle's last steps, in its colour, darker
    // than the marker; turned off again, it is the picture without trails
    // pixel for pixel. Export Picture saves what the window shows.
    void trailsLieAlongThePathOnly_data() {
        QTest::addColumn<bool>("onDuringRun");
        QTest::newRow("turned on after the run") << false;
        QTest::newRow("on while it runs") << true;
    }
    void trailsLieAlongThePathOnly() {
        QFETCH(bool, onDuringRun);
        constexpr int Length = 20;
        Window f;
        Action(*f.form, "TrailLength20")->trigger();
        if (!onDuringRun) Action(*f.form, "Trails1")->trigger();
        QCOMPARE(Action(*f.form, "Trails1")->isChecked(), onDuringRun);
        f.run(60);
        const QImage shown = f.picture();
        Action(*f.form, "Trails1")->trigger();
        const QImage other = f.picture();
        const QImage& with = onDuringRun ? shown : other;
        const QImage& without = onDuringRun ? other : shown;

        // Without trails: the particle's marker on black, nothing else.
        const QPoint at = f.marker(without);
        QVERIFY(at.x() >= 0);
        QCOMPARE(CountColour(without, Black), without.width() * without.height() - 4);
        // With them: the particle's row up to the marker, in its colour,
        // darker the further back.
        int differing = 0, brightness = 0;
        for (int y = 0; y < with.height(); ++y)
            for (int x = 0; x < with.width(); ++x) {
                const QRgb p = with.pixel(x, y);
                if (p == without.pixel(x, y)) continue;
                ++differing;
                const QString where = QStringLiteral("(%1, %2), the marker at (%3, %4)")
                                          .arg(x).arg(y).arg(at.x()).arg(at.y());
                QVERIFY2(y == at.y() && x < at.x() && x >= at.x() - Length * PixelsPerStep - 1, qPrintable(where));
                QVERIFY2(qRed(p) == qGreen(p) && qBlue(p) == 0 && qRed(p) >= brightness, qPrintable(where));
                brightness = qRed(p);
            }
        QVERIFY2(differing >= Length * PixelsPerStep - 2, qPrintable(QString::number(differing)));
        QVERIFY(brightness > 0);

        // Export Picture saves the trails the window shows.
        if (!Action(*f.form, "Trails1")->isChecked()) Action(*f.form, "Trails1")->trigger();
        QVERIFY(f.picture() == with);
        f.dialogs.pictureNames << f.path(QStringLiteral("trails.png"));
        Controls(*f.form).ExportPicture->trigger();
        QVERIFY(QImage(f.path(QStringLiteral("trails.png"))).convertToFormat(QImage::Format_RGB32) == with);
    }

    // A step looked back at in the timeline has the trail it had while the
    // run drew it, and the present gets its own back.
    void aPastStepHasTheTrailItRanWith_data() {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("step");
        QTest::newRow("long trail, its start kept") << 100 << 30;
        QTest::newRow("short trail") << 10 << 45;
        QTest::newRow("at the first step") << 20 << 0;
    }
    void aPastStepHasTheTrailItRanWith() {
        QFETCH(int, length);
        QFETCH(int, step);
        Window f(FlyingCrowd);
        Action(*f.form, QStringLiteral("TrailLength%1").arg(length).toLatin1().constData())->trigger();
        std::map<int, QImage> whileRunning;
        Stepper::before = [&](int k) {
            if (k == step || k == 60) whileRunning[k] = f.picture();
        };
        f.run(80);
        Stepper::before = nullptr;
        const QImage present = f.picture();
        QVERIFY(whileRunning.count(60) && whileRunning.count(step));
        QVERIFY(whileRunning[60] != present);

        QTest::keyClick(f.form->windowHandle(), Qt::Key_T, Qt::ControlModifier);
        f.settle();
        TimelineWindow* timeline = Controls(*f.form).timeline();
        QVERIFY(timeline);
        f.typeStep(timeline, QString::number(step));
        QCOMPARE(f.state.StepCount, step);
        QVERIFY(f.picture() == whileRunning[step]);
        // Playback's next step adds to the trail as the run did.
        f.typeStep(timeline, QStringLiteral("59"));
        QTest::keyClick(timeline->windowHandle(), Qt::Key_Right);
        f.settle();
        QCOMPARE(f.state.StepCount, 60);
        QVERIFY(f.picture() == whileRunning[60]);
        QTest::keyClick(timeline->windowHandle(), Qt::Key_End);
        f.settle();
        QCOMPARE(f.state.StepCount, 80);
        QVERIFY(f.picture() == present);
    }
};

QTEST_MAIN(TestTrails)
#include "tst_trails.moc"
