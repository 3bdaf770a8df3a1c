/*
 * Splits an area into a grid of rectangles and applies it to the shown subwindows of an MDI area.
 * Tile collects the windows and the largest minimum size among them, Rects turns the count and
 * that size into rectangles, and the two lists are then paired by index, so both must keep the
 * same order.
 */
#include "shell/ui/TileLayout.h"

#include <QMdiArea>
#include <QMdiSubWindow>

#include <algorithm>

namespace TileLayout {

std::vector<QRect> Rects(const QRect& area, int count, const QSize& minimum)
{
    std::vector<QRect> rects;
    if (count <= 0 || area.isEmpty())
        return rects;
    const int minHeight = std::max(1, minimum.height());
    const int minWidth = std::max(1, minimum.width());
    // As many rows as fit, then as many columns as that takes; never more
    // columns than fit across, never more than there are windows.
    const int rowsThatFit = std::max(1, area.height() / minHeight);
    const int columnsThatFit = std::max(1, area.width() / minWidth);
    // The division rounds up: 7 windows with room for 3 rows need (7 + 2) / 3 = 3 columns. When
    // the width allows fewer, the columns hold more windows and the strips become lower than the
    // minimum.
    const int columns = std::clamp((count + rowsThatFit - 1) / rowsThatFit, 1, std::min(count, columnsThatFit));
    rects.reserve(static_cast<size_t>(count));
    int placed = 0;
    for (int c = 0; c < columns; ++c) {
        // The first columns take the larger share of windows.
        const int inColumn = (count - placed + (columns - c) - 1) / (columns - c);
        // Both edges come from the full width, so neighbours share an edge and rounding leaves no
        // gap: 100 pixels in 3 columns split at 0, 33, 66 and 100.
        const int left = area.left() + area.width() * c / columns;
        const int right = area.left() + area.width() * (c + 1) / columns;
        for (int r = 0; r < inColumn; ++r) {
            const int top = area.top() + area.height() * r / inColumn;
            const int bottom = area.top() + area.height() * (r + 1) / inColumn;
            rects.emplace_back(left, top, right - left, bottom - top);
        }
        placed += inColumn;
    }
    return rects;
}

void Tile(QMdiArea& area)
{
    QList<QMdiSubWindow*> windows;
    QSize minimum(1, 1);
    for (QMdiSubWindow* w : area.subWindowList(QMdiArea::CreationOrder)) {
        if (w->isHidden() || w->isMinimized())
            continue;
        if (w->isMaximized())
            w->showNormal();
        minimum = minimum.expandedTo(w->minimumSizeHint()).expandedTo(w->minimumSize());
        windows << w;
    }
    const std::vector<QRect> rects = Rects(area.viewport()->rect(), static_cast<int>(windows.size()), minimum);
    for (qsizetype i = 0; i < windows.size() && i < static_cast<qsizetype>(rects.size()); ++i)
        windows[i]->setGeometry(rects[static_cast<size_t>(i)]);
}

} // namespace TileLayout
