// The program's command line: at most one structure file, --help and
// --version, or a picture or a movie to make; anything else ends the
// program with status 2 and one line.
#include <QtTest>

#include "ui/command_line.h"

// Checks ParseCommandLine by handing it argument lists and comparing the CommandLine it returns;
// no window is opened and no named file is touched. Two table-driven tests share the work: one
// covers plain starts, help, version and refusals, the other what a picture or movie request
// holds. Qt Test runs each _data slot first and then calls the slot of the same name once per row,
// where QFETCH reads the columns by name and type. A new column therefore has to be added in both
// halves of a pair.
class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    void parse_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("exits");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("outputHas");
        QTest::newRow("nothing") << QStringList{} << false << 0 << "" << "";
        QTest::newRow("one file") << QStringList{"ring.orbl"} << false << 0 << "ring.orbl" << "";
        // The first "--" ends the options, so a name that starts with a dash can follow it. A
        // trailing "--" adds nothing, and a second one is itself taken as the file name.
        QTest::newRow("file after --") << QStringList{"--", "-odd.orbl"} << false << 0 << "-odd.orbl" << "";
        QTest::newRow("file before --") << QStringList{"ring.orbl", "--"} << false << 0 << "ring.orbl" << "";
        QTest::newRow("-- as the file") << QStringList{"--", "--"} << false << 0 << "--" << "";
        QTest::newRow("name with blanks") << QStringList{"my ring.orbl"} << false << 0 << "my ring.orbl" << "";
        QTest::newRow("two files") << QStringList{"a.orbl", "b.orbl"} << true << 2 << "" << "";
        QTest::newRow("unknown option") << QStringList{"--bogus"} << true << 2 << "" << "";
        QTest::newRow("unknown short option") << QStringList{"-q", "a.orbl"} << true << 2 << "" << "";
        // An empty argument is refused with status 2, unlike no argument at all, which starts the
        // program without a file.
        QTest::newRow("empty name") << QStringList{""} << true << 2 << "" << "";
        QTest::newRow("help") << QStringList{"--help"} << true << 0 << "" << "Usage: orbelin [options] [file]";
        QTest::newRow("help with a file") << QStringList{"-h", "a.orbl"} << true << 0 << "" << "--version";
        // The number is the one parse() passes in as the version, so the two must be changed
        // together.
        QTest::newRow("version") << QStringList{"--version"} << true << 0 << "" << "Orbelin 9.8.7";
    }

    void parse() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, exits);
        QFETCH(int, exitCode);
        QFETCH(QString, fileName);
        QFETCH(QString, outputHas);
        // The program's name sits at index 0, so fileArgument counts from there and 0 can mean "no
        // file". For "--", "-odd.orbl" the file is at index 2.
        const QStringList all = QStringList{"orbelin"} + arguments;
        const CommandLine c = ParseCommandLine(all, QStringLiteral("9.8.7"));
        QCOMPARE(c.exit, exits);
        QCOMPARE(c.exitCode, exitCode);
        QCOMPARE(c.fileName, fileName);
        // The program takes the file's own bytes from there.
        if (fileName.isEmpty()) QCOMPARE(c.fileArgument, 0);
        else QCOMPARE(all.value(c.fileArgument), fileName);
        // Status 2 puts its message in error and leaves output empty; in the other rows error
        // stays empty, as help and version text goes to output.
        if (exitCode == 2) {
            // One line for the terminal, naming the program.
            QVERIFY(c.error.startsWith(QLatin1String("orbelin: ")));
            QVERIFY(!c.error.contains(QLatin1Char('\n')));
            QVERIFY(c.output.isEmpty());
        } else {
            QVERIFY(c.error.isEmpty());
        }
        QVERIFY2(c.output.contains(outputHas), qPrintable(c.output));
    }

    void exportRequests_data();
    void exportRequests();
};

