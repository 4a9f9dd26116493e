/*
 * Saves a picture through a temporary file that takes the target's name only on commit.
 */
#include "ui/picture_export.h"

#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>

#include "model/errors.h"

namespace {

[[noreturn]] void Fail(const QString& fileName, const QString& reason) {
    throw OrbelinError(QStringLiteral("The picture could not be saved to %1: %2").arg(fileName, reason).toStdString());
}

} // namespace

void SavePicture(const QImage& image, const QString& fileName) {
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) Fail(fileName, file.errorString());
    // The format is fixed here, so a name ending in .jpg still receives PNG data.
    QImageWriter writer(&file, "png");
    if (!writer.write(image)) {
        file.cancelWriting();
        Fail(fileName, writer.errorString());
    }
    if (!file.commit()) Fail(fileName, file.errorString());
}

QString PictureFileName(const QString& chosen) {
    // "orbit" becomes "orbit.png", but "orbit.v2" stays, as "v2" counts as its suffix.
    return QFileInfo(chosen).suffix().isEmpty() ? chosen + QStringLiteral(".png") : chosen;
}
