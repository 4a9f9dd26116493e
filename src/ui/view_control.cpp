/*
 * Turns clicks, mouse events, timer ticks and menu choices into view commands that work on a view
 * state and canvas owned elsewhere. Most handlers go through ViewCommand, which runs the command
 * under RunGuarded and then has the drawing area show the canvas. The trail history lives here and
 * is lent to the view state by pointer from construction to destruction. The trail menu's check
 * marks are set from the user's settings at the start, and written back whenever one is clicked.
 */
#include "ui/view_control.h"

#include <optional>
#include <utility>

#include <QAction>
#include <QSettings>

#include "ui/drawing_widget.h"
#include "ui/guarded.h"
#include "ui/user_settings.h"
#include "view/projection.h"
#include "view/rendering.h"
#include "view/view_commands.h"

namespace {
// Where the trails' choices are remembered.
const QString TrailsKey = QStringLiteral("View/Trails");
const QString TrailLengthKey = QStringLiteral("View/TrailLength");
} // namespace

ViewControl::ViewControl(StructureState& state, ViewState& view, Canvas& picture, const Widgets& widgets,
                         DialogProvider& dialogs, QWidget& window)
    : state(state), view(view), picture(picture), w(widgets), dialogs(dialogs), window(window) {
    const auto settings = UserSettings();
    // Text that is not a number reads as 0 and goes through the same matching as any other length.
    const int length = settings->value(TrailLengthKey, DefaultTrailLength).toInt();
    // A length the menu does not offer (an edited file) is the usual one.
    QAction* chosen = nullptr;
    // An exact match replaces a default found earlier, but the default never replaces a match.
    // With 50 and 200 on offer, a saved 200 first picks 50 and then 200, while a saved 70 stays at
    // 50.
    for (QAction* a : w.TrailLengths)
        if (a->data().toInt() == length || (!chosen && a->data().toInt() == DefaultTrailLength)) chosen = a;
    if (chosen) chosen->setChecked(true);
    if (w.Trails) w.Trails->setChecked(settings->value(TrailsKey, false).toBool());
    // Both check marks must be set by now, since ChosenTrailLength reads them and not the
    // settings. The view gets the member's address, so later assignments to trails reach it
    // without setting the pointer again.
    trails = TrailHistory(ChosenTrailLength());
    view.Trails = &trails;
}

// The pointer is cleared only while it is still this object's, so trails another control has put
// there stay.
ViewControl::~ViewControl() {
    // The view outlives the window in tests; it must not keep these trails.
    if (view.Trails == &trails) view.Trails = nullptr;
}

// A view command redraws the canvas; the drawing area shows it even when
// the command failed half way.
template <typename Do>
void ViewControl::ViewCommand(Do&& command) {
    RunGuarded(dialogs, &window, std::forward<Do>(command));
    PictureChanged();
}

// Only sets state: the canvas is neither sized nor drawn. The matrix is built from the angles, so
// they are zeroed first.
void ViewControl::Start(int outerWidth, int panTop) {
    ComputeCenter(view, outerWidth, panTop);
    view.Scale = 120;
    view.TurnTeta = view.TurnPsi = view.TurnPhi = 0;
    BuildRotationMatrix(view, view.TurnTeta, view.TurnPsi, view.TurnPhi);
}

// A new size gives a new black canvas, so the caller has to draw afterwards.
void ViewControl::Fit(int clientWidth, int panTop, int outerWidth) {
    PrepareCanvas(picture, clientWidth, panTop, outerWidth);
    ComputeCenter(view, outerWidth, panTop);
}

void ViewControl::Resize(int clientWidth, int panTop, int outerWidth) {
    ViewCommand([&] {
        Fit(clientWidth, panTop, outerWidth);
        RedrawView(state, view, picture);
    });
}

// The leading :: picks the free function; without it the name would find this member, which takes
// no arguments.
void ViewControl::DrawStructure() { ::DrawStructure(state, view, picture); }

void ViewControl::DrawFigure() { ::DrawFigure(state, view, picture); }

// Runs unguarded: if drawing throws, the exception reaches the caller and the drawing area is not
// told.
void ViewControl::ShowStructure() {
    DrawStructure();
    PictureChanged();
}

void ViewControl::ShowFigure() {
    DrawFigure();
    PictureChanged();
}

void ViewControl::PictureChanged() { w.Drawing->pictureChanged(); }

PictureView ViewControl::PictureViewOfSize(QSize size) const {
    PictureView p;
    p.Teta = view.ViewTeta;
    p.Psi = view.ViewPsi;
    p.Phi = view.ViewPhi;
    p.Scale = view.Scale;
    p.PanX = view.PanX;
    p.PanY = view.PanY;
    p.ShowNumbers = view.ShowNumbers;
    // Shifts the centre by half the difference in size. With a canvas 800 wide and CenterX 390, a
    // picture 1000 wide gets 390 + 100 = 490, again 10 left of the middle. An odd difference loses
    // its half pixel.
    p.CenterX = view.CenterX + (size.width() - picture.image.width()) / 2;
    p.CenterY = view.CenterY + (size.height() - picture.image.height()) / 2;
    return p;
}

