/*
 * Turns run headers and frames into their fixed byte layouts and back. The encoders start from
 * zeroed arrays, so reserved bytes need no code of their own, and they store the checksum last
 * because it covers everything before it. The decoders test a block before they hand it on and
 * return nothing rather than a partly filled value. FrameOf goes from a live state to a RunFrame,
 * ready for EncodeRunFrame.
 */
#include "run/run_file_format.h"

#include <array>
#include <cstring>

#include "storage/structure_file.h"

namespace {

constexpr std::size_t ChecksumAt = RunFrameSize - 4;
constexpr std::size_t HeaderChecksumAt = RunHeaderSize - 4;

// Entry n is the remainder of the single byte n after eight reflected shifts. For n = 128, seven
// plain shifts bring c to 1 and the eighth gives 0xEDB88320.
constexpr std::array<std::uint32_t, 256> CrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

constexpr auto Table = CrcTable();

// Shifting instead of copying memory keeps the byte order the same on every host. 3808 (0x0EE0) in
// 4 bytes becomes E0 0E 00 00; bits above the given width are dropped.
void Put(std::uint8_t* at, std::uint64_t value, int bytes) {
    for (int k = 0; k < bytes; ++k) at[k] = static_cast<std::uint8_t>(value >> (8 * k));
}

std::uint64_t Get(const std::uint8_t* at, int bytes) {
    std::uint64_t value = 0;
    // The cast comes before the shift: a plain byte would be promoted to int, which is too narrow
    // for the shifts of an 8-byte field.
    for (int k = 0; k < bytes; ++k) value |= static_cast<std::uint64_t>(at[k]) << (8 * k);
    return value;
}

bool AllZero(const std::uint8_t* at, std::size_t size) {
    for (std::size_t k = 0; k < size; ++k)
        if (at[k] != 0) return false;
    return true;
}

} // namespace

std::uint8_t SwitchByte(const ModelSwitches& sw) {
    return static_cast<std::uint8_t>((sw.Zivuzudu ? TaonBit : 0) | (sw.pe_off ? PeOffBit : 0) |
                                     (sw.pes1_off ? Pes1OffBit : 0) | (sw.pes2_off ? Pes2OffBit : 0) |
                                     (sw.power_pe ? PowerPeBit : 0) | (sw.blockade ? BlockadeBit : 0));
}

ModelSwitches SwitchesFromByte(std::uint8_t bits) {
    ModelSwitches sw;
    sw.Zivuzudu = bits & TaonBit;
    sw.pe_off = bits & PeOffBit;
    sw.pes1_off = bits & Pes1OffBit;
    sw.pes2_off = bits & Pes2OffBit;
    sw.power_pe = bits & PowerPeBit;
    sw.blockade = bits & BlockadeBit;
    return sw;
}

std::uint32_t Crc32(const std::uint8_t* bytes, std::size_t size) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t k = 0; k < size; ++k) c = Table[(c ^ bytes[k]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

RunHeaderBytes EncodeRunHeader(long long every) {
    RunHeaderBytes h{};
    std::memcpy(h.data(), RunFileMagic, sizeof RunFileMagic);
    Put(h.data() + 8, RunFileVersion, 4);
    Put(h.data() + 12, RunHeaderSize, 4);
    Put(h.data() + 16, RunFrameSize, 4);
    Put(h.data() + 20, StructureRecordSize, 4);
    // `every` must be 1 or more: it is not tested here, but DecodeRunHeader refuses a smaller
    // value.
    Put(h.data() + 24, static_cast<std::uint64_t>(every), 8);
    Put(h.data() + HeaderChecksumAt, Crc32(h.data(), HeaderChecksumAt), 4);
    return h;
}

std::optional<long long> DecodeRunHeader(const RunHeaderBytes& h) {
    if (std::memcmp(h.data(), RunFileMagic, sizeof RunFileMagic) != 0) return std::nullopt;
    if (Get(h.data() + HeaderChecksumAt, 4) != Crc32(h.data(), HeaderChecksumAt)) return std::nullopt;
    // The sizes must equal the constants because offsets are computed from those constants, not
    // from what the header says.
    if (Get(h.data() + 8, 4) != RunFileVersion || Get(h.data() + 12, 4) != RunHeaderSize ||
        Get(h.data() + 16, 4) != RunFrameSize || Get(h.data() + 20, 4) != StructureRecordSize)
        return std::nullopt;
    const auto every = static_cast<long long>(Get(h.data() + 24, 8));
    if (every < 1) return std::nullopt;
    return every;
}

RunFrameBytes EncodeRunFrame(const RunFrame& f) {
    RunFrameBytes b{};
    Put(b.data(), static_cast<std::uint64_t>(f.step), 8);
    b[8] = static_cast<std::uint8_t>(f.reason);
    b[9] = SwitchByte(f.switches);
    std::memcpy(b.data() + RunFrameRecordOffset, f.record.data(), StructureRecordSize);
    Put(b.data() + ChecksumAt, Crc32(b.data(), ChecksumAt), 4);
    return b;
}

std::optional<RunFrame> DecodeRunFrame(const RunFrameBytes& b) {
    if (Get(b.data() + ChecksumAt, 4) != Crc32(b.data(), ChecksumAt)) return std::nullopt;
    RunFrame f;
    f.step = static_cast<long long>(Get(b.data(), 8));
    // These tests come before the casts below, so f.reason gets a named value only. Time is the
    // highest reason and 63 is the sum of the six SwitchBit values; a new reason or switch has to
    // widen its bound here.
    if (f.step < 0 || b[8] > static_cast<std::uint8_t>(FrameReason::Time) || (b[9] & ~63) != 0 ||
        !AllZero(b.data() + 10, 6) || !AllZero(b.data() + RunFrameRecordOffset + StructureRecordSize, 4))
        return std::nullopt;
    f.reason = static_cast<FrameReason>(b[8]);
    f.switches = SwitchesFromByte(b[9]);
    std::memcpy(f.record.data(), b.data() + RunFrameRecordOffset, StructureRecordSize);
    return f;
}

RunFrame FrameOf(StructureState& s, long long step, FrameReason reason) {
    // The record inside `s` is refreshed first, which is why `s` is not const; the copy below
    // would otherwise take whatever an earlier call left there.
    FillStructureRecord(s);
    RunFrame f;
    f.step = step;
    f.reason = reason;
    f.switches = s.Switches;
    f.record = s.StructureRecord;
    return f;
}
