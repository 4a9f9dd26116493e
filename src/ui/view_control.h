#pragma once
#include <QList>
#include <Qt>

#include "model/global.h"
#include "view/canvas.h"
#include "view/picture.h"
#include "view/trails.h"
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
        QAction* Trails = nullptr;
        QList<QAction*> TrailLengths; // each one's data() is its number of steps
    };

    // Trails reach this many steps back until the user chooses another length.
    static constexpr int DefaultTrailLength = 50;

    // Takes the trails the user chose last time, and draws them.
    ViewControl(StructureState& state, ViewState& view, Canvas& picture, const Widgets& widgets,
                DialogProvider& dialogs, QWidget& window);
    ~ViewControl();
    ViewControl(const ViewControl&) = delete;
    ViewControl& operator=(const ViewControl&) = delete;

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
    // The window's view as a picture of `size` shows it: turned, zoomed and
    // panned alike, the model origin as far from the middle as in the
    // drawing area (the same pixels when the size is the drawing area's).
    PictureView PictureViewOfSize(QSize size) const;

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

    // View > Trails and its length (the menu has set the check marks); both
    // are remembered for the user. The trail starts afresh, empty: the run
    // fills it.
    void TrailsClick();
    void TrailLengthClick();
    // The steps the trails are drawn through; the run keeps them here.
    TrailHistory& trail() { return trails; }

private:
    template <typename Do>
    void ViewCommand(Do&& command);
    // Length of the trails the menu asks for: 0 when they are off.
    int ChosenTrailLength() const;
    void RememberTrails() const;

    StructureState& state;
    ViewState& view;
    Canvas& picture;
    Widgets w;
    DialogProvider& dialogs;
    QWidget& window;
    TrailHistory trails;
};
