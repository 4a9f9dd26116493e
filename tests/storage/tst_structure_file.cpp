/*
 * Tests how a StructureState is packed into its fixed binary record, unpacked again, and read and
 * written as a file. A pseudo-random fixture record supplies the input, and results are compared
 * as bytes because its patterns include NaNs. The file tests provoke failures with size limits,
 * permission bits, links and special files, then check the reported text, the bytes on disk and
 * the folder listing. Process-wide settings such as the umask and the size limit are put back
 * before results are compared. The last test follows the state's tie to its current file through
 * loading, saving and outside changes.
 */
#include <QtTest>

#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_helpers.h"
#include "model/errors.h"
#include "unprivileged.h"
#include "storage/file_stamp.h"
#include "storage/structure_file.h"

namespace {

// The presence bytes follow six arrays of 60 ten-byte slots: 120 + 6 * 600 = 3720. With one byte
// per slot they end at 3780.
constexpr int PresentOffset = 3720;

// Every real field of the record with its offset and its place in the state.
struct Field {
    // Shown by QVERIFY2 when the field fails, so a mismatch names the value and slot.
    QByteArray name;
    int offset;
    // One of scalar and array is set, never both; ValueOf() uses array only when scalar is null.
    Real StructureState::*scalar = nullptr;
    SlotArray<Real> StructureState::*array = nullptr;
    // Array slots count from 1 to MaxSlots. The 0 belongs to scalar fields, for which it is not
    // read.
    int slot = 0;
};

// Yields 371 fields: Dt, ten constants and 6 * 60 array elements. The offsets are worked out here
// on their own, so a shifted layout in the storage code shows up as a mismatch.
QList<Field> RealFields() {
    QList<Field> fields{{"Dt", 0, &StructureState::Dt}};
    Real StructureState::*constants[] = {&StructureState::A1, &StructureState::B1, &StructureState::A2,
                                         &StructureState::B2, &StructureState::C2, &StructureState::D2,
                                         &StructureState::A3, &StructureState::B3, &StructureState::C3,
                                         &StructureState::D3};
    // The order of the table fixes the expected offsets: A1 lies at 16 and D3, with k = 9, at 106,
    // ending at 116.
    for (int k = 0; k < 10; ++k) fields.append({"constant " + QByteArray::number(k), 16 + 10 * k, constants[k]});
    const std::pair<const char*, SlotArray<Real> StructureState::*> arrays[] = {
        {"X", &StructureState::X},   {"Y", &StructureState::Y},   {"Z", &StructureState::Z},
        {"Ux", &StructureState::Ux}, {"Uy", &StructureState::Uy}, {"Uz", &StructureState::Uz}};
    // Each array takes 600 bytes and slot i starts 10 * (i - 1) bytes into it. Y[7] has a = 1, so
    // it lies at 120 + 600 + 60 = 780.
    for (int a = 0; a < 6; ++a)
        for (int i = 1; i <= MaxSlots; ++i)
            fields.append({QByteArray(arrays[a].first) + "[" + QByteArray::number(i) + "]", 120 + 600 * a + 10 * (i - 1),
                           nullptr, arrays[a].second, i});
    return fields;
}

// Returns a reference, so the same lookup serves for setting a field and for checking it.
Real& ValueOf(StructureState& s, const Field& f) { return f.scalar ? s.*f.scalar : (s.*f.array)[f.slot]; }

// Ten bytes are what a value occupies in the record; padding that a Real may carry after them has
// no defined content and must stay out of the comparison.
bool SameImage(const Real& value, const std::uint8_t* image) { return std::memcmp(&value, image, 10) == 0; }

// The gaps are bytes 10 to 15, 116 to 119 and 3780 to 3783, 14 bytes in all.
bool IsReserved(int offset) {
    return (offset >= 10 && offset < 16) || (offset >= 116 && offset < 120) || offset >= 3780;
}

// A record as another run of the program might have left it: arbitrary bit
// patterns in every value (NaNs, unnormals and subnormals included), presence
// bytes 0, 1, 2 and 255, and non-zero reserved bytes.
QByteArray FixtureRecord() {
    QByteArray bytes(StructureRecordSize, '\0');
    // The fixed seed makes every call return the same bytes, so tests call FixtureRecord() again
    // for the expected result.
    quint32 seed = 12345;
    for (auto& b : bytes) {
        seed = seed * 1103515245u + 12345u;
        // Uses bits 23 to 30, since the low bits of such a generator repeat after a short period.
        // The first step gives 3554416254; shifted it is 423, stored as the byte 0xA7.
        b = static_cast<char>(seed >> 23);
    }
    const char presence[] = {1, 0, 2, char(255)};
    // Replaces the random bytes with a cycle of four: slots 1, 2, 3 and 4 get 1, 0, 2 and 255. The
    // load test relies on these positions.
    for (int i = 0; i < MaxSlots; ++i) bytes[PresentOffset + i] = presence[i % 4];
    return bytes;
}

StructureRecordBytes ToRecord(const QByteArray& bytes) {
    // The length copied is that of the record, so the argument must hold at least one whole
    // record.
    StructureRecordBytes record{};
    std::memcpy(record.data(), bytes.constData(), record.size());
    return record;
}

QByteArray FromRecord(const StructureRecordBytes& record) {
    return QByteArray(reinterpret_cast<const char*>(record.data()), static_cast<qsizetype>(record.size()));
}

}  // namespace

