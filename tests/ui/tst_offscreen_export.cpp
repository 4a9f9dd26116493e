// Pictures and movies made without the window, by the program itself
// (--picture, --movie): the same pixels as the window's Export Picture, and
// movies whose frames are those pictures.
#include <QtTest>
#include <charconv>
#include <cmath>
#include <csignal>
#include <map>

#include <QPushButton>
#include <QRadioButton>

#include "form_controls.h"
#include "main_form_fixture.h"
#include "movie_probe.h"
#include "run/run_file_writer.h"
#include "ui/offscreen_export.h"
#include "view/rendering.h"

namespace {

// Runs the built program as a separate process, so its exit status and both output streams can be
// checked. The one test that gives path passes a folder holding no ffmpeg and expects the program
// to miss it; the others leave it empty.
Finished Orbelin(const QStringList& arguments, const QString& path = {}) {
    return Run(QStringLiteral(ORBELIN_PROGRAM), arguments, path);
}

// Every digit of the value: the program reads back the very same bits.
QString Exact(Real value) {
    // Without a precision, to_chars writes the shortest digits that read back to the same value,
    // and takes fixed or scientific notation, whichever is shorter, so even extreme values stay
    // well under 64 characters.
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    // to_chars writes no terminating zero, so the length has to come from its end pointer.
    return QString::fromLatin1(text, end - text);
}

// The view as the --view option takes it. It does not say whether gravons or taons are drawn;
// callers pass that apart, as --kind.
QString ViewText(const ViewState& v) {
    return QStringLiteral("teta=%1,psi=%2,phi=%3,scale=%4,panx=%5,pany=%6,numbers=%7,centerx=%8,centery=%9")
        .arg(Exact(v.ViewTeta), Exact(v.ViewPsi), Exact(v.ViewPhi), Exact(v.Scale), Exact(v.PanX), Exact(v.PanY),
             v.ShowNumbers ? QStringLiteral("on") : QStringLiteral("off"), QString::number(v.CenterX),
             QString::number(v.CenterY));
}

// Particles at rest in every group, and a few around them.
void Scatter(StructureState& s) {
    // Slots count from 1, so 60 is the last one in use here and the last entry of the list below.
    s.TaonCount = 60;
    const int used[] = {1, 2, 7, 20, 21, 33, 40, 41, 52, 60};
    for (int k = 0; k < 10; ++k) {
        const int i = used[k];
        s.Present[i] = 1;
        // The spread grows with k so that the points differ in all three axes: k = 0 puts slot 1
        // at (0.3, 0, 0), while for k = 9, slot 60, the factor of X has reached 0.75. A turn about
        // any axis therefore changes the picture.
        s.X[i] = std::cos(k * 0.7L) * (0.3L + k * 0.05L);
        s.Y[i] = std::sin(k * 1.3L) * 0.4L;
        s.Z[i] = std::sin(k * 0.7L) * (0.25L + k * 0.04L);
    }
}

// A run whose slot 1 moves in a straight line, one step per kept frame,
// while slot 41 stands still.
void WriteStraightRun(const QString& file, int steps) {
    // The 1 keeps every step, so a run of N steps holds N + 1 frames, step 0 included. The tests'
    // frame counts rest on this.
    auto writer = RunFileWriter::Create(file.toStdString(), 1);
    StructureState s;
    s.TaonCount = 60;
    s.Dt = 0.01L;
    s.Present[1] = s.Present[41] = 1;
    s.Z[41] = 0.5L;
    // The position is worked out from the step number and not added up, so each frame has its own
    // known place: step 0 is at X = -1.5, Z = -0.8 and step 30 at X = 1.5, Z = 0.7. A movie that
    // showed a wrong step would differ from that step's picture.
    auto place = [&](int step) {
        s.X[1] = -1.5L + step * 0.1L;
        s.Z[1] = -0.8L + step * 0.05L;
        s.StepCount = step;
    };
    // Begin is given the starting state, so slot 1 has to be in place before it.
    place(0);
    QVERIFY(writer->Begin(s, 0));
    for (int step = 1; step <= steps; ++step) {
        place(step);
        QVERIFY(writer->AfterStep(s, step));
    }
    QVERIFY(writer->Finish(s, steps, RunEnd::Completed));
}

// Hidden files are listed too, so an unfinished part under a dotted name would be noticed. The
// list comes sorted by name, which lets lists taken before and after a command be compared
// directly.
QStringList Entries(const QString& folder) { return QDir(folder).entryList(QDir::Files | QDir::Hidden); }

} // namespace

