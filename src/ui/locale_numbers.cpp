#include "ui/locale_numbers.h"

#include <QLocale>

#include "storage/number_format.h"

char LocaleDecimalSeparator() {
    const QString point = QLocale::system().decimalPoint();
    return point == QStringLiteral(",") ? ',' : '.';
}

QString RealText(Real value) {
    return QString::fromStdString(FormatReal(value, LocaleDecimalSeparator()));
}

Real ReadReal(const QString& text) { return ParseReal(ToFileText(text), LocaleDecimalSeparator()); }

int ReadInteger(const QString& text) { return ParseInteger(ToFileText(text)); }

std::string ToFileText(const QString& text) { return text.toLatin1().toStdString(); }

QString FromFileText(const std::string& text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}
