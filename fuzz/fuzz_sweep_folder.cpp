// Bytes -> a sweep's out folder (sweep.json, then sweep.csv, then base.orbl,
// split at the first two NUL bytes; a part left out is a file not there) ->
// the Sweep window's reader. A folder it cannot take is refused with
// SweepFolderError only; one it takes holds rows of runs in its grid only,
// each numbered as its combination, no more rows than the table has lines,
// and every run it holds sets up and has an outcome.
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string_view>

#include <QCoreApplication>

#include "scratch.h"
#include "ui/sweep_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path folder = [] {
        const std::filesystem::path f = ScratchFolder() / "sweep";
        std::filesystem::create_directory(f);
        return f;
    }();
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const char* names[] = {"sweep.json", "sweep.csv", "base.orbl"};
    std::size_t at = 0;
    long long tableLines = 0;
    for (int part = 0; part < 3; ++part) {
        const std::filesystem::path file = folder / names[part];
        std::filesystem::remove(file);
        if (at > bytes.size()) continue;
        const std::size_t end = part < 2 ? std::min(bytes.find('\0', at), bytes.size()) : bytes.size();
        const std::string_view piece = bytes.substr(at, end - at);
        WriteWhole(file, piece.data(), piece.size());
        if (part == 1)
            for (const char c : piece) tableLines += c == '\n' || c == '\r';
        at = end + 1;
    }

    SweepFolderContents sweep;
    try {
        sweep = ReadSweepFolder(QString::fromStdString(folder.string()));
    } catch (const SweepFolderError&) {
        return 0;
    }
    ++ReachedChecks();
    if (static_cast<long long>(sweep.rows.size()) > tableLines) Finding("more rows than lines");
    for (const auto& [n, row] : sweep.rows) {
        if (n < 0 || n >= sweep.size) Finding("a row outside the grid");
        const std::vector<long long> choices = sweep.Choices(n);
        for (qsizetype p = 0; p < sweep.grid.size(); ++p)
            if (choices[p] < 0 || choices[p] >= sweep.grid[p].values.size()) Finding("a choice outside its values");
        if (sweep.Number(choices) != n) Finding("a run's choices name another run");
        StructureState s;
        try {
            SetUpSweepRun(sweep, n, s);
        } catch (const SweepFolderError& e) {
            Finding(std::string("a row that cannot be set up: ") + e.what());
        }
        if (sweep.indicators) {
            const QString said = Outcome(row);
            if (!QStringList{"fault", "escaped", "expanding", "no value", "chaotic", "regular"}.contains(said))
                Finding("an outcome that is none");
        }
        (void)sweep.Describe(n);
    }
    return 0;
}
