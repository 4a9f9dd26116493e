#include <QtTest>

#include <cstring>
#include <unistd.h>

#include "file_helpers.h"
#include "model/errors.h"
#include "storage/start_file.h"

Q_DECLARE_METATYPE(StartupOutcome)

namespace {

// One record whose time step is 0.25 and slot 5 present at x = -3.5.
QByteArray StructureBytes() {
    QByteArray bytes(StructureRecordSize, '\0');
    const Real dt = 0.25L, x = -3.5L;
    std::memcpy(bytes.data(), &dt, 10);
    std::memcpy(bytes.data() + 120 + 40, &x, 10);
    bytes[3720 + 4] = 1;
    return bytes;
}

}  // namespace

class StartFileTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void pathFromEnvironment();
    void readStartLine_data();
    void readStartLine();
    void writeStartFileWritesNameOnly();
    void writeStartFileRefusesNonRegular_data();
    void writeStartFileRefusesNonRegular();
    void startupLoad_data();
    void startupLoad();
    void startupLoadStopsAtFailure();

private:
    std::unique_ptr<QTemporaryDir> folder;
    QString Path(const QString& name) const { return folder->filePath(name); }
    QString StartPath() const { return Path("Start.orbs"); }
};

void StartFileTest::init() {
    folder = std::make_unique<QTemporaryDir>();
    QVERIFY(folder->isValid());
    qputenv("ORBELIN_START_FILE", QFile::encodeName(StartPath()));
}

void StartFileTest::cleanup() {
    qunsetenv("ORBELIN_START_FILE");
    QDir::setCurrent(QDir::tempPath());
}

void StartFileTest::pathFromEnvironment() {
    QCOMPARE(QString::fromStdString(StartFilePath()), StartPath());
    qputenv("ORBELIN_START_FILE", "");
    QCOMPARE(StartFilePath(), "/var/tmp/Start.orbs");
    qunsetenv("ORBELIN_START_FILE");
    QCOMPARE(StartFilePath(), "/var/tmp/Start.orbs");
}

void StartFileTest::readStartLine_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("bare name") << QByteArray("/home/u/run.orbl") << QByteArray("/home/u/run.orbl");
    QTest::newRow("CR LF ends it") << QByteArray("/home/u/run.orbl\r\nmore") << QByteArray("/home/u/run.orbl");
    QTest::newRow("LF belongs to the name") << QByteArray("run.orbl\nmore") << QByteArray("run.orbl\nmore");
    QTest::newRow("end-of-file mark") << QByteArray("run.orbl\x1azz") << QByteArray("run.orbl");
    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("8-bit name") << QByteArray("/d/\xe9t\xc3\xa9.orbl") << QByteArray("/d/\xe9t\xc3\xa9.orbl");
}

void StartFileTest::readStartLine() {
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, name);
    WriteBytes(StartPath(), content);
    StructureState s;
    s.StartFileContent = "before";
    QVERIFY(ReadStartLine(s));
    QCOMPARE(QByteArray::fromStdString(s.StartFileContent), name);
}

void StartFileTest::writeStartFileWritesNameOnly() {
    StructureState s;
    s.CurrentFileName = "/home/u/my run.orbl";
    WriteStartFile(s);
    QCOMPARE(s.StartFileContent, s.CurrentFileName);
    QCOMPARE(ReadBytes(StartPath()), QByteArray("/home/u/my run.orbl"));

    // A shorter name replaces the longer one completely.
    s.CurrentFileName = "b.orbl";
    WriteStartFile(s);
    QCOMPARE(ReadBytes(StartPath()), QByteArray("b.orbl"));
    QCOMPARE(Entries(folder->path()), QStringList{"Start.orbs"});
}

void StartFileTest::writeStartFileRefusesNonRegular_data() {
    QTest::addColumn<bool>("symlink");
    QTest::newRow("symlink") << true;
    QTest::newRow("folder") << false;
}

