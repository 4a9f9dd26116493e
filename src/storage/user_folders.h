#pragma once
#include <string>

// The user's home folder: $HOME, else the password database's entry, else "/".
std::string HomeFolder();

// The program's folder inside one of the user's base folders: $`variable`
// when it holds an absolute path (a relative one is invalid and ignored),
// else `fallback` under the home folder; "/orbelin" is appended.
// UserFolder("XDG_DATA_HOME", ".local/share") is ~/.local/share/orbelin.
std::string UserFolder(const char* variable, const char* fallback);

// Creates `folder` and any missing folder above it, each private to the
// user. Throws IoError.
void MakeFolders(const std::string& folder);

// Why `folder` is no place for the user's private files (it is not a folder,
// is a symbolic link, belongs to another user, or others may use it), or
// empty when it is one.
std::string PrivateFolderFault(const std::string& folder);