// QTest runs the private slots as tests and pairs a slot ending in _data with the one of the same
// name. Both must be renamed together, or the test loses its rows.
class StructureFileTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void fillPutsEveryFieldAtItsOffset();
    void loadTakesRawImagesAndRebuildsCopies();
    void fileRoundTripIsByteExact();
    void readBySize_data();
    void readBySize();
    void readUnopenableReportsFalse();
    void readNonRegularFails_data();
    void readNonRegularFails();
    void writeCreatesOneRecordAndKeepsMode();
    void failedWriteKeepsOldFile_data();
    void failedWriteKeepsOldFile();
    void writeThroughSymlinkKeepsLink();
    void linkInSharedFolder_data();
    void linkInSharedFolder();
    void writeInPlace_data();
    void writeInPlace();
    void nameWithNulNamesNoFile();
    void saveWritesOnlyToTheUnchangedFile_data();
    void saveWritesOnlyToTheUnchangedFile();

private:
    // A fresh folder for every test function and data row.
    std::unique_ptr<QTemporaryDir> folder;
    QString Path(const QString& name) const { return folder->filePath(name); }
};

// QTest calls this before the test body. Assigning the new QTemporaryDir destroys the previous
// one, which removes its folder, and a failed check here keeps the body from running.
void StructureFileTest::init() {
    folder = std::make_unique<QTemporaryDir>();
    QVERIFY(folder->isValid());
}

void StructureFileTest::fillPutsEveryFieldAtItsOffset() {
    StructureState s;
    // The filler 0xAB tells bytes that FillStructureRecord() leaves alone from those it writes.
    s.StructureRecord.fill(0xAB);
    const auto fields = RealFields();
    // Field k gets (k + 1) / 7, a different value for each, so two swapped offsets cannot pass.
    // Sevenths that are not whole numbers also fill the low mantissa bytes.
    for (int k = 0; k < fields.size(); ++k) ValueOf(s, fields[k]) = Real(k + 1) / 7;
    // A signalling NaN must arrive bit for bit, not quietened.
    const std::uint8_t signalling[10] = {1, 0, 0, 0, 0, 0, 0, 0xA0, 0xFF, 0x7F};
    // In the 80-bit format 0xA0 sets the integer bit and leaves the quiet bit clear, which makes
    // this NaN signalling. Copying the bytes avoids a floating-point load that could quieten it.
    std::memcpy(&s.Y[7], signalling, 10);
    // Present slots carry their own number, so a shifted byte is noticed: slot 4 holds 4, slot 6
    // holds 0.
    for (int i = 1; i <= MaxSlots; ++i) s.Present[i] = std::uint8_t(i % 3 == 0 ? 0 : i);

    FillStructureRecord(s);

    for (const auto& f : fields)
        QVERIFY2(SameImage(ValueOf(s, f), &s.StructureRecord[f.offset]), f.name);
    // This is Y[7]. The loop above compares the record with the state and would miss a NaN
    // quietened in both, so the literal bytes are checked too.
    QVERIFY(std::memcmp(&s.StructureRecord[720 + 60], signalling, 10) == 0);
    for (int i = 1; i <= MaxSlots; ++i) QCOMPARE(s.StructureRecord[PresentOffset + i - 1], s.Present[i]);
    // Reserved bytes must keep the filler, because what a loaded file had there is to survive the
    // next save.
    for (int offset = 0; offset < StructureRecordSize; ++offset)
        if (IsReserved(offset)) QCOMPARE(s.StructureRecord[offset], std::uint8_t(0xAB));
}

