#include <QtTest>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <set>

#include "view/projection.h"
#include "view/rendering.h"

namespace {

constexpr QRgb Black = qRgb(0, 0, 0);
constexpr QRgb White = qRgb(255, 255, 255);
constexpr QRgb Red = qRgb(255, 0, 0);
constexpr QRgb Lime = qRgb(0, 255, 0);
constexpr QRgb Yellow = qRgb(255, 255, 0);
constexpr QRgb Fuchsia = qRgb(255, 0, 255);
constexpr QRgb Aqua = qRgb(0, 255, 255);
constexpr Real Inf = std::numeric_limits<Real>::infinity();
constexpr Real NaN = std::numeric_limits<Real>::quiet_NaN();
constexpr int IntMin = std::numeric_limits<int>::min();
constexpr int IntMax = std::numeric_limits<int>::max();

Canvas MakeCanvas(int width, int height) {
    Canvas canvas;
    PrepareCanvas(canvas, width, height, width + 16); // the outer width includes a frame
    return canvas;
}

// Model coordinates are pixels: origin at pixel (0, 0), one unit per pixel.
ViewState PixelView() {
    ViewState view;
    view.Scale = 2;
    return view;
}

QRgb At(const Canvas& canvas, int x, int y) { return canvas.image.pixel(x, y) | 0xff000000u; }

std::set<std::pair<int, int>> LitPixels(const QImage& image) {
    std::set<std::pair<int, int>> lit;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xffffffu) != 0) lit.insert({x, y});
    return lit;
}

void Place(StructureState& s, int slot, Real x, Real z) {
    s.Present[slot] = 1;
    s.DisplayX[slot] = x;
    s.DisplayY[slot] = 0;
    s.DisplayZ[slot] = z;
}

// Glyph pixels are blended with black, so a text colour shows as a tint.
bool Tinted(QRgb pixel, QRgb colour) {
    auto channel = [](int value, int full) { return full ? value > 60 : value < 40; };
    return channel(qRed(pixel), qRed(colour)) && channel(qGreen(pixel), qGreen(colour)) &&
           channel(qBlue(pixel), qBlue(colour));
}

bool AnyTinted(const Canvas& canvas, QRect area, QRgb colour) {
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (canvas.image.rect().contains(x, y) && Tinted(At(canvas, x, y), colour)) return true;
    return false;
}

// Figure mode with every vertex on `rest` except the ones given.
StructureState Figure(const std::map<int, QPoint>& vertices, QPoint rest) {
    StructureState s;
    s.FigureMode = true;
    s.FigureKind = 1;
    for (int k = 1; k <= 19; ++k) {
        const QPoint p = vertices.count(k) ? vertices.at(k) : rest;
        Place(s, k, p.x(), p.y());
    }
    return s;
}

struct Listed {
    int k;
    std::vector<int> joined;
};
// The wire frame: 1-2, then each vertex k joined to the ones listed.
const std::vector<Listed> SpiralFrame = {
    {2, {1}},         {3, {2, 1}},      {4, {1, 2, 3}},   {5, {1, 2, 3}},   {6, {1, 2, 5}},
    {7, {1, 2, 6}},   {8, {2, 6, 7}},   {9, {2, 6, 8}},   {10, {2, 8, 9}},  {11, {2, 8, 10}},
    {12, {2, 10, 11}}, {13, {2, 10, 12}}, {14, {10, 12, 13}}, {15, {10, 12, 14}},
    {16, {10, 14, 15}}, {17, {10, 14, 16}}, {18, {10, 16, 17}}, {19, {10, 16, 18}},
};

QRgb ExpectedEdgeColour(int a, int b) {
    const std::set<std::pair<int, int>> white = {{1, 2}, {2, 10}, {10, 16}};
    for (const Listed& row : SpiralFrame)
        for (int j : row.joined)
            if (std::minmax(row.k, j) == std::minmax(a, b))
                return white.count(std::minmax(a, b)) ? White : Red;
    return Black;
}

} // namespace