// No state is shared between the tests: each makes its own temporary folder or window fixture.
// Most start the program as a process of its own; the abandoned movie calls ExportMovie directly,
// because it has to say no from the progress callback.
class TestOffscreenExport : public QObject {
    Q_OBJECT
private slots:
    void commandLinePictureIsTheWindowsExport_data();
    void commandLinePictureIsTheWindowsExport();
    void movieFramesAreThePictures_data();
    void movieFramesAreThePictures();
    void abandonedMovieLeavesNoFile();
    void stoppedProgramLeavesNoFile();
    void withoutFfmpegTheMovieNamesThePackage();
    void unreadableInputIsOneLine_data();
    void unreadableInputIsOneLine();
};

// The window's File > Export Picture after the user turned, zoomed and
// panned it, and the program's --picture and Python's Structure.picture of
// the same file with that view.
void TestOffscreenExport::commandLinePictureIsTheWindowsExport_data() {
    // Each word is one click or key press, carried out in order by the test; an empty text leaves
    // the window as it opened.
    QTest::addColumn<QString>("actions");
    QTest::newRow("as opened") << "";
    QTest::newRow("turned about all three axes") << "teta+ teta+ psi- phi+ teta+ psi-";
    QTest::newRow("zoomed in and panned") << "zoom+ zoom+ left up up teta+";
    QTest::newRow("zoomed out, numbers shown") << "zoom- numbers phi- psi+";
    QTest::newRow("taons") << "taons teta- zoom+ right down";
}

void TestOffscreenExport::commandLinePictureIsTheWindowsExport() {
    QFETCH(QString, actions);
    MainFormFixture f;
    const QString file = f.writeStructure(QStringLiteral("scatter.orbl"), Scatter);
    f.startWith(file);
    TMainForm& form = f.show();
    QStringList kind;
    for (const QString& action : actions.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // The actions done with a button. Those not found here, numbers and the four directions,
        // are sent as keys, and an unknown word fails the test.
        const std::map<QString, QWidget*> buttons = {
            {"teta+", Controls(form).DaoTeta},     {"teta-", Controls(form).DaoTeta1}, {"psi+", Controls(form).DaoPsi},
            {"psi-", Controls(form).DaoPsi1},      {"phi+", Controls(form).DaoPhi},    {"phi-", Controls(form).DaoPhi1},
            {"zoom+", Controls(form).DaoForvard},  {"zoom-", Controls(form).DaoBack},  {"taons", Controls(form).Zivuzudu}};
        QWidget* button = buttons.count(action) ? buttons.at(action) : nullptr;
        // The click goes near the corner and not to the default centre: a radio button takes
        // clicks only on its indicator and label, and the centre of a wide one can lie beyond
        // both.
        if (button) QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(4, 4));
        else if (action == "numbers") QTest::keyClick(form.windowHandle(), Qt::Key_F7);
        else if (action == "left") QTest::keyClick(form.windowHandle(), Qt::Key_Left, Qt::ControlModifier);
        else if (action == "right") QTest::keyClick(form.windowHandle(), Qt::Key_Right, Qt::ControlModifier);
        else if (action == "up") QTest::keyClick(form.windowHandle(), Qt::Key_Up, Qt::ControlModifier);
        else if (action == "down") QTest::keyClick(form.windowHandle(), Qt::Key_Down, Qt::ControlModifier);
        else QFAIL(qPrintable(action));
        // The view text cannot carry this choice, so the command line needs the option as well to
        // draw what the window shows.
        if (action == "taons") kind = {"--kind", "taon"};
    }
    MainFormFixture::settle();
    // Guards against clicks and keys that did nothing, after which two untouched views would agree
    // and prove little. The taon row passes by its kind alone.
    if (!actions.isEmpty()) QVERIFY(f.view.ViewTeta != 0 || f.view.Scale != 120 || f.view.ShowNumbers || !kind.isEmpty());

    const QString exported = f.path(QStringLiteral("window.png"));
    // The name has to be waiting before the command asks the dialog for it.
    f.dialogs.pictureNames << exported;
    Controls(form).ExportPicture->trigger();
    QCOMPARE(f.dialogs.errors.size(), 0);
    const QImage window = Pixels(QImage(exported));
    // Two null images compare equal, so a failed export has to be caught here.
    QVERIFY(!window.isNull());

    const QString made = f.path(QStringLiteral("command.png"));
    // The size is read from the exported picture, as the window's drawing area is whatever the
    // platform gave it; pan and centre fit only a picture of that size.
    const Finished done = Orbelin(QStringList{"--picture", file, made, "--size",
                                              QStringLiteral("%1x%2").arg(window.width()).arg(window.height()),
                                              "--view", ViewText(f.view)} + kind);
    QVERIFY2(done.status == 0, done.err.constData());
    QVERIFY(done.err.isEmpty());
    const QImage command = Pixels(QImage(made));
    QCOMPARE(command.size(), window.size());
    QVERIFY(command == window);
    // Two wholly black pictures would also be equal.
    QVERIFY(CountColour(window, qRgb(0, 0, 0)) < window.width() * window.height()); // something drawn

