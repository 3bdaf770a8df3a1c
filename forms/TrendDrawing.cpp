// Drawing and printing of the trend chart.
#include "forms/CMMI_TrendItem.h"
#include "forms/FormValue.h"
#include "forms/ItemPaint.h"
#include "forms/TrendSampling.h"

#include <QPainter>

using namespace ItemPaint;

namespace {

void DrawGrid(QPainter& painter, const Edges64& rect)
{
    // GridLines gives inner lines only; the chart's edges are left to the frame.
    const TrendSampling::Grid grid = TrendSampling::GridLines(rect);
    for (const int64_t x : grid.x)
        Line(painter, {x, rect.top}, {x, rect.bottom});
    for (const int64_t y : grid.y)
        Line(painter, {rect.left, y}, {rect.right, y});
}

// Pen 1's chart limits to the right of the chart, in the painter's font.
void DrawScale(const CMMI_TrendItem& chart, QPainter& painter, const Edges64& rect)
{
    painter.setBackgroundMode(Qt::TransparentMode);
    // The scale shows the limits of the first pen even if that pen is disabled; the other pens may
    // be charted on different limits.
    const TrendPen& first = chart.pens[0];
    const QString low = TextOf(FormValue::LimitText(first.chartLow));
    const QString high = TextOf(FormValue::LimitText(first.chartHigh));
    const int64_t h = TextExtent(painter, low).height();
    TextAt(painter, rect.right, rect.bottom - h / 2, low);
    TextAt(painter, rect.right, rect.top - h / 2, high);
}

} // namespace

void CMMI_TrendItem::Draw(QPainter& painter, ColorRef)
{
    const Edges64 edges = EdgesOf(rect);
    if (selected) {
        dirty = 1;
        Outline(painter, edges);
        return;
    }
    dirty = 0;
    if (showBorder)
        SetSolidPen(painter, borderColor, borderWidth);
    else
        painter.setPen(Qt::NoPen);
    // The background is filled before the grid, scale and curves, which it would otherwise cover.
    // Without a border, Rectangle fills right up to the far edges.
    painter.setBrush(backColor.ToQColor());
    Rectangle(painter, edges);
    if (showGrid) {
        // The grid uses the border colour at width 1, whether or not a border is shown.
        SetSolidPen(painter, borderColor, 1);
        DrawGrid(painter, edges);
    }
    if (showScale) {
        painter.setPen(borderColor.ToQColor());
        DrawScale(*this, painter, edges);
    }
    for (const TrendPen& pen : pens) {
        // Any value other than 1 counts as disabled. Pens are drawn in array order, so a later
        // curve covers an earlier one where they cross.
        if (pen.enabled != 1 || pen.samples.empty())
            continue;
        SetSolidPen(painter, pen.penColor, pen.penWidth);
        Polyline(painter,
                 TrendSampling::PenPoints(pen.samples, edges, edges, 1, pen.chartLow, pen.chartHigh, maxPoints));
    }
}

// With the printer's current pen and brush throughout: no colours, no frame pen.
void CMMI_TrendItem::Print(QPainter& painter, int scale)
{
    // Heights are computed on the form's rectangle and then multiplied. With top 10, bottom 110
    // and scale 4, a value halfway up lies at 60 on the form and at 240 on the page, the middle of
    // 40 to 440. Widths are divided on the page itself, which keeps the sample steps finer.
    const Edges64 form = EdgesOf(rect);
    const Edges64 page = form.Scaled(scale);
    Rectangle(painter, page);
    if (showGrid)
        DrawGrid(painter, page);
    if (showScale)
        DrawScale(*this, painter, page);
    for (const TrendPen& pen : pens) {
        if (pen.enabled != 1 || pen.samples.empty())
            continue;
        Polyline(painter,
                 TrendSampling::PenPoints(pen.samples, page, form, scale, pen.chartLow, pen.chartHigh, maxPoints));
    }
}
