/*
 * Paints the picture, either the particles of a structure or the wire frame of the built-in
 * figure, into the canvas image. A pass builds the rotation matrix, projects points into
 * ScreenX/ScreenY with a Projected flag per slot, clears the area and paints the points that have
 * a pixel. DrawStructure turns by the absolute view angles and leaves the model coordinates alone,
 * while DrawFigure turns by the pending angles and writes the result back. Painting steps record
 * the pixels they set as ink, and SealInk ends the pass; a new painting step has to add its ink
 * too, or the next clear may leave its pixels behind.
 */
#include "view/rendering.h"

#include <algorithm>
#include <iterator>

#include "view/projection.h"

namespace {

constexpr QRgb Black = qRgb(0, 0, 0);
constexpr QRgb White = qRgb(255, 255, 255);
constexpr QRgb Red = qRgb(255, 0, 0);
constexpr QRgb Lime = qRgb(0, 255, 0);
constexpr QRgb Yellow = qRgb(255, 255, 0);
constexpr QRgb Fuchsia = qRgb(255, 0, 255);
constexpr QRgb Aqua = qRgb(0, 255, 255);

// Vertices of ZivazuVeiral.
constexpr int SpiralVertices = 19;

// The wire frame of ZivazuVeiral in drawing order, each edge drawn from `from`
// to `to`. The three white edges 1-2, 2-10 and 10-16 form the spiral's axis.
struct Edge {
    int from, to;
    bool white;
};

// Vertex numbers count from 1, like the slots. Each vertex from 4 on is joined to three earlier
// ones, so with the first triangle there are 3 + 16 * 3 = 51 edges.
constexpr Edge SpiralEdges[] = {
    {1, 2, true},
    {3, 2, false},   {3, 1, false},
    {4, 1, false},   {4, 2, false},   {4, 3, false},
    {5, 1, false},   {5, 2, false},   {5, 3, false},
    {6, 1, false},   {6, 2, false},   {6, 5, false},
    {7, 1, false},   {7, 2, false},   {7, 6, false},
    {8, 2, false},   {8, 6, false},   {8, 7, false},
    {9, 2, false},   {9, 6, false},   {9, 8, false},
    {10, 2, true},   {10, 8, false},  {10, 9, false},
    {11, 2, false},  {11, 8, false},  {11, 10, false},
    {12, 2, false},  {12, 10, false}, {12, 11, false},
    {13, 2, false},  {13, 10, false}, {13, 12, false},
    {14, 10, false}, {14, 12, false}, {14, 13, false},
    {15, 10, false}, {15, 12, false}, {15, 14, false},
    {16, 10, true},  {16, 14, false}, {16, 15, false},
    {17, 10, false}, {17, 14, false}, {17, 16, false},
    {18, 10, false}, {18, 16, false}, {18, 17, false},
    {19, 10, false}, {19, 16, false}, {19, 18, false},
};
static_assert(std::size(SpiralEdges) == 51);

// Slots the drawing loops visit; TaonCount is 60, but never trust it to index.
int SlotsInUse(const StructureState& state) {
    return std::clamp(state.TaonCount, 0, MaxSlots);
}

// The drawing routines write 32-bit pixels directly.
void EnsurePixelFormat(Canvas& canvas) {
    // The converted image has another cacheKey, so a clear that follows no longer matches inkKey
    // and fills the whole area.
    if (!canvas.image.isNull() && canvas.image.depth() != 32)
        canvas.image = canvas.image.convertToFormat(QImage::Format_RGB32);
}

// Widens the canvas's ink by the pixels from (left, top) to (right, bottom),
// both exclusive, that lie in the image.
void AddInk(Canvas& canvas, std::int64_t left, std::int64_t top, std::int64_t right,
            std::int64_t bottom) {
    // Clamped while still 64 bits wide, so the casts to int below cannot lose anything.
    left = std::max<std::int64_t>(left, 0);
    top = std::max<std::int64_t>(top, 0);
    right = std::min<std::int64_t>(right, canvas.image.width());
    bottom = std::min<std::int64_t>(bottom, canvas.image.height());
    if (left >= right || top >= bottom) return;
    // QRect's two-point constructor takes the bottom-right pixel as included, hence the - 1; a 2 x
    // 2 marker at (5, 5) gives corners (5, 5) and (6, 6).
    canvas.ink |= QRect(QPoint(static_cast<int>(left), static_cast<int>(top)),
                        QPoint(static_cast<int>(right - 1), static_cast<int>(bottom - 1)));
}

// The drawing is complete: remember the image as the drawing routines left it.
void SealInk(Canvas& canvas) {
    // A key of 0 stays 0: the last clear did not cover the image, so pixels outside the ink may be
    // set and the next clear must not rely on it.
    if (canvas.inkKey != 0) canvas.inkKey = canvas.image.cacheKey();
}

// `colour` darkened to share/whole of its brightness.
QRgb Faded(QRgb colour, int share, int whole) {
    // Multiplied before dividing, as share / whole alone would be 0 for each share below whole;
    // 255 at 3/4 gives 191.
    return qRgb(qRed(colour) * share / whole, qGreen(colour) * share / whole, qBlue(colour) * share / whole);
}

// Walks each drawn particle's path from its present pixel back in time, one segment per kept step,
// and stops at the first step where the slot was empty.
void DrawTrails(const StructureState& state, const ViewState& view, Canvas& canvas,
                const TrailHistory& trails) {
    const auto& steps = trails.steps();
    const int count = SlotsInUse(state);
    const int last = static_cast<int>(steps.size()) - 1;
    const int length = trails.length();
    // Projections of the past land here, so the drawn step's pixels stay.
    ViewState past = view;
    for (int i = 1; i <= count; ++i) {
        if (!state.IsPresent(i) || !view.Projected[i]) continue;
        const QRgb colour = ParticleColour(state, i);
        // From the step drawn back, as long as the particle was there.
        std::int32_t toX = view.ScreenX[i], toY = view.ScreenY[i];
        bool toProjected = true;
        for (int k = last - 1; k >= 0 && steps[static_cast<std::size_t>(k)].present[i]; --k) {
            ProjectPoint(past, RotatePoint(view, steps[static_cast<std::size_t>(k)].at[i]), i);
            // When a projection fails, ScreenX/ScreenY keep older values, so the flag decides. One
            // such point drops both segments that touch it, and the path resumes beyond them.
            const bool fromProjected = past.Projected[i];
            const std::int32_t fromX = past.ScreenX[i], fromY = past.ScreenY[i];
            if (fromProjected && toProjected) {
                // The history holds at most length + 1 steps, so age stays below length and the
                // share never reaches 0. With length 4 the segments get 4/4, 3/4, 2/4 and 1/4 of
                // the brightness.
                const int age = last - 1 - k; // 0 for the segment ending at the particle
                DrawLine(canvas.image, fromX, fromY, toX, toY, Faded(colour, length - age, length));
                // Widened to 64 bits before the + 1, because a projected coordinate may be the
                // largest 32-bit value.
                AddInk(canvas, std::min(fromX, toX), std::min(fromY, toY),
                       std::int64_t{std::max(fromX, toX)} + 1, std::int64_t{std::max(fromY, toY)} + 1);
            }
            toX = fromX, toY = fromY, toProjected = fromProjected;
        }
    }
}

} // namespace

