// The program's command line: at most one structure file, --help and
// --version; anything else ends the program with status 2 and one line.
#include <QtTest>

#include "ui/command_line.h"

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
        QTest::newRow("file after --") << QStringList{"--", "-odd.orbl"} << false << 0 << "-odd.orbl" << "";
        QTest::newRow("file before --") << QStringList{"ring.orbl", "--"} << false << 0 << "ring.orbl" << "";
        QTest::newRow("-- as the file") << QStringList{"--", "--"} << false << 0 << "--" << "";
        QTest::newRow("name with blanks") << QStringList{"my ring.orbl"} << false << 0 << "my ring.orbl" << "";
        QTest::newRow("two files") << QStringList{"a.orbl", "b.orbl"} << true << 2 << "" << "";
        QTest::newRow("unknown option") << QStringList{"--bogus"} << true << 2 << "" << "";
        QTest::newRow("unknown short option") << QStringList{"-q", "a.orbl"} << true << 2 << "" << "";
        QTest::newRow("empty name") << QStringList{""} << true << 2 << "" << "";
        QTest::newRow("help") << QStringList{"--help"} << true << 0 << "" << "Usage: orbelin [options] [file]";
        QTest::newRow("help with a file") << QStringList{"-h", "a.orbl"} << true << 0 << "" << "--version";
        QTest::newRow("version") << QStringList{"--version"} << true << 0 << "" << "Orbelin 9.8.7";
    }

    void parse() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, exits);
        QFETCH(int, exitCode);
        QFETCH(QString, fileName);
        QFETCH(QString, outputHas);
        const QStringList all = QStringList{"orbelin"} + arguments;
        const CommandLine c = ParseCommandLine(all, QStringLiteral("9.8.7"));
        QCOMPARE(c.exit, exits);
        QCOMPARE(c.exitCode, exitCode);
        QCOMPARE(c.fileName, fileName);
        // The program takes the file's own bytes from there.
        if (fileName.isEmpty()) QCOMPARE(c.fileArgument, 0);
        else QCOMPARE(all.value(c.fileArgument), fileName);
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
};

QTEST_MAIN(TestCommandLine)
#include "tst_command_line.moc"
