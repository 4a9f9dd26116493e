#pragma once
#include <QIcon>
#include <QUrl>

// The program's icon and manual are compiled into the program, so they show
// whether or not the program was installed.

// The application icon at every size drawn for it.
QIcon ProgramIcon();
// The start page of the built-in manual.
QUrl ManualUrl();
// The version --version prints and the About box shows.
QString ProgramVersion();
