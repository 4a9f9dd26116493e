// Looks in a screenshot for the markers of the easy square: four isolated
// 2x2 blocks of pure yellow at the corners of a square of side 26 pixels.
// Exit status 0 when they are there; prints what it found.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <QImage>
#include <QPoint>

namespace {

constexpr QRgb Yellow = qRgb(255, 255, 0);
constexpr QRgb Black = qRgb(0, 0, 0);

QRgb PixelAt(const QImage& image, int x, int y) {
    if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) return Black;
    return (image.pixel(x, y) & 0xFFFFFF) | 0xFF000000;
}

// A 2x2 yellow block at (x, y) on black all around.
bool IsMarker(const QImage& image, int x, int y) {
    for (int dy = -1; dy <= 2; ++dy)
        for (int dx = -1; dx <= 2; ++dx) {
            const bool inside = dx >= 0 && dx <= 1 && dy >= 0 && dy <= 1;
            if (PixelAt(image, x + dx, y + dy) != (inside ? Yellow : Black)) return false;
        }
    return true;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: find_markers screenshot.png\n");
        return 2;
    }
    const QImage image(QString::fromLocal8Bit(argv[1]));
    if (image.isNull()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }
    std::vector<QPoint> markers;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (IsMarker(image, x, y)) markers.emplace_back(x, y);
    std::printf("%zu marker(s):", markers.size());
    for (const QPoint& p : markers) std::printf(" (%d,%d)", p.x(), p.y());
    std::printf("\n");
    if (markers.size() != 4) return 1;
    // Sorted by rows: top-left, top-right, bottom-left, bottom-right.
    const QPoint tl = markers[0], tr = markers[1], bl = markers[2], br = markers[3];
    const bool square = tr - tl == QPoint(26, 0) && bl - tl == QPoint(0, 26) && br - tl == QPoint(26, 26);
    std::printf(square ? "easy square found\n" : "markers do not form the easy square\n");
    return square ? 0 : 1;
}