void StructureFileTest::loadTakesRawImagesAndRebuildsCopies() {
    StructureState s;
    s.StructureRecord = ToRecord(FixtureRecord());
    LoadStructureRecord(s);

    for (const auto& f : RealFields())
        QVERIFY2(SameImage(ValueOf(s, f), &s.StructureRecord[f.offset]), f.name);
    // Loading must also bring the New and Display copies into line with the loaded values; a copy
    // left over from an earlier structure would fail here.
    for (int i = 1; i <= MaxSlots; ++i) {
        QCOMPARE(s.Present[i], s.StructureRecord[PresentOffset + i - 1]);
        // Images, not values: the fixture holds NaNs, which compare unequal.
        const std::pair<const Real*, const Real*> copies[] = {
            {&s.NewX[i], &s.X[i]},   {&s.DisplayX[i], &s.X[i]}, {&s.NewY[i], &s.Y[i]},
            {&s.DisplayY[i], &s.Y[i]}, {&s.NewZ[i], &s.Z[i]},   {&s.DisplayZ[i], &s.Z[i]},
            {&s.NewUx[i], &s.Ux[i]}, {&s.NewUy[i], &s.Uy[i]},   {&s.NewUz[i], &s.Uz[i]}};
        for (const auto& [copy, original] : copies) QVERIFY(std::memcmp(copy, original, 10) == 0);
    }
    // The presence byte is kept as it was read, and any non-zero value counts as present.
    QVERIFY(s.IsPresent(3) && s.Present[3] == 2);
    QVERIFY(s.IsPresent(4) && s.Present[4] == 255);
    QVERIFY(!s.IsPresent(2));
}

// Load a file, then save the state again: the same bytes come out, also for
// absent slots, odd presence bytes and the reserved bytes.
void StructureFileTest::fileRoundTripIsByteExact() {
    const QByteArray original = FixtureRecord();
    WriteBytes(Path("in.orbl"), original);
    StructureState s;
    // Loading takes two steps: the file fills the record buffer, then LoadStructureRecord()
    // unpacks it. Saving runs the other way, FillStructureRecord() before WriteStructureFile().
    QVERIFY(ReadStructureFile(s, Std(Path("in.orbl"))));
    LoadStructureRecord(s);

    // Spoil every field of the buffer, so that only the state can restore it.
    for (int offset = 0; offset < StructureRecordSize; ++offset)
        if (!IsReserved(offset)) s.StructureRecord[offset] ^= 0xFF;
    // Flipping all bits means that a field left out here cannot match by chance. The reserved
    // bytes were not flipped, since they reach the new file only through the buffer.
    FillStructureRecord(s);
    WriteStructureFile(s, Std(Path("out.orbl")));

    QCOMPARE(ReadBytes(Path("out.orbl")), original);
}

void StructureFileTest::readBySize_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("error");
    QTest::newRow("empty") << 0 << "Read beyond end of file";
    // The rows lie on both sides of the record size, 3784 bytes.
    QTest::newRow("one byte short") << 3783 << "Read beyond end of file";
    QTest::newRow("one record") << 3784 << "";
    QTest::newRow("one byte more") << 3785 << "";
}

