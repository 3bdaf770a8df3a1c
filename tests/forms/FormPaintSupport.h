#pragma once

// Helpers of the form drawing tests: an application for fonts, a canvas, and
// items with the colours and replies the cases need.

#include "common/ColorRef.h"
#include "common/LogFont.h"

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace formpaint {

inline void App()
{
    static int argc = 1;
    static char name[] = "forms_test";
    static char* argv[] = {name, nullptr};
    // Destroyed at exit, so that the font caches are released too.
    static QGuiApplication app(argc, argv);
}

inline const QColor kGround{0xC0, 0xC0, 0xC0}; // the form's background
inline const QColor kRed{0xFF, 0x00, 0x00};
inline const QColor kBlue{0x00, 0x00, 0xFF};
inline const QColor kYellow{0xFF, 0xFF, 0x00};
inline const QColor kGreen{0x00, 0xC0, 0x00};
inline const QColor kWhite{0xFF, 0xFF, 0xFF};
inline const QColor kBlack{0x00, 0x00, 0x00};
inline const QColor kNavy{0x00, 0x00, 0x60};

inline ColorRef Ref(const QColor& c)
{
    return ColorRef::FromQColor(c);
}

inline QImage Canvas(int width = 200, int height = 200)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(kGround);
    return image;
}

// Pixels close to colour c (text is drawn antialiased).
inline int CountNear(const QImage& image, const QColor& c, int x0, int y0, int x1, int y1, int tolerance = 80)
{
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const QColor p = image.pixelColor(x, y);
            const int d = std::abs(p.red() - c.red()) + std::abs(p.green() - c.green()) + std::abs(p.blue() - c.blue());
            n += d <= tolerance ? 1 : 0;
        }
    return n;
}

inline QColor At(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y);
}

// How many pixels of colour c lie in [x0, x1) x [y0, y1).
inline int Count(const QImage& image, const QColor& c, int x0, int y0, int x1, int y1)
{
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            n += image.pixelColor(x, y) == c ? 1 : 0;
    return n;
}

inline LogFont TestFont()
{
    LogFont font = LogFont::DisplayDefault();
    font.lfHeight = -14;
    font.SetFaceName("DejaVu Sans Mono");
    return font;
}

} // namespace formpaint