class TestRendering : public QObject {
    Q_OBJECT
private slots:
    void clearDrawingArea_data();
    void clearDrawingArea();
    void drawLine_data();
    void drawLine();
    void clippedLineMatchesUnclipped();
    void markerColours_data();
    void markerColours();
    void markersAreClipped_data();
    void markersAreClipped();
    void higherSlotWins_data();
    void higherSlotWins();
    void undrawablePointsLeaveNoTrace_data();
    void undrawablePointsLeaveNoTrace();
    void numbersCoverEarlierMarkers();
    void figureEdgesAndColours();
    void figureKeepsCoordinatesWithoutPendingTurn();
    void pendingTurnAccumulatesInFigure();
    void figureNumbersHideEdges();
    void unprojectableVertexDrawsNoEdges_data();
    void unprojectableVertexDrawsNoEdges();
    void unknownFigureKindOnlyClears();
    void drawingBeforeTheCanvasIsSized();
    void redrawingMatchesAFreshCanvas();
    void trailFollowsAStraightPath_data();
    void trailFollowsAStraightPath();
    void trailStartsWhereTheParticleCameBack();
    void noTrailsLeaveThePictureAsItWas();
};

void TestRendering::clearDrawingArea_data() {
    QTest::addColumn<int>("windowWidth");
    QTest::addColumn<int>("panTop");
    QTest::addColumn<int>("blackWidth");
    QTest::addColumn<int>("blackHeight");
    QTest::newRow("outer width reaches past the image") << 56 << 30 << 40 << 30;
    QTest::newRow("right edge exclusive") << 25 << 30 << 25 << 30;
    QTest::newRow("bottom edge exclusive") << 56 << 10 << 40 << 10;
    QTest::newRow("empty") << 0 << 0 << 0 << 0;
}

void TestRendering::clearDrawingArea() {
    QFETCH(int, windowWidth);
    QFETCH(int, panTop);
    QFETCH(int, blackWidth);
    QFETCH(int, blackHeight);
    Canvas canvas = MakeCanvas(40, 30);
    canvas.image.fill(White);
    canvas.windowWidth = windowWidth;
    canvas.panTop = panTop;
    ClearDrawingArea(canvas);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            QCOMPARE(At(canvas, x, y), (x < blackWidth && y < blackHeight) ? Black : White);
}

void TestRendering::drawLine_data() {
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<QList<QPoint>>("pixels");
    // The end pixel is never part of the line.
    QTest::newRow("right") << QPoint(2, 3) << QPoint(6, 3)
                           << QList<QPoint>{{2, 3}, {3, 3}, {4, 3}, {5, 3}};
    QTest::newRow("left") << QPoint(6, 3) << QPoint(2, 3)
                          << QList<QPoint>{{6, 3}, {5, 3}, {4, 3}, {3, 3}};
    QTest::newRow("up") << QPoint(4, 7) << QPoint(4, 4) << QList<QPoint>{{4, 7}, {4, 6}, {4, 5}};
    QTest::newRow("diagonal") << QPoint(1, 1) << QPoint(4, 4) << QList<QPoint>{{1, 1}, {2, 2}, {3, 3}};
    QTest::newRow("shallow") << QPoint(0, 0) << QPoint(6, 2)
                             << QList<QPoint>{{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 2}};
    QTest::newRow("steep backwards") << QPoint(5, 9) << QPoint(3, 3)
                                     << QList<QPoint>{{5, 9}, {5, 8}, {4, 7}, {4, 6}, {4, 5}, {3, 4}};
    QTest::newRow("one step") << QPoint(7, 7) << QPoint(8, 8) << QList<QPoint>{{7, 7}};
    QTest::newRow("zero length") << QPoint(4, 4) << QPoint(4, 4) << QList<QPoint>{};
    QTest::newRow("from outside") << QPoint(-3, 2) << QPoint(3, 2)
                                  << QList<QPoint>{{0, 2}, {1, 2}, {2, 2}};
    QTest::newRow("ends outside") << QPoint(8, 5) << QPoint(12, 5) << QList<QPoint>{{8, 5}, {9, 5}};
    QTest::newRow("passes by outside") << QPoint(-5, -5) << QPoint(20, -1) << QList<QPoint>{};
    QList<QPoint> row, diagonal, column;
    for (int t = 0; t < 10; ++t) {
        row << QPoint(t, 4);
        diagonal << QPoint(t, t);
        column << QPoint(3, t);
    }
    QTest::newRow("huge row") << QPoint(-2000000000, 4) << QPoint(2000000000, 4) << row;
    QTest::newRow("whole 32-bit diagonal") << QPoint(IntMin, IntMin) << QPoint(IntMax, IntMax) << diagonal;
    QTest::newRow("whole 32-bit column upwards") << QPoint(3, IntMax) << QPoint(3, IntMin) << column;
}

