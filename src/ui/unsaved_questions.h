#pragma once
#include <QString>

// The questions asked before typed or computed work could be lost.
inline const QString CommentaryChangedQuestion = QStringLiteral("The text was changed. Save now?");
inline const QString StructureChangedQuestion = QStringLiteral("The structure was changed. Save it?");
