#pragma once
#include <QString>

#include "model/real.h"

class StringGrid;

// The distance between the particles whose serial numbers are the texts
// `first` and `second`, taken from the texts the grid shows in columns 1..3 of
// their rows (positions or velocities, whichever the grid holds). Throws
// ConversionError at the first serial number or cell that does not read as a
// number; rows outside the grid read as empty text.
Real GridDistance(const StringGrid& grid, const QString& first, const QString& second);
