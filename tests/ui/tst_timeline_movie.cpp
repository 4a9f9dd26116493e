// Timeline > Export Movie... through the window, the dialogs answered by the
// test: the steps chosen, at the rate and size chosen, each frame the picture
// the timeline shows of its step (trails and the view's turn included); a
// movie cancelled half-way leaves nothing behind.
#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QSpinBox>
#include <QtTest>

#include <map>
#include <utility>
#include <vector>

#include "fixtures/crowd.h"
#include "form_controls.h"
#include "main_form_fixture.h"
#include "model/fast_step.h"
#include "movie_probe.h"
#include "ui/movie_dialog.h"
#include "ui/timeline_window.h"

namespace {

// The window's own step; a Go press stops the run after `stopAt` steps.
struct Stepper {
    static inline TMainForm* form = nullptr;
    static inline int steps = 0;
    static inline int stopAt = 0;
    static void Step(StructureState& s) {
        FastIntegrationStep(s);
        if (++steps == stopAt) QMetaObject::invokeMethod(Controls(*form).Go, "click", Qt::QueuedConnection);
    }
};

// Six particles of the three groups flying about under the usual forces.
void FlyingCrowd(StructureState& s) {
    const std::vector<int> flying{1, 5, 22, 30, 41, 57};
    s = Crowd({.occupied = flying, .seed = 5, .movingZ = true});
    for (int k : flying) Launch(s, k, s.Ux[k] * 10, 0, s.Uz[k] * 10);
}

QStringList Entries(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// The mean channel difference where either picture has ink (is not black):
// the particles and their trails, not the black around them.
double InkDifference(const QImage& a, const QImage& b) {
    double sum = 0;
    long long pixels = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (qRed(p) + qGreen(p) + qBlue(p) + qRed(q) + qGreen(q) + qBlue(q) < 96) continue;
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
            ++pixels;
        }
    return pixels == 0 ? 0 : sum / (3.0 * static_cast<double>(pixels));
}

struct Window : MainFormFixture {
    TimelineWindow* timeline = nullptr;

    // A run of 40 steps with trails, turned, and its timeline open.
    Window() {
        startWith(writeStructure(QStringLiteral("crowd.orbl"), FlyingCrowd));
        show();
        Stepper::form = form.get();
        form->setStepEngine(&Stepper::Step);
        FindControl<QAction>(*form, "TrailLength10")->trigger();
        QTest::mouseClick(Controls(*form).DaoTeta, Qt::LeftButton);
        Stepper::steps = 0;
        Stepper::stopAt = 40;
        QTest::mouseClick(Controls(*form).Go, Qt::LeftButton);
        settle();
        QTest::keyClick(form->windowHandle(), Qt::Key_T, Qt::ControlModifier);
        settle();
        timeline = Controls(*form).timeline();
        // Its shortcuts work once it is the active window.
        if (timeline && !QTest::qWaitForWindowActive(timeline)) qWarning("timeline not active");
    }
    void typeStep(int step) {
        QTest::mouseClick(timeline->StepField, Qt::LeftButton);
        timeline->StepField->selectAll();
        QTest::keyClicks(timeline->StepField, QString::number(step));
        QTest::keyClick(timeline->StepField, Qt::Key_Return);
        settle();
    }
};

} // namespace