#ifdef ORBELIN_PYTHON_PATH
    // And from Python: Structure.picture with the window's view.
    const QString fromPython = f.path(QStringLiteral("python.png"));
    QProcess python;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PYTHONPATH"), QStringLiteral(ORBELIN_PYTHON_PATH));
    // Names the same program that the direct calls of this test start.
    environment.insert(QStringLiteral("ORBELIN_PROGRAM"), QStringLiteral(ORBELIN_PROGRAM));
    python.setProcessEnvironment(environment);
    // Paths and view go in as arguments and not inside the script's text, so they need no quoting.
    // After -c the first of them is sys.argv[1].
    python.start(QStringLiteral(PYTHON_PROGRAM),
                 {"-c", "import sys, orbelin; orbelin.load(sys.argv[1]).picture(sys.argv[2], size=(int(sys.argv[3]), "
                        "int(sys.argv[4])), view=sys.argv[5], kind=sys.argv[6])",
                  file, fromPython, QString::number(window.width()), QString::number(window.height()), ViewText(f.view),
                  kind.isEmpty() ? QStringLiteral("gravon") : kind.last()});
    QVERIFY(python.waitForFinished(60000));
    QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
    QVERIFY(Pixels(QImage(fromPython)) == window);
#endif

    // The same on standard output.
    const Finished piped = Orbelin(QStringList{"--picture", file, "-", "--size",
                                               QStringLiteral("%1x%2").arg(window.width()).arg(window.height()),
                                               "--view", ViewText(f.view)} + kind);
    QCOMPARE(piped.status, 0);
    // The whole output is decoded as one PNG, so a message printed ahead of the picture on the
    // same stream would fail here.
    QVERIFY(Pixels(QImage::fromData(piped.out, "PNG")) == window);
}

// Each movie frame, decoded by ffmpeg, is the picture of its step: exactly
// in the lossless format and the GIF (few colours), within the codec's loss
// in MP4 and WebM; as many frames as asked, lasting as long as asked.
void TestOffscreenExport::movieFramesAreThePictures_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("every");
    QTest::addColumn<double>("fps");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("trails");
    QTest::addColumn<double>("loss"); // largest mean channel difference
    QTest::newRow("lossless mkv") << "run.mkv" << 3 << 10.0 << QSize(160, 120) << 0 << 0.0;
    QTest::newRow("lossless mkv, trails") << "run.mkv" << 2 << 25.0 << QSize(200, 150) << 4 << 0.0;
    QTest::newRow("mp4") << "run.mp4" << 4 << 25.0 << QSize(320, 240) << 5 << 1.0;
    QTest::newRow("mp4 by default") << "run" << 1 << 30.0 << QSize(160, 120) << 0 << 1.0;
    QTest::newRow("webm") << "run.webm" << 5 << 12.0 << QSize(160, 120) << 3 << 1.0;
    // The odd size is allowed for a GIF; an MP4 of odd size is refused, as
    // unreadableInputIsOneLine checks.
    QTest::newRow("gif") << "run.gif" << 2 << 20.0 << QSize(161, 121) << 6 << 0.0;
}

