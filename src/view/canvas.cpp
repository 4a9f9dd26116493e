#include "view/canvas.h"

#include <algorithm>

namespace {

// The drawing routines write pixels directly and need 32-bit pixels.
bool HasWritablePixels(const QImage& image) {
    return !image.isNull() && image.depth() == 32;
}

QRgb* Row(QImage& image, std::int64_t y) {
    return reinterpret_cast<QRgb*>(image.scanLine(static_cast<int>(y)));
}

// floor((2 * k * m + n) / (2 * n)): the minor-axis offset of step k of a line
// with n major steps and m minor steps, halves rounded away from the start.
std::int64_t MinorOffset(std::int64_t k, std::int64_t m, std::int64_t n) {
    const __int128 numerator = static_cast<__int128>(2) * k * m + n;
    return static_cast<std::int64_t>(numerator / (static_cast<__int128>(2) * n));
}

} // namespace

void PrepareCanvas(Canvas& canvas, int clientWidth, int panTop, int windowOuterWidth) {
    const QSize size(std::max(clientWidth, 0), std::max(panTop, 0));
    if (canvas.image.size() != size || canvas.image.format() != QImage::Format_RGB32) {
        canvas.image = QImage(size, QImage::Format_RGB32);
        canvas.image.fill(Qt::black);
    }
    canvas.windowWidth = windowOuterWidth;
    canvas.panTop = panTop;
}

void FillBlock(QImage& image, std::int64_t left, std::int64_t top, std::int64_t right,
               std::int64_t bottom, QRgb colour) {
    if (!HasWritablePixels(image)) return;
    left = std::max<std::int64_t>(left, 0);
    top = std::max<std::int64_t>(top, 0);
    right = std::min<std::int64_t>(right, image.width());
    bottom = std::min<std::int64_t>(bottom, image.height());
    for (std::int64_t y = top; y < bottom; ++y) {
        QRgb* row = Row(image, y);
        std::fill(row + left, row + std::max(left, right), colour);
    }
}

void DrawLine(QImage& image, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
              QRgb colour) {
    if (!HasWritablePixels(image)) return;
    const std::int64_t dx = std::int64_t{x1} - x0;
    const std::int64_t dy = std::int64_t{y1} - y0;
    const bool xMajor = std::abs(dx) >= std::abs(dy);
    // Step k = 0..n-1 moves one pixel along the major axis; the end pixel
    // (k = n) is left out.
    const std::int64_t n = xMajor ? std::abs(dx) : std::abs(dy);
    if (n == 0) return;
    const std::int64_t m = xMajor ? std::abs(dy) : std::abs(dx);
    const std::int64_t a0 = xMajor ? x0 : y0; // major-axis start
    const std::int64_t b0 = xMajor ? y0 : x0; // minor-axis start
    const std::int64_t sa = (xMajor ? dx : dy) > 0 ? 1 : -1;
    const std::int64_t sb = (xMajor ? dy : dx) >= 0 ? 1 : -1;
    const std::int64_t majorSize = xMajor ? image.width() : image.height();
    const std::int64_t minorSize = xMajor ? image.height() : image.width();
    auto minorAt = [&](std::int64_t k) { return b0 + sb * MinorOffset(k, m, n); };

    // Steps whose major coordinate lies inside the image.
    std::int64_t lo = 0, hi = n - 1;
    if (sa > 0) {
        lo = std::max(lo, -a0);
        hi = std::min(hi, majorSize - 1 - a0);
    } else {
        lo = std::max(lo, a0 - (majorSize - 1));
        hi = std::min(hi, a0);
    }
    if (lo > hi) return;

    // The minor coordinate moves monotonically with k, so the steps inside the
    // image on that axis form one range too; find its ends by bisection.
    auto inside = [&](std::int64_t k) {
        const std::int64_t b = minorAt(k);
        return b >= 0 && b < minorSize;
    };
    auto beforeRange = [&](std::int64_t k) { // still short of the image on the minor axis
        const std::int64_t b = minorAt(k);
        return sb > 0 ? b < 0 : b >= minorSize;
    };
    {
        std::int64_t a = lo, b = hi + 1; // first k in [lo, hi] not before the range
        while (a < b) {
            const std::int64_t mid = a + (b - a) / 2;
            if (beforeRange(mid)) a = mid + 1; else b = mid;
        }
        lo = a;
    }
    if (lo > hi || !inside(lo)) return;
    {
        std::int64_t a = lo, b = hi; // last k in [lo, hi] still inside
        while (a < b) {
            const std::int64_t mid = a + (b - a + 1) / 2;
            if (inside(mid)) a = mid; else b = mid - 1;
        }
        hi = a;
    }

    for (std::int64_t k = lo; k <= hi; ++k) {
        const std::int64_t a = a0 + sa * k;
        const std::int64_t b = minorAt(k);
        if (xMajor) Row(image, b)[a] = colour;
        else Row(image, a)[b] = colour;
    }
}

TextWriter::TextWriter(QImage& image, const QFont& font)
    : image(image), font(font), metrics(font, &image) {}

QRect TextWriter::Write(std::int64_t x, std::int64_t y, const QString& text, QRgb colour,
                       QRgb background) {
    if (!HasWritablePixels(image) || text.isEmpty()) return {};
    const std::int64_t width = metrics.horizontalAdvance(text);
    const std::int64_t height = metrics.height();
    if (x >= image.width() || y >= image.height() || x + width <= 0 || y + height <= 0) return {};
    if (!painter) {
        painter.emplace(&image);
        painter->setFont(font);
    }
    // The box meets the image, so its corner is a small number from here on.
    const QRect box(static_cast<int>(x), static_cast<int>(y), static_cast<int>(width),
                    static_cast<int>(height));
    painter->fillRect(box, QColor::fromRgb(background));
    painter->setPen(QColor::fromRgb(colour));
    painter->drawText(QPoint(box.left(), box.top() + metrics.ascent()), text);
    // Glyphs may reach a little past their advance.
    const int overhang = metrics.height();
    return box.adjusted(-overhang, -overhang, overhang, overhang) & image.rect();
}
