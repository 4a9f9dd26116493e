#pragma once
#include <string>

#include <QString>

// The encoding a commentary file is written in. A file keeps the encoding it
// was read in; a new commentary is UTF-8.
enum class CommentaryEncoding { Utf8, Latin1 };

struct CommentaryText {
    QString text;
    CommentaryEncoding encoding = CommentaryEncoding::Utf8;
};

// Reading: a file that is valid UTF-8 (plain ASCII included) is UTF-8, any
// other is Latin-1.
CommentaryText FromCommentaryBytes(const std::string& bytes);

// Writing: UTF-8, or Latin-1 for a Latin-1 file while every character fits
// one byte and those bytes read back as the same text (bytes that happen to
// form UTF-8 would not); otherwise UTF-8. `written` gets the encoding used.
std::string ToCommentaryBytes(const QString& text, CommentaryEncoding encoding, CommentaryEncoding* written = nullptr);
