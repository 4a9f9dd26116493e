#include "storage/start_file.h"

#include <cstdlib>

#include "storage/file_reading.h"
#include "storage/file_replacing.h"
#include "storage/io_error.h"
#include "storage/structure_file.h"
#include "storage/user_folders.h"

namespace {

// Longer lines are cut: a huge start file must not hold up start-up.
constexpr std::size_t MaxStartLine = 4096;

const char* ConfiguredPath() {
    const char* configured = std::getenv("ORBELIN_START_FILE");
    return configured != nullptr && *configured != '\0' ? configured : nullptr;
}

// The user's own folder for the program's state.
std::string StateFolder() { return UserFolder("XDG_STATE_HOME", ".local/state"); }

void ReplaceStartFile(const std::string& content) {
    OnFile(StartFilePath(), IoError::Action::Saving, [&] {
        if (ConfiguredPath() == nullptr) MakeFolders(StateFolder());
        ReplaceFile(StartFilePath(), content);
    });
}

}  // namespace

std::string StartFilePath() {
    if (const char* configured = ConfiguredPath()) return configured;
    return StateFolder() + "/Start.orbs";
}

bool ReadStartLine(StructureState& s) {
    return OnFile(StartFilePath(), IoError::Action::Opening, [&] {
        ReadingFile file(StartFilePath());
        // Anything but a regular file counts as no start file at all.
        if (!file.IsOpen() || !file.IsRegular()) return false;
        std::string content(MaxStartLine, '\0');
        content.resize(file.ReadUpTo(content.data(), content.size()));
        file.Close();
        // The line ends at a line feed too: a start file written by hand on
        // this system ends in one.
        const auto end = content.find_first_of("\r\n\x1a");
        if (end != std::string::npos) content.resize(end);
        s.StartFileContent = std::move(content);
        return true;
    });
}

void WriteStartFile(StructureState& s) {
    s.StartFileContent = s.CurrentFileName;
    ReplaceStartFile(s.StartFileContent);
}

StartupOutcome StartupLoad(StructureState& s) {
    s.FigureMode = true;
    s.TaonCount = MaxSlots;
    s.FigureKind = 1;
    if (!ReadStartLine(s)) {
        ReplaceStartFile("");
        return StartupOutcome::NoStartFile;
    }
    if (s.StartFileContent.empty()) return StartupOutcome::NoStructureName;
    s.FigureMode = false;
    s.CurrentFileName = s.StartFileContent;
    return LoadCurrentFile(s) ? StartupOutcome::StructureLoaded : StartupOutcome::StructureUnreadable;
}