// --picture and --movie: what they ask for, and every wrong value refused
// in one line before anything is read or written.
void TestCommandLine::exportRequests_data() {
    QTest::addColumn<QStringList>("arguments");
    // A request is written as one line: kind, input, step or "-", output, size, the three angles,
    // scale, both pans, numbers on or off, then trails, every and fps. The first row names no
    // options and so pins the defaults.
    QTest::addColumn<QString>("expected"); // the request, or "error: <part of the line>"
    QTest::newRow("picture") << QStringList{"--picture", "ring.orbl", "ring.png"}
                             << "picture ring.orbl - ring.png 640x480 0 0 0 120 0 0 off trails 0 every 1 fps 25";
    // "run.orbr:300" is split into the file and step 300; the "-" after it in the expected line is
    // the output name, not a missing step.
    QTest::newRow("picture of a step, to standard output")
        << QStringList{"--picture", "run.orbr:300", "-", "--size", "320x200", "--trails", "12"}
        << "picture run.orbr 300 - 320x200 0 0 0 120 0 0 off trails 12 every 1 fps 25";
    // Options may come before --picture, and a blank after a comma in the view list is accepted.
    QTest::newRow("view") << QStringList{"--view", "teta=0.5,psi=-1e-3, phi=3e0,scale=300,panx=7,pany=-2.5,numbers=on",
                                         "--picture", "a.orbl", "b.png"}
                          << "picture a.orbl - b.png 640x480 0.5 -0.001 3 300 7 -2.5 on trails 0 every 1 fps 25";
    QTest::newRow("movie") << QStringList{"--movie", "run.orbr", "run.mp4", "--every", "10", "--fps", "12.5", "--size", "640x360"}
                           << "movie run.orbr - run.mp4 640x360 0 0 0 120 0 0 off trails 0 every 10 fps 12.5";
    QTest::newRow("no output") << QStringList{"--picture", "a.orbl"} << "error: --picture takes";
    QTest::newRow("two outputs") << QStringList{"--movie", "run.orbr", "a.mp4", "b.mp4"} << "error: --movie takes";
    QTest::newRow("both") << QStringList{"--movie", "run.orbr", "--picture", "a.orbl", "a.png"} << "error: one at a time";
    QTest::newRow("movie of one step") << QStringList{"--movie", "run.orbr:5", "a.mp4"} << "error: leave out";
    QTest::newRow("size without x") << QStringList{"--picture", "a.orbl", "a.png", "--size", "640"} << "error: WIDTHxHEIGHT";
    // "0x10" is read as width 0 and height 10, not as a hexadecimal number.
    QTest::newRow("size zero") << QStringList{"--picture", "a.orbl", "a.png", "--size", "0x10"} << "error: at least 1";
    QTest::newRow("size huge") << QStringList{"--picture", "a.orbl", "a.png", "--size", "99999x10"} << "error: at most";
    QTest::newRow("unknown view key") << QStringList{"--picture", "a.orbl", "a.png", "--view", "zoom=2"} << "error: not 'zoom'";
    // The comma separates view entries, so "teta=1,5" leaves a lone "5" without a key; a decimal
    // comma cannot be used here.
    QTest::newRow("view number") << QStringList{"--picture", "a.orbl", "a.png", "--view", "teta=1,5"} << "error: key=value";
    QTest::newRow("view not a number") << QStringList{"--picture", "a.orbl", "a.png", "--view", "scale=big"} << "error: not 'big'";
    QTest::newRow("negative trails") << QStringList{"--picture", "a.orbl", "a.png", "--trails", "-1"} << "error: --trails";
    QTest::newRow("every zero") << QStringList{"--movie", "r.orbr", "a.gif", "--every", "0"} << "error: --every";
    QTest::newRow("fps zero") << QStringList{"--movie", "r.orbr", "a.gif", "--fps", "0"} << "error: --fps";
    QTest::newRow("kind") << QStringList{"--picture", "a.orbl", "a.png", "--kind", "photon"} << "error: photon";
    // Even with a valid structure file, --size is refused when there is no picture or movie to
    // apply it to.
    QTest::newRow("size alone") << QStringList{"ring.orbl", "--size", "10x10"} << "error: goes with --picture";
}

void TestCommandLine::exportRequests() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);
    const CommandLine c = ParseCommandLine(QStringList{"orbelin"} + arguments, QStringLiteral("1"));
    if (expected.startsWith("error: ")) {
        QCOMPARE(c.exitCode, 2);
        // mid(7) drops the "error: " marker, so "error: at most" looks for "at most" anywhere in
        // the message. The request is not examined for a refused line.
        QVERIFY2(c.error.startsWith("orbelin: ") && c.error.contains(expected.mid(7)), qPrintable(c.error));
        return;
    }
    QVERIFY2(!c.exit, qPrintable(c.error));
    const ExportRequest& r = c.exportRequest;
    // Seventeen significant digits tell any two doubles apart, so a value that lost precision on
    // the way fails: -1e-3 must print as -0.001, while a float would give -0.0010000000474974513.
    auto number = [](Real v) { return QString::number(static_cast<double>(v), 'g', 17); };
    // Joining everything into one string lets a single comparison cover the whole request, and a
    // failure prints all its fields side by side. The order must match the expected column.
    const QString got = QStringList{r.kind == ExportRequest::Kind::Movie ? "movie" : "picture", r.input,
                                    r.step ? QString::number(*r.step) : "-", r.output,
                                    QStringLiteral("%1x%2").arg(r.size.width()).arg(r.size.height()),
                                    number(r.view.Teta), number(r.view.Psi), number(r.view.Phi), number(r.view.Scale),
                                    number(r.view.PanX), number(r.view.PanY), r.view.ShowNumbers ? "on" : "off",
                                    "trails", QString::number(r.trails), "every", QString::number(r.every), "fps",
                                    QString::number(r.fps)}
                            .join(' ');
    QCOMPARE(got, expected);
    QCOMPARE(c.fileName, QString()); // no window
}

QTEST_MAIN(TestCommandLine)
#include "tst_command_line.moc"
