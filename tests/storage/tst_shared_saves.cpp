// Saves by one user into files of another, in the folders users share: /tmp-
// like sticky folders every user may write, and folders of a group. Two
// unprivileged users of one group do the saving through setpriv; the test
// itself runs as root to hand them their files. The users are bare numeric
// ids that no account names, so the machine's user and group lists are
// never touched.
#include <QtTest>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_helpers.h"

#ifndef SAVE_AS_USER
#error "SAVE_AS_USER names the helper program"
#endif

namespace {

// A user with a group of its own, both the same unnamed id.
struct User {
    uid_t id = 0;
};
User Ann; // owns the files
User Ben; // saves over them
gid_t Share = 0; // the group both belong to

// The next id from `from` on that no user and no group of this machine has.
uid_t FreeId(uid_t from) {
    while (::getpwuid(from) != nullptr || ::getgrgid(from) != nullptr)
        ++from;
    return from;
}

uid_t UserId(const User& user) { return user.id; }
gid_t GroupId(const User& user) { return user.id; }
gid_t GroupId(gid_t group) { return group; }

// What the machine knows of its users and groups.
QByteArray Accounts() {
    QByteArray all;
    for (const char* list : {"/etc/passwd", "/etc/group", "/etc/shadow", "/etc/gshadow"}) {
        QFile file(QString::fromLatin1(list));
        if (file.open(QIODevice::ReadOnly)) all += file.readAll();
    }
    return all;
}

struct stat Status(const QString& path) {
    struct stat info {};
    ::stat(Std(path).c_str(), &info);
    return info;
}

}  // namespace

class SharedSavesTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void otherUsersFileInStickyFolder_data();
    void otherUsersFileInStickyFolder();
    void groupFileKeepsOwnerAndGroup_data();
    void groupFileKeepsOwnerAndGroup();

private:
    // Runs the save helper as `user` (with the user's groups); returns its
    // error text, or "<no error>".
    QString SaveAs(const User& user, const QString& kind, const QString& file, const QString& text);
    void MakeAnnsFile(const QString& path, const QByteArray& content, gid_t group, mode_t mode);

    QByteArray accountsBefore;
    std::unique_ptr<QTemporaryDir> helperFolder;
    QString helper;
    std::unique_ptr<QTemporaryDir> folder;
    QString Path(const QString& name) const { return folder->filePath(name); }
};

void SharedSavesTest::initTestCase() {
    if (::geteuid() != 0) QSKIP("handing files to two other users needs root");
    if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty()) QSKIP("setpriv is missing");
    accountsBefore = Accounts();
    Ann.id = FreeId(4000000);
    Ben.id = FreeId(Ann.id + 1);
    Share = FreeId(Ben.id + 1);
    // The users may not reach the build folder: the helper runs from a copy.
    helperFolder = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/orbelin-helper-XXXXXX"));
    QVERIFY(helperFolder->isValid());
    helper = helperFolder->filePath(QStringLiteral("save_as_user"));
    QVERIFY(QFile::copy(QStringLiteral(SAVE_AS_USER), helper));
    QCOMPARE(::chmod(Std(helperFolder->path()).c_str(), 0755), 0);
    QCOMPARE(::chmod(Std(helper).c_str(), 0755), 0);
}

// The machine's users and groups are as they were.
void SharedSavesTest::cleanupTestCase() {
    if (!accountsBefore.isEmpty()) QVERIFY2(Accounts() == accountsBefore, "the test changed the machine's users or groups");
}

void SharedSavesTest::init() {
    folder = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/orbelin-shared-XXXXXX"));
    QVERIFY(folder->isValid());
    QCOMPARE(::chmod(Std(folder->path()).c_str(), 0755), 0);
}

QString SharedSavesTest::SaveAs(const User& user, const QString& kind, const QString& file, const QString& text) {
    QProcess process;
    process.setWorkingDirectory(QStringLiteral("/"));
    process.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=%1").arg(user.id),
                                              QStringLiteral("--regid=%1").arg(user.id),
                                              QStringLiteral("--groups=%1,%2").arg(user.id).arg(Share),
                                              helper, kind, file, text});
    if (!process.waitForFinished(30000)) return QStringLiteral("<did not finish>");
    const QString output = QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
    if (process.exitCode() == 0) return QStringLiteral("<no error>");
    return output.isEmpty() ? QString::fromLocal8Bit(process.readAllStandardError()) : output;
}

