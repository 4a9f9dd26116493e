#pragma once
#include <array>

#include <QRgb>

// matplotlib's colour maps as the sweep maps use them, 256 steps each, so
// that the window's maps have the colours of the package's pictures.
extern const std::array<QRgb, 256> Viridis;
extern const std::array<QRgb, 256> Magma;
extern const std::array<QRgb, 256> RdYlBuReversed;