void TestRendering::drawLine() {
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QFETCH(QList<QPoint>, pixels);
    QImage image(10, 10, QImage::Format_RGB32);
    image.fill(Black);
    DrawLine(image, from.x(), from.y(), to.x(), to.y(), White);
    std::set<std::pair<int, int>> expected;
    for (const QPoint& p : pixels) expected.insert({p.x(), p.y()});
    QCOMPARE(LitPixels(image), expected);
    for (const QPoint& p : pixels) QCOMPARE(image.pixel(p), White);
}

// Lines reaching out of a small image set exactly the pixels that the same
// lines set inside a large image that holds them whole.
void TestRendering::clippedLineMatchesUnclipped() {
    constexpr int Offset = 200;
    std::mt19937 random(7);
    std::uniform_int_distribution<int> coordinate(-200, 260);
    QImage small(60, 60, QImage::Format_RGB32), large(480, 480, QImage::Format_RGB32);
    for (int line = 0; line < 150; ++line) {
        const int x0 = coordinate(random), y0 = coordinate(random);
        const int x1 = coordinate(random), y1 = coordinate(random);
        small.fill(Black);
        large.fill(Black);
        DrawLine(small, x0, y0, x1, y1, White);
        DrawLine(large, x0 + Offset, y0 + Offset, x1 + Offset, y1 + Offset, White);
        for (int y = 0; y < small.height(); ++y)
            for (int x = 0; x < small.width(); ++x)
                if (small.pixel(x, y) != large.pixel(x + Offset, y + Offset))
                    QFAIL(qPrintable(QString("line (%1,%2)-(%3,%4) differs at (%5,%6)")
                                         .arg(x0).arg(y0).arg(x1).arg(y1).arg(x).arg(y)));
    }
}

void TestRendering::markerColours_data() {
    QTest::addColumn<bool>("zivuzudu");
    QTest::addColumn<int>("slot");
    QTest::addColumn<QRgb>("colour");
    QTest::newRow("gravon 1") << false << 1 << Yellow;
    QTest::newRow("gravon 20") << false << 20 << Yellow;
    QTest::newRow("gravon 21") << false << 21 << Fuchsia;
    QTest::newRow("gravon 40") << false << 40 << Fuchsia;
    QTest::newRow("gravon 41") << false << 41 << Aqua;
    QTest::newRow("gravon 60") << false << 60 << Aqua;
    QTest::newRow("taon 1") << true << 1 << Red;
    QTest::newRow("taon 2") << true << 2 << Lime;
    QTest::newRow("taon 21") << true << 21 << Red;
    QTest::newRow("taon 60") << true << 60 << Lime;
}

void TestRendering::markerColours() {
    QFETCH(bool, zivuzudu);
    QFETCH(int, slot);
    QFETCH(QRgb, colour);
    StructureState s;
    s.Switches.Zivuzudu = zivuzudu;
    Place(s, slot, 10, 7);
    ViewState view = PixelView();
    Canvas canvas = MakeCanvas(40, 30);
    canvas.image.fill(White);
    DrawStructure(s, view, canvas);
    const std::set<std::pair<int, int>> marker = {{10, 7}, {11, 7}, {10, 8}, {11, 8}};
    QCOMPARE(LitPixels(canvas.image), marker);
    for (const auto& [x, y] : marker) QCOMPARE(At(canvas, x, y), colour);
}

