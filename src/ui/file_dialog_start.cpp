#include "ui/file_dialog_start.h"

#include <QDir>
#include <QFileInfo>

#include "ui/locale_numbers.h"

namespace {

struct DialogPlace {
    QString folder;
    QString name; // the current name without its folder; empty for none
    bool isFile = false;
};

DialogPlace PlaceOf(const std::string& currentFileName) {
    const QString name = FileNameFromBytes(currentFileName);
    if (name.isEmpty()) return {QDir::homePath(), {}, false};
    const QFileInfo info(name);
    const bool isFile = info.isAbsolute() || info.exists();
    const bool folderThere = isFile && info.absoluteDir().exists();
    return {folderThere ? info.absolutePath() : QDir::homePath(), info.fileName(), isFile};
}

} // namespace

QString StructureDialogStart(const std::string& currentFileName) {
    const DialogPlace place = PlaceOf(currentFileName);
    return place.isFile ? QDir(place.folder).filePath(place.name) : place.folder;
}

namespace {

// The current name with `extension` in place of its own.
QString ExportDialogStart(const std::string& currentFileName, const QString& extension) {
    const DialogPlace place = PlaceOf(currentFileName);
    if (place.name.isEmpty()) return place.folder;
    // A file's name loses its extension; a title ("ZivazuVeiral") is kept whole.
    const QString base = place.isFile ? QFileInfo(place.name).completeBaseName() : place.name;
    return QDir(place.folder).filePath((base.isEmpty() ? place.name : base) + extension);
}

} // namespace

QString PictureDialogStart(const std::string& currentFileName) {
    return ExportDialogStart(currentFileName, QStringLiteral(".png"));
}

QString MovieDialogStart(const std::string& currentFileName) {
    return ExportDialogStart(currentFileName, QStringLiteral(".mp4"));
}