void StructureFileTest::readBySize() {
    QFETCH(int, size);
    QFETCH(QString, error);
    // Two records make 7568 bytes, enough to cut every row's size from. At 3785 one byte of the
    // second record remains and must be ignored.
    QByteArray bytes = FixtureRecord() + FixtureRecord();
    bytes.truncate(size);
    WriteBytes(Path("sized.orbl"), bytes);
    StructureState s;
    s.StructureRecord.fill(0x11);
    const auto before = s.StructureRecord;

    if (error.isEmpty()) {
        QVERIFY(ReadStructureFile(s, Std(Path("sized.orbl"))));
        QCOMPARE(FromRecord(s.StructureRecord), FixtureRecord());
    } else {
        // A file that opens but is too short raises an error instead of returning false, and the
        // buffer keeps its former bytes.
        QCOMPARE(IoErrorText([&] { ReadStructureFile(s, Std(Path("sized.orbl"))); }), error);
        QVERIFY(s.StructureRecord == before);
    }
}

// A path that cannot be opened gives false without an error, and the buffer stays untouched. One
// of the paths runs through a plain file as if it were a folder.
void StructureFileTest::readUnopenableReportsFalse() {
    WriteBytes(Path("plain"), "x");
    StructureState s;
    s.StructureRecord.fill(0x22);
    const auto before = s.StructureRecord;
    QVERIFY(!ReadStructureFile(s, Std(Path("missing.orbl"))));
    QVERIFY(!ReadStructureFile(s, Std(Path("plain/below.orbl"))));
    QVERIFY(!ReadStructureFile(s, ""));
    QVERIFY(s.StructureRecord == before);
}

// The system sees a name only up to a NUL byte; such a name must not reach
// the file that its first part names.
void StructureFileTest::nameWithNulNamesNoFile() {
    const QByteArray other = "another file";
    WriteBytes(Path("victim"), other);
    WriteBytes(Path("whole.orbl"), FixtureRecord());
    // The explicit length 1 is needed to append the NUL; taken as a C string, "\0" would add
    // nothing.
    const std::string name = Std(Path("victim")) + std::string("\0", 1) + "whole.orbl";
    StructureState s;
    s.StructureRecord.fill(0x44);
    // The file called victim holds 12 bytes, so opening it by mistake would raise "Read beyond end
    // of file" instead of giving false.
    QVERIFY(!ReadStructureFile(s, name));
    QCOMPARE(IoErrorText([&] { ReadStructureFileOrFail(s, name); }), QStringLiteral("File not found"));
    QCOMPARE(IoErrorText([&] { WriteStructureFile(s, name); }), QStringLiteral("File not found"));
    QCOMPARE(ReadBytes(Path("victim")), other);
    QCOMPARE(Entries(folder->path()), QStringList({"victim", "whole.orbl"}));
}

void StructureFileTest::readNonRegularFails_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("folder") << "folder";
    QTest::newRow("fifo") << "fifo"; // must not hang waiting for a writer
    // /dev/zero would deliver a full record of zeros, so a check for short reads alone would not
    // turn it away.
    QTest::newRow("device") << "device";
}

// Anything but a regular file cannot be opened as a structure file: the
// caller with a fall-back hears false, the one without gets the report.
void StructureFileTest::readNonRegularFails() {
    QFETCH(QString, kind);
    QString path = Path("special");
    if (kind == "device")
        path = QStringLiteral("/dev/zero");
    else
        QVERIFY(kind == "fifo" ? ::mkfifo(Std(path).c_str(), 0600) == 0 : QDir().mkdir(path));
    StructureState s;
    s.StructureRecord.fill(0x33);
    const auto before = s.StructureRecord;
    QVERIFY(!ReadStructureFile(s, Std(path)));
    QCOMPARE(IoErrorText([&] { ReadStructureFileOrFail(s, Std(path)); }), QStringLiteral("File access denied"));
    QVERIFY(s.StructureRecord == before);
}

