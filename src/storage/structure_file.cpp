#include "storage/structure_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <sys/stat.h>

#include "storage/file_reading.h"
#include "storage/file_stamp.h"
#include "storage/file_replacing.h"
#include "storage/io_error.h"

namespace {

// Offsets of the record's fields; the gaps between them are reserved bytes.
constexpr int DtOffset = 0;
constexpr int ConstantsOffset = 16; // A1, B1, A2, B2, C2, D2, A3, B3, C3, D3
constexpr int XOffset = 120;
constexpr int YOffset = 720;
constexpr int ZOffset = 1320;
constexpr int UxOffset = 1920;
constexpr int UyOffset = 2520;
constexpr int UzOffset = 3120;
constexpr int PresentOffset = 3720;

static_assert(PresentOffset + MaxSlots + 4 == StructureRecordSize);

// The constants in record order.
auto Constants(StructureState& s) {
    return std::array<Real*, 10>{&s.A1, &s.B1, &s.A2, &s.B2, &s.C2,
                                 &s.D2, &s.A3, &s.B3, &s.C3, &s.D3};
}

// Values move as raw 10-byte images, so nothing is ever rounded or
// normalised on the way (not even a signalling NaN or an unnormal).
void PutImage(StructureRecordBytes& record, int offset, const Real& value) {
    std::memcpy(record.data() + offset, &value, RealImageSize);
}

void GetImage(const StructureRecordBytes& record, int offset, Real& value) {
    std::memcpy(&value, record.data() + offset, RealImageSize);
}

int SlotCount(const StructureState& s) { return std::clamp(s.TaonCount, 0, MaxSlots); }

int SlotOffset(int arrayOffset, int slot) { return arrayOffset + (slot - 1) * RealImageSize; }

}  // namespace

void FillStructureRecord(StructureState& s) {
    auto& record = s.StructureRecord;
    PutImage(record, DtOffset, s.Dt);
    const auto constants = Constants(s);
    for (std::size_t k = 0; k < constants.size(); ++k)
        PutImage(record, ConstantsOffset + static_cast<int>(k) * RealImageSize, *constants[k]);
    for (int i = 1; i <= SlotCount(s); ++i) record[PresentOffset + i - 1] = s.Present[i];
    for (int i = 1; i <= SlotCount(s); ++i) {
        PutImage(record, SlotOffset(XOffset, i), s.X[i]);
        PutImage(record, SlotOffset(YOffset, i), s.Y[i]);
        PutImage(record, SlotOffset(ZOffset, i), s.Z[i]);
        PutImage(record, SlotOffset(UxOffset, i), s.Ux[i]);
        PutImage(record, SlotOffset(UyOffset, i), s.Uy[i]);
        PutImage(record, SlotOffset(UzOffset, i), s.Uz[i]);
    }
}

void LoadStructureRecord(StructureState& s) {
    const auto& record = s.StructureRecord;
    GetImage(record, DtOffset, s.Dt);
    const auto constants = Constants(s);
    for (std::size_t k = 0; k < constants.size(); ++k)
        GetImage(record, ConstantsOffset + static_cast<int>(k) * RealImageSize, *constants[k]);
    for (int i = 1; i <= SlotCount(s); ++i) s.Present[i] = record[PresentOffset + i - 1];
    for (int i = 1; i <= SlotCount(s); ++i) {
        GetImage(record, SlotOffset(XOffset, i), s.X[i]);
        GetImage(record, SlotOffset(YOffset, i), s.Y[i]);
        GetImage(record, SlotOffset(ZOffset, i), s.Z[i]);
        GetImage(record, SlotOffset(UxOffset, i), s.Ux[i]);
        GetImage(record, SlotOffset(UyOffset, i), s.Uy[i]);
        GetImage(record, SlotOffset(UzOffset, i), s.Uz[i]);
        // The working and display copies get the same images.
        for (auto* copy : {&s.DisplayX[i], &s.NewX[i]}) GetImage(record, SlotOffset(XOffset, i), *copy);
        for (auto* copy : {&s.DisplayY[i], &s.NewY[i]}) GetImage(record, SlotOffset(YOffset, i), *copy);
        for (auto* copy : {&s.DisplayZ[i], &s.NewZ[i]}) GetImage(record, SlotOffset(ZOffset, i), *copy);
        GetImage(record, SlotOffset(UxOffset, i), s.NewUx[i]);
        GetImage(record, SlotOffset(UyOffset, i), s.NewUy[i]);
        GetImage(record, SlotOffset(UzOffset, i), s.NewUz[i]);
    }
}

void WriteStructureFile(const StructureState& s, const std::string& name) {
    const std::string_view bytes(reinterpret_cast<const char*>(s.StructureRecord.data()),
                                 s.StructureRecord.size());
    ReplaceFile(name, bytes);
}

namespace {

// Reads the first record of an opened regular file into StructureRecord.
void ReadFirstRecord(StructureState& s, ReadingFile& file, const std::string& name) {
    // Taken before reading: a change while the file is read shows as a change.
    struct stat info {};
    const FileStamp source = file.Status(info) ? StampFromStatus(name, info) : FileStamp{};
    StructureRecordBytes record;
    if (file.ReadUpTo(record.data(), record.size()) < record.size()) ThrowReadBeyondEnd();
    file.Close();
    s.StructureRecord = record;
    s.StructureRecordSource = source;
}

}  // namespace

bool ReadStructureFile(StructureState& s, const std::string& name) {
    return OnFile(name, IoError::Action::Opening, [&] {
        ReadingFile file(name);
        // A folder, pipe or device cannot be opened as a structure file.
        if (!file.IsOpen() || !file.IsRegular()) return false;
        ReadFirstRecord(s, file, name);
        return true;
    });
}

void ReadStructureFileOrFail(StructureState& s, const std::string& name) {
    OnFile(name, IoError::Action::Opening, [&] {
        errno = 0;
        ReadingFile file(name);
        // The constructor's open is its last system call, so errno is its reason.
        if (!file.IsOpen()) ThrowIoError(errno != 0 ? errno : EIO);
        // As the system answers for a folder opened as a file; pipes and devices
        // are refused alike, before anything could wait on them.
        if (!file.IsRegular()) throw IoError("File access denied");
        ReadFirstRecord(s, file, name);
    });
}

bool MayHoldData(const std::string& name) {
    struct stat info {};
    return HoldsNul(name) || ::lstat(name.c_str(), &info) == 0 || errno != ENOENT;
}

bool LoadCurrentFile(StructureState& s) {
    // Until it has loaded, no file holds the structure in memory (also when
    // reading fails part-way).
    s.CurrentFileStamp = {};
    if (!ReadStructureFile(s, s.CurrentFileName)) {
        s.CurrentFileStamp = NothingLoadedFrom(s.CurrentFileName);
        return false;
    }
    LoadStructureRecord(s);
    s.CurrentFileStamp = s.StructureRecordSource;
    return true;
}

void SaveCurrentFile(StructureState& s) {
    FillStructureRecord(s);
    WriteStructureFile(s, s.CurrentFileName);
    s.CurrentFileStamp = StampOf(s.CurrentFileName);
}

bool FileHoldsStructure(const StructureState& s, const std::string& name) {
    // Both records pass through copies: the shared record buffer keeps the
    // reserved bytes the next save writes.
    StructureState onDisk;
    try {
        if (!ReadStructureFile(onDisk, name)) return false;
    } catch (const IoError&) {
        return false;
    }
    StructureState inMemory = s;
    FillStructureRecord(inMemory);
    return inMemory.StructureRecord == onDisk.StructureRecord;
}
