/*
 * Draws the program's icons and logo with QPainter, so no image files are needed. Make and Label
 * only wrap an icon engine in a QIcon; the drawing happens when Qt asks the engine for a picture.
 * A glyph is drawn once into a pixmap and kept, while a label is laid out anew for every size
 * asked for. Logo draws at once, text included, so it needs the application object and the fonts
 * when it is called.
 */
#include "shell/ui/ToolbarIcons.h"

#include <QFontMetrics>
#include <QIconEngine>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <utility>

namespace ToolbarIcons {
namespace {
constexpr int kScale = 2; // drawn at twice the 16 x 15 cell

// The pixmap has 32 x 30 real pixels by default, but with the ratio set a painter on it still
// works in 16 x 15 units. The fill is needed because a new pixmap's content is undefined.
QPixmap Canvas(int w = 16, int h = 15)
{
    QPixmap pm(w * kScale, h * kScale);
    pm.setDevicePixelRatio(kScale);
    pm.fill(Qt::transparent);
    return pm;
}

// A sheet with its top right corner folded over 3 units, so r must be larger than that both ways.
// It uses the caller's pen and leaves the brush white.
void Page(QPainter& p, QRectF r)
{
    QPainterPath path;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right() - 3, r.top());
    path.lineTo(r.right(), r.top() + 3);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    p.setBrush(Qt::white);
    p.drawPath(path);
    p.drawLine(QPointF(r.right() - 3, r.top()), QPointF(r.right() - 3, r.top() + 3));
    p.drawLine(QPointF(r.right() - 3, r.top() + 3), QPointF(r.right(), r.top() + 3));
}

// Most outlines lie on half units, where the 1-unit pen covers whole pixels: a line at 3.5 fills 3
// to 4, real pixels 6 to 8. Later shapes paint over earlier ones, so their order within a case
// matters. A Glyph without a case comes out fully transparent.
QPixmap Draw(Glyph glyph)
{
    QPixmap pm = Canvas();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 40, 40), 1));
    switch (glyph) {
    case Glyph::New: Page(p, QRectF(3.5, 1.5, 9, 12)); break;
    case Glyph::Open:
        p.setBrush(QColor(240, 200, 80));
        p.drawRect(QRectF(1.5, 4.5, 12, 8));
        p.drawRect(QRectF(1.5, 3.0, 5, 1.5));
        p.setBrush(QColor(250, 225, 130));
        p.drawPolygon(QPolygonF({QPointF(3.5, 7.0), QPointF(15.0, 7.0), QPointF(13.5, 12.5), QPointF(1.5, 12.5)}));
        break;
    case Glyph::Save:
        p.setBrush(QColor(60, 90, 160));
        p.drawRect(QRectF(1.5, 1.5, 12, 12));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.0, 1.5, 7, 5));
        p.setBrush(QColor(200, 200, 200));
        p.drawRect(QRectF(4.0, 9.0, 7, 4.5));
        break;
    case Glyph::Cut:
        p.drawLine(QPointF(4, 1), QPointF(10, 10));
        p.drawLine(QPointF(11, 1), QPointF(5, 10));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(4, 11.5), 2.2, 2.2);
        p.drawEllipse(QPointF(11, 11.5), 2.2, 2.2);
        break;
    case Glyph::Copy:
        Page(p, QRectF(1.5, 1.5, 8, 9));
        // Drawn second, so it hides the part of the first page that lies beneath it.
        Page(p, QRectF(6.5, 4.5, 8, 9));
        break;
    case Glyph::Paste:
        p.setBrush(QColor(170, 120, 60));
        p.drawRect(QRectF(1.5, 2.5, 10, 11));
        p.setBrush(QColor(200, 200, 200));
        p.drawRect(QRectF(4.0, 1.0, 5, 3));
        Page(p, QRectF(7.5, 6.5, 7, 8));
        break;
    case Glyph::Print:
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.5, 1.5, 7, 5));
        p.setBrush(QColor(190, 190, 190));
        p.drawRect(QRectF(1.5, 6.5, 13, 5));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.5, 10.5, 7, 3.5));
        break;
    case Glyph::About:
    case Glyph::ContextHelp: {
        // Help has its disc 2.5 units further right, spanning 5 to 16, which leaves the left side
        // for the arrow.
        const QPointF c = glyph == Glyph::About ? QPointF(8, 7.5) : QPointF(10.5, 7.5);
        p.setBrush(QColor(60, 110, 200));
        p.drawEllipse(c, 5.5, 5.5);
        QFont f = p.font();
        // Set in pixels, which here are canvas units, so the letter fits the disc whatever the
        // screen's dpi.
        f.setPixelSize(10);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRectF(c.x() - 5, c.y() - 6, 10, 12), Qt::AlignCenter, glyph == Glyph::About ? "i" : "?");
        if (glyph == Glyph::ContextHelp) {
            // The pen is still white from the letter, and the arrow needs its dark outline back.
            p.setPen(QColor(40, 40, 40));
            p.setBrush(Qt::white);
            p.drawPolygon(QPolygonF({QPointF(0.5, 0.5), QPointF(0.5, 9), QPointF(2.5, 7), QPointF(5.5, 7)}));
        }
        break;
    }
    }
    p.end();
    return pm;
}

