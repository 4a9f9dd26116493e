#include <QtTest>

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "file_helpers.h"
#include "model/errors.h"
#include "storage/file_stamp.h"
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
    void pathFromEnvironment_data();
    void pathFromEnvironment();
    void stateFolderCreatedPrivate();
    void readStartLine_data();
    void readStartLine();
    void writeStartFileWritesNameOnly();
    void writeStartFileAtLinks_data();
    void writeStartFileAtLinks();
    void startupLoad_data();
    void startupLoad();
    void startupLoadStopsAtFailure();

private:
    std::unique_ptr<QTemporaryDir> folder;
    const QByteArray home = qgetenv("HOME");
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
    qunsetenv("XDG_STATE_HOME");
    qputenv("HOME", home);
    QDir::setCurrent(QDir::tempPath());
}

void StartFileTest::pathFromEnvironment_data() {
    QTest::addColumn<QByteArray>("configured");
    QTest::addColumn<QByteArray>("stateHome");
    QTest::addColumn<QString>("path");
    QTest::newRow("configured") << QByteArray("/srv/s.orbs") << QByteArray("/st") << "/srv/s.orbs";
    QTest::newRow("configured empty") << QByteArray("") << QByteArray("/st") << "/st/orbelin/Start.orbs";
    QTest::newRow("state home") << QByteArray() << QByteArray("/st") << "/st/orbelin/Start.orbs";
    QTest::newRow("state home relative") << QByteArray() << QByteArray("st") << "/h/.local/state/orbelin/Start.orbs";
    QTest::newRow("state home empty") << QByteArray() << QByteArray("") << "/h/.local/state/orbelin/Start.orbs";
    QTest::newRow("nothing set") << QByteArray() << QByteArray() << "/h/.local/state/orbelin/Start.orbs";
}

// Every user has a start file of his own: another user can neither block
// nor redirect it.
void StartFileTest::pathFromEnvironment() {
    QFETCH(QByteArray, configured);
    QFETCH(QByteArray, stateHome);
    QFETCH(QString, path);
    qputenv("HOME", "/h");
    if (configured.isNull()) qunsetenv("ORBELIN_START_FILE");
    else qputenv("ORBELIN_START_FILE", configured);
    if (stateHome.isNull()) qunsetenv("XDG_STATE_HOME");
    else qputenv("XDG_STATE_HOME", stateHome);
    QCOMPARE(QString::fromStdString(StartFilePath()), path);
}

// The folder of the start file is made on first use, private to the user;
// one that exists keeps its mode.
void StartFileTest::stateFolderCreatedPrivate() {
    qunsetenv("ORBELIN_START_FILE");
    qputenv("XDG_STATE_HOME", QFile::encodeName(Path("state/deeper")));
    QVERIFY(QDir().mkdir(Path("state")));
    QCOMPARE(::chmod(Std(Path("state")).c_str(), 0755), 0);
    const mode_t oldMask = ::umask(0);
    StructureState s;
    const StartupOutcome outcome = StartupLoad(s);
    ::umask(oldMask);
    QCOMPARE(outcome, StartupOutcome::NoStartFile);
    QCOMPARE(ReadBytes(Path("state/deeper/orbelin/Start.orbs")), QByteArray());
    const std::pair<const char*, mode_t> folders[] = {
        {"state", 0755}, {"state/deeper", 0700}, {"state/deeper/orbelin", 0700}};
    for (const auto& [name, mode] : folders) {
        struct stat info {};
        QCOMPARE(::stat(Std(Path(name)).c_str(), &info), 0);
        QCOMPARE(info.st_mode & 07777, mode);
    }

    // Saving under a new name makes the folder again when it has gone.
    QVERIFY(QDir(Path("state")).removeRecursively());
    s.CurrentFileName = "/home/u/run.orbl";
    WriteStartFile(s);
    QCOMPARE(ReadBytes(Path("state/deeper/orbelin/Start.orbs")), QByteArray("/home/u/run.orbl"));
}

void StartFileTest::readStartLine_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("bare name") << QByteArray("/home/u/run.orbl") << QByteArray("/home/u/run.orbl");
    QTest::newRow("CR LF ends it") << QByteArray("/home/u/run.orbl\r\nmore") << QByteArray("/home/u/run.orbl");
    // A start file written by hand with a Linux editor or echo ends in LF.
    QTest::newRow("LF ends it") << QByteArray("/home/u/run.orbl\n") << QByteArray("/home/u/run.orbl");
    QTest::newRow("CR LF alone") << QByteArray("/home/u/run.orbl\r\n") << QByteArray("/home/u/run.orbl");
    QTest::newRow("first of several lines") << QByteArray("run.orbl\n\nmore") << QByteArray("run.orbl");
    QTest::newRow("LF before CR") << QByteArray("run.orbl\nx\ry") << QByteArray("run.orbl");
    QTest::newRow("empty first line") << QByteArray("\nrun.orbl") << QByteArray();
    QTest::newRow("end-of-file mark") << QByteArray("run.orbl\x1azz") << QByteArray("run.orbl");
    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("8-bit name") << QByteArray("/d/\xe9t\xc3\xa9.orbl") << QByteArray("/d/\xe9t\xc3\xa9.orbl");
    QTest::newRow("NUL byte kept") << QByteArray("run.orbl\0x", 10) << QByteArray("run.orbl\0x", 10);
    // A huge start file is not read whole at start-up.
    QTest::newRow("first 4096 bytes") << QByteArray(8 << 20, 'n') << QByteArray(4096, 'n');
    QTest::newRow("CR just past 4096") << QByteArray(4096, 'n') + "\r" << QByteArray(4096, 'n');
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

