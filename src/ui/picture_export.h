#pragma once
#include <QImage>
#include <QString>

// Writes `image` as a PNG file. The file is replaced whole or not at all: a
// failed write leaves any earlier file as it was and no partial file behind.
// Throws OrbelinError naming the file and the reason on failure.
void SavePicture(const QImage& image, const QString& fileName);

// The name the picture is saved under: ".png" is added to a name without
// an extension.
QString PictureFileName(const QString& chosen);