QRgb ParticleColour(const StructureState& state, int i) {
    if (state.Switches.Zivuzudu) return i % 2 != 0 ? Red : Lime;
    switch (GroupOf(state, i)) {
    case 1: return Yellow;
    case 2: return Fuchsia;
    default: return Aqua;
    }
}

void ClearDrawingArea(Canvas& canvas) {
    EnsurePixelFormat(canvas);
    // Only when the fill reaches the whole image may a later clear trust the ink; otherwise the
    // key is left at 0 below.
    const bool coversImage =
        canvas.windowWidth >= canvas.image.width() && canvas.panTop >= canvas.image.height();
    if (coversImage && canvas.inkKey != 0 && canvas.image.cacheKey() == canvas.inkKey) {
        // Only what the last drawing set can be other than black: the same
        // picture as filling the whole area, for a fraction of the pixels.
        if (!canvas.ink.isEmpty())
            FillBlock(canvas.image, canvas.ink.left(), canvas.ink.top(), canvas.ink.right() + 1,
                      canvas.ink.bottom() + 1, Black);
    } else {
        FillBlock(canvas.image, 0, 0, canvas.windowWidth, canvas.panTop, Black);
    }
    canvas.ink = QRect();
    // Taken after the fill, since writing to the image changes its key. It also stays valid if
    // nothing is drawn afterwards, with the ink empty.
    canvas.inkKey = coversImage && !canvas.image.isNull() ? canvas.image.cacheKey() : 0;
}

