#include "ui/window_place.h"

#include <algorithm>

#include <QScreen>
#include <QWidget>

namespace {

// The space between the two windows' frames.
constexpr int Gap = 8;

// `at` moved into [low, high], or to `low` where the range is empty.
int Within(int at, int low, int high) { return std::max(low, std::min(at, high)); }

} // namespace

QPoint PlaceBeside(const QRect& owner, const QSize& tool, const QRect& screen) {
    // Along the side it lies on, the tool window slides to stay on the screen.
    const int top = Within(owner.top(), screen.top(), screen.bottom() + 1 - tool.height());
    const int left = Within(owner.left(), screen.left(), screen.right() + 1 - tool.width());
    const QPoint right(owner.right() + 1 + Gap, top);
    const QPoint candidates[] = {
        right,
        {owner.left() - Gap - tool.width(), top},
        {left, owner.bottom() + 1 + Gap},
        {left, owner.top() - Gap - tool.height()},
    };
    for (const QPoint& at : candidates)
        if (screen.contains(QRect(at, tool))) return at;
    return {Within(right.x(), screen.left(), screen.right() + 1 - tool.width()), top};
}

QSize ToolFrameMargins(const QWidget& owner, const QWidget& tool) {
    const QSize own = tool.frameGeometry().size() - tool.geometry().size();
    QSize margins = own.isEmpty() ? owner.frameGeometry().size() - owner.geometry().size() : own;
    if (owner.devicePixelRatioF() != 1) margins += QSize(1, 1);
    return margins;
}

void MoveBeside(const QWidget& owner, QWidget& tool) {
    const QScreen* screen = owner.screen();
    if (!screen) return;
    tool.move(PlaceBeside(owner.frameGeometry(), tool.size() + ToolFrameMargins(owner, tool),
                          screen->availableGeometry()));
}
