/*
 * Finds the user's folders from environment variables and the password database, creates folders,
 * and judges whether one is private. The two path functions only build text; nothing exists on
 * disk until MakeFolders runs.
 */
#include "storage/user_folders.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "storage/io_error.h"

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0') return home;
    if (const passwd* user = ::getpwuid(::geteuid()); user != nullptr && user->pw_dir != nullptr) return user->pw_dir;
    return "/";
}

std::string UserFolder(const char* variable, const char* fallback) {
    const char* base = std::getenv(variable);
    return (base != nullptr && base[0] == '/' ? std::string(base) : HomeFolder() + "/" + fallback) + "/orbelin";
}

void MakeFolders(const std::string& folder) {
    struct stat info {};
    // Ends the recursion: with only /a present, /a/b/c goes up to /a, then makes /a/b and /a/b/c
    // on the way back.
    if (folder.empty() || ::stat(folder.c_str(), &info) == 0) return;
    const auto slash = folder.find_last_of('/');
    if (slash != std::string::npos && slash > 0) MakeFolders(folder.substr(0, slash));
    // EEXIST is accepted because another process may create the folder after the stat.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) ThrowIoError(errno);
}

std::string PrivateFolderFault(const std::string& folder) {
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) return std::strerror(errno);
    if (S_ISLNK(info.st_mode)) return "it is a symbolic link";
    if (!S_ISDIR(info.st_mode)) return "it is not a folder";
    if (info.st_uid != ::geteuid()) return "it belongs to another user";
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) return "other users have access to it";
    return {};
}