void StructureFileTest::writeCreatesOneRecordAndKeepsMode() {
    StructureState s;
    s.StructureRecord = ToRecord(FixtureRecord());
    // A new file's usual 0666 loses the bits of 027, which gives the 0640 expected below. The mask
    // belongs to the whole process and is put back straight after the write.
    const mode_t oldMask = ::umask(027);
    WriteStructureFile(s, Std(Path("new.orbl")));
    ::umask(oldMask);
    QCOMPARE(ReadBytes(Path("new.orbl")), FixtureRecord());
    struct stat info {};
    QCOMPARE(::stat(Std(Path("new.orbl")).c_str(), &info), 0);
    // Masking with 07777 drops the file type bits that st_mode also carries.
    QCOMPARE(info.st_mode & 07777, mode_t(0640));

    // A longer existing file is cut to one record and keeps its mode.
    WriteBytes(Path("old.orbl"), QByteArray(5000, 'z'));
    // A new file under the common umask 022 would get 0644, so finding 0604 afterwards shows that
    // the mode was carried over.
    QCOMPARE(::chmod(Std(Path("old.orbl")).c_str(), 0604), 0);
    QCOMPARE(::stat(Std(Path("old.orbl")).c_str(), &info), 0);
    // The old file still exists while its replacement is being written, so the two cannot share an
    // inode number.
    const ino_t oldInode = info.st_ino;
    WriteStructureFile(s, Std(Path("old.orbl")));
    QCOMPARE(ReadBytes(Path("old.orbl")), FixtureRecord());
    QCOMPARE(::stat(Std(Path("old.orbl")).c_str(), &info), 0);
    QCOMPARE(info.st_mode & 07777, mode_t(0604));
    // An ordinary file in an ordinary folder is still replaced whole by the
    // rename of a complete new file, never rewritten where it is.
    QVERIFY(info.st_ino != oldInode);
    QCOMPARE(Entries(folder->path()), QStringList({"new.orbl", "old.orbl"}));
}

enum class WriteFault { TargetIsFolder, FolderMissing, ParentIsFile, FileSizeLimit, FileReadOnly };
// Lets QTest carry the enum in a data column; the macro has to stand at global scope.
Q_DECLARE_METATYPE(WriteFault)

void StructureFileTest::failedWriteKeepsOldFile_data() {
    QTest::addColumn<WriteFault>("fault");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("error");
    QTest::newRow("target is a folder") << WriteFault::TargetIsFolder << "folder" << "File access denied";
    QTest::newRow("folder missing") << WriteFault::FolderMissing << "nowhere/run.orbl" << "File not found";
    // 20 and 27 are the Linux errno values ENOTDIR and EFBIG.
    QTest::newRow("parent is a file") << WriteFault::ParentIsFile << "old.orbl/run.orbl" << "I/O error 20";
    QTest::newRow("write fails midway") << WriteFault::FileSizeLimit << "old.orbl" << "I/O error 27";
    QTest::newRow("file read-only") << WriteFault::FileReadOnly << "old.orbl" << "File access denied";
}

