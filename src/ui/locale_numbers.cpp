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
    return point == QStringLiteral(",") ? ',' : '.';
}

QString RealText(Real value) {
    return QString::fromStdString(FormatReal(value, LocaleDecimalSeparator()));
}

// UTF-8 keeps any typed text intact in the error message.
Real ReadReal(const QString& text) { return ParseReal(text.toStdString(), LocaleDecimalSeparator()); }

int ReadInteger(const QString& text) { return ParseInteger(text.toStdString()); }

std::string ToCommentaryBytes(const QString& text) {
    const bool singleByte =
        std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 0xff; });
    if (singleByte) {
        // Latin-1 bytes that happen to form UTF-8 (C3 A9 for A-tilde,
        // copyright sign) would read back as another text: write UTF-8 then.
        std::string latin1 = text.toLatin1().toStdString();
        if (FromCommentaryBytes(latin1) == text) return latin1;
    }
    return text.toUtf8().toStdString();
}

QString FromCommentaryBytes(const std::string& bytes) {
    const QByteArray raw = QByteArray::fromStdString(bytes);
    const bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char b) { return (b & 0x80) == 0; });
    if (!ascii) {
        // Invalid sequences would come back as replacement characters.
        const QString utf8 = QString::fromUtf8(raw);
        if (utf8.toUtf8() == raw) return utf8;
    }
    return QString::fromLatin1(raw);
}

std::string FileNameBytes(const QString& name) { return QFile::encodeName(name).toStdString(); }

QString FileNameFromBytes(const std::string& name) { return QFile::decodeName(QByteArray::fromStdString(name)); }

std::string ChosenFileBytes(const QString& name) {
    const std::string bytes = FileNameBytes(name);
    std::error_code error;
    if (!name.contains(QChar::ReplacementCharacter) || std::filesystem::exists(bytes, error)) return bytes;
    const std::filesystem::path path(bytes);
    const QString shown = FileNameFromBytes(path.filename().string());
    std::string found;
    int matches = 0;
    for (std::filesystem::directory_iterator entry(path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path(), error), end;
         !error && entry != end; entry.increment(error)) {
        if (FileNameFromBytes(entry->path().filename().string()) != shown) continue;
        found = entry->path().string();
        ++matches;
    }
    return matches == 1 ? found : bytes;
}