// Anyone may plant something at the start file's place; the program must not
// write through it.
void StartFileTest::writeStartFileRefusesNonRegular() {
    QFETCH(bool, symlink);
    WriteBytes(Path("victim"), "precious");
    QVERIFY(symlink ? QFile::link(Path("victim"), StartPath()) : QDir().mkdir(StartPath()));
    StructureState s;
    s.CurrentFileName = "/home/u/run.orbl";
    try {
        WriteStartFile(s);
        QFAIL("written");
    } catch (const IoError& e) {
        QCOMPARE(std::string(e.what()), "File access denied");
    }
    QCOMPARE(ReadBytes(Path("victim")), QByteArray("precious"));
    QCOMPARE(QFileInfo(StartPath()).isSymLink(), symlink);
    QCOMPARE(Entries(folder->path()), QStringList({"Start.orbs", "victim"}));
}

void StartFileTest::startupLoad_data() {
    QTest::addColumn<bool>("startFileExists");
    QTest::addColumn<QByteArray>("startContent");
    QTest::addColumn<StartupOutcome>("outcome");
    QTest::newRow("no start file") << false << QByteArray() << StartupOutcome::NoStartFile;
    QTest::newRow("empty start file") << true << QByteArray() << StartupOutcome::NoStructureName;
    QTest::newRow("names a missing file") << true << QByteArray("missing.orbl") << StartupOutcome::StructureUnreadable;
    QTest::newRow("names a structure") << true << QByteArray("run.orbl\r\n") << StartupOutcome::StructureLoaded;
}

void StartFileTest::startupLoad() {
    QFETCH(bool, startFileExists);
    QFETCH(QByteArray, startContent);
    QFETCH(StartupOutcome, outcome);
    WriteBytes(Path("run.orbl"), StructureBytes());
    // Names in the start file are taken as they are: relative to the
    // working folder here.
    QVERIFY(QDir::setCurrent(folder->path()));
    if (startFileExists) WriteBytes(StartPath(), startContent);
    StructureState s;
    s.TaonCount = 0;
    s.FigureKind = 0;
    s.Dt = 7;

    QCOMPARE(StartupLoad(s), outcome);

    QCOMPARE(s.TaonCount, 60);
    QCOMPARE(s.FigureKind, 1);
    const bool named = outcome == StartupOutcome::StructureUnreadable || outcome == StartupOutcome::StructureLoaded;
    QCOMPARE(s.FigureMode, !named);
    QCOMPARE(QByteArray::fromStdString(s.CurrentFileName), named ? startContent.replace("\r\n", "") : QByteArray());
    QCOMPARE(s.Dt, outcome == StartupOutcome::StructureLoaded ? 0.25L : Real(7));
    QCOMPARE(s.IsPresent(5), outcome == StartupOutcome::StructureLoaded);
    if (outcome == StartupOutcome::StructureLoaded) {
        QCOMPARE(s.X[5], -3.5L);
        QCOMPARE(s.NewX[5], -3.5L);
        QCOMPARE(s.DisplayX[5], -3.5L);
    }
    if (outcome == StartupOutcome::NoStartFile) {
        // Created empty, so the next start finds no name in it.
        QVERIFY(QFileInfo(StartPath()).isFile());
        QCOMPARE(ReadBytes(StartPath()), QByteArray());
        QCOMPARE(StartupLoad(s), StartupOutcome::NoStructureName);
    }
}

// A failure past opening a file ends the load; what was set stays set.
void StartFileTest::startupLoadStopsAtFailure() {
    WriteBytes(Path("short.orbl"), QByteArray(100, '\1'));
    WriteBytes(StartPath(), QFile::encodeName(Path("short.orbl")));
    StructureState s;
    s.Dt = 7;
    try {
        StartupLoad(s);
        QFAIL("loaded");
    } catch (const IoError& e) {
        QCOMPARE(std::string(e.what()), "Read beyond end of file");
    }
    QVERIFY(!s.FigureMode);
    QCOMPARE(QString::fromStdString(s.CurrentFileName), Path("short.orbl"));
    QCOMPARE(s.Dt, Real(7));

    // The missing start file cannot be created: its folder does not exist.
    qputenv("ORBELIN_START_FILE", QFile::encodeName(Path("nowhere/Start.orbs")));
    StructureState fresh;
    try {
        StartupLoad(fresh);
        QFAIL("created");
    } catch (const IoError& e) {
        QCOMPARE(std::string(e.what()), "File not found");
    }
    QVERIFY(fresh.FigureMode);
}

QTEST_GUILESS_MAIN(StartFileTest)
#include "tst_start_file.moc"