void TestRendering::markersAreClipped_data() {
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("lit");
    QTest::newRow("inside") << 38 << 28 << 4;
    QTest::newRow("over the top-left corner") << -1 << -1 << 1;
    QTest::newRow("over the bottom-right corner") << 39 << 29 << 1;
    QTest::newRow("over the bottom edge") << 5 << 29 << 2;
    QTest::newRow("right of the image") << 40 << 5 << 0;
    QTest::newRow("left of the image") << -2 << 5 << 0;
    QTest::newRow("far below") << 5 << 100000 << 0;
}

void TestRendering::markersAreClipped() {
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(int, lit);
    StructureState s;
    Place(s, 1, x, y);
    ViewState view = PixelView();
    Canvas canvas = MakeCanvas(40, 30);
    DrawStructure(s, view, canvas);
    QCOMPARE(int(LitPixels(canvas.image).size()), lit);
}

void TestRendering::higherSlotWins_data() {
    QTest::addColumn<bool>("zivuzudu");
    QTest::addColumn<int>("lower");
    QTest::addColumn<int>("higher");
    QTest::addColumn<QRgb>("colour");
    QTest::newRow("gravons 5 and 30") << false << 5 << 30 << Fuchsia;
    QTest::newRow("gravons 30 and 55") << false << 30 << 55 << Aqua;
    QTest::newRow("taons 3 and 4") << true << 3 << 4 << Lime;
    QTest::newRow("taons 4 and 7") << true << 4 << 7 << Red;
}

void TestRendering::higherSlotWins() {
    QFETCH(bool, zivuzudu);
    QFETCH(int, lower);
    QFETCH(int, higher);
    QFETCH(QRgb, colour);
    StructureState s;
    s.Switches.Zivuzudu = zivuzudu;
    Place(s, lower, 12, 9);
    Place(s, higher, 12, 9);
    ViewState view = PixelView();
    Canvas canvas = MakeCanvas(40, 30);
    DrawStructure(s, view, canvas);
    QCOMPARE(At(canvas, 12, 9), colour);
    QCOMPARE(At(canvas, 13, 10), colour);
}

void TestRendering::undrawablePointsLeaveNoTrace_data() {
    QTest::addColumn<bool>("present");
    QTest::addColumn<Real>("x");
    QTest::addColumn<Real>("z");
    QTest::newRow("absent") << false << Real(10) << Real(10);
    QTest::newRow("NaN") << true << NaN << Real(10);
    QTest::newRow("infinite") << true << Real(10) << -Inf;
    QTest::newRow("beyond 32-bit pixels") << true << Real(1e10) << Real(10);
    QTest::newRow("beyond double range") << true << Real(10) << Real(-1e4000L);
}

// A slot without a pixel gets no marker and no number; the others are drawn
// as if it were not there, also after it was drawn at a real position before.
void TestRendering::undrawablePointsLeaveNoTrace() {
    QFETCH(bool, present);
    QFETCH(Real, x);
    QFETCH(Real, z);
    ViewState view = PixelView();
    view.ShowNumbers = true;
    Canvas canvas = MakeCanvas(60, 50);

    StructureState alone;
    Place(alone, 2, 30, 30);
    DrawStructure(alone, view, canvas);
    const QImage reference = canvas.image.copy();

    StructureState s = alone;
    Place(s, 9, 10, 10);
    DrawStructure(s, view, canvas);
    QVERIFY(canvas.image != reference); // slot 9 was drawn

    s.Present[9] = present;
    s.DisplayX[9] = x;
    s.DisplayZ[9] = z;
    DrawStructure(s, view, canvas);
    QCOMPARE(canvas.image, reference);

    StructureState empty;
    empty.Present[9] = present;
    empty.DisplayX[9] = x;
    empty.DisplayZ[9] = z;
    DrawStructure(empty, view, canvas);
    QVERIFY(LitPixels(canvas.image).empty());
}

