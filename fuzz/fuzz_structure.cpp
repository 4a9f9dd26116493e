// Bytes -> a structure file -> load -> a few steps of the reference and the
// fast integration step, which must agree on every 10-byte image of the state
// and on the fault message after every step.
// Input: byte 0 the model switches (bit 0 taons, bits 1-3 "PE, E-out",
// "PES1-out", "PES2-out", bit 4 the power form of PE, bit 5 Blockade), byte 1
// the number of steps (1 to 3) and how many particles stay present (see
// below); the rest is the structure file.
#include <cstdint>
#include <cstring>
#include <string>

#include "model/errors.h"
#include "model/fast_step.h"
#include "model/integration.h"
#include "model/state_images.h"
#include "scratch.h"
#include "storage/structure_file.h"

namespace {

template <typename Step> std::string RunStep(Step step, StructureState& s) {
    try {
        step(s);
    } catch (const ArithmeticFault& fault) {
        return fault.what();
    }
    return {};
}

// The reference step costs about 50 powers per pair and component; keeping
// at most this many particles keeps the fuzzer at many inputs a second.
constexpr int MostPresent = 14;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    static const std::filesystem::path file = ScratchFolder() / "fuzz.orbl";
    WriteWhole(file, data + 2, size - 2);

    StructureState loaded;
    try {
        if (!ReadStructureFile(loaded, file.string())) Finding("the file written cannot be opened");
    } catch (const IoError& e) {
        // Only a file shorter than a record may fail to read; any other
        // failure would let every input pass unchecked.
        if (size - 2 >= static_cast<std::size_t>(StructureRecordSize))
            Finding(std::string("a whole record cannot be read: ") + e.what());
        return 0;
    }
    LoadStructureRecord(loaded);

    ModelSwitches& sw = loaded.Switches;
    sw.Zivuzudu = data[0] & 1;
    sw.pe_off = data[0] & 2;
    sw.pes1_off = data[0] & 4;
    sw.pes2_off = data[0] & 8;
    sw.power_pe = data[0] & 16;
    sw.blockade = data[0] & 32;
    const int steps = 1 + (data[1] & 3) % 3;
    const int mostPresent = 2 + (data[1] >> 2) % (MostPresent - 1);
    int present = 0;
    for (int k = 1; k <= MaxSlots; ++k)
        if (loaded.IsPresent(k) && ++present > mostPresent) loaded.Present[k] = 0;

    ++ReachedChecks();
    StructureState reference = loaded, fast = loaded;
    for (int step = 1; step <= steps; ++step) {
        const std::string referenceFault = RunStep(IntegrationStep, reference);
        const std::string fastFault = RunStep(FastIntegrationStep, fast);
        if (referenceFault != fastFault)
            Finding("step " + std::to_string(step) + ": reference \"" + referenceFault +
                    "\", fast \"" + fastFault + "\"");
        const std::string difference = FirstImageDifference(reference, fast);
        if (!difference.empty()) Finding("step " + std::to_string(step) + ": " + difference);
        if (!referenceFault.empty()) break;
    }
    return 0;
}