void TestOffscreenExport::movieFramesAreThePictures() {
    QFETCH(QString, name);
    QFETCH(int, every);
    QFETCH(double, fps);
    QFETCH(QSize, size);
    QFETCH(int, trails);
    QFETCH(double, loss);
    QTemporaryDir dir;
    constexpr int Steps = 30; // 31 frames, steps 0..30
    const QString run = dir.filePath(QStringLiteral("run.orbr"));
    WriteStraightRun(run, Steps);
    const QString sizeText = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
    const Finished done = Orbelin({"--movie", run, dir.filePath(name), "--every", QString::number(every), "--fps",
                                   QString::number(fps), "--size", sizeText, "--trails", QString::number(trails)});
    QVERIFY2(done.status == 0, done.err.constData());
    // A name without an extension gets .mp4 from the program.
    const QString movie = dir.filePath(name.contains('.') ? name : name + QStringLiteral(".mp4"));
    QVERIFY(QFileInfo::exists(movie));
    QCOMPARE(Entries(dir.path()).size(), 2); // the run and the movie: no part left over

    // Rounded up, because step 0 is always a frame: every 4th of 31 steps gives (31 + 3) / 4 = 8
    // frames, steps 0, 4 and so on to 28.
    const int frames = (Steps + 1 + every - 1) / every;
    std::map<QString, double> probed = Probe(movie);
    QCOMPARE(probed["nb_read_frames"], double(frames));
    QCOMPARE(probed["width"], double(size.width()));
    // A GIF counts its delays in hundredths of a second.
    const double duration = probed.count("duration") ? probed["duration"] : -1;
    // A GIF may be off by a hundredth of a second per frame, other formats by half a frame in all:
    // 8 frames at 25 per second must last 0.32 s, give or take 0.02. A missing duration stands as
    // -1 and fails.
    QVERIFY2(std::abs(duration - frames / fps) <= (name.endsWith(".gif") ? 0.01 * frames : 0.5 / fps),
             qPrintable(QString::number(duration)));

    const QList<QImage> decodedFrames = DecodedFrames(movie, dir.path());
    QCOMPARE(decodedFrames.size(), frames);
    // First, middle and last frame. Frame n shows step n * every, so with 8 frames and every 4
    // these are steps 0, 16 and 28.
    for (int n : {0, frames / 2, frames - 1}) {
        const Finished picture = Orbelin({"--picture", run + QStringLiteral(":%1").arg(n * every), "-", "--size",
                                          sizeText, "--trails", QString::number(trails)});
        QCOMPARE(picture.status, 0);
        const QImage expected = Pixels(QImage::fromData(picture.out, "PNG"));
        const QImage& decoded = decodedFrames[n];
        QCOMPARE(decoded.size(), size);
        const double difference = MeanDifference(decoded, expected);
        // The mean comes before the exact comparison so that a failure tells the frame and how far
        // off it is.
        QVERIFY2(difference <= loss, qPrintable(QStringLiteral("frame %1: %2").arg(n).arg(difference)));
        if (loss == 0) QVERIFY(decoded == expected);
    }
}

// A movie given up half-way (as Cancel or Ctrl+C does) leaves nothing
// behind, and an earlier movie of that name as it was.
void TestOffscreenExport::abandonedMovieLeavesNoFile() {
    QTemporaryDir dir;
    const QString run = dir.filePath(QStringLiteral("run.orbr"));
    WriteStraightRun(run, 40);
    for (const char* name : {"earlier.mp4", "new.mp4", "new.gif", "frames.png"}) {
        const QString movie = dir.filePath(QLatin1String(name));
        const bool earlier = QLatin1String(name) == QLatin1String("earlier.mp4");
        if (earlier) {
            QFile file(movie);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("an earlier movie");
        }
        // Taken after the earlier movie is written, so it must still be listed afterwards.
        const QStringList before = Entries(dir.path());
        ExportRequest request;
        request.kind = ExportRequest::Kind::Movie;
        request.input = run;
        request.output = movie;
        request.size = QSize(64, 48);
        long long seen = 0;
        // Returning false gives the movie up. Of 41 frames half is 20, so the callback agrees up
        // to 19 and refuses at 20; a larger value in seen would mean it was called again after
        // refusing.
        const bool finished = ExportMovie(request, [&](long long done, long long total) {
            seen = done;
            return done < total / 2;
        });
        QVERIFY(!finished);
        QCOMPARE(seen, 41 / 2);
        QCOMPARE(Entries(dir.path()), before);
        if (earlier) {
            QFile file(movie);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), QByteArray("an earlier movie"));
        }
    }
    // The same run to the end makes numbered pictures when asked for them.
    ExportRequest request;
    request.kind = ExportRequest::Kind::Movie;
    request.input = run;
    request.output = dir.filePath(QStringLiteral("frames.png"));
    // Steps 0, 10, 20, 30 and 40 make five pictures, numbered by frame and not by step.
    request.every = 10;
    QVERIFY(ExportMovie(request));
    QCOMPARE(QDir(dir.path()).entryList({"frames-*.png"}),
             QStringList({"frames-000000.png", "frames-000001.png", "frames-000002.png", "frames-000003.png",
                          "frames-000004.png"}));
}