class TestTimelineMovie : public QObject {
    Q_OBJECT
private slots:
    void exportMovieFromTheTimeline_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("even");    // the size MP4 and WebM need
        QTest::addColumn<int>("cancelAt"); // the frame Cancel is pressed at; 0: none
        QTest::addColumn<double>("loss");  // largest mean channel difference where a frame has ink
        QTest::newRow("lossless mkv") << "run.mkv" << false << 0 << 0.0;
        QTest::newRow("mp4") << "run.mp4" << true << 0 << 70.0;
        QTest::newRow("mp4 cancelled half-way") << "run.mp4" << true << 6 << 0.0;
        QTest::newRow("gif cancelled half-way") << "run.gif" << false << 5 << 0.0;
    }
    void exportMovieFromTheTimeline() {
        QFETCH(QString, name);
        QFETCH(bool, even);
        QFETCH(int, cancelAt);
        QFETCH(double, loss);
        Window f;
        QVERIFY(f.timeline);
        QCOMPARE(f.state.StepCount, 40);
        const QString folder = f.path(QStringLiteral("movies"));
        QVERIFY(QDir().mkpath(folder));
        const QString movie = QDir(folder).filePath(name);
        QSize area = Controls(*f.form).Drawing->picture().size();
        if (even) area = QSize(area.width() & ~1, area.height() & ~1);

        // Steps 10 to 40, every third: 11 frames, at 10 a second.
        MovieChoice offered;
        f.dialogs.modalRuns.enqueue([&](QDialog& dialog) {
            auto* choices = qobject_cast<MovieDialog*>(&dialog);
            if (!choices) return false;
            offered = choices->choice();
            FindControl<QSpinBox>(dialog, "MovieFrom")->setValue(10);
            FindControl<QSpinBox>(dialog, "MovieEvery")->setValue(3);
            FindControl<QSpinBox>(dialog, "MovieFps")->setValue(10);
            FindControl<QSpinBox>(dialog, "MovieWidth")->setValue(area.width());
            FindControl<QSpinBox>(dialog, "MovieHeight")->setValue(area.height());
            return true;
        });
        f.dialogs.movieNames.enqueue(movie);
        f.dialogs.cancelAt = cancelAt;
        QTest::keyClick(f.timeline->windowHandle(), Qt::Key_E, Qt::ControlModifier);
        f.settle();
        QVERIFY2(f.dialogs.errors.isEmpty(), qPrintable(f.dialogs.errors.join('\n')));
        QCOMPARE(f.dialogs.modalRequests, 1);
        // The whole run is offered first, at the drawing area's size made even.
        QCOMPARE(offered.from, 0LL);
        QCOMPARE(offered.to, 40LL);
        QCOMPARE(offered.size.width() % 2, 0);
        QCOMPARE(f.dialogs.progressTexts.size(), 1);
        constexpr long long Frames = 11;

        if (cancelAt > 0) {
            QCOMPARE(f.dialogs.progressReached.last(), std::make_pair(static_cast<long long>(cancelAt), Frames));
            // Neither the movie nor its unfinished part.
            QCOMPARE(Entries(folder), QStringList());
            return;
        }
        QCOMPARE(f.dialogs.progressReached.last(), std::make_pair(Frames, Frames));
        QCOMPARE(Entries(folder), QStringList{name});
        std::map<QString, double> probed = Probe(movie);
        QCOMPARE(probed["nb_read_frames"], double(Frames));
        QCOMPARE(probed["width"], double(area.width()));
        QVERIFY2(std::abs(probed["duration"] - Frames / 10.0) <= 0.05, qPrintable(QString::number(probed["duration"])));

        const QList<QImage> decoded = DecodedFrames(movie, f.dir.path());
        QCOMPARE(decoded.size(), Frames);
        for (int n : {0, 4, 10}) {
            const int step = 10 + 3 * n;
            f.typeStep(step);
            QCOMPARE(f.state.StepCount, step);
            const QImage shown = Pixels(Controls(*f.form).Drawing->picture()).copy(QRect(QPoint(), area));
            QCOMPARE(decoded[n].size(), area);
            // The codec's loss is some 45 there; a picture 3 pixels off
            // differs by some 120.
            const double difference = InkDifference(decoded[n], shown);
            QVERIFY2(difference <= loss, qPrintable(QStringLiteral("frame %1: %2").arg(n).arg(difference)));
            if (loss == 0) QVERIFY(decoded[n] == shown);
        }
        // Frames differ: the movie moves.
        QVERIFY(decoded[0] != decoded[10]);
    }
};

QTEST_MAIN(TestTimelineMovie)
#include "tst_timeline_movie.moc"
