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