// Numbers come after all markers: the black box of a number hides a marker
// drawn under it, and the number has its particle's colour.
void TestRendering::numbersCoverEarlierMarkers() {
    StructureState s;
    Place(s, 1, 20, 20);  // yellow; its number box starts at (22, 22)
    Place(s, 21, 23, 23); // fuchsia marker inside that box
    ViewState view = PixelView();
    Canvas canvas = MakeCanvas(80, 60);
    const QRect marker21(23, 23, 2, 2);

    DrawStructure(s, view, canvas);
    for (const QPoint& p : {marker21.topLeft(), marker21.bottomRight()})
        QCOMPARE(At(canvas, p.x(), p.y()), Fuchsia);

    view.ShowNumbers = true;
    DrawStructure(s, view, canvas);
    for (int y = marker21.top(); y <= marker21.bottom(); ++y)
        for (int x = marker21.left(); x <= marker21.right(); ++x)
            QVERIFY(At(canvas, x, y) != Fuchsia);
    QCOMPARE(At(canvas, 20, 20), Yellow); // a marker is never under its own number
    QCOMPARE(At(canvas, 21, 21), Yellow);
    const int height = QFontMetrics(canvas.font, &canvas.image).height();
    QVERIFY(AnyTinted(canvas, QRect(22, 22, 3, height), Yellow));  // the "1"
    QVERIFY(AnyTinted(canvas, QRect(25, 25, 20, height), Fuchsia)); // the "21"
}

// Every pair of vertices in turn: the two on their own, all others on one far
// pixel, so the middle of the segment shows the colour of the edge between
// them, or black when there is none.
void TestRendering::figureEdgesAndColours() {
    const QPoint a(20, 20), b(80, 50), middle(50, 35), rest(150, 140);
    ViewState view = PixelView();
    Canvas canvas = MakeCanvas(160, 150);
    QStringList wrong;
    int red = 0, white = 0;
    for (int i = 1; i <= 19; ++i) {
        for (int j = i + 1; j <= 19; ++j) {
            StructureState s = Figure({{i, a}, {j, b}}, rest);
            DrawFigure(s, view, canvas);
            const QRgb expected = ExpectedEdgeColour(i, j);
            red += expected == Red;
            white += expected == White;
            if (At(canvas, middle.x(), middle.y()) != expected)
                wrong << QString("%1-%2").arg(i).arg(j);
            // Vertex 2 only ends lines, and a line leaves its end pixel unset.
            const QPoint two = i == 2 ? a : b;
            if ((i == 2 || j == 2) && At(canvas, two.x(), two.y()) != Black)
                wrong << QString("end pixel at vertex 2 in %1-%2").arg(i).arg(j);
        }
    }
    QCOMPARE(white, 3);
    QCOMPARE(red, 48);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(", ")));
}

void TestRendering::figureKeepsCoordinatesWithoutPendingTurn() {
    StructureState s;
    s.FigureMode = true;
    s.FigureKind = 1;
    for (int k = 1; k <= 19; ++k) {
        s.DisplayX[k] = 0.1L * k;
        s.DisplayY[k] = std::sqrt(Real(k));
        s.DisplayZ[k] = -k / 3.0L;
    }
    const StructureState before = s;
    ViewState view;
    ComputeCenter(view, 176, 150);
    Canvas canvas = MakeCanvas(160, 150);
    DrawFigure(s, view, canvas);
    const QImage first = canvas.image.copy();
    DrawFigure(s, view, canvas);
    QVERIFY(s.DisplayX == before.DisplayX && s.DisplayY == before.DisplayY &&
            s.DisplayZ == before.DisplayZ);
    QCOMPARE(canvas.image, first);
    QVERIFY(!LitPixels(first).empty());
}

// A pending turn left set turns the figure again at every drawing.
void TestRendering::pendingTurnAccumulatesInFigure() {
    StructureState s;
    s.FigureMode = true;
    s.FigureKind = 1;
    for (int k = 1; k <= 60; ++k) {
        s.DisplayX[k] = 1 + k / 7.0L;
        s.DisplayY[k] = 2 - k / 5.0L;
        s.DisplayZ[k] = k / 11.0L;
    }
    const StructureState before = s;
    ViewState view;
    view.TurnPhi = 0.01L;
    Canvas canvas = MakeCanvas(160, 150);
    for (int call = 0; call < 10; ++call) DrawFigure(s, view, canvas);

    const Real c = std::cos(0.1L), sn = std::sin(0.1L);
    for (int k = 1; k <= 19; ++k) {
        const Real x = before.DisplayX[k], y = before.DisplayY[k];
        QVERIFY(std::fabs(s.DisplayX[k] - (c * x - sn * y)) < 1e-15L);
        QVERIFY(std::fabs(s.DisplayY[k] - (sn * x + c * y)) < 1e-15L);
        QVERIFY(std::fabs(s.DisplayZ[k] - before.DisplayZ[k]) < 1e-15L);
    }
    for (int k = 20; k <= 60; ++k)
        QVERIFY(s.DisplayX[k] == before.DisplayX[k] && s.DisplayY[k] == before.DisplayY[k] &&
                s.DisplayZ[k] == before.DisplayZ[k]);
    QVERIFY(view.TurnPhi == 0.01L);
}

