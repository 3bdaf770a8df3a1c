/*
 * Loads an item's picture from a path in the local 8-bit encoding, returning a null image for an
 * empty, missing or unreadable one.
 */
#include "forms/ItemBitmap.h"

#include <QFileInfo>
#include <QImageReader>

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

} // namespace ItemBitmap
