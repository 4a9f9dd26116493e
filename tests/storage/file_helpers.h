#pragma once
// Small helpers for the file tests: whole files in and out, and a look into
// a folder for leftovers.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <functional>

#include "model/errors.h"

inline void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

inline QByteArray ReadBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QByteArray("<unreadable>");
    return file.readAll();
}

// Every entry of `folder`, hidden ones included: a failed save must leave no
// temporary file behind.
inline QStringList Entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

inline std::string Std(const QString& path) { return QFile::encodeName(path).toStdString(); }

// What a file operation reports: the IoError's text, or "<no error>".
inline QString IoErrorText(const std::function<void()>& action) {
    try {
        action();
    } catch (const IoError& e) {
        return QString::fromStdString(e.what());
    }
    return QStringLiteral("<no error>");
}
