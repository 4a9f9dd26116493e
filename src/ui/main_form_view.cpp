// View commands of the main window: buttons, mouse, timer, menu items, and
// the window's fresh drawing and resizing.
#include <algorithm>
#include <utility>

#include <QAction>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>

#include "ui/drawing_widget.h"
#include "ui/locale_numbers.h"
#include "ui/main_form.h"
#include "ui/string_grid.h"
#include "view/projection.h"
#include "view/rendering.h"
#include "view/view_commands.h"

// The handlers below call this after Guard rather than inside it, so a command that fails partway
// and is caught there still has whatever it drew passed on to the widget.
void TMainForm::PictureChanged() { Drawing->pictureChanged(); }

void TMainForm::DaoTeta1Click() {
    Guard([this] { RotationCommand(state, view, picture, TurnAxis::Teta, +1); });
    PictureChanged();
}

void TMainForm::DaoTetaClick() {
    Guard([this] { RotationCommand(state, view, picture, TurnAxis::Teta, -1); });
    PictureChanged();
}

void TMainForm::DaoPsi1Click() {
    Guard([this] { RotationCommand(state, view, picture, TurnAxis::Psi, +1); });
    PictureChanged();
}

void TMainForm::DaoPsiClick() {
    Guard([this] { RotationCommand(state, view, picture, TurnAxis::Psi, -1); });
    PictureChanged();
}

// The suffix runs the other way here: DaoPhi1 is the -1 turn, while for Teta and Psi the handler
// with the 1 is the +1 turn.
void TMainForm::DaoPhiClick() {
    Guard([this] { RotationCommand(state, view, picture, TurnAxis::Phi, +1); });
    PictureChanged();
}

void TMainForm::DaoPhi1Click() {
    Guard([this] { RotationCommand(state, view, picture, TurnAxis::Phi, -1); });
    PictureChanged();
}

void TMainForm::DaoStopClick() {
    Guard([this] { DaoStopCommand(state, view, picture); });
    PictureChanged();
}

void TMainForm::DaoForvardClick() {
    Guard([this] { ZoomForwardCommand(state, view, picture); });
    PictureChanged();
}

void TMainForm::DaoBackClick() {
    Guard([this] { ZoomBackCommand(state, view, picture); });
    PictureChanged();
}

// The command gets only the view, not the picture, so nothing is drawn here and the widget is not
// told of a change.
void TMainForm::TrackBarChange(int position) {
    Guard([this, position] { TrackBarCommand(view, position); });
}

namespace {
// Right drags zoom and turn about the viewing axis; left and middle drags turn.
std::optional<DragButton> DragKind(Qt::MouseButton button) {
    if (button == Qt::RightButton) return DragButton::Right;
    if (button == Qt::LeftButton || button == Qt::MiddleButton) return DragButton::LeftOrMiddle;
    return std::nullopt;
}
} // namespace

// A press only goes into the view; drawing waits for the release. A button that DragKind does not
// map is ignored.
void TMainForm::FormMouseDown(Qt::MouseButton button, int x, int y) {
    Guard([&] {
        if (const auto kind = DragKind(button)) MousePressCommand(view, *kind, x, y);
    });
}

// The button is mapped again by the same rule as at the press, so both commands get the same kind
// for one drag. The spin box is read at the release, so ticking it before then still counts.
void TMainForm::FormMouseUp(Qt::MouseButton button, int x, int y) {
    Guard([&] {
        if (const auto kind = DragKind(button))
            MouseReleaseCommand(state, view, picture, *kind, x, y, ShowSpin->isChecked());
    });
    PictureChanged();
}

void TMainForm::TimerTimer() {
    // Ticks without a spin leave before PictureChanged, so an idle timer causes no repainting.
    if (!view.SpinActive) return;
    Guard([this] { TimerCommand(state, view, picture); });
    PictureChanged();
}

// This sets only the flag: TimerTimer acts on it at its next tick, and clearing it leaves the
// picture as last drawn.
void TMainForm::ShowSpinClick() { view.SpinActive = ShowSpin->isChecked(); }

void TMainForm::ShowNumbersOfPointsClick() {
    Guard([this] { ShowNumbersCommand(state, view, picture, ShowNumbersOfPoints->isChecked()); });
    PictureChanged();
}

void TMainForm::MoveToCenterClick() {
    Guard([this] { MoveToCenterCommand(state, view, picture); });
    PictureChanged();
}

void TMainForm::Left1Click() {
    Guard([this] { PanCommand(state, view, picture, -1, 0); });
    PictureChanged();
}

void TMainForm::Right1Click() {
    Guard([this] { PanCommand(state, view, picture, +1, 0); });
    PictureChanged();
}

// The vertical direction counts downwards, as on the screen: up is -1 and down is +1.
void TMainForm::Up1Click() {
    Guard([this] { PanCommand(state, view, picture, 0, -1); });
    PictureChanged();
}

void TMainForm::Down1Click() {
    Guard([this] { PanCommand(state, view, picture, 0, +1); });
    PictureChanged();
}

// The canvas and the centre are set from the current window size before any of the three branches
// draws. A figure leaves the listing as it was.
void TMainForm::FormPaint() {
    Guard([this] {
        PrepareCanvas(picture, centralWidget()->width(), panTop(), outerWidth());
        ComputeCenter(view, outerWidth(), panTop());
        if (state.FigureMode) {
            DrawFigure(state, view, picture);
        } else if (ShowsRunTitle()) {
            // A structure from a run file keeps its name until it is saved:
            // the start file names the file before it.
            DrawStructure(state, view, picture);
            FillListing();
        } else {
            // The start file's name takes over and the old one is kept for the comparison. With
            // "b" dropped for "a", a field showing "b" changes to "a"; a field showing anything
            // else stays.
            const std::string dropped = std::exchange(state.CurrentFileName, state.StartFileContent);
            // FName shows the name Save writes to: when it showed the name just
            // dropped (a Save As or an Open that failed), it follows.
            if (dropped != state.CurrentFileName && !state.CurrentFileName.empty() &&
                FName->text() == FileNameFromBytes(dropped))
                ShowFileName(state.CurrentFileName);
            DrawStructure(state, view, picture);
            FillListing();
        }
    });
    PictureChanged();
}

// The order matters: Panel1 is placed from Pan's new width, and the field, the pages and the
// columns are sized from Panel1's new place. With a client width of 800 and a Panel1 300 wide, L
// is 499, FName gets 497, PageControl 494 and each column 77.
void TMainForm::FormResize() {
    const QSize client = centralWidget()->size();
    constexpr int PanHeight = 192;
    Pan->setGeometry(0, client.height() - PanHeight, client.width(), PanHeight);
    Panel1->move(Pan->width() - 1 - Panel1->width(), Panel1->y());
    // A window lower than PanHeight puts Pan's top above the window, so the height is held at
    // zero.
    Drawing->setGeometry(0, 0, client.width(), std::max(panTop(), 0));
    Drawing->lower();

    const int L = Panel1->x();
    FName->resize(std::max(L - 2, 0), FName->height());
    // The listing and the commentary fill their pages (their layouts).
    PageControl->resize(std::max(L - 5, 0), PageControl->height());
    DaonsTable->setDefaultColumnWidth(std::max((L - 35) / 6, 0));

    // Unlike FormPaint, a resize neither changes the current file name nor refills the listing; it
    // only fits the canvas and the centre to the new size and redraws.
    Guard([this] {
        PrepareCanvas(picture, centralWidget()->width(), panTop(), outerWidth());
        ComputeCenter(view, outerWidth(), panTop());
        RedrawView(state, view, picture);
    });
    PictureChanged();
}
