#pragma once

#include <QRect>
#include <QSize>

#include <vector>

class QMdiArea;

// Window > Tile: the windows are laid out as full-width strips one above the
// other, the way scan windows (wide panes, columns of values) read best.
// When the strips would be lower than a window can be, the windows go into
// as few side-by-side columns as make them fit.
namespace TileLayout {
// Places count windows of at least the minimum size in area, in window
// order: down the first column, then down the next. Every rectangle lies
// inside area whenever count windows of that size fit there at all.
std::vector<QRect> Rects(const QRect& area, int count, const QSize& minimum);
// Tiles the area's windows that are not minimised (a maximised one is shown
// normal first).
void Tile(QMdiArea& area);
} // namespace TileLayout