// Whatever goes wrong, the old file is left as it was and no temporary file
// remains.
void StructureFileTest::failedWriteKeepsOldFile() {
    QFETCH(WriteFault, fault);
    QFETCH(QString, target);
    QFETCH(QString, error);
    // Root passes over permission bits, so for root the read-only row would meet no refusal.
    if (fault == WriteFault::FileReadOnly) RUN_AS_NOBODY_WHEN_ROOT();
    const QByteArray old = "an earlier structure";
    WriteBytes(Path("old.orbl"), old);
    QVERIFY(QDir().mkdir(Path("folder")));
    const QStringList before = Entries(folder->path());
    StructureState s;
    s.StructureRecord = ToRecord(FixtureRecord());

    rlimit savedLimit{};
    ::getrlimit(RLIMIT_FSIZE, &savedLimit);
    // Writing past the size limit raises SIGXFSZ, which ends the process by default. With the
    // signal ignored, the write fails with EFBIG instead.
    const auto savedSignal = std::signal(SIGXFSZ, SIG_IGN);
    if (fault == WriteFault::FileSizeLimit) {
        rlimit small = savedLimit;
        // 1000 bytes is less than the 3784 of a record, so the write breaks off partway. Only the
        // soft limit is lowered, so it can be raised again without privileges.
        small.rlim_cur = 1000;
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    }
    // The folder still takes new files, and a rename can replace even a read-only file; the
    // refusal must therefore come from the file's own mode.
    if (fault == WriteFault::FileReadOnly) QCOMPARE(::chmod(Std(Path("old.orbl")).c_str(), 0444), 0);
    // The text is kept and compared only after limit and signal are restored, because a failing
    // QCOMPARE leaves the function at once.
    const QString reported = IoErrorText([&] { WriteStructureFile(s, Std(Path(target))); });
    ::setrlimit(RLIMIT_FSIZE, &savedLimit);
    std::signal(SIGXFSZ, savedSignal);

    QCOMPARE(reported, error);
    QCOMPARE(ReadBytes(Path("old.orbl")), old);
    QVERIFY(QFileInfo(Path("folder")).isDir());
    QCOMPARE(Entries(folder->path()), before);
}

void StructureFileTest::writeThroughSymlinkKeepsLink() {
    QVERIFY(QDir().mkdir(Path("data")) && QDir().mkdir(Path("links")));
    WriteBytes(Path("data/real.orbl"), "old");
    // A relative link text is resolved from the folder of the link, here links, not from the
    // working directory.
    QVERIFY(QFile::link("../data/real.orbl", Path("links/run.orbl")));
    QVERIFY(QFile::link("../data/later.orbl", Path("links/dangling.orbl")));
    StructureState s;
    s.StructureRecord = ToRecord(FixtureRecord());

    WriteStructureFile(s, Std(Path("links/run.orbl")));
    WriteStructureFile(s, Std(Path("links/dangling.orbl")));

    // Renaming a new file onto the link's own name would have turned the link into a regular file.
    for (const char* link : {"links/run.orbl", "links/dangling.orbl"})
        QVERIFY2(QFileInfo(Path(link)).isSymLink(), link);
    QCOMPARE(ReadBytes(Path("data/real.orbl")), FixtureRecord());
    QCOMPARE(ReadBytes(Path("data/later.orbl")), FixtureRecord());
    QCOMPARE(Entries(Path("data")), QStringList({"later.orbl", "real.orbl"}));
    QCOMPARE(Entries(Path("links")), QStringList({"dangling.orbl", "run.orbl"}));
}

enum class LinkOwner { Follower, FolderOwner, Other };
Q_DECLARE_METATYPE(LinkOwner)

void StructureFileTest::linkInSharedFolder_data() {
    QTest::addColumn<bool>("shared");
    QTest::addColumn<LinkOwner>("owner");
    QTest::addColumn<bool>("followed");
    QTest::newRow("sticky, every user's: own link") << true << LinkOwner::Follower << true;
    QTest::newRow("sticky, every user's: folder owner's link") << true << LinkOwner::FolderOwner << true;
    QTest::newRow("sticky, every user's: another user's link") << true << LinkOwner::Other << false;
    QTest::newRow("private folder: another user's link") << false << LinkOwner::Other << true;
}

