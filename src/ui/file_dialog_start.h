#pragma once
#include <string>

#include <QString>

// Where the file dialogs start. A current name that names a file (an
// absolute name, or one that exists) gives its folder; a title such as
// "ZivazuVeiral", or a folder that is gone, gives the user's home folder.
// Never the working folder the program was started from.

// The current structure file itself, in its folder, or the home folder when
// the name is no file's.
QString StructureDialogStart(const std::string& currentFileName);
// The current structure's name with ".png" in place of its extension, in the
// structure file's folder or the home folder.
QString PictureDialogStart(const std::string& currentFileName);
// The same with ".mp4", for a movie.
QString MovieDialogStart(const std::string& currentFileName);
