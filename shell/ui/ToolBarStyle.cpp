#include "shell/ui/ToolBarStyle.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QStyleOption>
#include <QTransform>
#include <QToolBar>

#include <algorithm>
#include <cmath>

ToolBarStyle::ToolBarStyle(const QString& baseKey) : QProxyStyle(baseKey) {}

ToolBarStyle* ToolBarStyle::Shared()
{
    static QPointer<ToolBarStyle> shared;
    if (!shared) {
        shared = new ToolBarStyle(QApplication::style()->name());
        shared->setParent(qApp);
    }
    return shared;
}

void ToolBarStyle::Apply(QToolBar* bar)
{
    bar->setStyle(Shared());
}

void ToolBarStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                               const QWidget* widget) const
{
    if (element != CE_ToolBar || !option || !painter) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    // Device pixels per unit, from the painter: a widget rendered into an
    // image of another scale still reports its screen's.
    const QTransform toDevice = painter->deviceTransform();
    const qreal ratio =
        std::max({qreal(1), std::hypot(toDevice.m11(), toDevice.m12()), std::hypot(toDevice.m21(), toDevice.m22())});
    const int band = std::max(1, static_cast<int>(kBandDevicePixels / std::ceil(ratio)));
    // Bands across the bar's length, each as deep as the bar: a gradient
    // along the short side then starts every row where it would anyway, so
    // the pixels are exactly those of one paint.
    const QRect area = option->rect;
    const bool across = area.width() >= area.height();
    const int length = across ? area.width() : area.height();
    for (int offset = 0; offset < length; offset += band) {
        const QRect piece = across ? QRect(area.left() + offset, area.top(), band, area.height())
                                   : QRect(area.left(), area.top() + offset, area.width(), band);
        painter->save();
        painter->setClipRect(piece, Qt::IntersectClip);
        QProxyStyle::drawControl(element, option, painter, widget);
        painter->restore();
    }
}