// Figure numbers start at the vertex itself, so the box of "2" covers the
// edge that arrives at vertex 2 from the right.
void TestRendering::figureNumbersHideEdges() {
    StructureState s = Figure({{2, {40, 40}}, {1, {70, 40}}}, {150, 140});
    ViewState view = PixelView();
    Canvas canvas = MakeCanvas(160, 150);
    DrawFigure(s, view, canvas);
    for (int x = 41; x <= 43; ++x) QCOMPARE(At(canvas, x, 40), White);

    view.ShowNumbers = true;
    DrawFigure(s, view, canvas);
    for (int x = 41; x <= 43; ++x) QVERIFY(At(canvas, x, 40) != White);
    const int height = QFontMetrics(canvas.font, &canvas.image).height();
    QVERIFY(AnyTinted(canvas, QRect(40, 40, 4, height), Lime));
}

void TestRendering::unprojectableVertexDrawsNoEdges_data() {
    QTest::addColumn<Real>("x");
    QTest::newRow("NaN") << NaN;
    QTest::newRow("infinite") << Inf;
    QTest::newRow("beyond 32-bit pixels") << Real(1e12);
}

// Vertex 3 joins 1 and 2 and is joined by 4 and 5. Without a pixel it draws
// none of these edges, which looks the same as sitting on the far pixel of the
// others (4 and 5 draw the same lines to 1 and 2 from there).
void TestRendering::unprojectableVertexDrawsNoEdges() {
    QFETCH(Real, x);
    const QPoint rest(150, 140);
    ViewState view = PixelView();
    Canvas canvas = MakeCanvas(160, 150);
    StructureState s = Figure({{1, {20, 20}}, {2, {80, 50}}}, rest);
    DrawFigure(s, view, canvas);
    const QImage reference = canvas.image.copy();

    s.DisplayX[3] = x;
    DrawFigure(s, view, canvas);
    QVERIFY(!view.Projected[3]);
    QCOMPARE(canvas.image, reference);

    view.ShowNumbers = true;
    DrawFigure(s, view, canvas);
    QVERIFY(!view.Projected[3]);
}

void TestRendering::unknownFigureKindOnlyClears() {
    StructureState s = Figure({{1, {20, 20}}, {2, {80, 50}}}, {150, 140});
    s.FigureKind = 0;
    const StructureState before = s;
    ViewState view = PixelView();
    view.TurnPhi = 0.3L;
    Canvas canvas = MakeCanvas(160, 150);
    canvas.image.fill(White);
    DrawFigure(s, view, canvas);
    QVERIFY(LitPixels(canvas.image).empty());
    QVERIFY(s.DisplayX == before.DisplayX && s.DisplayY == before.DisplayY);
}

// The window may draw before its first resize has given the picture a size.
void TestRendering::drawingBeforeTheCanvasIsSized() {
    Canvas canvas;
    canvas.windowWidth = 700;
    canvas.panTop = 400;
    ViewState view;
    view.ShowNumbers = true;
    StructureState s;
    Place(s, 1, 0, 0);
    DrawStructure(s, view, canvas);
    StructureState figure = Figure({}, {0, 0});
    DrawFigure(figure, view, canvas);
    QVERIFY(canvas.image.isNull());
    QVERIFY(view.Projected[1]);
}

