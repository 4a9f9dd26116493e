// Looks in a screenshot for particle markers in the three group colours:
// isolated 2x2 blocks of pure yellow, fuchsia and aqua on black. Exit status
// 0 when each colour shows exactly the expected number of markers.
// Usage: find_group_markers screenshot.png markers-per-group
#include <cstdio>
#include <cstdlib>

#include <QImage>

namespace {

constexpr QRgb Black = qRgb(0, 0, 0);

QRgb PixelAt(const QImage& image, int x, int y) {
    if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) return Black;
    return (image.pixel(x, y) & 0xFFFFFF) | 0xFF000000;
}

bool IsMarker(const QImage& image, int x, int y, QRgb colour) {
    for (int dy = -1; dy <= 2; ++dy)
        for (int dx = -1; dx <= 2; ++dx) {
            const bool inside = dx >= 0 && dx <= 1 && dy >= 0 && dy <= 1;
            if (PixelAt(image, x + dx, y + dy) != (inside ? colour : Black)) return false;
        }
    return true;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: find_group_markers screenshot.png markers-per-group\n");
        return 2;
    }
    const QImage image(QString::fromLocal8Bit(argv[1]));
    if (image.isNull()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }
    const int expected = std::atoi(argv[2]);
    const struct {
        const char* name;
        QRgb colour;
    } groups[] = {{"yellow", qRgb(255, 255, 0)}, {"fuchsia", qRgb(255, 0, 255)}, {"aqua", qRgb(0, 255, 255)}};
    bool all = true;
    for (const auto& g : groups) {
        int found = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (IsMarker(image, x, y, g.colour)) ++found;
        std::printf("%s: %d marker(s)\n", g.name, found);
        all = all && found == expected;
    }
    return all ? 0 : 1;
}
