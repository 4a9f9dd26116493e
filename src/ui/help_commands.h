#pragma once
#include <functional>

#include <QString>
#include <QUrl>

// Where a help file named without a folder is found: beside the program, else
// in the working folder; empty when it is in neither.
QString FindHelpFile(const QString& fileName);

// Shows the help file's contents with `open` (the desktop's viewer). Throws
// OrbelinError naming the file when it is not found or cannot be shown.
void ShowHelpContents(const QString& fileName, const std::function<bool(const QUrl&)>& open);
