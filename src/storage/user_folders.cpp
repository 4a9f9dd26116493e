#include "storage/user_folders.h"

#include <cerrno>
#include <cstdlib>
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
    if (folder.empty() || ::stat(folder.c_str(), &info) == 0) return;
    const auto slash = folder.find_last_of('/');
    if (slash != std::string::npos && slash > 0) MakeFolders(folder.substr(0, slash));
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) ThrowIoError(errno);
}