// A particle moving in a straight line at constant speed leaves a straight
// trail: the last `length` segments of its path, in its group's colour,
// darker the older, ending under its marker; nothing before that reach.
void TestRendering::trailFollowsAStraightPath_data() {
    QTest::addColumn<int>("slot");
    QTest::addColumn<bool>("taons");
    QTest::addColumn<QPoint>("start");
    QTest::addColumn<QPoint>("stride");
    QTest::addColumn<int>("length");
    QTest::addColumn<QRgb>("colour");
    QTest::newRow("gravon group 1, rightwards") << 1 << false << QPoint(10, 30) << QPoint(10, 0) << 3 << Yellow;
    QTest::newRow("gravon group 2, leftwards") << 25 << false << QPoint(150, 30) << QPoint(-12, 0) << 4 << Fuchsia;
    QTest::newRow("gravon group 3, downwards") << 60 << false << QPoint(40, 5) << QPoint(0, 9) << 2 << Aqua;
    QTest::newRow("gravon, diagonal") << 1 << false << QPoint(5, 5) << QPoint(11, 11) << 3 << Yellow;
    QTest::newRow("gravon, shallow") << 41 << false << QPoint(5, 80) << QPoint(20, -7) << 5 << Aqua;
    QTest::newRow("taon, odd slot") << 3 << true << QPoint(10, 60) << QPoint(15, -5) << 3 << Red;
    QTest::newRow("taon, even slot") << 4 << true << QPoint(150, 10) << QPoint(-10, 10) << 1 << Lime;
}

void TestRendering::trailFollowsAStraightPath() {
    QFETCH(int, slot);
    QFETCH(bool, taons);
    QFETCH(QPoint, start);
    QFETCH(QPoint, stride);
    QFETCH(int, length);
    QFETCH(QRgb, colour);
    constexpr int Steps = 7;
    StructureState s;
    s.Switches.Zivuzudu = taons;
    TrailHistory trails(length);
    QPoint at = start;
    for (int step = 0; step < Steps; ++step) {
        at = start + step * stride;
        Place(s, slot, at.x(), at.y());
        trails.Keep(s);
    }
    Canvas canvas = MakeCanvas(170, 100);
    ViewState view = PixelView();
    DrawStructure(s, view, canvas, &trails);

    const QPoint tail = at - length * stride; // as far back as the trail reaches
    const QRect marker(at, QSize(2, 2));
    int previousShare = 0;
    // Walk the pixels from the trail's far end to the particle.
    const int along = std::max(std::abs(at.x() - tail.x()), std::abs(at.y() - tail.y()));
    for (int k = 0; k < along; ++k) {
        // The line's pixel k: the minor axis rounded as a pen steps, halves away from the start.
        auto offset = [&](int d) { return (d < 0 ? -1 : 1) * ((2 * k * std::abs(d) + along) / (2 * along)); };
        const QPoint p(tail.x() + offset(at.x() - tail.x()), tail.y() + offset(at.y() - tail.y()));
        if (marker.contains(p)) continue;
        const QRgb pixel = At(canvas, p.x(), p.y());
        // A shade of the particle's own colour, never lighter than nearer the particle.
        const int full = std::max({qRed(colour), qGreen(colour), qBlue(colour)});
        const int share = std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)});
        QVERIFY2(share > 0, qPrintable(QStringLiteral("unlit trail pixel (%1, %2)").arg(p.x()).arg(p.y())));
        QCOMPARE(pixel, qRgb(qRed(colour) * share / full, qGreen(colour) * share / full, qBlue(colour) * share / full));
        QVERIFY(share >= previousShare);
        previousShare = share;
    }
    // Full colour where it meets the particle, a length-th of it at the far end.
    QCOMPARE(previousShare, 255);
    QCOMPARE(At(canvas, tail.x(), tail.y()),
             qRgb(qRed(colour) / length, qGreen(colour) / length, qBlue(colour) / length));
    QCOMPARE(At(canvas, at.x(), at.y()), colour);
    // Nothing lit off the straight line from the far end to the particle.
    for (const auto& [x, y] : LitPixels(canvas.image)) {
        if (marker.contains(x, y)) continue;
        const std::int64_t cross = std::int64_t{x - tail.x()} * (at.y() - tail.y()) - std::int64_t{y - tail.y()} * (at.x() - tail.x());
        QVERIFY2(std::abs(cross) <= along, qPrintable(QStringLiteral("(%1, %2) off the path").arg(x).arg(y)));
        QVERIFY(std::min(tail.x(), at.x()) <= x && x <= std::max(tail.x(), at.x()));
        QVERIFY(std::min(tail.y(), at.y()) <= y && y <= std::max(tail.y(), at.y()));
    }
}