// The program stopped by a signal (Ctrl+C, a kill) half-way through a movie:
// it says so, and neither the movie nor its unfinished part is left.
void TestOffscreenExport::stoppedProgramLeavesNoFile() {
    QTemporaryDir dir;
    const QString run = dir.filePath(QStringLiteral("run.orbr"));
    // Long enough that the program is still at work when the signal arrives.
    WriteStraightRun(run, 3000);
    QProcess program;
    program.start(QStringLiteral(ORBELIN_PROGRAM), {"--movie", run, dir.filePath(QStringLiteral("run.mkv")), "--size", "640x480"});
    QVERIFY(program.waitForStarted());
    // Stopped once the movie is under way.
    QTRY_VERIFY_WITH_TIMEOUT(Entries(dir.path()).size() == 2, 60000);
    // Two entries show only that the output file exists; the pause lets some frames go into it.
    QTest::qWait(300);
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    QVERIFY(program.waitForFinished(60000));
    // An exit code of its own shows that the program caught the signal and ended by itself; an
    // uncaught SIGTERM would have killed it without one.
    QCOMPARE(program.exitCode(), 130);
    QVERIFY(program.readAllStandardError().contains("stopped"));
    QCOMPARE(Entries(dir.path()), QStringList{"run.orbr"});
}

void TestOffscreenExport::withoutFfmpegTheMovieNamesThePackage() {
    QTemporaryDir dir;
    const QString run = dir.filePath(QStringLiteral("run.orbr"));
    WriteStraightRun(run, 5);
    // The folder given as path holds only the run file, so no ffmpeg can be found there.
    const Finished done = Orbelin({"--movie", run, dir.filePath(QStringLiteral("run.mp4"))}, dir.path());
    QCOMPARE(done.status, 1);
    QVERIFY2(done.err.contains("install the package ffmpeg"), done.err.constData());
    QCOMPARE(done.err.count('\n'), 1);
    QCOMPARE(Entries(dir.path()), QStringList{"run.orbr"});
    // Pictures need no ffmpeg.
    QCOMPARE(Orbelin({"--picture", run, dir.filePath(QStringLiteral("last.png"))}, dir.path()).status, 0);
}

void TestOffscreenExport::unreadableInputIsOneLine_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("says");
    QTest::newRow("missing structure") << QStringList{"--picture", "missing.orbl", "out.png"} << "missing.orbl";
    QTest::newRow("missing run") << QStringList{"--movie", "missing.orbr", "out.mkv"} << "missing.orbr";
    // The run is written with every 5th step kept, so step 7 falls between two frames.
    QTest::newRow("step not kept") << QStringList{"--picture", "run.orbr:7", "out.png"} << "no frame of step 7";
    QTest::newRow("movie of a structure") << QStringList{"--movie", "run.orbl", "out.mkv"} << "run file";
    QTest::newRow("unknown movie format") << QStringList{"--movie", "run.orbr", "out.avi"} << ".avi";
    QTest::newRow("odd mp4 size") << QStringList{"--movie", "run.orbr", "out.mp4", "--size", "31x20"} << "even";
}

void TestOffscreenExport::unreadableInputIsOneLine() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, says);
    QTemporaryDir dir;
    auto writer = RunFileWriter::Create(dir.filePath(QStringLiteral("run.orbr")).toStdString(), 5);
    StructureState s;
    QVERIFY(writer->Begin(s, 0));
    QVERIFY(writer->Finish(s, 10, RunEnd::Completed));
    // The writer lets go of the file before the program reads it.
    writer.reset();
    QStringList inDir;
    // An argument with a dot is taken for a file name and put into the folder, "run.orbr:7" with
    // its step included; options and sizes such as 31x20 pass unchanged. A new row with a dotted
    // number would need another rule.
    for (const QString& a : arguments) inDir << (a.contains('.') ? dir.filePath(a) : a);
    const QStringList before = Entries(dir.path());
    const Finished done = Orbelin(inDir);
    QCOMPARE(done.status, 1);
    QVERIFY2(done.err.startsWith("orbelin: ") && done.err.count('\n') == 1 && done.err.contains(says.toUtf8()),
             done.err.constData());
    // A refused command leaves no output file behind, not even an empty one.
    QCOMPARE(Entries(dir.path()), before);
}

// With Qt Widgets this makes a QApplication, which the test with the main window needs.
QTEST_MAIN(TestOffscreenExport)
#include "tst_offscreen_export.moc"