void DrawStructure(const StructureState& state, ViewState& view, Canvas& canvas,
                   const TrailHistory* trails) {
    const int count = SlotsInUse(state);
    BuildRotationMatrix(view, view.ViewTeta, view.ViewPsi, view.ViewPhi);
    for (int i = 1; i <= count; ++i) {
        if (!state.IsPresent(i)) continue;
        const Vec3 p{state.DisplayX[i], state.DisplayY[i], state.DisplayZ[i]};
        ProjectPoint(view, RotatePoint(view, p), i);
    }

    ClearDrawingArea(canvas);
    if (!trails) trails = view.Trails;
    if (trails && trails->length() > 0) DrawTrails(state, view, canvas, *trails);

    // Empty slots are not projected, so their Projected flag may be left from an earlier picture;
    // presence has to be tested as well.
    auto drawn = [&](int i) { return state.IsPresent(i) && view.Projected[i]; };
    for (int i = 1; i <= count; ++i) {
        if (!drawn(i)) continue;
        const std::int64_t sx = view.ScreenX[i], sy = view.ScreenY[i];
        FillBlock(canvas.image, sx, sy, sx + 2, sy + 2, ParticleColour(state, i));
        AddInk(canvas, sx, sy, sx + 2, sy + 2);
    }

    // Numbers get a loop of their own after all markers, so no later marker covers an earlier
    // number.
    if (view.ShowNumbers) {
        TextWriter numbers(canvas.image, canvas.font);
        for (int i = 1; i <= count; ++i) {
            if (!drawn(i)) continue;
            canvas.ink |= numbers.Write(std::int64_t{view.ScreenX[i]} + 2, std::int64_t{view.ScreenY[i]} + 2,
                                        QString::number(i), ParticleColour(state, i), Black);
        }
    }
    SealInk(canvas);
}

void RotateAndProjectFigure(StructureState& state, ViewState& view, int n) {
    n = std::min(n, MaxSlots);
    for (int i = 1; i <= n; ++i) {
        const Vec3 r =
            RotatePoint(view, {state.DisplayX[i], state.DisplayY[i], state.DisplayZ[i]});
        // Stored only after r is complete, since each rotated coordinate needs all three old ones.
        // The write-back makes successive small turns add up.
        state.DisplayX[i] = r.x;
        state.DisplayY[i] = r.y;
        state.DisplayZ[i] = r.z;
        ProjectPoint(view, r, i);
    }
}

void DrawFigure(StructureState& state, ViewState& view, Canvas& canvas) {
    // The matrix holds just the pending turn, because earlier turns are already in the display
    // coordinates. With all three angles 0 it is the identity and the figure stays as it is.
    BuildRotationMatrix(view, view.TurnTeta, view.TurnPsi, view.TurnPhi);
    ClearDrawingArea(canvas);
    // Another figure kind leaves a black area; the key from the clear still matches, so no sealing
    // is needed.
    if (state.FigureKind != 1) return;
    RotateAndProjectFigure(state, view, SpiralVertices);

    for (const Edge& e : SpiralEdges) {
        // An edge with an end that has no pixel is left out entirely.
        if (!view.Projected[e.from] || !view.Projected[e.to]) continue;
        const std::int32_t x0 = view.ScreenX[e.from], y0 = view.ScreenY[e.from];
        const std::int32_t x1 = view.ScreenX[e.to], y1 = view.ScreenY[e.to];
        DrawLine(canvas.image, x0, y0, x1, y1, e.white ? White : Red);
        AddInk(canvas, std::min(x0, x1), std::min(y0, y1), std::int64_t{std::max(x0, x1)} + 1,
               std::int64_t{std::max(y0, y1)} + 1);
    }

    if (view.ShowNumbers) {
        TextWriter numbers(canvas.image, canvas.font);
        for (int k = 1; k <= SpiralVertices; ++k) {
            if (!view.Projected[k]) continue;
            canvas.ink |= numbers.Write(view.ScreenX[k], view.ScreenY[k], QString::number(k), Lime, Black);
        }
    }
    SealInk(canvas);
}

void RedrawView(StructureState& state, ViewState& view, Canvas& canvas) {
    if (state.FigureMode) DrawFigure(state, view, canvas);
    else DrawStructure(state, view, canvas);
}