// Draws its glyph when first shown, not when the command is made: two of the
// glyphs hold a letter, and text wants the font list, which is still being
// read while the window is built.
class GlyphEngine : public QIconEngine
{
public:
    explicit GlyphEngine(Glyph glyph) : glyph_(glyph) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        Drawn().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return Drawn().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        // Passes the scale on, so the inner icon picks its pixmap for the target's device pixel
        // ratio.
        return Drawn().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return Drawn().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return Drawn().availableSizes(mode, state);
    }
    // Answered without drawing, so a null check does not bring the fonts in early.
    bool isNull() override { return false; }
    // Copies drawn_ too, so a picture already made is shared and not drawn again.
    QIconEngine* clone() const override { return new GlyphEngine(*this); }
    QString key() const override { return QStringLiteral("KestrovGlyph"); }

private:
    const QIcon& Drawn()
    {
        // Null until the first request; from then on every size and mode is served from this one
        // picture.
        if (drawn_.isNull())
            drawn_ = QIcon(Draw(glyph_));
        return drawn_;
    }

    Glyph glyph_;
    QIcon drawn_;
};
} // namespace

QIcon Make(Glyph glyph)
{
    // The QIcon takes ownership of the engine and deletes it.
    return QIcon(new GlyphEngine(glyph));
}

namespace {
// Draws a format label at whatever size it is asked for: the whole label on
// the display bar's wide buttons, the short form in a square (a menu's icon
// column), in both cases with letters as large as the height allows.
class LabelEngine : public QIconEngine
{
public:
    LabelEngine(QString wide, QString square) : wide_(std::move(wide)), square_(std::move(square)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        // Wide means at least one and a half times the height, worked out in whole numbers: 24 x
        // 16 is wide, 23 x 16 is square.
        const bool isWide = rect.width() * 2 >= rect.height() * 3;
        const QString& text = isWide ? wide_ : square_;
        QFont f = painter->font();
        // Set before measuring, since bold letters are wider.
        f.setBold(!isWide);
        // Two thirds of the height, made smaller only if the text is wider
        // than the rectangle.
        int pixels = std::max(6, rect.height() * 2 / 3 + (isWide ? 0 : 1));
        // At a height of 18 the search starts at 12 pixels, or 13 for the bold square form, and
        // steps down until the text fits. It stops at 6 even if the text is still too wide.
        for (; pixels > 6; --pixels) {
            f.setPixelSize(pixels);
            if (QFontMetrics(f).horizontalAdvance(text) <= rect.width())
                break;
        }
        // Needed when the loop ends at 6 or never runs, as at a height of 9: size 6 has not been
        // set on the font by then.
        f.setPixelSize(pixels);
        painter->save();
        painter->setRenderHint(QPainter::TextAntialiasing);
        painter->setFont(f);
        painter->setPen(mode == QIcon::Disabled ? QColor(150, 150, 150) : QColor(20, 20, 90));
        painter->drawText(rect, Qt::AlignCenter, text);
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        // The pixmap has size times scale real pixels, while paint gets the plain size: 16 x 16 at
        // 1.5 gives 24 x 24 pixels, with the label laid out for 16.
        QPixmap pm(size * scale);
        pm.setDevicePixelRatio(scale);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paint(&p, QRect(QPoint(0, 0), size), mode, state);
        p.end();
        return pm;
    }

    QIconEngine* clone() const override { return new LabelEngine(wide_, square_); }
    QString key() const override { return QStringLiteral("KestrovLabel"); }

private:
    QString wide_;
    QString square_;
};
} // namespace

QIcon Label(const QString& text, const QString& square)
{
    // Without a short form the full text is used in both shapes.
    return QIcon(new LabelEngine(text, square.isEmpty() ? text : square));
}

QPixmap Logo()
{
    QPixmap pm(120, 50);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 120, 50);
    g.setColorAt(0, QColor(20, 50, 120));
    g.setColorAt(1, QColor(60, 130, 200));
    // Covers every pixel, so this pixmap needs no transparent fill first.
    p.fillRect(pm.rect(), g);
    p.setPen(QPen(QColor(255, 200, 60), 2));
    // A kestrel's wing over a signal trace.
    QPainterPath wing;
    wing.moveTo(6, 28);
    // One curve out to the wing tip at (44, 14) and one back to the start, enclosing the area to
    // fill.
    wing.cubicTo(16, 8, 32, 6, 44, 14);
    wing.cubicTo(32, 12, 20, 16, 6, 28);
    p.setBrush(QColor(255, 200, 60));
    p.drawPath(wing);
    p.setPen(QPen(Qt::white, 1.5));
    p.drawPolyline(QPolygonF(
        {QPointF(6, 42), QPointF(30, 42), QPointF(34, 34), QPointF(40, 46), QPointF(46, 38), QPointF(114, 38)}));
    QFont f = p.font();
    f.setPixelSize(13);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    // Right-aligned to x = 116, between the wing's tip and the trace below.
    p.drawText(QRect(44, 16, 72, 18), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Kestrov64"));
    p.end();
    return pm;
}
} // namespace ToolbarIcons