// In /tmp-like folders anyone may plant a link where the user will save; it
// is followed only when the user or the folder's owner made it.
void StructureFileTest::linkInSharedFolder() {
    QFETCH(bool, shared);
    QFETCH(LinkOwner, owner);
    QFETCH(bool, followed);
    if (owner != LinkOwner::Follower && ::geteuid() != 0) QSKIP("only root can give a link to another user");
    // The rows that use this id run as root, so it differs from the test's own user. No account
    // with that number has to exist.
    constexpr uid_t someoneElse = 4242;
    QVERIFY(QDir().mkdir(Path("drop")));
    const std::string drop = Std(Path("drop"));
    // chmod sets the mode exactly, whatever the umask. The two modes differ only in the sticky
    // bit, which thus decides between the last two rows.
    QCOMPARE(::chmod(drop.c_str(), shared ? 01777 : 0777), 0);
    const QByteArray precious = "someone's precious file";
    WriteBytes(Path("victim"), precious);
    const std::string link = Std(Path("drop/run.orbl"));
    QCOMPARE(::symlink("../victim", link.c_str()), 0);
    // Here folder and link get the same owner. In the Other rows the folder stays with the test's
    // user, so the link belongs to a third party.
    if (owner == LinkOwner::FolderOwner) QCOMPARE(::chown(drop.c_str(), someoneElse, someoneElse), 0);
    // lchown changes the link itself; chown would follow it and hand over the victim file.
    if (owner != LinkOwner::Follower) QCOMPARE(::lchown(link.c_str(), someoneElse, someoneElse), 0);
    StructureState s;
    s.StructureRecord = ToRecord(FixtureRecord());

    const QString reported = IoErrorText([&] { WriteStructureFile(s, link); });

    QCOMPARE(reported, followed ? QStringLiteral("<no error>") : QStringLiteral("File access denied"));
    QCOMPARE(ReadBytes(Path("victim")), followed ? FixtureRecord() : precious);
    QVERIFY(QFileInfo(Path("drop/run.orbl")).isSymLink());
    QCOMPARE(Entries(Path("drop")), QStringList{"run.orbl"});
    QCOMPARE(Entries(folder->path()), QStringList({"drop", "victim"}));
}

enum class InPlace { HardLink, FolderReadOnly };
Q_DECLARE_METATYPE(InPlace)

void StructureFileTest::writeInPlace_data() {
    QTest::addColumn<InPlace>("reason");
    QTest::addColumn<bool>("writeFails");
    QTest::newRow("second hard link") << InPlace::HardLink << false;
    QTest::newRow("second hard link, write fails midway") << InPlace::HardLink << true;
    QTest::newRow("read-only folder") << InPlace::FolderReadOnly << false;
    QTest::newRow("read-only folder, write fails midway") << InPlace::FolderReadOnly << true;
}

// A file that a rename would split from its other names, or whose folder
// takes no new file, is rewritten where it is: mode, owner and links stay,
// and a failed write puts the old bytes back.
void StructureFileTest::writeInPlace() {
    QFETCH(InPlace, reason);
    QFETCH(bool, writeFails);
    if (reason == InPlace::FolderReadOnly) RUN_AS_NOBODY_WHEN_ROOT();
    QVERIFY(QDir().mkdir(Path("data")));
    // 49 characters 40 times make 1960 bytes. That is under the 3000-byte limit set below, so the
    // old bytes can be put back while it is in force, but the 3784-byte record cannot be
    // completed.
    const QByteArray old = QByteArray("an earlier structure, longer than the size limit ").repeated(40);
    WriteBytes(Path("data/run.orbl"), old);
    const std::string target = Std(Path("data/run.orbl"));
    QCOMPARE(::chmod(target.c_str(), 0604), 0);
    // A rename would give run.orbl a new file and leave same.orbl with the old bytes.
    if (reason == InPlace::HardLink) QCOMPARE(::link(target.c_str(), Std(Path("data/same.orbl")).c_str()), 0);
    struct stat before {};
    QCOMPARE(::stat(target.c_str(), &before), 0);
    const QStringList entries = Entries(Path("data"));
    StructureState s;
    s.StructureRecord = ToRecord(FixtureRecord());

    // Done last, since nothing can be created in the folder from here on. The mode is opened again
    // after the write so that the temporary folder can be cleared.
    if (reason == InPlace::FolderReadOnly) QCOMPARE(::chmod(Std(Path("data")).c_str(), 0555), 0);
    rlimit savedLimit{};
    ::getrlimit(RLIMIT_FSIZE, &savedLimit);
    const auto savedSignal = std::signal(SIGXFSZ, SIG_IGN);
    if (writeFails) {
        rlimit small = savedLimit;
        small.rlim_cur = 3000;
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    }
    const QString reported = IoErrorText([&] { WriteStructureFile(s, target); });
    ::setrlimit(RLIMIT_FSIZE, &savedLimit);
    std::signal(SIGXFSZ, savedSignal);
    ::chmod(Std(Path("data")).c_str(), 0700);

    QCOMPARE(reported, writeFails ? QStringLiteral("I/O error 27") : QStringLiteral("<no error>"));
    QCOMPARE(ReadBytes(Path("data/run.orbl")), writeFails ? old : FixtureRecord());
    if (reason == InPlace::HardLink) QCOMPARE(ReadBytes(Path("data/same.orbl")), ReadBytes(Path("data/run.orbl")));
    struct stat after {};
    QCOMPARE(::stat(target.c_str(), &after), 0);
    // The same inode shows that the file was rewritten and not replaced, in the failing rows too.
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_nlink, before.st_nlink);
    QCOMPARE(after.st_uid, before.st_uid);
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(Entries(Path("data")), entries);
}

