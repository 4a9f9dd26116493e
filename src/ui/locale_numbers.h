#pragma once
#include <string>

#include <QString>

#include "model/real.h"

// Numbers as the user sees and types them: the program's general format with
// the system locale's decimal separator.
char LocaleDecimalSeparator();
QString RealText(Real value);
// Throws ConversionError "'<text>' is not a valid floating point value".
Real ReadReal(const QString& text);
// Throws ConversionError "'<text>' is not a valid integer value".
int ReadInteger(const QString& text);

// File names as the file system holds them (the locale's 8-bit encoding).
std::string FileNameBytes(const QString& name);
QString FileNameFromBytes(const std::string& name);
// The bytes of an existing file chosen by its shown name. A name that is not
// valid in the locale's encoding (an old Latin-1 name under UTF-8) shows with
// replacement characters and cannot be encoded back; it is found again among
// the entries of its folder when exactly one of them shows that way.
std::string ChosenFileBytes(const QString& name);
