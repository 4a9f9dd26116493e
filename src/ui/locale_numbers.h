#pragma once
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

// Single-byte (Latin-1) file names and texts for the storage layer.
std::string ToFileText(const QString& text);
QString FromFileText(const std::string& text);
