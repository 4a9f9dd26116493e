/*
 * Converts numbers and file names between the window's text and the program's own forms. Reals are
 * written and read with the same separator, and ChosenFileBytes searches the folder when decoding
 * a name has lost its bytes.
 */
#include "ui/locale_numbers.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <QFile>
#include <QLocale>

#include "storage/number_format.h"

char LocaleDecimalSeparator() {
    // The default locale is the system one unless a test sets another.
    const QString point = QLocale().decimalPoint();
    // Any separator other than a comma becomes a point, so U+066B gives '.'.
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

std::string ChosenFileBytes(const QString& name) {
    const std::string bytes = FileNameBytes(name);
    std::error_code error;
    // A replacement character can truly belong to a name, so an existing file wins before any
    // search.
    if (!name.contains(QChar::ReplacementCharacter) || std::filesystem::exists(bytes, error)) return bytes;
    const std::filesystem::path path(bytes);
    const QString shown = FileNameFromBytes(path.filename().string());
    std::string found;
    int matches = 0;
    // A bare name has an empty parent path, so the current folder is listed instead.
    for (std::filesystem::directory_iterator entry(path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path(), error), end;
         !error && entry != end; entry.increment(error)) {
        if (FileNameFromBytes(entry->path().filename().string()) != shown) continue;
        found = entry->path().string();
        ++matches;
    }
    // Two names differing only in invalid bytes can look alike: matches is then 2 and neither is
    // picked.
    return matches == 1 ? found : bytes;
}
