#pragma once
#include <optional>
#include <string>

// The commentary file of structure file `name`: `name` without its last four
// characters, followed by ".txt".
std::string CommentaryFileName(const std::string& name);

// The text of the commentary file of `currentFileName`, line breaks (CR LF, CR
// or LF) turned into '\n'; nullopt when the file cannot be opened.
std::optional<std::string> LoadCommentary(const std::string& currentFileName);

// Replaces the commentary file of `currentFileName` with `text` ('\n' written
// as CR LF, no terminator added), atomically. Single-byte text. Throws IoError.
void SaveCommentary(const std::string& currentFileName, const std::string& text);
