#pragma once
#include <QColor>
#include <QFont>
#include <QPalette>

class QWidget;

// The windows keep their own light colours and their narrow sans serif face
// whatever the desktop's theme: a dark theme would otherwise turn the text of
// the coloured fields white and sink the coloured labels into grey.

// The face the layouts are measured for, `pixels` high.
QFont WindowFont(int pixels = 11, bool bold = false);
// Light grey surfaces, white fields and black text, complete in every role
// so nothing is taken from the desktop.
QPalette WindowPalette();
// Gives a window its own font and palette before its controls are made.
void UseWindowLook(QWidget* window);
// A field in a colour of its own: its background and its text.
void SetFieldColours(QWidget* field, const QColor& background, const QColor& text = Qt::black);
// A caption in a colour of its own, on the window's surface.
void SetCaptionColour(QWidget* caption, const QColor& text);
// Moves a caption on the left of its field so that its letters end a few
// pixels before the field, whatever the face's widths: neither covers the
// other.
void EndBefore(QWidget* caption, const QWidget* field);
// Moves a window that is about to be shown to the middle of its screen.
void CentreOnScreen(QWidget* window);
