#pragma once
#include <Qt>

#include "model/global.h"
#include "view/canvas.h"
#include "view/view_state.h"

class DialogProvider;
class DrawingWidget;
class QAction;
class QWidget;

// How the picture is seen: turns, zoom, the spin of the timer, panning, the
// view menu's commands and the mouse on the drawing. It draws into the
// window's canvas and tells the drawing area when the picture changed.
class ViewControl {
public:
    // The controls whose state the view commands read, made by the window.
    struct Widgets {
        DrawingWidget* Drawing = nullptr;
        QAction* ShowSpin = nullptr;
        QAction* ShowNumbersOfPoints = nullptr;
    };

    ViewControl(StructureState& state, ViewState& view, Canvas& picture, const Widgets& widgets,
                DialogProvider& dialogs, QWidget& window);

    // The view the window opens with, centred in a drawing area this big.
    void Start(int outerWidth, int panTop);
    // The canvas sized to the drawing area and the centre moved to its middle.
    void Fit(int clientWidth, int panTop, int outerWidth);
    // Fit, then the picture drawn again as it was; failures are reported.
    void Resize(int clientWidth, int panTop, int outerWidth);
    // The structure or the figure drawn afresh, shown at once.
    void ShowStructure();
    void ShowFigure();
    // Draws without showing yet; throws what drawing throws.
    void DrawStructure();
    void DrawFigure();
    // The drawing area shows the canvas as it is now.
    void PictureChanged();
    const Canvas& canvas() const { return picture; }

    void DaoTeta1Click();
    void DaoTetaClick();
    void DaoPsi1Click();
    void DaoPsiClick();
    void DaoPhiClick();
    void DaoPhi1Click();
    void DaoStopClick();
    void DaoForvardClick();
    void DaoBackClick();
    void TrackBarChange(int position);
    // Mouse on the window's surface, in client coordinates.
    void FormMouseDown(Qt::MouseButton button, int x, int y);
    void FormMouseUp(Qt::MouseButton button, int x, int y);
    void TimerTimer();
    // The menu has toggled the check mark already.
    void ShowSpinClick();
    void ShowNumbersOfPointsClick();
    void MoveToCenterClick();
    void Left1Click();
    void Right1Click();
    void Up1Click();
    void Down1Click();

private:
    template <typename Do>
    void ViewCommand(Do&& command);

    StructureState& state;
    ViewState& view;
    Canvas& picture;
    Widgets w;
    DialogProvider& dialogs;
    QWidget& window;
};