enum class InPlaceOfStartFile { Folder, OwnLink, OthersLinkInStickyFolder };
Q_DECLARE_METATYPE(InPlaceOfStartFile)

void StartFileTest::writeStartFileAtLinks_data() {
    QTest::addColumn<InPlaceOfStartFile>("planted");
    QTest::addColumn<bool>("written");
    QTest::newRow("folder") << InPlaceOfStartFile::Folder << false;
    // The user may keep his start file elsewhere, as his structure files.
    QTest::newRow("own link") << InPlaceOfStartFile::OwnLink << true;
    QTest::newRow("another user's link in a sticky folder")
        << InPlaceOfStartFile::OthersLinkInStickyFolder << false;
}

// Links at the start file's place follow the rule of structure files; nothing
// is ever written into anything but a regular file.
void StartFileTest::writeStartFileAtLinks() {
    QFETCH(InPlaceOfStartFile, planted);
    QFETCH(bool, written);
    const bool othersLink = planted == InPlaceOfStartFile::OthersLinkInStickyFolder;
    if (othersLink && ::geteuid() != 0) QSKIP("only root can give a link to another user");
    const QString drop = Path("drop");
    QVERIFY(QDir().mkdir(drop));
    if (othersLink) QCOMPARE(::chmod(Std(drop).c_str(), 01777), 0);
    const QString start = drop + "/Start.orbs";
    qputenv("ORBELIN_START_FILE", QFile::encodeName(start));
    WriteBytes(Path("victim"), "precious");
    if (planted == InPlaceOfStartFile::Folder) QVERIFY(QDir().mkdir(start));
    else QVERIFY(QFile::link(Path("victim"), start));
    if (othersLink) QCOMPARE(::lchown(Std(start).c_str(), 4242, 4242), 0);
    StructureState s;
    s.CurrentFileName = "/home/u/run.orbl";

    const QString reported = IoErrorText([&] { WriteStartFile(s); });

    QCOMPARE(reported, written ? QStringLiteral("<no error>") : QStringLiteral("File access denied"));
    QCOMPARE(ReadBytes(Path("victim")), written ? QByteArray("/home/u/run.orbl") : QByteArray("precious"));
    QCOMPARE(QFileInfo(start).isSymLink(), planted != InPlaceOfStartFile::Folder);
    QCOMPARE(Entries(drop), QStringList{"Start.orbs"});
    if (written) {
        // Start-up reads back through the same link.
        s.StartFileContent.clear();
        QVERIFY(ReadStartLine(s));
        QCOMPARE(s.StartFileContent, std::string("/home/u/run.orbl"));
    }
}

void StartFileTest::startupLoad_data() {
    QTest::addColumn<bool>("startFileExists");
    QTest::addColumn<QByteArray>("startContent");
    QTest::addColumn<StartupOutcome>("outcome");
    // Which file holds the structure in memory afterwards: "none", "absent"
    // (nothing at the current name) or "held" (the current file).
    QTest::addColumn<QString>("holder");
    QTest::newRow("no start file") << false << QByteArray() << StartupOutcome::NoStartFile << "none";
    QTest::newRow("empty start file") << true << QByteArray() << StartupOutcome::NoStructureName << "none";
    QTest::newRow("names a missing file") << true << QByteArray("missing.orbl") << StartupOutcome::StructureUnreadable
                                          << "absent";
    QTest::newRow("names a structure") << true << QByteArray("run.orbl\r\n") << StartupOutcome::StructureLoaded
                                       << "held";
    // The system would see only "run.orbl"; the name holds more than that.
    QTest::newRow("NUL byte in the name") << true << QByteArray("run.orbl\0.bak", 13)
                                          << StartupOutcome::StructureUnreadable << "none";
}

void StartFileTest::startupLoad() {
    QFETCH(bool, startFileExists);
    QFETCH(QByteArray, startContent);
    QFETCH(StartupOutcome, outcome);
    QFETCH(QString, holder);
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
    // Save writes without asking only where nothing else can be lost.
    QCOMPARE(s.CurrentFileStamp.name.empty(), holder == "none");
    QCOMPARE(s.CurrentFileStamp.present, holder == "held");
    QCOMPARE(CurrentFileUnchanged(s), holder != "none");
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
    // The file still holds more than the memory does: Save must not go there.
    QVERIFY(!CurrentFileUnchanged(s));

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
