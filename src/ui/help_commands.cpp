/*
 * Looks for a help file in two folders and hands its full path, as a file URL, to the caller's
 * opener; either failure becomes an exception.
 */
#include "ui/help_commands.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "model/errors.h"

QString FindHelpFile(const QString& fileName) {
    // The program's own folder comes first, so its copy wins when both folders hold one.
    for (const QString& folder : {QCoreApplication::applicationDirPath(), QDir::currentPath()}) {
        const QFileInfo candidate(QDir(folder), fileName);
        if (candidate.isFile()) return candidate.absoluteFilePath();
    }
    return {};
}

void ShowHelpContents(const QString& fileName, const std::function<bool(const QUrl&)>& open) {
    const QString path = FindHelpFile(fileName);
    if (path.isEmpty())
        throw OrbelinError(QStringLiteral("The help file %1 was not found.").arg(fileName).toStdString());
    if (!open(QUrl::fromLocalFile(path)))
        throw OrbelinError(QStringLiteral("The help file %1 could not be shown.").arg(fileName).toStdString());
}
