// Drawing of the base item, the static items (text, rectangle, ellipse,
// bitmap), the discrete family and the hot text. Register-family items are
// in RegisterDrawing.cpp, dials in DialDrawing.cpp, trends in TrendDrawing.cpp.
#include "forms/CMMI_BmpItem.h"
#include "forms/CMMI_DiscreteItem.h"
#include "forms/CMMI_HotTxtItem.h"
#include "forms/CMMI_Item.h"
#include "forms/CMMI_RectItem.h"
#include "forms/CMMI_TxtItem.h"
#include "forms/DrawSpace.h"
#include "forms/HitBand.h"
#include "forms/ItemPaint.h"

#include <QPainter>
#include <QPoint>

#include <algorithm>

using namespace ItemPaint;

namespace {

// Stands in for a discrete item's state while its request has a nonzero result.
constexpr char kNoValue[] = "?";

Point64 PointOf(const QPoint& p)
{
    return {p.x(), p.y()};
}

// Steps 1 to 4 of the common text drawing; returns the drawn text's extent.
QSize DrawText(CMMI_Item& item, QPainter& painter, const TextStyle& style, ColorRef background, const QString& text)
{
    const Edges64 rect = EdgesOf(item.rect);
    // The pen decides whether the box below gets an outline: a thin black one when selected, none
    // otherwise.
    if (item.selected)
        painter.setPen(QPen(Qt::black, 0));
    else
        painter.setPen(Qt::NoPen);
    // Drawing clears the dirty mark of an unselected item, while a selected one stays marked.
    item.dirty = item.selected;
    const bool transparent = style.transparent != 0;
    // Transparent text still gets a filled box, in the form's background colour, which wipes out
    // the text drawn there before.
    painter.setBrush((transparent ? background : style.backColor).ToQColor());
    Rectangle(painter, rect);
    SetTextStyle(painter, style, transparent);
    TextAt(painter, rect.left, rect.top, text);
    return TextExtent(painter, text);
}

QString StateText(const CMMI_DiscreteItem& item)
{
    // The result is checked before the state, so a failed request shows the question mark and not
    // an old state.
    if (item.request.result != 0)
        return QString::fromLatin1(kNoValue);
    return TextOf(item.GetState() != 0 ? item.oneText : item.zeroText);
}

} // namespace

// --- Base: also the rubber band of the form view. ---

void CMMI_Item::Draw(QPainter& painter, ColorRef background)
{
    dirty = selected;
    painter.setPen(QPen(Qt::black, 0));
    painter.setBrush(background.ToQColor());
    Rectangle(painter, EdgesOf(rect));
}

// An item type that does not override this prints nothing.
void CMMI_Item::Print(QPainter&, int) {}

// Without an override the rectangle keeps its size.
void CMMI_Item::FitToText(QPainter&) {}

// The whole area selects the item, edges included; rectangles and bitmaps override this with a
// band along the outline.
bool CMMI_Item::HitTest(const QPoint& point) const
{
    return HitBand::Inside(EdgesOf(rect), PointOf(point));
}

// --- Static text. ---

void CMMI_TxtItem::Draw(QPainter& painter, ColorRef background)
{
    DrawText(*this, painter, style, background, TextOf(text));
}

void CMMI_TxtItem::Print(QPainter& painter, int scale)
{
    PrintText(painter, style, rect, scale, TextOf(text));
}

void CMMI_TxtItem::FitToText(QPainter& painter)
{
    // The style is applied before measuring because the extent depends on the painter's font.
    // Nothing is drawn here.
    SetTextStyle(painter, style, true);
    const QSize extent = TextExtent(painter, TextOf(text));
    FitRect(rect, extent.width(), extent.height());
}

// --- Rectangle and ellipse. ---

void CMMI_RectItem::Draw(QPainter& painter, ColorRef)
{
    const Edges64 edges = EdgesOf(rect);
    // While selected, the shape is a thin unfilled outline, and its own colours and line width are
    // left out.
    if (selected) {
        dirty = 1;
        painter.setPen(QPen(Qt::black, 0));
        painter.setBrush(Qt::NoBrush);
    } else {
        dirty = 0;
        SetSolidPen(painter, lineColor, lineWidth);
        if (transparent)
            painter.setBrush(Qt::NoBrush);
        else
            painter.setBrush(fillColor.ToQColor());
    }
    if (ellipse)
        Ellipse(painter, edges);
    else
        Rectangle(painter, edges);
}

void CMMI_RectItem::Print(QPainter& painter, int scale)
{
    // This method sets no pen or brush, so the caller's painter state matters. Scaling is done on
    // the 64-bit edges, which saturate for extreme rectangles.
    const Edges64 edges = EdgesOf(rect).Scaled(scale);
    if (ellipse)
        Ellipse(painter, edges);
    else
        Rectangle(painter, edges);
}

