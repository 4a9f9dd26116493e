#pragma once
#include <QChar>

class QKeyEvent;

// The key filter of the numeric fields (the editor's nine filtered fields and
// the main window's EditDT). What passes may still be no number: the text is
// converted, and refused, only when the field is read.

// Whether a typed character is taken: digits, backspace, ',', '-', '.', and
// 'e', 'E', '+' so that the exponent form the program writes ("1E-16") can be
// typed back.
bool NumericKeyFilter(QChar key);

// Whether a key press reaches a numeric field: the keys the window or the
// field acts on (focus moves, Enter, Esc, editing keys, keys that type
// nothing), the standard select-all, copy, paste, cut and undo keys, and
// characters NumericKeyFilter takes.
bool NumericFieldTakesKey(const QKeyEvent& event);
