// Bytes -> the start file -> its line, the structure file name -> that
// file's commentary name, which must never name the structure file itself:
// it is a different path in the same folder, or CommentaryIsStructureFile
// says the two are one. The names are resolved in a scratch folder holding a
// structure file with a commentary that is a symbolic link to it and one
// with a commentary that is a hard link to it, so that names can reach them.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "model/global.h"
#include "scratch.h"
#include "storage/commentary_file.h"
#include "storage/start_file.h"

namespace {

const std::filesystem::path& Setup() {
    static const std::filesystem::path startFile = [] {
        const std::filesystem::path& folder = ScratchFolder();
        WriteWhole(folder / "linked.orbl", "s", 1);
        std::filesystem::create_symlink("linked.orbl", folder / "linked.txt");
        WriteWhole(folder / "hard.orbl", "h", 1);
        std::filesystem::create_hard_link(folder / "hard.orbl", folder / "hard.txt");
        std::filesystem::create_directory(folder / "dir");
        WriteWhole(folder / "plain.orbl", "p", 1);
        if (::chdir(folder.c_str()) != 0) Finding("cannot enter the scratch folder");
        const std::filesystem::path path = folder / "Start.orbs";
        ::setenv("ORBELIN_START_FILE", path.c_str(), 1);
        return path;
    }();
    return startFile;
}

std::string Folder(const std::string& name) {
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path& startFile = Setup();
    WriteWhole(startFile, data, size);
    StructureState s;
    if (!ReadStartLine(s)) return 0;
    ++ReachedChecks();
    const std::string& name = s.StartFileContent;
    if (name.size() > size) Finding("the line is longer than the file");
    if (name.find_first_of("\r\n\x1a") != std::string::npos) Finding("the line runs past its end");

    const std::string commentary = CommentaryFileName(name);
    if (Folder(commentary) != Folder(name)) Finding("\"" + commentary + "\" is in another folder");
    const bool same = commentary == name || SameFile(commentary, name);
    if (same != CommentaryIsStructureFile(name))
        Finding("\"" + name + "\": CommentaryIsStructureFile is wrong");
    return 0;
}
