#pragma once
#include <string>
#include <string_view>

enum class LinkHandling {
    // A symlink stays a link: the file it points to is replaced. A link in a
    // sticky folder every user may write is followed only when it belongs to
    // the user or to the folder's owner ("File access denied" otherwise).
    ReplaceLinkTarget,
    // The path must be a regular file or absent; a symlink is refused. For
    // files at places every user can write.
    RefuseLinks,
};

// Replaces the file at `path` with `content` without ever leaving a truncated
// or half-written file: the bytes go to a temporary file in the same folder,
// are flushed to disk and the temporary is renamed over the target. On any
// failure the temporary is removed, the old file stays as it was and IoError
// is thrown. Only regular files that the user may write are replaced ("File
// access denied" otherwise).
// A new file gets mode 0666 less the umask; an existing one keeps its mode.
// A file whose folder the user may not write, or that has other hard links,
// is rewritten in place instead (owner, mode and links stay); its old bytes
// are put back when that write fails.
// A path holding a NUL byte names no file ("File not found").
void ReplaceFile(const std::string& path, std::string_view content, LinkHandling links);
