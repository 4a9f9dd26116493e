#pragma once
// The run file (.orbr): a header, then frames of one fixed size, each the
// whole state of a run at one step. Every number is little-endian; frame k
// starts at RunHeaderSize + k * RunFrameSize, so any frame is found by its
// offset alone. Nothing in the file depends on the clock, the host, the
// process or the thread count: the same run gives the same bytes.
//
// Header (RunHeaderSize bytes):
//   0  8  magic "ORBELRUN"
//   8  4  format version (1)
//  12  4  header size (64)
//  16  4  frame size (3808)
//  20  4  structure record size (3784)
//  24  8  every: the run keeps a frame every this many steps
//  32 28  reserved, zero
//  60  4  CRC-32 of bytes 0..59
// Frame (RunFrameSize bytes):
//   0  8  step: completed steps of the run (signed, 0 or more)
//   8  1  why the frame was written (FrameReason)
//   9  1  model switches (SwitchBit)
//  10  6  reserved, zero
//  16 3784 the structure record exactly as a structure file holds it
// 3800 4  reserved, zero
// 3804 4  CRC-32 of bytes 0..3803
// CRC-32 is the common one of zip and PNG (polynomial 0xEDB88320 reflected,
// initial value and final xor 0xFFFFFFFF), as Python's zlib.crc32.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "model/global.h"

constexpr char RunFileMagic[8] = {'O', 'R', 'B', 'E', 'L', 'R', 'U', 'N'};
constexpr std::uint32_t RunFileVersion = 1;
constexpr std::size_t RunHeaderSize = 64;
constexpr std::size_t RunFrameRecordOffset = 16;
constexpr std::size_t RunFrameSize = 3808;
static_assert(RunFrameRecordOffset + StructureRecordSize + 8 == RunFrameSize);

// Why a frame is in the file. Start, Every, Change and Time frames belong to
// the run; End, Fault and Interrupt close it and are dropped when it is
// continued.
enum class FrameReason : std::uint8_t {
    Start = 0,    // the state the file starts from, before its first step
    Every = 1,    // the step is a multiple of `every`
    Change = 2,   // the switches or dt changed before the next step
    End = 3,      // the run ended after its last step
    Fault = 4,    // an arithmetic fault ended the run: the last completed step
    Interrupt = 5, // the run was stopped: the last completed step
    Time = 6       // the window's history: its stepping time since the last frame
};

// Whether a frame of this reason closes a run rather than belonging to it.
inline bool ClosesRun(FrameReason r) {
    return r == FrameReason::End || r == FrameReason::Fault || r == FrameReason::Interrupt;
}

// Bits of the switches byte.
enum SwitchBit : std::uint8_t {
    TaonBit = 1,        // Zivuzudu: taons (clear: gravons)
    PeOffBit = 2,       // pe_off
    Pes1OffBit = 4,     // pes1_off
    Pes2OffBit = 8,     // pes2_off
    PowerPeBit = 16,    // power_pe
    BlockadeBit = 32,   // blockade
};

std::uint8_t SwitchByte(const ModelSwitches& sw);
ModelSwitches SwitchesFromByte(std::uint8_t bits);

std::uint32_t Crc32(const std::uint8_t* bytes, std::size_t size);

// One frame as the program holds it.
struct RunFrame {
    long long step = 0;
    FrameReason reason = FrameReason::Start;
    ModelSwitches switches;
    StructureRecordBytes record{};
};

using RunHeaderBytes = std::array<std::uint8_t, RunHeaderSize>;
using RunFrameBytes = std::array<std::uint8_t, RunFrameSize>;

RunHeaderBytes EncodeRunHeader(long long every);
// The header's `every`, or nothing when the bytes are no run-file header of
// this version (magic, sizes or checksum wrong).
std::optional<long long> DecodeRunHeader(const RunHeaderBytes& bytes);

RunFrameBytes EncodeRunFrame(const RunFrame& frame);
// Nothing when the checksum, the reason, the switches or a reserved byte is wrong.
std::optional<RunFrame> DecodeRunFrame(const RunFrameBytes& bytes);

// The frame of a state, from its record as FillStructureRecord makes it.
RunFrame FrameOf(StructureState& s, long long step, FrameReason reason);
