#pragma once
#include <QFont>
#include <QImage>
#include <QSize>
#include <cstdint>
#include <optional>

#include "model/global.h"
#include "view/trails.h"
#include "view/view_state.h"

// The window's view of a structure, as a picture made away from the window
// needs it: orientation, zoom, pan and the point numbers.
struct PictureView {
    Real Teta = 0, Psi = 0, Phi = 0; // structure orientation (radians), ViewTeta/ViewPsi/ViewPhi
    Real Scale = 120;                // a model length L covers L*Scale/2 pixels
    Real PanX = 0, PanY = 0;         // pixel offset of the whole picture
    bool ShowNumbers = false;
    // The pixel of the model origin before panning; the middle of the
    // picture when not given (the window takes the middle of its outer
    // width, frame included).
    std::optional<std::int32_t> CenterX, CenterY;
};

// The picture's size when none is asked for.
constexpr int DefaultPictureWidth = 640, DefaultPictureHeight = 480;

// The structure drawn into a new size.width() x size.height() RGB32 image
// exactly as the window's drawing area of that size (and outer width) shows
// it with the same view: the model origin in the middle. `font` is the point
// numbers' face.
QImage StructurePicture(const StructureState& state, const PictureView& view, QSize size, const QFont& font,
                        const TrailHistory* trails = nullptr);
