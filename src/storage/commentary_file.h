#pragma once
#include <optional>
#include <string>

// The commentary file of structure file `name`: `name` without the last four
// characters of its own file name (the folder part is never touched), followed
// by ".txt".
std::string CommentaryFileName(const std::string& name);

// The spiral's title, the current name while it shows at start-up. It names
// no file, so its commentary is kept in the user's data folder.
inline constexpr char SpiralTitle[] = "ZivazuVeiral";

// Where the commentary of `currentFileName` is saved: CommentaryFileName,
// but for the spiral's title $XDG_DATA_HOME/orbelin/ZivazuVe.txt
// (~/.local/share/orbelin by default), wherever the program was started.
std::string CommentarySavePath(const std::string& currentFileName);
// Where it is read from: the same, except that the spiral's commentary left
// in the working folder by an older version is read while the data folder
// holds none.
std::string CommentaryReadPath(const std::string& currentFileName);

// True when the commentary name of `name` is the structure file itself (the
// same path, or the same file through a link). Such a structure has no
// commentary: nothing is loaded from it and nothing is saved over it.
bool CommentaryIsStructureFile(const std::string& name);

// The text of the commentary file of `currentFileName`, line breaks (CR LF, CR
// or LF) turned into '\n'; nullopt when the file cannot be opened.
std::optional<std::string> LoadCommentary(const std::string& currentFileName);

// Replaces the commentary file of `currentFileName` with `text` ('\n' written
// as CR LF, no terminator added), atomically; the data folder is made when
// needed. Single-byte text. Throws IoError, also when the commentary would be
// the structure file itself.
void SaveCommentary(const std::string& currentFileName, const std::string& text);
