/*
 * Turns commentary bytes into text and back; the writer runs the reader on its own Latin-1 output
 * to prove the text survives.
 */
#include "ui/commentary_text.h"

#include <algorithm>

#include <QByteArray>

CommentaryText FromCommentaryBytes(const std::string& bytes) {
    const QByteArray raw = QByteArray::fromStdString(bytes);
    // Invalid sequences would come back as replacement characters.
    const QString utf8 = QString::fromUtf8(raw);
    if (utf8.toUtf8() == raw) return {utf8, CommentaryEncoding::Utf8};
    return {QString::fromLatin1(raw), CommentaryEncoding::Latin1};
}

std::string ToCommentaryBytes(const QString& text, CommentaryEncoding encoding, CommentaryEncoding* written) {
    if (encoding == CommentaryEncoding::Latin1 &&
        std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 0xff; })) {
        std::string latin1 = text.toLatin1().toStdString();
        // The text Ã© becomes the Latin-1 bytes C3 A9, which read back as the single UTF-8
        // character é, so such text is written as UTF-8 instead.
        if (FromCommentaryBytes(latin1).text == text) {
            if (written) *written = CommentaryEncoding::Latin1;
            return latin1;
        }
    }
    if (written) *written = CommentaryEncoding::Utf8;
    return text.toUtf8().toStdString();
}
