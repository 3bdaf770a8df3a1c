#pragma once

#include <QByteArray>
#include <QImage>

// A bitmap named by a path stored in a form item. Only regular files are
// read (a path to a device or a pipe would never end), through Qt's image
// readers with their allocation limit; anything that cannot be read leaves
// no image, which the item draws as the hatched placeholder.
namespace ItemBitmap {
QImage Load(const QByteArray& path);
// The image without its transparency, laid on white (the background a copy
// of the picture shows where it had none).
QImage Opaque(const QImage& image);
} // namespace ItemBitmap
