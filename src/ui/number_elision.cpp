/*
 * Text that fits is returned as it is. A number loses fraction digits from the end, measured again
 * after each, until it fits; anything else is shortened in the middle.
 */
#include "ui/number_elision.h"

#include <QRegularExpression>

QString ElideNumber(const QString& text, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(text) <= width) return text;
    // The program's number format: sign, integer part, either separator with
    // the fraction, exponent.
    static const QRegularExpression number(QStringLiteral("^(-?[0-9]+)([.,][0-9]+)?(E-?[0-9]+)?$"));
    const QRegularExpressionMatch parts = number.match(text);
    if (parts.hasMatch()) {
        const QString integer = parts.captured(1), exponent = parts.captured(3);
        QString digits = parts.captured(2);
        const QChar ellipsis(0x2026);
        while (!digits.isEmpty()) {
            // "1.25E-16" is tried as "1.2…E-16", then as "1…E-16". A number without a fraction
            // skips the loop.
            digits.chop(1);
            const QString fraction = digits.size() > 1 ? digits : QString(); // no bare separator
            const QString shown = integer + fraction + ellipsis + exponent;
            if (metrics.horizontalAdvance(shown) <= width) return shown;
        }
    }
    return metrics.elidedText(text, Qt::ElideMiddle, width);
}
