// Drawing of the dial gauge: the face and the needle. It prints as a register
// value (CMMI_RegisterItem::Print).
#include "forms/CMMI_DialItem.h"
#include "forms/DialGauge.h"
#include "forms/ItemPaint.h"

#include <QPainter>

using namespace ItemPaint;

void CMMI_DialItem::Draw(QPainter& painter, ColorRef)
{
    const Edges64 edges = EdgesOf(rect);
    if (selected) {
        dirty = 1;
        Outline(painter, edges);
        return;
    }
    dirty = 0;
    if (faceBitmap.isNull())
        CoveringPlaceholder(painter, edges); // the old needle must not show through
    else
        Stretch(painter, edges, faceBitmap);
    // The result code is not looked at: before the first good reply the
    // needle stands where the zero data words put it.
    const float fraction = DialGauge::Fraction(GetScaledValue(), zeroValue, fullValue);
    const float angle = DialGauge::Angle(zeroAngle, fullAngle, clockwise != 0, fraction);
    const Point64 pivot = DialGauge::Pivot(edges, needleX, needleY);
    const auto tip = DialGauge::NeedleEnd(pivot, angle, needleLength);
    if (!tip)
        return;
    SetSolidPen(painter, needleColor, needleWidth);
    Line(painter, pivot, *tip);
}
