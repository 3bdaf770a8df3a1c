#include "forms/ItemBitmap.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

namespace ItemBitmap {

QImage Load(const QByteArray& path)
{
    if (path.isEmpty())
        return {};
    const QString name = QString::fromLocal8Bit(path);
    if (!QFileInfo(name).isFile())
        return {};
    QImageReader reader(name);
    QImage image;
    if (!reader.read(&image))
        return {};
    return image;
}

QImage Opaque(const QImage& image)
{
    if (image.isNull() || !image.hasAlphaChannel())
        return image;
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    return flat;
}

} // namespace ItemBitmap
