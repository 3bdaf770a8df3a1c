#pragma once

#include "common/ColorRef.h"
#include "forms/DrawSpace.h"
#include "forms/ItemRect.h"

#include <QFont>
#include <QSize>
#include <QString>

#include <vector>

class QByteArray;
class QImage;
class QPainter;
struct TextStyle;

// The drawing steps the form items share, on any QPainter (a widget, an image
// or a printer), in 64-bit geometry that enters the painter through the
// drawing square (DrawSpace).
//
// As on the platform the forms come from, an item leaves the painter's pen,
// brush, font and text background as it set them: the next item that uses an
// attribute without setting it draws with what the painter holds. The pen's
// colour is the text colour.
namespace ItemPaint {

Edges64 EdgesOf(const ItemRect& rect);

// Stored 8-bit texts, shown as Latin-1.
QString TextOf(const QByteArray& bytes);

// The font text items draw with when they have none of their own.
QFont SystemFont();

// A solid pen of a width from a file (DrawSpace::PenWidth), round-ended.
void SetSolidPen(QPainter& painter, ColorRef color, int64_t width);

// Fills [left, right) x [top, bottom) without an outline.
void Fill(QPainter& painter, const Edges64& rect, ColorRef color);
// The rectangle's outline (and fill, with the painter's brush) with the
// painter's pen: the outline runs through the rectangle's first and last
// columns and rows.
void Rectangle(QPainter& painter, const Edges64& rect);
void Ellipse(QPainter& painter, const Edges64& rect);
// Black 1-pixel outline, no fill: how selected items show.
void Outline(QPainter& painter, const Edges64& rect);
// The stand-in for a bitmap that could not be loaded: black 1-pixel outline,
// black forward-diagonal hatching on the painter's current background.
void Placeholder(QPainter& painter, const Edges64& rect);
// The same hatching on the painter's background colour: for items whose
// state changes, which are drawn again over what they showed before (the
// form then draws only them), so nothing of that may show in the gaps.
void CoveringPlaceholder(QPainter& painter, const Edges64& rect);
// The whole image stretched into the rectangle, no smoothing or blending.
void Stretch(QPainter& painter, const Edges64& rect, const QImage& image);

void Line(QPainter& painter, const Point64& from, const Point64& to);
void Polyline(QPainter& painter, const std::vector<Point64>& points);

// Text in one line with its top-left corner at (x, y), in the painter's font,
// pen colour and background mode.
void TextAt(QPainter& painter, int64_t x, int64_t y, const QString& text);
// Width and height of a one-line text in the painter's font on its device.
QSize TextExtent(const QPainter& painter, const QString& text);

// Font, colour and background of the common text drawing: the item's font or
// the system font; opaque on backColor unless transparent.
void SetTextStyle(QPainter& painter, const TextStyle& style, bool transparent);

// Printing a text item: text at (left x scale, top x scale) with a copy of
// the item's font scaled by scale (the painter's font when it has none);
// the painter's font is then put back.
void PrintText(QPainter& painter, const TextStyle& style, const ItemRect& rect, int scale, const QString& text);

// Sets right and bottom to left + width and top + height, clamped like
// stored coordinates.
void FitRect(ItemRect& rect, int64_t width, int64_t height);

} // namespace ItemPaint
