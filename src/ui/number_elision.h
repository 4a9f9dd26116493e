#pragma once
#include <QFontMetrics>
#include <QString>

// A number too wide for its room keeps what tells its size: its sign, its
// whole integer part and its exponent stay, and digits go from the end of the
// mantissa ("1.2246…E-16" for 1.22464679914735E-16, "-123.45…" for
// -123.456789). Other texts, and numbers whose fixed parts alone do not fit,
// lose their middle. `width` is in pixels of `metrics`' font.
QString ElideNumber(const QString& text, const QFontMetrics& metrics, int width);
