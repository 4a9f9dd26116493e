/*
 * Builds one fixed font and palette for the windows, recolours single widgets and places captions
 * and windows. UseWindowLook sets both on a window, and its child widgets inherit them unless they
 * set their own. The colour functions go through SetRoles, which alters a copy of the widget's
 * current palette, so roles they don't name keep their colours.
 */
#include "ui/window_look.h"

#include <QScreen>
#include <QWidget>

QFont WindowFont(int pixels, bool bold) {
    QFont font;
    // The captions are measured with this face (installed with the program);
    // the others share its widths.
    font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial"), QStringLiteral("Arimo"),
                      QStringLiteral("Helvetica")});
    // Guides the choice of a substitute when none of the families is installed.
    font.setStyleHint(QFont::SansSerif);
    // Pixels rather than points, so the size does not vary with the desktop's dots per inch.
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

QPalette WindowPalette() {
    const QColor face(240, 240, 240);
    QPalette palette(face);
    // Set every role of every group, so each one counts as the window's own
    // and none follows a later change of the desktop's palette.
    const struct {
        QPalette::ColorRole role;
        QColor active, disabled;
    } roles[] = {
        {QPalette::Window, face, face},
        {QPalette::Button, face, face},
        {QPalette::WindowText, Qt::black, QColor(120, 120, 120)},
        {QPalette::ButtonText, Qt::black, QColor(120, 120, 120)},
        {QPalette::Text, Qt::black, QColor(120, 120, 120)},
        {QPalette::Base, Qt::white, face},
        {QPalette::AlternateBase, QColor(233, 231, 227), QColor(247, 247, 247)},
        {QPalette::Light, Qt::white, Qt::white},
        {QPalette::Midlight, QColor(227, 227, 227), QColor(247, 247, 247)},
        {QPalette::Mid, QColor(160, 160, 160), QColor(160, 160, 160)},
        {QPalette::Dark, QColor(160, 160, 160), QColor(160, 160, 160)},
        {QPalette::Shadow, QColor(105, 105, 105), QColor(0, 0, 0)},
        {QPalette::Highlight, QColor(0, 120, 215), QColor(0, 120, 215)},
        {QPalette::HighlightedText, Qt::white, Qt::white},
        {QPalette::BrightText, Qt::white, Qt::white},
        {QPalette::Link, Qt::blue, Qt::blue},
        {QPalette::LinkVisited, Qt::magenta, Qt::magenta},
        {QPalette::ToolTipBase, QColor(255, 255, 220), QColor(255, 255, 220)},
        {QPalette::ToolTipText, Qt::black, Qt::black},
        {QPalette::PlaceholderText, QColor(120, 120, 120), QColor(120, 120, 120)},
    };
    for (const auto& r : roles) {
        palette.setColor(QPalette::Active, r.role, r.active);
        // Inactive takes the active colours, so a window looks the same when it loses the focus.
        palette.setColor(QPalette::Inactive, r.role, r.active);
        palette.setColor(QPalette::Disabled, r.role, r.disabled);
    }
    return palette;
}

void UseWindowLook(QWidget* window) {
    window->setFont(WindowFont());
    window->setPalette(WindowPalette());
}

namespace {
// Leaves the Disabled group alone, so a coloured widget still greys out when it is disabled.
void SetRoles(QWidget* widget, std::initializer_list<QPalette::ColorRole> roles, const QColor& colour) {
    QPalette palette = widget->palette();
    for (QPalette::ColorRole role : roles)
        for (auto group : {QPalette::Active, QPalette::Inactive}) palette.setColor(group, role, colour);
    widget->setPalette(palette);
}
} // namespace

// The second call reads back the palette the first one set, so both colours hold.
void SetFieldColours(QWidget* field, const QColor& background, const QColor& text) {
    SetRoles(field, {QPalette::Base}, background);
    SetRoles(field, {QPalette::Text}, text);
}

void SetCaptionColour(QWidget* caption, const QColor& text) {
    // Different kinds of widget draw their text with different roles, labels with WindowText and
    // push buttons with ButtonText, so all three are set.
    SetRoles(caption, {QPalette::WindowText, QPalette::ButtonText, QPalette::Text}, text);
    SetRoles(caption, {QPalette::Window}, WindowPalette().color(QPalette::Window));
}

// Needs the caption's final width. With the field at x 100 and a caption 40 wide, the caption
// moves to 57 and covers 57 to 96, leaving three pixels free.
void EndBefore(QWidget* caption, const QWidget* field) {
    caption->move(field->x() - 3 - caption->width(), caption->y());
}

void CentreOnScreen(QWidget* window) {
    const QScreen* screen = window->screen();
    if (!screen) return;
    QRect frame = window->frameGeometry();
    // Works with the frame and not the client area, because move() places the frame's corner. The
    // available geometry leaves out panels and taskbars.
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}