void ViewControl::DaoTeta1Click() {
    ViewCommand([this] { RotationCommand(state, view, picture, TurnAxis::Teta, +1); });
}

void ViewControl::DaoTetaClick() {
    ViewCommand([this] { RotationCommand(state, view, picture, TurnAxis::Teta, -1); });
}

void ViewControl::DaoPsi1Click() {
    ViewCommand([this] { RotationCommand(state, view, picture, TurnAxis::Psi, +1); });
}

void ViewControl::DaoPsiClick() {
    ViewCommand([this] { RotationCommand(state, view, picture, TurnAxis::Psi, -1); });
}

// Here the plain name turns by +1 and the one with the 1 by -1, the reverse of the Teta and Psi
// pairs.
void ViewControl::DaoPhiClick() {
    ViewCommand([this] { RotationCommand(state, view, picture, TurnAxis::Phi, +1); });
}

void ViewControl::DaoPhi1Click() {
    ViewCommand([this] { RotationCommand(state, view, picture, TurnAxis::Phi, -1); });
}

void ViewControl::DaoStopClick() {
    ViewCommand([this] { DaoStopCommand(state, view, picture); });
}

void ViewControl::DaoForvardClick() {
    ViewCommand([this] { ZoomForwardCommand(state, view, picture); });
}

void ViewControl::DaoBackClick() {
    ViewCommand([this] { ZoomBackCommand(state, view, picture); });
}

// The command is given no canvas, so it is guarded without telling the drawing area.
void ViewControl::TrackBarChange(int position) {
    RunGuarded(dialogs, &window, [this, position] { TrackBarCommand(view, position); });
}

namespace {
// Right drags zoom and turn about the viewing axis; left and middle drags turn.
std::optional<DragButton> DragKind(Qt::MouseButton button) {
    if (button == Qt::RightButton) return DragButton::Right;
    if (button == Qt::LeftButton || button == Qt::MiddleButton) return DragButton::LeftOrMiddle;
    return std::nullopt;
}
} // namespace

void ViewControl::FormMouseDown(Qt::MouseButton button, int x, int y) {
    RunGuarded(dialogs, &window, [&] {
        if (const auto kind = DragKind(button)) MousePressCommand(view, *kind, x, y);
    });
}

// The spin check mark is read at the release, not at the press. Other buttons run no command, yet
// the drawing area is still told.
void ViewControl::FormMouseUp(Qt::MouseButton button, int x, int y) {
    ViewCommand([&] {
        if (const auto kind = DragKind(button))
            MouseReleaseCommand(state, view, picture, *kind, x, y, w.ShowSpin->isChecked());
    });
}

// With the spin off, a tick returns before ViewCommand, so an idle timer causes no redraw.
void ViewControl::TimerTimer() {
    if (!view.SpinActive) return;
    ViewCommand([this] { TimerCommand(state, view, picture); });
}

// Only sets the flag that TimerTimer tests; the picture moves with the next tick.
void ViewControl::ShowSpinClick() { view.SpinActive = w.ShowSpin->isChecked(); }

void ViewControl::ShowNumbersOfPointsClick() {
    ViewCommand([this] { ShowNumbersCommand(state, view, picture, w.ShowNumbersOfPoints->isChecked()); });
}

void ViewControl::MoveToCenterClick() {
    ViewCommand([this] { MoveToCenterCommand(state, view, picture); });
}

// The last two arguments of PanCommand are the direction, across and then down, so up is -1.
void ViewControl::Left1Click() {
    ViewCommand([this] { PanCommand(state, view, picture, -1, 0); });
}

void ViewControl::Right1Click() {
    ViewCommand([this] { PanCommand(state, view, picture, +1, 0); });
}

void ViewControl::Up1Click() {
    ViewCommand([this] { PanCommand(state, view, picture, 0, -1); });
}

void ViewControl::Down1Click() {
    ViewCommand([this] { PanCommand(state, view, picture, 0, +1); });
}

int ViewControl::ChosenTrailLength() const {
    if (!w.Trails || !w.Trails->isChecked()) return 0;
    for (QAction* a : w.TrailLengths)
        if (a->isChecked()) return a->data().toInt();
    return DefaultTrailLength;
}

// The length is saved even while the trails are off, so it is still there when they are turned on
// again.
void ViewControl::RememberTrails() const {
    const auto settings = UserSettings();
    settings->setValue(TrailsKey, w.Trails && w.Trails->isChecked());
    for (QAction* a : w.TrailLengths)
        if (a->isChecked()) settings->setValue(TrailLengthKey, a->data().toInt());
}

void ViewControl::TrailsClick() {
    RememberTrails();
    trails = TrailHistory(ChosenTrailLength());
}

void ViewControl::TrailLengthClick() {
    // A length chosen is trails wanted.
    if (w.Trails) w.Trails->setChecked(true);
    // The check mark has to be set before this call: with it off, TrailsClick would save false and
    // ChosenTrailLength would return 0.
    TrailsClick();
}
