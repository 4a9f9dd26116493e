#include "storage/start_file.h"

#include <cstdlib>

#include "storage/file_reading.h"
#include "storage/file_replacing.h"
#include "storage/structure_file.h"

std::string StartFilePath() {
    const char* configured = std::getenv("ORBELIN_START_FILE");
    if (configured != nullptr && *configured != '\0') return configured;
    return "/var/tmp/Start.orbs";
}

bool ReadStartLine(StructureState& s) {
    ReadingFile file(StartFilePath());
    // Anything but a regular file counts as no start file at all.
    if (!file.IsOpen() || !file.IsRegular()) return false;
    std::string content = file.ReadRest();
    file.Close();
    // A line feed is no terminator: it stays part of the name.
    const auto end = content.find_first_of("\r\x1a");
    if (end != std::string::npos) content.resize(end);
    s.StartFileContent = std::move(content);
    return true;
}

void WriteStartFile(StructureState& s) {
    s.StartFileContent = s.CurrentFileName;
    // Everyone can write where the start file lives, so it is never written
    // through a link that someone else may have planted.
    ReplaceFile(StartFilePath(), s.StartFileContent, LinkHandling::RefuseLinks);
}

StartupOutcome StartupLoad(StructureState& s) {
    s.FigureMode = true;
    s.TaonCount = MaxSlots;
    s.FigureKind = 1;
    if (!ReadStartLine(s)) {
        ReplaceFile(StartFilePath(), "", LinkHandling::RefuseLinks);
        return StartupOutcome::NoStartFile;
    }
    if (s.StartFileContent.empty()) return StartupOutcome::NoStructureName;
    s.FigureMode = false;
    s.CurrentFileName = s.StartFileContent;
    if (!ReadStructureFile(s, s.CurrentFileName)) return StartupOutcome::StructureUnreadable;
    LoadStructureRecord(s);
    return StartupOutcome::StructureLoaded;
}
