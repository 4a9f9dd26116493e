#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "real.h"
#include "slot_array.h"

// Size in bytes of one structure-file record.
constexpr int StructureRecordSize = 3784;
using StructureRecordBytes = std::array<std::uint8_t, StructureRecordSize>;

// The switches that steer the model; the main window keeps them in step with
// its radio buttons and check boxes, and the model reads them at every use.
struct ModelSwitches {
    bool Zivuzudu = false; // taons (true) or gravons (false, "Ruzezizive")
    bool pe_off = false;   // PE switched off; set by the form's "PE, E-out" check box
    bool pes1_off = false; // PES1 switched off; set by its "PES1-out" check box
    bool pes2_off = false; // PES2 switched off; set by its "PES2-out" check box
    bool power_pe = false; // power form of PE, not the exponential; set by its "\"v\"-PE or E" check box
    bool blockade = true;  // slots 16..20, 40 and 60 do not move; set by its Blockade check box
};

// What a structure file was on disk when the structure in memory was read
// from it or written to it: Save writes without asking only while the file is
// still that same file, unchanged.
struct FileStamp {
    std::string name;     // empty: no file holds the structure in memory
    bool present = false; // false: nothing was there, so nothing can be lost
    std::uint64_t device = 0, inode = 0;
    std::int64_t size = 0, modifiedSeconds = 0, modifiedNanoseconds = 0;
    bool operator==(const FileStamp&) const = default;
};

// The one structure held in memory, shared by every part of the program.
// Build one instance and pass it by reference; tests build their own.
struct StructureState {
    int TaonCount = MaxSlots; // slots in use, always 60

    // Presence byte per slot: kept exactly as read from a file (any non-zero
    // value means present) so that saving writes it back unchanged.
    SlotArray<std::uint8_t> Present;

    SlotArray<Real> X, Y, Z;          // current positions
    SlotArray<Real> Ux, Uy, Uz;       // current velocities
    SlotArray<Real> NewX, NewY, NewZ; // the integrator's working positions
    SlotArray<Real> NewUx, NewUy, NewUz;
    SlotArray<Real> DisplayX, DisplayY, DisplayZ; // the points the view draws

    Real Dt = 0; // integration time step
    Real A1 = 0, B1 = 0;                 // PE: strength and range
    Real A2 = 0, B2 = 0, C2 = 0, D2 = 0; // PES1: strength and three ranges
    Real A3 = 0, B3 = 0, C3 = 0, D3 = 0; // PES2: strength and three ranges

    ModelSwitches Switches;

    bool FigureMode = false; // the view shows the built-in figure, not the structure
    int FigureKind = 0;      // 1 = ZivazuVeiral, the only figure
    bool Stopped = false;    // no run in progress, or a stop was asked for
    bool ShowTime = false;   // the run loop shows StepCount in LTime
    std::int32_t StepCount = 0;

    std::string StartFileContent; // the name held in the start file
    std::string CurrentFileName;  // shown in FName, target of Save
    // The file that holds the structure in memory, as it was then. When it
    // is not CurrentFileName, or the file has changed since, Save asks for a
    // name instead.
    FileStamp CurrentFileStamp;
    // The file StructureRecord was last read from, as it was at that read.
    FileStamp StructureRecordSource;

    // The buffer every structure file passes through; never cleared, so the
    // reserved bytes of the last file read are written back.
    StructureRecordBytes StructureRecord{};

    bool IsPresent(int slot) const { return Present[slot] != 0; }
};

// Group of a slot: 1 (PE), 2 (PES1) or 3 (PES2).
inline int GroupOf(const StructureState& s, int slot) {
    if (slot <= s.TaonCount - 40) return 1;
    if (slot <= s.TaonCount - 20) return 2;
    return 3;
}

// Slots held in place while Blockade is checked.
inline bool IsBlockadeSlot(int slot) {
    return (slot >= 16 && slot <= 20) || slot == 40 || slot == 60;
}
