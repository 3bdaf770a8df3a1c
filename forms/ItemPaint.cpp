#include "forms/ItemPaint.h"

#include "forms/ItemLimits.h"
#include "forms/TextStyle.h"

#include <QByteArray>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPen>

#include <algorithm>

namespace ItemPaint {

namespace {

// A printed font is at most this many pixels high (or wide), whatever the
// stored height times the print scale.
constexpr int64_t kMaxPrintedFontPixels = 10000;

QRect OutlineRect(const Edges64& rect)
{
    // QPainter's rectangle of width w covers w + 1 columns with its outline;
    // the stored right edge is the first column outside.
    const QRect area = DrawSpace::FillRect(rect);
    // Edges 10 and 20 fill columns 10 to 19, a width of 10; the width of 9 passed on makes the
    // outline run through columns 10 and 19.
    return area.adjusted(0, 0, -1, -1);
}

bool InSquare(const Point64& p)
{
    return p.x >= -DrawSpace::kCoordLimit && p.x <= DrawSpace::kCoordLimit && p.y >= -DrawSpace::kCoordLimit &&
           p.y <= DrawSpace::kCoordLimit;
}

int32_t ScaledFontSize(int32_t size, int scale)
{
    // The product is taken in 64 bits because size times scale can leave int32; the clamp then
    // makes the narrowing lossless. A height of -16 at scale 8 gives -128, while -1000 at scale 20
    // stops at -10000.
    const int64_t scaled = int64_t{size} * scale;
    return static_cast<int32_t>(std::clamp(scaled, -kMaxPrintedFontPixels, kMaxPrintedFontPixels));
}

} // namespace

Edges64 EdgesOf(const ItemRect& rect)
{
    return {rect.left, rect.top, rect.right, rect.bottom};
}

QString TextOf(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes);
}

QFont SystemFont()
{
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont);
}

void SetSolidPen(QPainter& painter, ColorRef color, int64_t width)
{
    painter.setPen(QPen(color.ToQColor(), DrawSpace::PenWidth(width), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

void Fill(QPainter& painter, const Edges64& rect, ColorRef color)
{
    painter.fillRect(DrawSpace::FillRect(rect), color.ToQColor());
}

void Rectangle(QPainter& painter, const Edges64& rect)
{
    // Without an outline the fill covers the whole rectangle (QPainter would
    // leave out its last column and row).
    if (painter.pen().style() == Qt::NoPen) {
        // With neither pen nor brush there is nothing to draw.
        if (painter.brush().style() != Qt::NoBrush)
            painter.fillRect(DrawSpace::FillRect(rect), painter.brush());
        return;
    }
    painter.drawRect(OutlineRect(rect));
}

void Ellipse(QPainter& painter, const Edges64& rect)
{
    painter.drawEllipse(OutlineRect(rect));
}

void Outline(QPainter& painter, const Edges64& rect)
{
    // A pen of width 0 is cosmetic in Qt: it stays one pixel wide under any painter transform.
    painter.setPen(QPen(Qt::black, 0));
    painter.setBrush(Qt::NoBrush);
    Rectangle(painter, rect);
}

void Placeholder(QPainter& painter, const Edges64& rect)
{
    painter.setPen(QPen(Qt::black, 0));
    painter.setBrush(QBrush(Qt::black, Qt::FDiagPattern));
    Rectangle(painter, rect);
}

void CoveringPlaceholder(QPainter& painter, const Edges64& rect)
{
    painter.setBackgroundMode(Qt::OpaqueMode);
    Placeholder(painter, rect);
}

void Stretch(QPainter& painter, const Edges64& rect, const QImage& image)
{
    painter.drawImage(DrawSpace::FillRect(rect), image);
}

void Line(QPainter& painter, const Point64& from, const Point64& to)
{
    // ClipSegment may return no segment, and then nothing is drawn.
    if (const auto line = DrawSpace::ClipSegment(from, to))
        painter.drawLine(*line);
}

void Polyline(QPainter& painter, const std::vector<Point64>& points)
{
    // One sample makes no segment, so a pen with a single sample leaves no mark.
    if (points.size() < 2)
        return;
    // Points that all lie in the drawing square go out as one joined polyline. A single point
    // outside sends the whole chart to the loop below, where Line clips each segment.
    if (std::all_of(points.begin(), points.end(), InSquare)) {
        std::vector<QPoint> drawn;
        drawn.reserve(points.size());
        for (const Point64& p : points)
            drawn.push_back(DrawSpace::ToPoint(p));
        painter.drawPolyline(drawn.data(), static_cast<int>(drawn.size()));
        return;
    }
    // Only a chart far off the page gets here: its segments one by one.
    for (std::size_t k = 1; k < points.size(); ++k)
        Line(painter, points[k - 1], points[k]);
}

void TextAt(QPainter& painter, int64_t x, int64_t y, const QString& text)
{
    // drawText expects the baseline, not the top edge: with an ascent of 12, text placed at y =
    // 100 gets its baseline at 112. The ascent belongs to the painter's current font, so that font
    // must be set before the call.
    const int ascent = painter.fontMetrics().ascent();
    painter.drawText(QPoint(DrawSpace::Coord(x), DrawSpace::Coord(y) + ascent), text);
}

QSize TextExtent(const QPainter& painter, const QString& text)
{
    const QFontMetrics metrics = painter.fontMetrics();
    return {metrics.horizontalAdvance(text), metrics.height()};
}

void SetTextStyle(QPainter& painter, const TextStyle& style, bool transparent)
{
    // The presence of the font object decides, not useDefaultFont, so a changed style shows its
    // new font only after MakeFont has run.
    painter.setFont(style.font ? *style.font : SystemFont());
    painter.setPen(style.textColor.ToQColor());
    if (transparent) {
        painter.setBackgroundMode(Qt::TransparentMode);
    } else {
        painter.setBackgroundMode(Qt::OpaqueMode);
        painter.setBackground(style.backColor.ToQColor());
    }
}

void PrintText(QPainter& painter, const TextStyle& style, const ItemRect& rect, int scale, const QString& text)
{
    // Only the font is saved and restored. No colour or background is set, so the text prints with
    // the painter's current pen.
    const QFont previous = painter.font();
    if (style.font) {
        // Scaling works on a copy, which leaves the item's stored font at its form size.
        LogFont scaled = style.logFont;
        scaled.lfHeight = ScaledFontSize(scaled.lfHeight, scale);
        scaled.lfWidth = ScaledFontSize(scaled.lfWidth, scale);
        painter.setFont(scaled.ToQFont());
    }
    const Edges64 at = EdgesOf(rect).Scaled(scale);
    TextAt(painter, at.left, at.top, text);
    painter.setFont(previous);
}

void FitRect(ItemRect& rect, int64_t width, int64_t height)
{
    const auto clamp = [](int64_t v) {
        // A left edge of 1048570 plus a width of 100 stops at 1048576. The sums are 64-bit because
        // width and height are.
        return static_cast<int32_t>(std::clamp<int64_t>(v, -ItemLimits::kMaxCoordinate, ItemLimits::kMaxCoordinate));
    };
    rect.right = clamp(rect.left + width);
    rect.bottom = clamp(rect.top + height);
}

} // namespace ItemPaint
