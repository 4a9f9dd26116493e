/*
 * Checks how a commentary's file name is derived from its structure's name, and what loading and
 * saving under that name do to real files. Qt Test calls init before each test row, so a row
 * starts in an empty temporary folder. Raw bytes are written or read on one side and
 * LoadCommentary or SaveCommentary called on the other, which shows the line-break conversion in
 * both directions. The spiral test also changes the environment and working folder of the process,
 * and puts them back for the tests that follow.
 */
#include <QtTest>
#include <unistd.h>

#include "file_helpers.h"
#include "model/errors.h"
#include "storage/commentary_file.h"

class CommentaryFileTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void fileName_data();
    void fileName();
    void loadEndsLinesAtEveryBreak_data();
    void loadEndsLinesAtEveryBreak();
    void loadWithoutFile();
    void saveWritesCrLf();
    void saveKeepsSymlink();
    void saveFailureLeavesNothing();
    void structureFileIsNeverItsOwnCommentary_data();
    void structureFileIsNeverItsOwnCommentary();
    void spiralCommentaryInDataFolder_data();
    void spiralCommentaryInDataFolder();

private:
    // Replacing the pointer destroys the previous QTemporaryDir, which removes that folder and
    // what the last row left in it.
    std::unique_ptr<QTemporaryDir> folder;
    // The storage functions take an encoded std::string, while the file helpers take the QString
    // from folder->filePath.
    std::string Path(const QString& name) const { return Std(folder->filePath(name)); }
};

void CommentaryFileTest::init() {
    folder = std::make_unique<QTemporaryDir>();
    QVERIFY(folder->isValid());
}

// The rule behind the rows: the last four characters go and ".txt" is added, whatever those four
// are. "run.orbl" loses "orbl", keeps "run." and becomes "run..txt". A name with fewer than four
// characters loses nothing.
void CommentaryFileTest::fileName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("commentary");
    QTest::newRow("default extension keeps the dot") << "D:\\work\\run.orbl" << "D:\\work\\run..txt";
    QTest::newRow("three-letter extension") << "run.dat" << "run.txt";
    QTest::newRow("figure title") << "ZivazuVeiral" << "ZivazuVe.txt";
    QTest::newRow("four characters") << "abcd" << ".txt";
    QTest::newRow("shorter than four") << "abc" << "abc.txt";
    QTest::newRow("empty") << "" << ".txt";
    // Characters, not bytes: the name never ends in half a character.
    QTest::newRow("multi-byte characters") << "/d/данные" << "/d/да.txt";
    // "örbl" is four characters but five bytes in UTF-8; cutting four bytes would leave the first
    // byte of "ö" behind the dot.
    QTest::newRow("multi-byte extension") << "/d/run.örbl" << "/d/run..txt";
    // Only the file's own name loses characters, never the folder part.
    QTest::newRow("short name in a folder") << "/dir/sub/abc" << "/dir/sub/abc.txt";
    QTest::newRow("four-character name in a folder") << "/dir/sub/abcd" << "/dir/sub/.txt";
    // Nothing follows the last slash, so the file's own name is empty and just ".txt" is added.
    QTest::newRow("name ending in a slash") << "/dir/sub/" << "/dir/sub/.txt";
    // A structure named like this is its own commentary, the case
    // structureFileIsNeverItsOwnCommentary starts from.
    QTest::newRow("text file") << "/d/notes.txt" << "/d/notes.txt";
}

void CommentaryFileTest::fileName() {
    QFETCH(QString, name);
    QFETCH(QString, commentary);
    QCOMPARE(QString::fromStdString(CommentaryFileName(name.toStdString())), commentary);
}

void CommentaryFileTest::loadEndsLinesAtEveryBreak_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("CR LF") << QByteArray("one\r\ntwo") << QByteArray("one\ntwo");
    QTest::newRow("CR") << QByteArray("one\rtwo") << QByteArray("one\ntwo");
    QTest::newRow("LF") << QByteArray("one\ntwo") << QByteArray("one\ntwo");
    // CR and LF make one break only in that order: here LF ends a line by itself, then CR ends an
    // empty one.
    QTest::newRow("LF CR is two breaks") << QByteArray("one\n\rtwo") << QByteArray("one\n\ntwo");
    QTest::newRow("empty lines") << QByteArray("\r\n\r\none\r\r") << QByteArray("\n\none\n\n");
    // An empty commentary still loads as a value holding no text, unlike a missing one, which
    // gives no value.
    QTest::newRow("empty file") << QByteArray() << QByteArray();
    // The byte E9 followed by CR is not valid UTF-8, yet it has to come through unchanged: loading
    // converts line breaks, not the encoding.
    QTest::newRow("8-bit text") << QByteArray("caf\xe9\r\n") << QByteArray("caf\xe9\n");
}