bool CMMI_RectItem::HitTest(const QPoint& point) const
{
    // A thick line widens the band: line width 10 accepts points up to 10 pixels from the edge,
    // while widths below 3 still get 3.
    return HitBand::OnBorder(EdgesOf(rect), PointOf(point), lineWidth);
}

// --- Bitmap. ---

void CMMI_BmpItem::Draw(QPainter& painter, ColorRef)
{
    const Edges64 edges = EdgesOf(rect);
    if (selected) {
        dirty = 1;
        Outline(painter, edges);
        return;
    }
    dirty = 0;
    if (bitmap.isNull())
        Placeholder(painter, edges);
    else
        Stretch(painter, edges, bitmap);
}

bool CMMI_BmpItem::HitTest(const QPoint& point) const
{
    // A bitmap has no line width to pass, so it uses the smallest band.
    return HitBand::OnBorder(EdgesOf(rect), PointOf(point), HitBand::kMinBand);
}

// --- Discrete value and register bit. ---

void CMMI_DiscreteItem::Draw(QPainter& painter, ColorRef background)
{
    if (useBitmaps == 0) {
        DrawText(*this, painter, style, background, StateText(*this));
        return;
    }
    const Edges64 edges = EdgesOf(rect);
    if (selected) {
        dirty = 1;
        Outline(painter, edges);
        return;
    }
    dirty = 0;
    if (request.result != 0) {
        // Kept inside the rectangle, where the picture of the first reply
        // covers it: the form draws only the changed item then.
        painter.setClipRect(DrawSpace::FillRect(edges), Qt::IntersectClip);
        TextAt(painter, edges.left, edges.top, QString::fromLatin1(kNoValue));
        return;
    }
    const QImage& state = GetState() != 0 ? oneBitmap : zeroBitmap;
    if (state.isNull())
        CoveringPlaceholder(painter, edges);
    else
        Stretch(painter, edges, state);
}

void CMMI_DiscreteItem::Print(QPainter& painter, int scale)
{
    // In bitmap mode nothing is printed.
    if (useBitmaps == 0)
        PrintText(painter, style, rect, scale, StateText(*this));
}

void CMMI_DiscreteItem::FitToText(QPainter& painter)
{
    // Pictures are stretched to the rectangle, so there is no text size to fit.
    if (useBitmaps != 0)
        return;
    SetTextStyle(painter, style, true);
    const QSize zero = TextExtent(painter, TextOf(zeroText));
    const QSize one = TextExtent(painter, TextOf(oneText));
    // Width and height are each the larger of the two texts, so the box holds either state. Texts
    // of 30 by 12 and 20 by 14 ask for 30 by 14.
    FitRect(rect, std::max(zero.width(), one.width()), std::max(zero.height(), one.height()));
}

// --- Hot text. ---

void CMMI_HotTxtItem::Draw(QPainter& painter, ColorRef)
{
    // Selection swaps the text and back colours, and the frame takes the back colour so that it
    // stands out from the swapped fill.
    const ColorRef fill = selected ? style.textColor : style.backColor;
    const ColorRef ink = selected ? style.backColor : style.textColor;
    const ColorRef frame = selected ? style.backColor : borderColor;
    const Edges64 edges = EdgesOf(rect);
    Fill(painter, edges, fill);
    SetSolidPen(painter, frame, borderWidth);
    // The area is already filled, so the frame is drawn without a brush; a leftover brush would
    // paint over the fill.
    painter.setBrush(Qt::NoBrush);
    Rectangle(painter, edges);
    painter.setFont(style.font ? *style.font : SystemFont());
    painter.setPen(ink.ToQColor());
    // Opaque mode paints the text's own background too, so it has to be given the same fill
    // colour.
    painter.setBackgroundMode(Qt::OpaqueMode);
    painter.setBackground(fill.ToQColor());
    // The text starts one border width in from the corner, clear of the frame.
    TextAt(painter, edges.left + borderWidth, edges.top + borderWidth, TextOf(text));
    dirty = selected;
}

void CMMI_HotTxtItem::Print(QPainter& painter, int scale)
{
    PrintText(painter, style, rect, scale, TextOf(text));
}

void CMMI_HotTxtItem::FitToText(QPainter& painter)
{
    // This is the same font choice as in Draw, including the fallback, so the measured size
    // matches the drawn text.
    painter.setFont(style.font ? *style.font : SystemFont());
    const QSize extent = TextExtent(painter, TextOf(text));
    // The border counts on both sides: width 3 around a text of 40 by 16 asks for 46 by 22.
    // Doubling in 64 bits keeps a huge border width from overflowing.
    const int64_t frame = 2 * int64_t{borderWidth};
    FitRect(rect, extent.width() + frame, extent.height() + frame);
}
