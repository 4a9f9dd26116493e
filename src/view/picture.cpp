/*
 * Draws a structure without a window: it fills a local view state and canvas from the given
 * settings and hands them to the same DrawStructure that the view commands use.
 */
#include "view/picture.h"

#include "view/canvas.h"
#include "view/projection.h"
#include "view/rendering.h"

QImage StructurePicture(const StructureState& state, const PictureView& picture, QSize size, const QFont& font,
                        const TrailHistory* trails) {
    ViewState view;
    view.ViewTeta = picture.Teta;
    view.ViewPsi = picture.Psi;
    view.ViewPhi = picture.Phi;
    view.Scale = picture.Scale;
    view.PanX = picture.PanX;
    view.PanY = picture.PanY;
    view.ShowNumbers = picture.ShowNumbers;
    Canvas canvas;
    canvas.font = font;
    canvas.font.setStyleStrategy(QFont::NoAntialias);
    PrepareCanvas(canvas, size.width(), size.height(), size.width());
    ComputeCenter(view, size.width(), size.height());
    // ComputeCenter must run first, since its result is the fallback; each axis can be given
    // alone.
    view.CenterX = picture.CenterX.value_or(view.CenterX);
    view.CenterY = picture.CenterY.value_or(view.CenterY);
    DrawStructure(state, view, canvas, trails);
    return canvas.image;
}
