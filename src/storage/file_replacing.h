#pragma once
#include <string>
#include <string_view>

// Replaces the file at `path` with `content` without ever leaving a truncated
// or half-written file: the bytes go to a temporary file in the same folder,
// are flushed to disk and the temporary is renamed over the target. On any
// failure the temporary is removed, the old file stays as it was and IoError
// is thrown. Only regular files that the user may write are replaced ("File
// access denied" otherwise).
// A symlink stays a link: the file it points to is replaced. In a sticky
// folder every user may write, a link or an existing file is used only when
// it belongs to the user or to the folder's owner ("File access denied").
// A new file gets mode 0666 less the umask; an existing one keeps its mode.
// A file is rewritten in place instead (owner, group, mode and links stay;
// its old bytes are put back when that write fails) when its folder does not
// let the user create the temporary file, when it has other hard links, when
// the temporary file cannot take its owner and group, and when the disk has
// no room for the temporary file but the new content is no longer than the
// old.
// A path holding a NUL byte names no file ("File not found").
// The temporary file has no name until it is complete where the file system
// allows that; a temporary file left by a save that was killed after naming
// it is removed by the next save in that folder.
void ReplaceFile(const std::string& path, std::string_view content);

// As ReplaceFile, for a file a run keeps locked (flock) while it writes it:
// returns the new file's descriptor, locked since before it had a name, or
// -1 when the file was rewritten in place (the caller's lock still holds).
int ReplaceFileKeepingLock(const std::string& path, std::string_view content);