void CommentaryFileTest::loadEndsLinesAtEveryBreak() {
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, text);
    WriteBytes(folder->filePath("run..txt"), content);
    // No run.orbl exists in the folder; the commentary is found from the structure's name alone.
    const auto loaded = LoadCommentary(Path("run.orbl"));
    QVERIFY(loaded.has_value());
    QCOMPARE(QByteArray::fromStdString(*loaded), text);
}

void CommentaryFileTest::loadWithoutFile() {
    QVERIFY(!LoadCommentary(Path("missing.orbl")).has_value());
    // A folder that bears the commentary's name, "folder." plus ".txt", counts as no commentary
    // rather than as an error.
    QVERIFY(QDir().mkdir(folder->filePath("folder..txt")));
    QVERIFY(!LoadCommentary(Path("folder.orbl")).has_value());
}

void CommentaryFileTest::saveWritesCrLf() {
    SaveCommentary(Path("run.orbl"), "first\n\nthird\n");
    QCOMPARE(ReadBytes(folder->filePath("run..txt")), QByteArray("first\r\n\r\nthird\r\n"));
    // The second text is shorter, 5 bytes over 16, so a leftover tail of the first would show. It
    // also has no final line break, and saving adds none.
    SaveCommentary(Path("run.orbl"), "short");
    QCOMPARE(ReadBytes(folder->filePath("run..txt")), QByteArray("short"));
    QCOMPARE(*LoadCommentary(Path("run.orbl")), "short");
    QCOMPARE(Entries(folder->path()), QStringList{"run..txt"});
}

void CommentaryFileTest::saveKeepsSymlink() {
    WriteBytes(folder->filePath("kept.txt"), "old");
    // The link's target is relative, so it is resolved from the link's own folder.
    QVERIFY(QFile::link("kept.txt", folder->filePath("run..txt")));
    SaveCommentary(Path("run.orbl"), "new\ntext");
    // Renaming a new file over the link would turn it into a plain file and leave kept.txt with
    // the old text; the save has to write to the link's target.
    QVERIFY(QFileInfo(folder->filePath("run..txt")).isSymLink());
    QCOMPARE(ReadBytes(folder->filePath("kept.txt")), QByteArray("new\r\ntext"));
}

void CommentaryFileTest::saveFailureLeavesNothing() {
    try {
        SaveCommentary(Path("nowhere/run.orbl"), "text");
        // Reached when the save does not throw; QFAIL records the failure and returns from the
        // test.
        QFAIL("saved");
    } catch (const IoError& e) {
        QCOMPARE(std::string(e.what()), "File not found");
        // The report names the file that could not be written.
        QCOMPARE(e.fileName, Path("nowhere/run..txt"));
        QVERIFY(e.action == IoError::Action::Saving);
    }
    // The missing folder "nowhere" is not created by the save either.
    QVERIFY(Entries(folder->path()).isEmpty());
}

void CommentaryFileTest::structureFileIsNeverItsOwnCommentary_data() {
    QTest::addColumn<QString>("structure");
    QTest::addColumn<QString>("linkedAs");  // another name of the same file, or empty
    QTest::newRow("same name") << "notes.txt" << "";
    QTest::newRow("commentary name is a hard link") << "run.orbl" << "run..txt";
    QTest::newRow("commentary name is a symlink") << "run.orbl" << "->run..txt";
}

// A structure whose commentary would be the structure file itself has no
// commentary: its bytes are not loaded as text and a save writes nothing.
void CommentaryFileTest::structureFileIsNeverItsOwnCommentary() {
    QFETCH(QString, structure);
    QFETCH(QString, linkedAs);
    const QByteArray bytes(3784, '\x01');
    WriteBytes(folder->filePath(structure), bytes);
    // The "->" is the table's mark for a symlink and is cut off before the name is used; another
    // non-empty name becomes a hard link. In both link rows the two names differ, so comparing
    // names would not reveal that they lead to one file.
    if (linkedAs.startsWith("->"))
        QVERIFY(QFile::link(structure, folder->filePath(linkedAs.mid(2))));
    else if (!linkedAs.isEmpty())
        QCOMPARE(::link(qPrintable(folder->filePath(structure)), qPrintable(folder->filePath(linkedAs))), 0);
    // Taken after the link is made, so the comparison at the end counts it as already there.
    const QStringList before = Entries(folder->path());

    QVERIFY(CommentaryIsStructureFile(Path(structure)));
    QVERIFY(!LoadCommentary(Path(structure)).has_value());
    QVERIFY_THROWS_EXCEPTION(IoError, SaveCommentary(Path(structure), "text"));
    // Had the save gone through, "text" would have replaced the structure's own bytes.
    QCOMPARE(ReadBytes(folder->filePath(structure)), bytes);
    QCOMPARE(Entries(folder->path()), before);
}

