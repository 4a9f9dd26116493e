/*
 * Turns errno values into IoError messages, giving related codes the same words and keeping the
 * number in the text for the others.
 */
#include "storage/io_error.h"

#include <cerrno>
#include <string>

IoError IoErrorFromErrno(int error) {
    switch (error) {
    case ENOENT: return IoError("File not found");
    case EACCES:
    case EPERM:
    case EROFS: return IoError("File access denied");
    case ENOSPC:
    case EDQUOT: return IoError("Disk full");
    default: return IoError("I/O error " + std::to_string(error));
    }
}

void ThrowIoError(int error) { throw IoErrorFromErrno(error); }

void ThrowReadBeyondEnd() { throw IoError("Read beyond end of file"); }
