/*
 * Derives the name of a commentary file from the name of its structure file, then loads or saves
 * the text under that name. The save path and the read path both build on CommentaryFileName, and
 * differ only for the spiral title, whose commentary may also be read from the working folder.
 * Loading and saving both first ask whether the commentary would be the structure file itself. In
 * memory a line break is a single '\n'; on disk it is CR LF.
 */
#include "storage/commentary_file.h"

#include <sys/stat.h>

#include <cerrno>

#include <algorithm>

#include "storage/file_reading.h"
#include "storage/file_replacing.h"
#include "storage/io_error.h"
#include "storage/user_folders.h"

namespace {

unsigned Byte(const std::string& text, std::size_t i) { return static_cast<unsigned char>(text[i]); }

// Where the character that ends just before `end` starts: a UTF-8 sequence
// counts as one character, any other byte as one on its own.
std::size_t CharacterStart(const std::string& name, std::size_t end) {
    // The caller must pass an `end` greater than 0, or this subtraction wraps around.
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 && (Byte(name, start) & 0xC0) == 0x80) --start;
    const unsigned lead = Byte(name, start);
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    // The sequence counts only if its first byte announces the length found. After "a", a stray
    // byte A9 leads back to 'a', whose length 1 is not 2, so just the stray byte is taken.
    return length == end - start ? start : end - 1;
}

}  // namespace

std::string CommentaryFileName(const std::string& name) {
    // Drop the last four characters of the file's own name (not bytes, so a
    // name never ends in half a character; never reaching into the folder
    // part); shorter names keep everything.
    const std::size_t slash = name.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    std::size_t end = name.size();
    int dropped = 0;
    while (dropped < 4 && end > nameStart) {
        end = std::max(CharacterStart(name, end), nameStart);
        ++dropped;
    }
    // "data/a.str" loses four characters and gives "data/a.txt". "data/abc" runs out after three,
    // so `end` goes back to the full length and the result is "data/abc.txt".
    if (dropped < 4) end = name.size();
    return name.substr(0, end) + ".txt";
}

namespace {

bool IsSpiral(const std::string& currentFileName) { return currentFileName == SpiralTitle; }

std::string SpiralCommentaryFolder() { return UserFolder("XDG_DATA_HOME", ".local/share"); }

} // namespace

std::string CommentarySavePath(const std::string& currentFileName) {
    if (!IsSpiral(currentFileName)) return CommentaryFileName(currentFileName);
    return SpiralCommentaryFolder() + "/" + CommentaryFileName(currentFileName);
}

std::string CommentaryReadPath(const std::string& currentFileName) {
    const std::string saved = CommentarySavePath(currentFileName);
    if (!IsSpiral(currentFileName)) return saved;
    // Anything at the data folder's place, even a broken link, is the one.
    struct stat info {};
    // An error other than ENOENT keeps the data folder's path too, so a commentary that is there
    // but can't be looked at isn't passed over for another one.
    if (::lstat(saved.c_str(), &info) == 0 || errno != ENOENT) return saved;
    return CommentaryFileName(currentFileName);
}

bool CommentaryIsStructureFile(const std::string& name) {
    const std::string commentary = CommentaryFileName(name);
    if (commentary == name) return true;
    struct stat structureInfo {}, commentaryInfo {};
    // stat follows links, so two names for one file agree in device and inode. If either file is
    // absent they can't be the same, and the answer is false.
    return ::stat(name.c_str(), &structureInfo) == 0 && ::stat(commentary.c_str(), &commentaryInfo) == 0 &&
           structureInfo.st_dev == commentaryInfo.st_dev && structureInfo.st_ino == commentaryInfo.st_ino;
}

std::optional<std::string> LoadCommentary(const std::string& currentFileName) {
    if (CommentaryIsStructureFile(currentFileName)) return std::nullopt;
    const std::string path = CommentaryReadPath(currentFileName);
    ReadingFile file(path);
    if (!file.IsOpen() || !file.IsRegular()) return std::nullopt;
    // Closing explicitly inside the step lets a failure on closing carry the path and action as
    // well; the destructor would drop it.
    const std::string content = OnFile(path, IoError::Action::Opening, [&] {
        std::string bytes = file.ReadRest();
        file.Close();
        return bytes;
    });
    std::string text;
    text.reserve(content.size());
    for (std::size_t i = 0; i < content.size(); ++i) {
        if (content[i] != '\r') {
            text += content[i];
            continue;
        }
        text += '\n';
        // The LF of a CR LF pair is skipped because its CR has already given the '\n'.
        if (i + 1 < content.size() && content[i + 1] == '\n') ++i;
    }
    return text;
}

void SaveCommentary(const std::string& currentFileName, const std::string& text) {
    const std::string path = CommentarySavePath(currentFileName);
    if (CommentaryIsStructureFile(currentFileName)) {
        IoError refused("The commentary of \"" + currentFileName +
                        "\" would replace the structure file itself; it was not saved.");
        refused.Concerns(path, IoError::Action::Saving);
        throw refused;
    }
    std::string content;
    content.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
        if (c == '\n') content += '\r';
        content += c;
    }
    // The folder must exist before ReplaceFile puts its temporary file there.
    if (IsSpiral(currentFileName)) OnFile(path, IoError::Action::Saving, [] { MakeFolders(SpiralCommentaryFolder()); });
    ReplaceFile(path, content);
}