// A particle that was away leaves no line across the gap: its trail starts
// at the step it came back.
void TestRendering::trailStartsWhereTheParticleCameBack() {
    StructureState s;
    TrailHistory trails(10);
    const int xs[] = {10, 30, 50, 70, 90};
    for (int step = 0; step < 5; ++step) {
        Place(s, 1, xs[step], 20);
        if (step == 2) s.Present[1] = 0;
        trails.Keep(s);
    }
    Canvas canvas = MakeCanvas(120, 40);
    ViewState view = PixelView();
    DrawStructure(s, view, canvas, &trails);
    for (int x = 0; x < 120; ++x) {
        const bool lit = (x >= 70 && x <= 91);
        QCOMPARE((At(canvas, x, 20) & 0xffffffu) != 0, lit);
    }
}

// Trails off, or trails with nothing behind the particles yet: the very
// picture drawn without them.
void TestRendering::noTrailsLeaveThePictureAsItWas() {
    StructureState s;
    Place(s, 1, 10, 10);
    Place(s, 22, 60, 40);
    Place(s, 59, 100, 70);
    ViewState view = PixelView();
    view.ShowNumbers = true;
    Canvas plain = MakeCanvas(140, 90);
    DrawStructure(s, view, plain);

    TrailHistory off(0), fresh(5), still(5);
    StructureState moving = s;
    for (int step = 0; step < 4; ++step) {
        Place(moving, 1, 10 + 5 * step, 10);
        off.Keep(moving);
    }
    fresh.Keep(s);
    for (int step = 0; step < 4; ++step) still.Keep(s); // nobody moved
    for (const TrailHistory* trails : {&off, &fresh, &still}) {
        Canvas canvas = MakeCanvas(140, 90);
        ViewState v = view;
        DrawStructure(s, v, canvas, trails);
        QCOMPARE(canvas.image, plain.image);
    }
}

QTEST_MAIN(TestRendering)
#include "tst_rendering.moc"

// A retained canvas drawn again and again (markers, numbers, figure, points
// leaving the picture, a pixel set by someone else) always shows exactly
// what a fresh canvas shows for the same state.
void TestRendering::redrawingMatchesAFreshCanvas() {
    Canvas kept = MakeCanvas(160, 150);
    StructureState s;
    Place(s, 1, 10, 10);
    Place(s, 2, 150, 140);
    Place(s, 21, 80, 60);
    ViewState view = PixelView();
    auto sameAsFresh = [&](const char* what) {
        Canvas fresh = MakeCanvas(160, 150);
        ViewState freshView = view;
        StructureState freshState = s;
        RedrawView(freshState, freshView, fresh);
        if (kept.image != fresh.image) QFAIL(what);
    };
    auto draw = [&](const char* what) {
        StructureState before = s;
        RedrawView(s, view, kept);
        s = before; // a figure turns in place; the fresh canvas starts from the same points
        sameAsFresh(what);
    };
    draw("markers");
    view.ShowNumbers = true;
    draw("numbers");
    Place(s, 1, 100, 20);
    Place(s, 2, 500, 500);
    draw("moved, one outside");
    view.ShowNumbers = false;
    draw("numbers off");
    kept.image.setPixel(3, 140, White);
    draw("a pixel set from outside");
    s.FigureMode = true;
    s.FigureKind = 1;
    for (int k = 1; k <= 19; ++k) Place(s, k, 20 + 6 * k, 130 - 5 * k);
    draw("figure");
    view.ShowNumbers = true;
    draw("figure with numbers");
    s.FigureMode = false;
    s.Present.fill(0);
    draw("empty structure");
}
