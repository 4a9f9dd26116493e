#pragma once
#include "model/global.h"

// Clears DisplayX/Y/Z, then builds ZivazuVeiral (figure mode, FigureKind 1)
// or sets up the easy square (structure mode).
void BuildFigure(StructureState& s);
