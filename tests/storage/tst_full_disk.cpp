// Saves on a disk that has filled up: a small tmpfs of its own, mounted in a
// private mount namespace so nothing outside the test sees it.
#include <QtTest>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_helpers.h"
#include "model/errors.h"
#include "storage/commentary_file.h"
#include "storage/start_file.h"
#include "storage/structure_file.h"

namespace {

// Takes every free block of the file system that holds `folder`.
bool FillDisk(const QString& folder) {
    const int fd = ::open(Std(folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return false;
    const std::string block(4096, 'f');
    while (::write(fd, block.data(), block.size()) > 0) {}
    const bool full = errno == ENOSPC;
    ::close(fd);
    return full;
}

ino_t Inode(const QString& path) {
    struct stat info {};
    ::stat(Std(path).c_str(), &info);
    return info.st_ino;
}

}  // namespace

enum class Saved { Structure, Commentary, StartFile };
Q_DECLARE_METATYPE(Saved)

class FullDiskTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void saveOnFullDisk_data();
    void saveOnFullDisk();

private:
    std::unique_ptr<QTemporaryDir> folder;
    bool mounted = false;
    QString Path(const QString& name) const { return folder->filePath(name); }
};

void FullDiskTest::initTestCase() {
    if (::geteuid() != 0) QSKIP("mounting a small disk needs root");
    if (::unshare(CLONE_NEWNS) != 0) QSKIP("no private mount namespace here");
    // Mounts made from here on stay in this process.
    QCOMPARE(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0);
}

void FullDiskTest::init() {
    folder = std::make_unique<QTemporaryDir>();
    QVERIFY(folder->isValid());
    QCOMPARE(::mount("tmpfs", Std(folder->path()).c_str(), "tmpfs", 0, "size=64k,mode=0700"), 0);
    mounted = true;
}

void FullDiskTest::cleanup() {
    qunsetenv("ORBELIN_START_FILE");
    if (mounted) ::umount(Std(folder->path()).c_str());
    mounted = false;
}

void FullDiskTest::saveOnFullDisk_data() {
    QTest::addColumn<Saved>("saved");
    QTest::addColumn<int>("oldSize"); // -1: no file yet
    QTest::addColumn<int>("newSize");
    QTest::addColumn<bool>("fits");
    QTest::newRow("structure over one of its size") << Saved::Structure << StructureRecordSize
                                                    << StructureRecordSize << true;
    QTest::newRow("structure over a longer file") << Saved::Structure << 6000 << StructureRecordSize << true;
    QTest::newRow("structure over a shorter file") << Saved::Structure << 100 << StructureRecordSize << false;
    QTest::newRow("new structure file") << Saved::Structure << -1 << StructureRecordSize << false;
    QTest::newRow("shorter commentary") << Saved::Commentary << 3000 << 1000 << true;
    QTest::newRow("longer commentary") << Saved::Commentary << 100 << 5000 << false;
    QTest::newRow("start file, shorter name") << Saved::StartFile << 200 << 50 << true;
}

// The temporary copy finds no room. A save that fits in the old file's place
// is written there, so the user keeps his work; one that does not fit leaves
// the old file as it was. Either way no temporary file is left behind.
void FullDiskTest::saveOnFullDisk() {
    QFETCH(Saved, saved);
    QFETCH(int, oldSize);
    QFETCH(int, newSize);
    QFETCH(bool, fits);
    const QString file = Path(saved == Saved::Structure    ? "run.orbl"
                              : saved == Saved::Commentary ? "run..txt"
                                                           : "Start.orbs");
    const QByteArray old(qMax(oldSize, 0), 'o');
    if (oldSize >= 0) WriteBytes(file, old);
    const ino_t inode = Inode(file);
    QVERIFY(FillDisk(folder->path()));
    const QStringList before = Entries(folder->path());

    QByteArray expected;
    const QString reported = IoErrorText([&] {
        switch (saved) {
        case Saved::Structure: {
            StructureState s;
            s.StructureRecord.fill('n');
            expected = QByteArray(StructureRecordSize, 'n');
            WriteStructureFile(s, Std(file));
            break;
        }
        case Saved::Commentary:
            expected = QByteArray(newSize, 'n');
            SaveCommentary(Std(Path("run.orbl")), expected.toStdString());
            break;
        case Saved::StartFile: {
            qputenv("ORBELIN_START_FILE", QFile::encodeName(file));
            StructureState s;
            expected = QByteArray(newSize, 'n');
            s.CurrentFileName = expected.toStdString();
            WriteStartFile(s);
            break;
        }
        }
    });

    QCOMPARE(reported, fits ? QStringLiteral("<no error>") : QStringLiteral("Disk full"));
    QCOMPARE(ReadBytes(file), fits ? expected : oldSize >= 0 ? old : QByteArray("<unreadable>"));
    if (fits) QCOMPARE(Inode(file), inode);
    QCOMPARE(Entries(folder->path()), before);
}

QTEST_GUILESS_MAIN(FullDiskTest)
#include "tst_full_disk.moc"
