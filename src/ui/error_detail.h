#pragma once
#include <QString>

#include "model/errors.h"

// What the error report shows below a failed file operation's message: the
// file's full name, and on the next line "while saving" or "while opening".
// Empty when the error names no file.
QString FileErrorDetail(const IoError& error);
