// Drawing of the register family: the register value, the text enumeration
// and the bar graph (the dial is in DialDrawing.cpp).
#include "forms/BarGauge.h"
#include "forms/CMMI_BarItem.h"
#include "forms/CMMI_RegisterItem.h"
#include "forms/CMMI_TextEnumItem.h"
#include "forms/FormValue.h"
#include "forms/ItemPaint.h"

#include <QPainter>

#include <algorithm>

using namespace ItemPaint;

namespace {

constexpr char kNoValue[] = "?";

// The common text drawing, then the rectangle shrinks or grows to the drawn
// text so that the next paint clears exactly that text.
void DrawValueText(CMMI_RegisterItem& item, QPainter& painter, ColorRef background, const QString& text)
{
    // These edges are taken before FitRect changes item.rect, so the clearing below covers the
    // rectangle fitted to the previous text, not the new one.
    const Edges64 rect = EdgesOf(item.rect);
    if (item.selected)
        painter.setPen(QPen(Qt::black, 0));
    else
        painter.setPen(Qt::NoPen);
    // A selected item stays marked dirty after drawing; an unselected one is now up to date.
    item.dirty = item.selected;
    const bool transparent = item.style.transparent != 0;
    // A transparent text is drawn without a background of its own, so the old text must be wiped
    // with the form's colour first, or the two would overlap.
    painter.setBrush((transparent ? background : item.style.backColor).ToQColor());
    Rectangle(painter, rect);
    // This has to follow Rectangle, since it replaces the outline pen with the text colour, and
    // precede TextExtent, which measures in the painter's font.
    SetTextStyle(painter, item.style, transparent);
    TextAt(painter, rect.left, rect.top, text);
    // An extent of 42 by 16 at left 100, top 50 moves right to 142 and bottom to 66; left and top
    // stay put.
    const QSize extent = TextExtent(painter, text);
    FitRect(item.rect, extent.width(), extent.height());
}

QString ValueText(const CMMI_RegisterItem& item)
{
    // A nonzero result means the last request brought no valid data, so a question mark replaces
    // the value.
    if (item.request.result != 0)
        return QString::fromLatin1(kNoValue);
    return TextOf(item.FormatValue());
}

QString EnumerationText(const CMMI_TextEnumItem& item)
{
    if (item.request.result != 0)
        return QString::fromLatin1(kNoValue);
    return TextOf(item.LookupText());
}

// The two parts of a bar over rect in their colours.
void DrawBarParts(const CMMI_BarItem& bar, QPainter& painter, const Edges64& rect)
{
    const float fraction = BarGauge::Fraction(bar.GetScaledValue(), bar.lowLimit, bar.highLimit);
    const BarGauge::Parts parts = BarGauge::Layout(rect, bar.vertical != 0, fraction);
    // The style's text colour paints the filled part and its background colour the remainder.
    Fill(painter, parts.filled, bar.style.textColor);
    Fill(painter, parts.empty, bar.style.backColor);
}

// The limits beside the bar, in the painter's font (and its pen when printing).
void DrawBarScale(const CMMI_BarItem& bar, QPainter& painter, const Edges64& rect, bool inBorderColor)
{
    // On screen the limits take the border colour; in print the painter's pen is left alone.
    if (inBorderColor)
        painter.setPen(bar.borderColor.ToQColor());
    painter.setBackgroundMode(Qt::TransparentMode);
    const QString low = TextOf(FormValue::LimitText(bar.lowLimit));
    const QString high = TextOf(FormValue::LimitText(bar.highLimit));
    if (bar.vertical != 0) {
        // Half the text height centres each limit on its edge: with h = 16 and bottom = 200, the
        // low text starts at 192. One height serves both texts because it depends on the font, not
        // on the characters.
        const int64_t h = TextExtent(painter, low).height();
        TextAt(painter, rect.right, rect.bottom - h / 2, low);
        TextAt(painter, rect.right, rect.top - h / 2, high);
    } else {
        // Under a horizontal bar each limit is centred on its end: a low text 30 wide at left =
        // 100 starts at 85.
        TextAt(painter, rect.left - TextExtent(painter, low).width() / 2, rect.bottom, low);
        TextAt(painter, rect.right - TextExtent(painter, high).width() / 2, rect.bottom, high);
    }
}

} // namespace

// --- Register value. ---

QByteArray CMMI_RegisterItem::FormatValue() const
{
    return FormValue::Format(request, Scaling(), decimals);
}

void CMMI_RegisterItem::Draw(QPainter& painter, ColorRef background)
{
    DrawValueText(*this, painter, background, ValueText(*this));
}

void CMMI_RegisterItem::Print(QPainter& painter, int scale)
{
    PrintText(painter, style, rect, scale, ValueText(*this));
}

void CMMI_RegisterItem::FitToText(QPainter& painter)
{
    // The transparent flag has no effect on the size; the call is needed for the font. The
    // formatted value is measured even when the last request failed, not the question mark.
    SetTextStyle(painter, style, true);
    const QSize extent = TextExtent(painter, TextOf(FormatValue()));
    FitRect(rect, extent.width(), extent.height());
}

// --- Text enumeration. ---

QByteArray CMMI_TextEnumItem::LookupText() const
{
    const float value = GetScaledValue();
    // The first matching entry wins, so the order of the entries matters when two of them match
    // the same value.
    for (const CTextEnumeration& entry : entries)
        if (FormValue::EnumerationMatches(entry.value, value))
            return entry.text;
    return QByteArray(FormValue::kUndefined);
}

void CMMI_TextEnumItem::Draw(QPainter& painter, ColorRef background)
{
    DrawValueText(*this, painter, background, EnumerationText(*this));
}

void CMMI_TextEnumItem::Print(QPainter& painter, int scale)
{
    PrintText(painter, style, rect, scale, EnumerationText(*this));
}

void CMMI_TextEnumItem::FitToText(QPainter& painter)
{
    SetTextStyle(painter, style, true);
    // Width and height are maximised separately: entries of 40 by 16 and 60 by 14 give 60 by 16.
    // An empty list gives a rectangle of zero size. Draw later refits the rectangle to the one
    // text it shows.
    int64_t width = 0;
    int64_t height = 0;
    for (const CTextEnumeration& entry : entries) {
        const QSize extent = TextExtent(painter, TextOf(entry.text));
        width = std::max<int64_t>(width, extent.width());
        height = std::max<int64_t>(height, extent.height());
    }
    FitRect(rect, width, height);
}

// --- Bar graph. ---

void CMMI_BarItem::Draw(QPainter& painter, ColorRef)
{
    const Edges64 edges = EdgesOf(rect);
    // The outline has no fill, so the interior keeps what was painted there before.
    if (selected || request.result != 0) {
        dirty = 1; // a bar without valid data is drawn at every paint
        Outline(painter, edges);
        return;
    }
    dirty = 0;
    DrawBarParts(*this, painter, edges);
    if (showScale)
        DrawBarScale(*this, painter, edges, true);
    // The border comes last so that it lies on top of both bar parts, and it sets its own pen
    // because the scale may have changed the painter's.
    if (showBorder) {
        SetSolidPen(painter, borderColor, borderWidth);
        painter.setBrush(Qt::NoBrush);
        Rectangle(painter, edges);
    }
}

void CMMI_BarItem::Print(QPainter& painter, int scale)
{
    // The edges are scaled but the font for the limits is not. Printing leaves out the border and
    // does not touch dirty.
    const Edges64 edges = EdgesOf(rect).Scaled(scale);
    DrawBarParts(*this, painter, edges);
    if (showScale)
        DrawBarScale(*this, painter, edges, false);
}