void StructureFileTest::saveWritesOnlyToTheUnchangedFile_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("unchanged");
    QTest::newRow("nothing") << "nothing" << true;
    QTest::newRow("replaced by another program") << "replaced" << false;
    QTest::newRow("changed in place, same size") << "in place" << false;
    QTest::newRow("removed: nothing to lose") << "removed" << true;
    QTest::newRow("another name is current") << "renamed" << false;
}

// Which file holds the structure in memory, read and written alike, and
// whether Save may replace it without asking.
void StructureFileTest::saveWritesOnlyToTheUnchangedFile() {
    QFETCH(QString, change);
    QFETCH(bool, unchanged);
    // Each change is tried on a file tied to the state by loading and on one tied by saving; both
    // must be tracked alike.
    for (const bool loaded : {true, false}) {
        const QString file = Path(loaded ? "loaded.orbl" : "saved.orbl");
        StructureState s;
        s.CurrentFileName = Std(file);
        if (loaded) {
            WriteBytes(file, FixtureRecord());
            QVERIFY(LoadCurrentFile(s));
        } else {
            SaveCurrentFile(s);
        }
        QVERIFY(CurrentFileHoldsStructure(s));
        QVERIFY(CurrentFileUnchanged(s));
        const QByteArray bytes = ReadBytes(file);
        if (change == "replaced") {
            // The replacement has the same name and bytes, so comparing contents would miss it. It
            // is made before the old file is removed, which rules out a reused inode number.
            WriteBytes(file + ".new", bytes);
            QVERIFY(QFile::remove(file) && QFile::rename(file + ".new", file));
        }
        if (change == "in place") {
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadWrite));
            // Overwrites one byte inside Dt, so name, inode and size stay as they were. Leaving
            // the block closes the file and flushes the change before the check.
            QVERIFY(f.seek(7) && f.write("z", 1) == 1);
        }
        if (change == "removed") QVERIFY(QFile::remove(file));
        // No file has the new name, yet the answer must be false: unlike the removed row, the
        // state's record of its file belongs to another name.
        if (change == "renamed") s.CurrentFileName += "x";
        QCOMPARE(CurrentFileUnchanged(s), unchanged);
    }

    // A load that found nothing: Save may make the file until one appears.
    StructureState s;
    s.CurrentFileName = Std(Path("later.orbl"));
    QVERIFY(!LoadCurrentFile(s));
    QVERIFY(!CurrentFileHoldsStructure(s));
    QVERIFY(CurrentFileUnchanged(s));
    // Once a file turns up under the name, saving would overwrite something that was never loaded.
    WriteBytes(Path("later.orbl"), "appeared");
    QVERIFY(!CurrentFileUnchanged(s));
}

// Runs the tests under a QCoreApplication, so no display is needed. The .moc include supplies the
// meta-object code for a Q_OBJECT class defined in a .cpp file.
QTEST_GUILESS_MAIN(StructureFileTest)
#include "tst_structure_file.moc"