void SharedSavesTest::MakeAnnsFile(const QString& path, const QByteArray& content, gid_t group, mode_t mode) {
    WriteBytes(path, content);
    QCOMPARE(::chown(Std(path).c_str(), UserId(Ann), group), 0);
    QCOMPARE(::chmod(Std(path).c_str(), mode), 0);
}

void SharedSavesTest::otherUsersFileInStickyFolder_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("folderIsAnns");
    QTest::addColumn<bool>("saved");
    QTest::newRow("structure file") << "structure" << false << false;
    QTest::newRow("commentary") << "commentary" << false << false;
    // The folder's owner may be trusted, as the system's own rule does.
    QTest::newRow("structure file of the folder's owner") << "structure" << true << true;
}

// In a sticky folder every user may write, another user's file that Ann can
// reach through a second hard link must not take Ben's bytes: the save is
// refused as the system refuses to create over it, and nothing is written.
void SharedSavesTest::otherUsersFileInStickyFolder() {
    QFETCH(QString, kind);
    QFETCH(bool, folderIsAnns);
    QFETCH(bool, saved);
    const QString drop = Path(QStringLiteral("drop"));
    QVERIFY(QDir().mkdir(drop));
    QCOMPARE(::chmod(Std(drop).c_str(), 01777), 0);
    if (folderIsAnns) QCOMPARE(::chown(Std(drop).c_str(), UserId(Ann), UserId(Ann)), 0);
    const QString file = drop + (kind == QLatin1String("structure") ? "/run.orbl" : "/run..txt");
    const QByteArray old = "Ann's own words";
    // Writable for everyone, as files left in /tmp often are.
    MakeAnnsFile(file, old, GroupId(Ann), 0666);
    QCOMPARE(::link(Std(file).c_str(), Std(drop + "/anns-link").c_str()), 0);
    const QStringList before = Entries(drop);

    const QString reported = SaveAs(Ben, kind, drop + "/run.orbl", QStringLiteral("Ben's text"));

    QCOMPARE(reported, saved ? QStringLiteral("<no error>") : QStringLiteral("File access denied"));
    QCOMPARE(ReadBytes(drop + "/anns-link").startsWith("Ben's text"), saved);
    QCOMPARE(ReadBytes(file), ReadBytes(drop + "/anns-link"));
    QCOMPARE(Status(file).st_uid, UserId(Ann));
    QCOMPARE(Entries(drop), before);
}

void SharedSavesTest::groupFileKeepsOwnerAndGroup_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<mode_t>("folderMode");
    QTest::newRow("structure file") << "structure" << mode_t(0775);
    QTest::newRow("commentary") << "commentary" << mode_t(0775);
    // New files there get the folder's group, but still Ben as owner.
    QTest::newRow("structure file, folder passes its group on") << "structure" << mode_t(02775);
}

// Ben saves a file that Ann shares with the group: it stays Ann's, with its
// group and mode, so Ann can still write it.
void SharedSavesTest::groupFileKeepsOwnerAndGroup() {
    QFETCH(QString, kind);
    QFETCH(mode_t, folderMode);
    const QString shared = Path(QStringLiteral("shared"));
    QVERIFY(QDir().mkdir(shared));
    QCOMPARE(::chown(Std(shared).c_str(), UserId(Ann), GroupId(Share)), 0);
    QCOMPARE(::chmod(Std(shared).c_str(), folderMode), 0);
    const QString file = shared + (kind == QLatin1String("structure") ? "/run.orbl" : "/run..txt");
    MakeAnnsFile(file, "Ann's first version", GroupId(Share), 0664);
    const QStringList before = Entries(shared);

    QCOMPARE(SaveAs(Ben, kind, shared + "/run.orbl", QStringLiteral("Ben's version")), QStringLiteral("<no error>"));

    QVERIFY(ReadBytes(file).startsWith("Ben's version"));
    const struct stat after = Status(file);
    QCOMPARE(after.st_uid, UserId(Ann));
    QCOMPARE(after.st_gid, GroupId(Share));
    QCOMPARE(after.st_mode & 07777, mode_t(0664));
    QCOMPARE(Entries(shared), before);
    QCOMPARE(SaveAs(Ann, kind, shared + "/run.orbl", QStringLiteral("Ann again")), QStringLiteral("<no error>"));
    QVERIFY(ReadBytes(file).startsWith("Ann again"));
}

QTEST_GUILESS_MAIN(SharedSavesTest)
#include "tst_shared_saves.moc"
