#include "forms/ui/ItemChoosers.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>

#include <algorithm>
#include <utility>

namespace ItemChoosers {

namespace {
ColorChooser colorChooser;
FontChooser fontChooser;
BitmapChooser bitmapChooser;
} // namespace

ColorChooser SetColorChooser(ColorChooser chooser)
{
    return std::exchange(colorChooser, std::move(chooser));
}

FontChooser SetFontChooser(FontChooser chooser)
{
    return std::exchange(fontChooser, std::move(chooser));
}

BitmapChooser SetBitmapChooser(BitmapChooser chooser)
{
    return std::exchange(bitmapChooser, std::move(chooser));
}

std::optional<ColorRef> ChooseColor(QWidget* parent, ColorRef current)
{
    if (colorChooser)
        return colorChooser(parent, current);
    const QColor chosen = QColorDialog::getColor(current.ToQColor(), parent);
    if (!chosen.isValid())
        return std::nullopt;
    return ColorRef::FromQColor(chosen);
}

std::optional<LogFont> ChooseFont(QWidget* parent, const LogFont& current)
{
    std::optional<LogFont> chosen;
    if (fontChooser)
        chosen = fontChooser(parent, current);
    else {
        bool ok = false;
        QFont font = QFontDialog::getFont(&ok, current.ToQFont(), parent);
        if (!ok)
            return std::nullopt;
        const int points = font.pointSize() > 0 ? font.pointSize() : kMinFontPoints;
        font.setPointSize(std::clamp(points, kMinFontPoints, kMaxFontPoints));
        chosen = LogFont::FromQFont(font);
    }
    return chosen;
}

std::optional<QByteArray> ChooseBitmap(QWidget* parent, const QByteArray& current)
{
    if (bitmapChooser)
        return bitmapChooser(parent, current);
    const QString path = QFileDialog::getOpenFileName(parent, QString(), QString::fromLocal8Bit(current),
                                                      QStringLiteral("Bitmap Files (*.bmp);;All Files (*.*)"));
    if (path.isEmpty())
        return std::nullopt;
    return path.toLocal8Bit();
}

} // namespace ItemChoosers