void CommentaryFileTest::spiralCommentaryInDataFolder_data() {
    QTest::addColumn<QString>("dataHome"); // XDG_DATA_HOME; "-" leaves it unset
    QTest::addColumn<QString>("dataFolder"); // where the commentary is kept, under the test folder
    QTest::addColumn<bool>("oldOneInWorkingFolder");
    QTest::addColumn<bool>("oneInDataFolder");
    QTest::newRow("XDG_DATA_HOME, first save") << "data" << "data/orbelin" << false << false;
    QTest::newRow("XDG_DATA_HOME, saved before") << "data" << "data/orbelin" << false << true;
    QTest::newRow("no XDG_DATA_HOME: ~/.local/share") << "-" << "home/.local/share/orbelin" << false << false;
    QTest::newRow("relative XDG_DATA_HOME is ignored") << "rel" << "home/.local/share/orbelin" << false << false;
    QTest::newRow("older one in the working folder is read") << "data" << "data/orbelin" << true << false;
    QTest::newRow("the data folder's one wins") << "data" << "data/orbelin" << true << true;
}

// The spiral's title names no file: its commentary is kept in the user's data
// folder, so a start from another folder finds it again. One left in the
// working folder by an older version is still read while there is none there.
void CommentaryFileTest::spiralCommentaryInDataFolder() {
    QFETCH(QString, dataHome);
    QFETCH(QString, dataFolder);
    QFETCH(bool, oldOneInWorkingFolder);
    QFETCH(bool, oneInDataFolder);
    const QString home = folder->filePath("home");
    const QString working = folder->filePath("working");
    QVERIFY(QDir().mkpath(home) && QDir().mkpath(working));
    // Read before the changes below; qgetenv gives a null array for an unset variable, which
    // differs from an empty one.
    const QByteArray oldHome = qgetenv("HOME"), oldDataHome = qgetenv("XDG_DATA_HOME");
    const QString oldWorking = QDir::currentPath();
    qputenv("HOME", QFile::encodeName(home));
    // "rel" goes in bare, since joining it to the test folder would make it absolute and defeat
    // its row.
    if (dataHome == "-")
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", dataHome == "rel" ? QByteArray("rel") : QFile::encodeName(folder->filePath(dataHome)));
    QVERIFY(QDir::setCurrent(working));
    // Runs on every later way out, a failed check included, and leaves the working folder before
    // the temporary folder around it is removed.
    const auto restore = qScopeGuard([&] {
        QDir::setCurrent(oldWorking);
        qputenv("HOME", oldHome);
        if (oldDataHome.isNull()) qunsetenv("XDG_DATA_HOME"); else qputenv("XDG_DATA_HOME", oldDataHome);
    });
    const QString kept = folder->filePath(dataFolder + "/ZivazuVe.txt");
    if (oldOneInWorkingFolder) WriteBytes(working + "/ZivazuVe.txt", "from the working folder");
    if (oneInDataFolder) {
        // The test makes the data folder itself here, with default permissions, which is why the
        // permission check below skips these rows.
        QVERIFY(QDir().mkpath(QFileInfo(kept).path()));
        WriteBytes(kept, "from the data folder");
    }

    const auto loaded = LoadCommentary(SpiralTitle);
    // Expected order of reading: the data folder's file first, then the working folder's, then no
    // value.
    if (oneInDataFolder || oldOneInWorkingFolder) {
        QVERIFY(loaded.has_value());
        QCOMPARE(*loaded, oneInDataFolder ? "from the data folder" : "from the working folder");
    } else {
        QVERIFY(!loaded.has_value());
    }

    // The save goes to the data folder even when the text was just read from the working folder.
    SaveCommentary(SpiralTitle, "spiral\nnotes");
    QCOMPARE(ReadBytes(kept), QByteArray("spiral\r\nnotes"));
    // Made by the first save, private to the user.
    if (!oneInDataFolder)
        QCOMPARE(QFileInfo(QFileInfo(kept).path()).permissions() & (QFile::ReadOther | QFile::ExeOther), 0);
    // In the row with an older file both now exist, and the newly saved text has to win.
    QCOMPARE(*LoadCommentary(SpiralTitle), "spiral\nnotes");
    // The working folder keeps what it had and gets nothing new.
    QCOMPARE(Entries(working), oldOneInWorkingFolder ? QStringList{"ZivazuVe.txt"} : QStringList());
    // The older file is neither moved nor rewritten by the save.
    if (oldOneInWorkingFolder) QCOMPARE(ReadBytes(working + "/ZivazuVe.txt"), QByteArray("from the working folder"));
}

QTEST_GUILESS_MAIN(CommentaryFileTest)
#include "tst_commentary_file.moc"
