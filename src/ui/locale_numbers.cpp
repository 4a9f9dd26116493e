#include "ui/locale_numbers.h"

#include <QFile>
#include <QLocale>

#include "storage/number_format.h"

char LocaleDecimalSeparator() {
    // The default locale is the system one unless a test sets another.
    const QString point = QLocale().decimalPoint();
    return point == QStringLiteral(",") ? ',' : '.';
}

QString RealText(Real value) {
    return QString::fromStdString(FormatReal(value, LocaleDecimalSeparator()));
}

// UTF-8 keeps any typed text intact in the error message.
Real ReadReal(const QString& text) { return ParseReal(text.toStdString(), LocaleDecimalSeparator()); }

int ReadInteger(const QString& text) { return ParseInteger(text.toStdString()); }

std::string FileNameBytes(const QString& name) { return QFile::encodeName(name).toStdString(); }

QString FileNameFromBytes(const std::string& name) { return QFile::decodeName(QByteArray::fromStdString(name)); }
